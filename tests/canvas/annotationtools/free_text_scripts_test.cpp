// Text boxes in every script through the canvas, as a user makes and changes them: typed with
// an input method, a file's box resized with its grip, moved, fitted and duplicated. Each saved file is
// read back by the outside tools; a character no installed face has is refused before
// anything changes.
#include "ToolsWindow.h"

#include "canvas/InlineTextBoxEditor.h"
#include "canvas/InlineTextToolbar.h"
#include "platform/ui/Alert.h"
#include "support/ScriptedText.h"

#include <QInputMethodEvent>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

struct AlertRecorder {
    std::vector<AlertRequest> alerts;
    AlertRecorder()
    {
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            alerts.push_back(request);
            return AlertResponse{};
        });
    }
    ~AlertRecorder() { Alert::setResponderForTesting({}); }
};

// What an input method hands the field when the user commits composed text.
void typeComposed(QTextEdit *field, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

QByteArray savedBytes(const ToolsWindow &w)
{
    return w.tab->pdfDocument()->dataRepresentation().value_or(QByteArray());
}

std::shared_ptr<PdfAnnotation> fileBox(const ToolsWindow &w)
{
    return w.firstOfType(0, QStringLiteral("FreeText"));
}

} // namespace

TEST(FreeTextScriptsOnTheCanvas, ATypedBoxHoldsAndDrawsEveryScript)
{
    for (const ScriptSample &sample : scriptSamples()) {
        SCOPED_TRACE(sample.name);
        ToolsWindow w;
        w.use(AnnotationTool::textBox);
        w.canvas().beginInlineTextBox();
        drainMainQueue();
        InlineTextBoxEditor *editor = w.canvas().inlineTextEditor();
        ASSERT_TRUE(editor);
        typeComposed(editor->textView(), sample.text);
        QTest::keyClick(editor->textView(), Qt::Key_Return);
        drainMainQueue();
        if (!sample.face) {
            // Still open, the words untouched, the bar naming the one character.
            ASSERT_EQ(w.canvas().inlineTextEditor(), editor);
            EXPECT_EQ(editor->text(), sample.text);
            EXPECT_EQ(editor->toolbar()->message(), unsupportedCharactersMessage(QStringLiteral("𒀀")));
            EXPECT_FALSE(fileBox(w));
            EXPECT_FALSE(w.history().canUndo());
            continue;
        }
        EXPECT_FALSE(w.canvas().inlineTextEditor());
        ASSERT_TRUE(fileBox(w));
        EXPECT_EQ(fileBox(w)->contents(), sample.text);
        expectDrawnInFile(savedBytes(w), 0, sample);
    }
}

TEST(FreeTextScriptsOnTheCanvas, AFilesBoxResizedMovedFittedOrDuplicatedKeepsItsCharacters)
{
    enum class Change { resize, move, fit, duplicate };
    const struct {
        Change change;
        const char *action;
    } changes[] = {{Change::resize, "Resize"},
                   {Change::move, "Move Annotation"},
                   {Change::fit, "Fit Box to Text"},
                   {Change::duplicate, "Duplicate Object"}};
    for (const ScriptSample &sample : scriptSamples()) {
        for (const auto &c : changes) {
            SCOPED_TRACE(std::string(sample.name) + ", " + c.action);
            AlertRecorder recorder;
            ToolsWindow w(fileTextBoxPdf(sample.text));
            const std::shared_ptr<PdfAnnotation> box = fileBox(w);
            ASSERT_TRUE(box);
            const QByteArray before = savedBytes(w);
            const QPoint body = w.at(0, {150, 620});
            w.click(body);
            ASSERT_EQ(w.canvas().selectedAnnotation(), box);
            if (c.change == Change::resize) {
                const QPoint grip = w.at(0, {kFileTextBox.maxX(), kFileTextBox.maxY()});
                w.drag(grip, grip + QPoint(60, -40));
            } else if (c.change == Change::move) {
                w.drag(body, body + QPoint(30, 120));
            } else if (c.change == Change::fit) {
                w.canvas().fitTextBoxToText();
            } else {
                w.canvas().duplicateSelectedAnnotation();
            }
            drainMainQueue();
            if (!sample.face && c.change != Change::move) {
                // Refused with the message; the file's box and its drawing stay as they were.
                ASSERT_EQ(recorder.alerts.size(), 1u);
                EXPECT_EQ(recorder.alerts.front().messageText, unsupportedCharactersMessage(QStringLiteral("𒀀")));
                EXPECT_EQ(fileBox(w), box);
                EXPECT_EQ(box->bounds(), kFileTextBox);
                EXPECT_FALSE(w.history().canUndo());
                EXPECT_EQ(savedBytes(w), before);
                continue;
            }
            EXPECT_TRUE(recorder.alerts.empty());
            EXPECT_EQ(w.history().undoActionName(), QString::fromLatin1(c.action));
            const std::shared_ptr<PdfAnnotation> changed = w.canvas().selectedAnnotation();
            ASSERT_TRUE(changed);
            EXPECT_NE(changed->bounds(), kFileTextBox);
            EXPECT_EQ(changed->contents(), sample.text);
            // A move draws the box afresh too (the file gave it no appearance): a character
            // no face has shows as the face's missing-glyph box, never as "?".
            expectDrawnInFile(savedBytes(w), 0, sample);
        }
    }
}
