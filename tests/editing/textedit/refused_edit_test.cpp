// Words typed into the in-place editor that can't be applied are never lost: where the page
// can't take them, the editor stays open with them and the alert says why, offering a box
// over the old words only where one holds them without hiding anything else of the page; words
// no box can hold stay in the editor whatever ends the edit, short of a discard. Driven on the
// real window with mouse and keys, and checked in the saved file.
#include "canvas/InlineTextBoxEditor.h"
#include "canvas/MarkupPDFView.h"
#include "editing/ComponentEditState.h"
#include "editing/ComponentEditToolbar.h"
#include "editing/ComponentEditingController.h"
#include "editing/ComponentTextEditor.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Beep.h"
#include "support/EditingWindow.h"
#include "support/EngineFixtures.h"
#include "support/EngineTestBasics.h"
#include "support/FixturePdfs.h"
#include "support/SharedFixtures.h"
#include "support/WidgetTesting.h"
#include "workspace/AnnotationTool.h"
#include "workspace/AppState.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace qmd;
using namespace qmd::test;

namespace {

const QString kSubject = QStringLiteral("Re: Delivery of order 4471");
const QString kDate = QStringLiteral("14 March 2024");
const QString kUnsafeTitle = QStringLiteral("This text can't be replaced safely");
const QString kCover = QStringLiteral("Cover Old Text Instead");
const QString kKeepEditing = QStringLiteral("Keep Editing");

// The window whose alerts are collected and answered with the button titled `answer` (the
// first one when it has none such).
struct Window : EditingWindow {
    std::vector<AlertRequest> alerts;
    QString answer;

    explicit Window(const QByteArray &pdf) : EditingWindow(pdf) { answerAlerts(); }
    ~Window()
    {
        // Nothing the window's end asks may reach a person.
        answerAlerts();
        host.reset();
        Alert::setResponderForTesting({});
        ComponentEditingController::setGuardRefusesForTesting(false);
    }
    void answerAlerts()
    {
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            alerts.push_back(request);
            return AlertResponse{int(std::max<qsizetype>(0, request.buttons.indexOf(answer))), {}};
        });
    }
    QWidget *viewport() const { return canvas().viewport(); }
    QPoint at(Point point) const { return canvas().convertPointFromPage(point, *page()).toPoint(); }
    ComponentTextEditor *textEditor() const { return editor().textEditor(); }
    QTextEdit *field() const { return textEditor() ? textEditor()->textView() : nullptr; }
    void doubleClickAt(const Rect &box)
    {
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at(box.center()));
        drainMainQueue();
    }
    // Opens the block with a double click and types `text` over all its words.
    void retype(const QString &blockText, const QString &text)
    {
        const std::optional<EditableComponent> found = block(blockText);
        ASSERT_TRUE(found) << blockText.toStdString();
        doubleClickAt(found->bounds);
        ASSERT_TRUE(field());
        QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
        type(text);
    }
    // Keys for plain letters; what no key gives comes from the input method, composed.
    void type(const QString &text)
    {
        for (const QString &piece : text.split(QRegularExpression(QStringLiteral("(?=[^\\x20-\\x7e])|(?<=[^\\x20-\\x7e])")))) {
            if (piece.contains(QRegularExpression(QStringLiteral("[^\\x20-\\x7e]")))) {
                QInputMethodEvent composed;
                composed.setCommitString(piece);
                QApplication::sendEvent(field(), &composed);
            } else {
                QTest::keyClicks(field(), piece);
            }
        }
    }
    void pressReturn()
    {
        QTest::keyClick(field(), Qt::Key_Return);
        drainMainQueue();
    }
    std::vector<std::shared_ptr<PdfAnnotation>> textBoxes() const
    {
        std::vector<std::shared_ptr<PdfAnnotation>> boxes;
        for (const std::shared_ptr<PdfAnnotation> &annotation : page()->annotations())
            if (annotation->type() == QStringLiteral("FreeText"))
                boxes.push_back(annotation);
        return boxes;
    }
    // Saves as the window does and reads the file back with pdftotext.
    QByteArray savedText(const QString &name) const
    {
        const QString path = QDir::temp().filePath(name);
        EXPECT_FALSE(AppState::writeSafely(*document(), path, document()->pageCount()));
        const ToolResult result = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        EXPECT_TRUE(result.available && result.exitCode == 0);
        return result.output;
    }
};

// Runs `answer` on the next modal window once it is up, as a person would.
void whenModalShown(std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

QString picturesFolder()
{
    const QString folder = QDir::temp().filePath(QStringLiteral("qmd-refused-edit"));
    QDir().mkpath(folder);
    return folder;
}

// Pictures of `widget` in light and dark, named `name`-light.png and `name`-dark.png.
void savePictures(QWidget &widget, const QString &name)
{
    const QPalette palette = widget.palette();
    for (const bool dark : {false, true}) {
        widget.setPalette(appearancePalette(dark));
        drainMainQueue();
        EXPECT_TRUE(widget.grab().save(picturesFolder() + QLatin1Char('/') + name
                                       + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
    }
    widget.setPalette(palette);
}

} // namespace

// The damage guard refuses the new subject of a letter: the alert says why and offers a box
// over the old words, which holds them and hides nothing else. Keeping on editing leaves the
// editor exactly as it was (words, cursor, style), and Return tries again; covering is the
// edit in a box, with the notice, as one step.
TEST(RefusedTextEdit, AnEditTheGuardRefusesStaysOpenOrIsCovered)
{
    QMD_REQUIRE_ENGINE();
    const QString subject = QStringLiteral("Re: Parcel 88 is on its way");
    for (const QString &answer : {kKeepEditing, kCover}) {
        SCOPED_TRACE(answer.toStdString());
        Window w(letterPdf());
        w.answer = answer;
        const std::shared_ptr<PdfPage> oldPage = w.page();
        ComponentEditingController::setGuardRefusesForTesting(true);
        BeepRecorder beeps;
        w.retype(kSubject, subject);
        QTest::mouseClick(w.textEditor()->toolbar()->boldToggle(), Qt::LeftButton);
        drainMainQueue();
        QTest::keyClick(w.field(), Qt::Key_Left);
        const QString style = w.textEditor()->state().styleSignature();
        w.pressReturn();

        ASSERT_EQ(w.alerts.size(), 1u);
        EXPECT_EQ(w.alerts.front().messageText, kUnsafeTitle);
        EXPECT_TRUE(w.alerts.front().informativeText.startsWith(
            QStringLiteral("Replacing the text inside the PDF would damage other text on this page")));
        EXPECT_EQ(w.alerts.front().buttons, (QStringList{kCover, kKeepEditing}));
        EXPECT_EQ(beeps.count(), 1);
        EXPECT_EQ(w.page(), oldPage); // the page content as it was, either way

        if (answer == kKeepEditing) {
            ASSERT_TRUE(w.editor().isEditing());
            EXPECT_EQ(w.field()->toPlainText(), subject);
            EXPECT_EQ(w.field()->textCursor().position(), subject.size() - 1);
            EXPECT_EQ(w.textEditor()->state().styleSignature(), style);
            EXPECT_TRUE(w.state->isEditTextPopoverOpen());
            EXPECT_TRUE(w.textBoxes().empty());
            EXPECT_FALSE(w.tab->history().undoManager().canUndo());
            EXPECT_FALSE(w.tab->isDirty());
            savePictures(*w.host, QStringLiteral("editor-kept"));

            // Return again, once the page takes the words, writes them.
            ComponentEditingController::setGuardRefusesForTesting(false);
            w.pressReturn();
            EXPECT_FALSE(w.editor().isEditing());
            EXPECT_EQ(w.alerts.size(), 1u);
            EXPECT_TRUE(w.textBoxes().empty());
            EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Edit Text"));
            const QByteArray text = w.savedText(QStringLiteral("guard-refused-then-written.pdf"));
            EXPECT_TRUE(text.contains(subject.toUtf8())) << text.constData();
            EXPECT_FALSE(text.contains(kSubject.toUtf8()));
        } else {
            EXPECT_FALSE(w.editor().isEditing());
            ASSERT_EQ(w.textBoxes().size(), 1u);
            EXPECT_EQ(w.textBoxes().front()->contents(), subject);
            EXPECT_EQ(w.textBoxes().front()->userName(), ComponentEditingController::kCoverMarker);
            EXPECT_FALSE(w.block(kSubject)); // the box is edited in its place
            EXPECT_TRUE(w.state->coverModeNotice());
            EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Edit Text"));
            w.state->undo();
            drainMainQueue();
            EXPECT_TRUE(w.textBoxes().empty());
            EXPECT_TRUE(w.block(kSubject));
        }
    }
}

// The same question on the real alert, answered with the mouse.
TEST(RefusedTextEdit, TheRealAlertCoversWhenItsButtonIsClicked)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf());
    ComponentEditingController::setGuardRefusesForTesting(true);
    w.retype(kSubject, QStringLiteral("Re: Parcel 88"));
    Alert::setResponderForTesting({});
    QStringList buttons;
    whenModalShown([&](QWidget *dialog) {
        savePictures(*dialog, QStringLiteral("alert-cover"));
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            buttons.append(button->text());
            if (button->text() == kCover)
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    w.pressReturn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.editor().isEditing(); }));
    EXPECT_TRUE(buttons.contains(kCover) && buttons.contains(kKeepEditing)) << buttons.join(u',').toStdString();
    ASSERT_EQ(w.textBoxes().size(), 1u);
    EXPECT_EQ(w.textBoxes().front()->contents(), QStringLiteral("Re: Parcel 88"));
}

// A longer word whose paragraph would need a line more, printed over the next paragraph: a
// box would hide that paragraph too, so the alert only leads back to the editor, which keeps
// the words. Shortened, they are written at the next Return.
TEST(RefusedTextEdit, WordsThatWouldLandOnTheNextParagraphStayInTheEditor)
{
    QMD_REQUIRE_ENGINE();
    QFile file(sharedFixturesDir() + QStringLiteral("/producers/minutes-groff-ghostscript.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Window w(file.readAll());
    std::optional<EditableComponent> block;
    for (const EditableComponent &component : w.editor().store().components(w.page(0), false))
        if (!block && component.text.contains(QStringLiteral("maintenance")))
            block = component;
    ASSERT_TRUE(block);
    const std::shared_ptr<PdfPage> oldPage = w.page();
    w.doubleClickAt(block->bounds);
    ASSERT_TRUE(w.field());
    const QString longer = QStringLiteral(" and repair of every valve, gate and pump along the northern and the southern "
                                          "embankments");
    QTextCursor cursor = w.field()->document()->find(QStringLiteral("maintenance"));
    w.field()->setTextCursor(cursor);
    QTest::keyClicks(w.field(), QStringLiteral("maintenance") + longer);
    const QString typed = w.field()->toPlainText();
    const int position = w.field()->textCursor().position();
    w.pressReturn();

    ASSERT_EQ(w.alerts.size(), 1u);
    EXPECT_EQ(w.alerts.front().messageText, kUnsafeTitle);
    EXPECT_TRUE(w.alerts.front().informativeText.contains(QStringLiteral("over other content")));
    EXPECT_TRUE(w.alerts.front().informativeText.contains(QStringLiteral("would hide other content")));
    EXPECT_EQ(w.alerts.front().buttons, QStringList{kKeepEditing});
    ASSERT_TRUE(w.editor().isEditing());
    EXPECT_EQ(w.field()->toPlainText(), typed);
    EXPECT_EQ(w.field()->textCursor().position(), position);
    EXPECT_EQ(w.page(), oldPage);
    EXPECT_TRUE(w.page()->annotations().empty());
    EXPECT_FALSE(w.tab->history().undoManager().canUndo());

    // The added words taken out again, and one word changed: written.
    for (qsizetype i = 0; i < longer.size(); ++i)
        QTest::keyClick(w.field(), Qt::Key_Backspace);
    cursor = w.field()->document()->find(QStringLiteral("maintenance"));
    w.field()->setTextCursor(cursor);
    QTest::keyClicks(w.field(), QStringLiteral("upkeep"));
    w.pressReturn();
    EXPECT_EQ(w.alerts.size(), 1u);
    EXPECT_FALSE(w.editor().isEditing());
    EXPECT_TRUE(w.page()->annotations().empty());
    const QByteArray text = w.savedText(QStringLiteral("memo-upkeep.pdf"));
    EXPECT_TRUE(text.contains("reviewed the upkeep")) << text.constData();
    EXPECT_FALSE(text.contains("maintenance"));
}

// Words with a character no face can draw, left by every way of going elsewhere: each shows
// the message and leaves the editor open with the words; no other editor opens. Return, once
// the character is gone, applies them.
TEST(RefusedTextEdit, GoingElsewhereKeepsWordsNoBoxCanHold)
{
    const QString typed = QStringLiteral("Re: Order \U00012000 shipped");
    const struct {
        const char *name;
        std::function<void(Window &)> act;
    } cases[] = {
        {"a click elsewhere on the page",
         [](Window &w) {
             QTest::mouseClick(w.viewport(), Qt::LeftButton, {}, w.at(Point(300, 200)));
             drainMainQueue();
         }},
        {"another tool",
         [](Window &w) {
             w.state->setSelectedTool(AnnotationTool::highlight);
             drainMainQueue();
         }},
        {"a double click on another block",
         [](Window &w) {
             const std::optional<EditableComponent> date = w.block(kDate);
             ASSERT_TRUE(date);
             w.doubleClickAt(date->bounds);
         }},
        {"another element of the page's list",
         [](Window &w) {
             for (const ComponentEditingController::PageElement &element : w.editor().pageElements(w.page()))
                 if (const auto *text = std::get_if<EditableComponent>(&element.payload);
                     text && text->text.trimmed() == kDate)
                     w.editor().editElement(element);
             drainMainQueue();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window w(letterPdf());
        w.retype(kSubject, typed);
        c.act(w);
        ASSERT_EQ(w.alerts.size(), 1u);
        EXPECT_EQ(w.alerts.front().messageText, unsupportedCharactersMessage(QStringLiteral("\U00012000")));
        ASSERT_TRUE(w.editor().isEditing());
        EXPECT_EQ(w.field()->toPlainText(), typed);
        ASSERT_TRUE(w.editor().session() && w.editor().session()->component);
        EXPECT_EQ(w.editor().session()->component->text.trimmed(), kSubject);
        EXPECT_TRUE(w.textBoxes().empty());
        EXPECT_FALSE(w.tab->history().undoManager().canUndo());

        // Ending it again asks once more, and the words still stay.
        w.editor().endEditing(true);
        drainMainQueue();
        EXPECT_EQ(w.alerts.size(), 2u);
        ASSERT_TRUE(w.editor().isEditing());

        w.field()->setFocus();
        QTest::keyClick(w.field(), Qt::Key_A, Qt::ControlModifier);
        w.type(QStringLiteral("Re: Order shipped"));
        w.pressReturn();
        EXPECT_EQ(w.alerts.size(), 2u);
        EXPECT_FALSE(w.editor().isEditing());
        EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Edit Text"));
    }
}

QMD_ENGINE_ABSENT_PASS(RefusedTextEdit)

// A document leaving the canvas takes an editor that can't apply its words with it, as a
// discard: nothing is asked and nothing changes.
TEST(RefusedTextEdit, ADocumentSwapDiscardsWordsNoBoxCanHold)
{
    Window w(letterPdf());
    const std::shared_ptr<PdfDocument> first = w.document();
    w.retype(kSubject, QStringLiteral("Re: \U00012000"));
    w.canvas().setDocument(PdfDocument::fromData(letterPdf()).document);
    drainMainQueue();
    EXPECT_FALSE(w.editor().isEditing());
    EXPECT_TRUE(w.alerts.empty());
    EXPECT_TRUE(first->page(0)->annotations().empty());
    EXPECT_FALSE(w.tab->history().undoManager().canUndo());
}
