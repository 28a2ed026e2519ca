// Words in every script through the in-place editor: a file's text box edited in its place
// and page text edited in cover mode (always, in the run without the engine; with it, for
// what the engine's font lacks). Each saved file is read back by the outside tools; a
// character no installed face has keeps the editor open with the message and changes nothing.
#include "canvas/InlineTextBoxEditor.h"
#include "canvas/MarkupPDFView.h"
#include "editing/ComponentEditingController.h"
#include "editing/ComponentTextEditor.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "support/EditingWindow.h"
#include "support/EngineFixtures.h"
#include "support/ScriptedText.h"
#include "support/WidgetTesting.h"
#include "workspace/PDFTabDocument.h"

#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

struct Window : AlertingEditingWindow {
    using AlertingEditingWindow::AlertingEditingWindow;
    QPoint at(Point point) const { return canvas().convertPointFromPage(point, *page()).toPoint(); }
    QTextEdit *field() const { return editor().textEditor() ? editor().textEditor()->textView() : nullptr; }
    QByteArray saved() const { return document()->dataRepresentation().value_or(QByteArray()); }
    std::vector<std::shared_ptr<PdfAnnotation>> textBoxes() const
    {
        std::vector<std::shared_ptr<PdfAnnotation>> boxes;
        for (const std::shared_ptr<PdfAnnotation> &annotation : page()->annotations())
            if (annotation->type() == QStringLiteral("FreeText"))
                boxes.push_back(annotation);
        return boxes;
    }
    // Opens the editor with a double-click at `point`, puts `text` in place of the words, Return.
    void editAt(Point point, const QString &text)
    {
        QTest::mouseDClick(canvas().viewport(), Qt::LeftButton, {}, at(point));
        drainMainQueue();
        ASSERT_TRUE(field());
        field()->selectAll();
        field()->insertPlainText(text);
        QTest::keyClick(field(), Qt::Key_Return);
        drainMainQueue();
    }
};

} // namespace

TEST(TextEditScripts, AFilesBoxEditedInPlaceDrawsEveryScript)
{
    for (const ScriptSample &sample : scriptSamples()) {
        SCOPED_TRACE(sample.name);
        Window w(fileTextBoxPdf(QStringLiteral("Hello")));
        w.editAt(kFileTextBox.center(), sample.text);
        if (!sample.face) {
            ASSERT_EQ(w.alerts.size(), 1u);
            EXPECT_EQ(w.alerts.front().messageText, unsupportedCharactersMessage(QStringLiteral("𒀀")));
            EXPECT_TRUE(w.editor().isEditing()); // the words stay for the user to change
            EXPECT_EQ(w.field()->toPlainText(), sample.text);
            QTest::keyClick(w.field(), Qt::Key_Escape);
            drainMainQueue();
            ASSERT_EQ(w.textBoxes().size(), 1u);
            EXPECT_EQ(w.textBoxes().front()->contents(), QStringLiteral("Hello"));
            EXPECT_FALSE(w.tab->history().undoManager().canUndo());
            continue;
        }
        EXPECT_TRUE(w.alerts.empty());
        ASSERT_EQ(w.textBoxes().size(), 1u);
        EXPECT_EQ(w.textBoxes().front()->contents(), sample.text);
        expectDrawnInFile(w.saved(), 0, sample);
    }
}

TEST(TextEditScripts, CoverModeDrawsEveryScript)
{
    const QString subject = QStringLiteral("Re: Delivery of order 4471");
    for (const ScriptSample &sample : scriptSamples()) {
        SCOPED_TRACE(sample.name);
        Window w(letterPdf());
        const std::optional<EditableComponent> block = w.block(subject);
        ASSERT_TRUE(block);
        w.editAt(block->bounds.center(), sample.text);
        if (!sample.face) {
            ASSERT_EQ(w.alerts.size(), 1u);
            EXPECT_EQ(w.alerts.front().messageText, unsupportedCharactersMessage(QStringLiteral("𒀀")));
            EXPECT_TRUE(w.editor().isEditing());
            EXPECT_TRUE(w.textBoxes().empty());
            EXPECT_FALSE(w.tab->history().undoManager().canUndo());
            continue;
        }
        EXPECT_TRUE(w.alerts.empty());
        if (w.textBoxes().empty()) {
            // The engine wrote these words into the page itself, with a font of its own that
            // has them; how it writes them is its own suites' matter.
            EXPECT_FALSE(engineIsAbsentInThisRun());
            continue;
        }
        ASSERT_EQ(w.textBoxes().size(), 1u);
        EXPECT_EQ(w.textBoxes().front()->userName(), ComponentEditingController::kCoverMarker);
        expectDrawnInFile(w.saved(), 0, sample);
    }
}
