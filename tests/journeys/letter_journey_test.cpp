// Whole tasks on a letter, as a person does them in the window: a typo fixed in place, a
// highlight and a sticky note added and the letter saved, which pdftotext and qpdf read
// alike; a name redacted on every page, gone from every byte of the saved file.
#include "journeys/JourneyWindow.h"

#include "canvas/NoteEditorPopover.h"
#include "editing/ComponentEditingController.h"
#include "editing/ComponentTextEditor.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumTextRuns.h"
#include "platform/pdf/PdfAnnotation.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

using namespace qmd;
using namespace qmd::test;

namespace {

QByteArray letterWithATypo()
{
    PageSpec page;
    page.lines = {QStringLiteral("Harbour Street Library"), QStringLiteral("Dear Ms Okafor,"),
                  QStringLiteral("Thank you for returning teh atlas of coastal charts."),
                  QStringLiteral("Kind regards, Imogen Hartley")};
    return textPdf({page});
}

// The /Subtype and /Contents of every markup and note annotation in qpdf's JSON reading of a
// file, sorted: "/Highlight <contents>", "/Text <contents>" (strings as qpdf writes them).
QStringList marksInJson(const QByteArray &json)
{
    const QJsonArray sections = QJsonDocument::fromJson(json).object().value(QStringLiteral("qpdf")).toArray();
    const QJsonObject objects = sections.size() > 1 ? sections[1].toObject() : QJsonObject();
    QStringList found;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject value = it.value().toObject().value(QStringLiteral("value")).toObject();
        const QString subtype = value.value(QStringLiteral("/Subtype")).toString();
        if (subtype == QStringLiteral("/Highlight") || subtype == QStringLiteral("/Text"))
            found << subtype + QLatin1Char(' ') + value.value(QStringLiteral("/Contents")).toString();
    }
    found.sort();
    return found;
}

} // namespace

TEST_F(JourneyTest, FixATypoHighlightAddANoteAndSave)
{
    window = menuWindow();
    const QString letter = files.write(QStringLiteral("Letter.pdf"), letterWithATypo());
    openFromStartScreen(letter);
    ASSERT_TRUE(state().activeTab());
    canvas().setScaleFactor(1);
    drainMainQueue();

    // The typo, in place: Edit Text, a double-click on the line, the line typed again, Return.
    clickRow(sidebar(), QStringLiteral("Edit Text"));
    waitForStripsToSettle();
    auto *editor = dynamic_cast<ComponentEditingController *>(canvas().componentEditing());
    ASSERT_TRUE(editor);
    const QPoint line = wordsOnCanvas(QStringLiteral("Thank you for returning teh atlas")).center().toPoint();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QTest::mouseMove(canvas().viewport(), line);
        return editor->hover().has_value();
    })) << "the line shows as editable under the pointer";
    QTest::mouseDClick(canvas().viewport(), Qt::LeftButton, {}, line);
    drainMainQueue();
    ASSERT_TRUE(editor->textEditor()) << "the double-click opens the line for editing";
    // In the field, a double-click on the misspelt word selects it and the right one replaces it.
    QTextEdit *field = editor->textEditor()->textView();
    const QTextCursor typo = field->document()->find(QStringLiteral("teh"));
    ASSERT_FALSE(typo.isNull()) << field->toPlainText().toStdString();
    QTextCursor inWord(field->document());
    inWord.setPosition(typo.selectionStart() + 1);
    QTest::mouseDClick(field->viewport(), Qt::LeftButton, {}, field->cursorRect(inWord).center());
    ASSERT_EQ(field->textCursor().selectedText(), QStringLiteral("teh"));
    QTest::keyClicks(field, QStringLiteral("the"));
    QTest::keyClick(field, Qt::Key_Return);
    drainMainQueue();
    EXPECT_FALSE(state().coverModeNotice()) << "the page's own font writes the fix";
    EXPECT_EQ(state().activeTab()->history().undoManager().undoActionName(), QStringLiteral("Edit Text"));

    // A highlight: the tool, the words dragged across, the row again to mark them.
    clickRow(sidebar(), QStringLiteral("Annotate"));
    clickRow(sidebar(), QStringLiteral("Highlight"));
    dragAcross(QStringLiteral("Harbour Street Library"));
    EXPECT_EQ(canvas().currentSelection().string().trimmed(), QStringLiteral("Harbour Street Library"));
    clickRow(sidebar(), QStringLiteral("Highlight"));
    drainMainQueue();

    // A sticky note: the row, a click beside the greeting, words typed, Ctrl+Return.
    clickRow(sidebar(), QStringLiteral("Sticky Note"));
    drainMainQueue();
    const QRectF greeting = wordsOnCanvas(QStringLiteral("Dear Ms Okafor,"));
    QTest::mouseClick(canvas().viewport(), Qt::LeftButton, {},
                      QPoint(int(greeting.right()) + 60, int(greeting.center().y())));
    drainMainQueue();
    NoteEditorPopover *note = canvas().noteEditor();
    ASSERT_TRUE(note) << "the click places the note and opens its editor";
    QTest::keyClicks(note->textView(), QStringLiteral("Send the renewal form"));
    QTest::keyClick(note->textView(), Qt::Key_Return, Qt::ControlModifier);
    drainMainQueue();
    EXPECT_FALSE(canvas().noteEditor());

    saveDocument();
    EXPECT_FALSE(state().activeTab()->isDirty());

    // pdftotext reads the fixed words and qpdf the two marks on the one page it counts.
    const QStringList pages = pdfTextPages(letter);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("returning the atlas of coastal charts."))) << pages[0].toStdString();
    EXPECT_FALSE(pages[0].contains(QStringLiteral("teh"))) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Harbour Street Library")));
    // The fixed words are in the letter's own face and size: Helvetica 12, not bold.
    QFile saved(letter);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const std::unique_ptr<PDFiumDocument> engine = PDFiumDocument::open(saved.readAll());
    ASSERT_TRUE(engine);
    bool found = false;
    for (const PDFiumTextEngine::Run &run : PDFiumTextEngine::runs(*engine, 0)) {
        if (!run.text.contains(QStringLiteral("returning the atlas")))
            continue;
        found = true;
        EXPECT_EQ(run.fontName, QStringLiteral("Helvetica"));
        EXPECT_FALSE(run.bold);
        EXPECT_NEAR(run.fontSize, 12, 0.01);
    }
    EXPECT_TRUE(found);
    expectQpdfCheckPasses(letter);
    const QByteArray json = qpdfJson(letter);
    EXPECT_EQ(QJsonDocument::fromJson(json).object().value(QStringLiteral("pages")).toArray().size(), pages.size());
    const QStringList marks = marksInJson(json);
    ASSERT_EQ(marks.size(), 2) << marks.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(marks[0].startsWith(QStringLiteral("/Highlight"))) << marks[0].toStdString();
    EXPECT_EQ(marks[1], QStringLiteral("/Text u:Send the renewal form"));
}

TEST_F(JourneyTest, RedactANameOnThreePagesAndSave)
{
    window = menuWindow();
    QList<PageSpec> pages;
    for (const QString &line : {QStringLiteral("Visitor: Amara Okafor, reading room"),
                                QStringLiteral("Loan of the atlas to Okafor renewed"),
                                QStringLiteral("Card holder OKAFOR, archive desk")}) {
        PageSpec page;
        page.lines = {line, QStringLiteral("Harbour Street Library")};
        pages << page;
    }
    const QString register_ = files.write(QStringLiteral("Register.pdf"), textPdf(pages));
    ASSERT_TRUE(decompressedPdf(files, register_).contains("Okafor")) << "the file holds what must go";
    openFromStartScreen(register_);
    ASSERT_TRUE(state().activeTab());

    AlertResponse find = pressButton(0);
    find.accessories = {AlertAccessory::textField(QStringLiteral("okafor")),
                        AlertAccessory::checkBox(QStringLiteral("Match case"), false)};
    ui.alertAnswers = {find, pressButton(0)};
    clickRow(sidebar(), QStringLiteral("Find & Redact\u2026"));
    drainMainQueue();
    ASSERT_EQ(ui.alertTitles(), (QStringList{QStringLiteral("Find and Redact"),
                                             QStringLiteral("Redact 3 matches of \"okafor\"?")}));
    saveDocument();

    const QByteArray bytes = decompressedPdf(files, register_);
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains("Okafor") || bytes.contains("OKAFOR") || bytes.contains("okafor"));
    const QStringList text = pdfTextPages(register_);
    EXPECT_EQ(text.size(), 3);
    for (const QString &page : text)
        EXPECT_FALSE(page.contains(QStringLiteral("okafor"), Qt::CaseInsensitive)) << page.toStdString();
}
