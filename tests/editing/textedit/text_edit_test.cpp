// Editing words in place on the real canvas with the real engine, driven by simulated mouse
// and keys: the style state and its signature, the style bar, the editor's growth and keys,
// the line wrapping of what is applied, and the session end to end on a letter, checked in
// the saved file by outside tools. The suite runs once more without the engine, where every
// edit of page text goes into a cover box that hides, not removes, the old words.
#include "canvas/MarkupPDFView.h"
#include "canvas/PDFKitRepresentedView.h"
#include "editing/ComponentEditState.h"
#include "editing/ComponentEditToolbar.h"
#include "editing/ComponentEditingController.h"
#include "editing/ComponentTextEditor.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumTextRuns.h"
#include "engine/StandardFontFamily.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "support/EditingWindow.h"
#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"
#include "support/OutsideJudge.h"
#include "support/SharedFixtures.h"
#include "support/WidgetTesting.h"
#include "workspace/AppState.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PageIdentity.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

const QString kSubject = QStringLiteral("Re: Delivery of order 4471");
const QString kDate = QStringLiteral("14 March 2024");

struct Window : AlertingEditingWindow {
    using AlertingEditingWindow::AlertingEditingWindow;
    QWidget *viewport() const { return canvas().viewport(); }
    QPoint at(Point point) const { return canvas().convertPointFromPage(point, *page()).toPoint(); }
    ComponentTextEditor *textEditor() const { return editor().textEditor(); }
    QTextEdit *field() const { return textEditor() ? textEditor()->textView() : nullptr; }
    // Double-clicks the middle of the block, as a user opens it.
    void doubleClick(const QString &text)
    {
        const std::optional<EditableComponent> found = block(text);
        ASSERT_TRUE(found) << text.toStdString();
        doubleClickAt(found->bounds);
    }
    // Double-clicks the middle of `box` (page space), and an editor opens there.
    void doubleClickAt(const Rect &box)
    {
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, at(box.center()));
        drainMainQueue();
        ASSERT_TRUE(textEditor());
    }
    // The editor's words replaced by `text` at once, then Return.
    void replaceAllWordsAndApply(const QString &text)
    {
        field()->selectAll();
        field()->insertPlainText(text);
        QTest::keyClick(field(), Qt::Key_Return);
        drainMainQueue();
    }
    void replaceText(const QString &text)
    {
        QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field(), text);
    }
    QString savedFile(const QString &name) const
    {
        return writeTemp(document()->dataRepresentation().value_or(QByteArray()), name);
    }
    std::vector<std::shared_ptr<PdfAnnotation>> textBoxes() const
    {
        std::vector<std::shared_ptr<PdfAnnotation>> boxes;
        for (const std::shared_ptr<PdfAnnotation> &annotation : page()->annotations())
            if (annotation->type() == QStringLiteral("FreeText"))
                boxes.push_back(annotation);
        return boxes;
    }
};

// The first engine run of page 1 that holds the text.
std::optional<PDFiumTextEngine::Run> runHolding(const QByteArray &pdf, const QString &text)
{
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    if (!document)
        return std::nullopt;
    for (const PDFiumTextEngine::Run &run : PDFiumTextEngine::runs(*document, 0)) {
        if (run.text.contains(text))
            return run;
    }
    return std::nullopt;
}

// Opens the block of the engine's run holding `word` in `pdf` with a double click, as a user
// does: the run, or nothing (and a failure) when there is none.
std::optional<PDFiumTextEngine::Run> openRunHolding(Window &w, const QByteArray &pdf, const QString &word)
{
    const std::optional<PDFiumTextEngine::Run> run = runHolding(pdf, word);
    if (!run) {
        ADD_FAILURE() << "no run holds " << word.toStdString();
        return std::nullopt;
    }
    w.doubleClickAt(run->bounds);
    return run;
}

QByteArray pdftotext(const QString &path)
{
    const ToolResult result = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(result.available && result.exitCode == 0);
    return result.output;
}

// Whether the page content of the file, uncompressed by qpdf, still shows the old subject.
// (pdftotext reads a cover box's words too, mixed with the ones underneath.)
bool oldWordsInPageContent(const QString &path)
{
    const QString plain = path + QStringLiteral(".qdf");
    const ToolResult result = runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), path, plain});
    EXPECT_TRUE(result.available && result.exitCode == 0) << result.output.constData();
    QFile file(plain);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("(Re: Delivery of order 4471) Tj");
}

std::unique_ptr<ComponentEditState> blackHelvetica(double size = 12)
{
    return std::make_unique<ComponentEditState>(StandardFontFamily::helvetica, size, false, false, QColor(Qt::black),
                                                PdfTextAlignment::left, std::nullopt);
}

} // namespace

// ---------------------------------------------------------------------------------------
// The style state

TEST(ComponentEditState, SignatureTellsEveryStyleChangeIncludingSlightAndOpacityOnlyColours)
{
    const ComponentEditState bold(StandardFontFamily::helvetica, 12, true, false, QColor(Qt::black),
                                  PdfTextAlignment::left, std::nullopt);
    EXPECT_EQ(bold.styleSignature(), QStringLiteral("Helvetica|12|true|false|000000000000ffff|0"));

    struct Case {
        const char *name;
        std::function<void(ComponentEditState &)> change;
        bool differs;
    };
    const QColor base(0x20, 0x40, 0x60);
    const Case cases[] = {
        {"same colour set again", [base](ComponentEditState &s) { s.setColor(base); }, false},
        {"size within the same whole point", [](ComponentEditState &s) { s.setFontSize(12.4); }, false},
        {"size rounded half away from zero", [](ComponentEditState &s) { s.setFontSize(12.5); }, true},
        // Within one sixteenth of every channel: a user's change all the same.
        {"slight shade", [](ComponentEditState &s) { s.setColor(QColor(0x21, 0x40, 0x60)); }, true},
        {"opacity only", [base](ComponentEditState &s) {
             QColor c = base;
             c.setAlphaF(0.5);
             s.setColor(c);
         }, true},
        {"family", [](ComponentEditState &s) { s.setFamily(StandardFontFamily::times); }, true},
        {"italic", [](ComponentEditState &s) { s.setItalic(true); }, true},
        {"alignment", [](ComponentEditState &s) { s.setAlignment(PdfTextAlignment::center); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ComponentEditState state(StandardFontFamily::helvetica, 12, false, false, base, PdfTextAlignment::left,
                                 std::nullopt);
        const QString before = state.styleSignature();
        c.change(state);
        EXPECT_EQ(state.styleSignature() != before, c.differs) << state.styleSignature().toStdString();
    }
    const struct {
        PdfTextAlignment alignment;
        const char *raw;
    } alignments[] = {{PdfTextAlignment::left, "0"}, {PdfTextAlignment::right, "1"}, {PdfTextAlignment::center, "2"}};
    for (const auto &a : alignments) {
        ComponentEditState state(StandardFontFamily::trebuchet, 9, false, true, QColor(Qt::white), a.alignment,
                                 std::nullopt);
        EXPECT_TRUE(state.styleSignature().startsWith(QStringLiteral("Trebuchet MS|9|false|true|")));
        EXPECT_TRUE(state.styleSignature().endsWith(QLatin1Char('|') + QLatin1String(a.raw)));
    }
}

// ---------------------------------------------------------------------------------------
// The style bar

TEST(ComponentEditToolbar, ControlsWriteTheStateWithinTheirRanges)
{
    ComponentEditState state(StandardFontFamily::helvetica, 143, false, false, QColor(Qt::black),
                             PdfTextAlignment::left, std::nullopt);
    ComponentEditToolbar bar(state);
    bar.show();
    int applied = 0;
    int discarded = 0;
    bar.onDone = [&] { ++applied; };
    bar.onCancel = [&] { ++discarded; };

    QTest::keyClick(bar.sizeStepper(), Qt::Key_Up);
    QTest::keyClick(bar.sizeStepper(), Qt::Key_Up);
    EXPECT_EQ(state.fontSize(), 144);
    state.setFontSize(5);
    EXPECT_EQ(bar.sizeStepper()->text(), QStringLiteral("5pt"));
    QTest::keyClick(bar.sizeStepper(), Qt::Key_Down);
    QTest::keyClick(bar.sizeStepper(), Qt::Key_Down);
    EXPECT_EQ(state.fontSize(), 4);

    QTest::mouseClick(bar.boldToggle(), Qt::LeftButton);
    QTest::mouseClick(bar.italicToggle(), Qt::LeftButton);
    QTest::mouseClick(bar.alignmentButton(2), Qt::LeftButton);
    EXPECT_TRUE(state.isBold());
    EXPECT_TRUE(state.isItalic());
    EXPECT_EQ(state.alignment(), PdfTextAlignment::right);
    state.setAlignment(PdfTextAlignment::center);
    EXPECT_TRUE(bar.alignmentButton(1)->isChecked());

    // Only the families this machine offers, in order.
    const QList<StandardFontFamily> &families = availableStandardFontFamilies();
    ASSERT_EQ(bar.familyPicker()->count(), families.size());
    for (int i = 0; i < families.size(); ++i)
        EXPECT_EQ(bar.familyPicker()->itemText(i), displayName(families[i]));
    bar.familyPicker()->setCurrentIndex(1);
    emit bar.familyPicker()->activated(1);
    EXPECT_EQ(state.family(), families[1]);

    QTest::mouseClick(bar.colorWell(), Qt::LeftButton);
    ASSERT_TRUE(bar.colorPanel());
    bar.colorPanel()->setCurrentColor(QColor(10, 20, 30, 128));
    EXPECT_EQ(state.color(), QColor(10, 20, 30, 128));
    bar.colorPanel()->close();

    EXPECT_EQ(bar.discardButton()->toolTip(), QStringLiteral("Discard (Esc)"));
    EXPECT_EQ(bar.applyButton()->toolTip(),
              QStringLiteral("Apply (Return, or click outside). Shift+Return adds a new line"));
    QTest::mouseClick(bar.applyButton(), Qt::LeftButton);
    QTest::mouseClick(bar.discardButton(), Qt::LeftButton);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(discarded, 1);
}

TEST(ComponentEditToolbar, NoteLineAddsItsHeight)
{
    ComponentEditState plain(StandardFontFamily::times, 12, false, false, QColor(Qt::black), PdfTextAlignment::left,
                             std::nullopt);
    ComponentEditState noted(StandardFontFamily::times, 12, false, false, QColor(0x1a, 0x4d, 0x9c),
                             PdfTextAlignment::left, QStringLiteral("Original font: Garamond-Bold \u2192 Times"));
    ComponentEditToolbar plainBar(plain);
    ComponentEditToolbar notedBar(noted);
    plainBar.show();
    notedBar.show();
    drainMainQueue();
    EXPECT_FALSE(plainBar.noteLine()->isVisible());
    EXPECT_TRUE(notedBar.noteLine()->isVisible());
    EXPECT_EQ(notedBar.noteLine()->text(), QStringLiteral("Original font: Garamond-Bold \u2192 Times"));
    EXPECT_GT(notedBar.sizeHint().height(), plainBar.sizeHint().height() + 8);
}

// ---------------------------------------------------------------------------------------
// Wrapping what is applied

TEST(WrapTextLines, BreaksParagraphsAndWrapsAtTheWidthTheEditorShows)
{
    const QFont face = pageTextFont(StandardFontFamily::helvetica, false, false, 12);
    const struct {
        const char *name;
        QString text;
        double width;
        QStringList lines;
    } cases[] = {
        {"no text", QString(), 200, {}},
        {"blank line between paragraphs", QStringLiteral("One\n\nTwo"), 200, {"One", "", "Two"}},
        {"final line break opens no line", QStringLiteral("One\n"), 200, {"One"}},
        {"leading spaces stay, trailing go", QStringLiteral("  indented   "), 200, {"  indented"}},
        {"wrapped at a word boundary", QStringLiteral("alpha beta gamma"), textWidth(QStringLiteral("alpha beta "), face) + 1,
         {"alpha beta", "gamma"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapTextLines(c.text, face, c.width), c.lines);
    }
    // Every wrapped line fits the width in the page's own measure.
    const QString paragraph = QStringLiteral("Thank you for your order of 2 March for twelve sacks of stone-ground flour "
                                             "and four cases of dried yeast.");
    const QStringList lines = wrapTextLines(paragraph, face, 150);
    ASSERT_GT(lines.size(), 2);
    for (const QString &line : lines)
        EXPECT_LE(textWidth(line, face), 150.5) << line.toStdString();
    EXPECT_EQ(lines.join(QLatin1Char(' ')), paragraph);
}

// ---------------------------------------------------------------------------------------
// The editor on the canvas

TEST(ComponentTextEditor, OneLineGrowsRightThenWrapsDownAndKeysEndIt)
{
    Window w(letterPdf());
    w.canvas().setScaleFactor(1);
    drainMainQueue();
    const Rect crop = w.page()->bounds(PdfDisplayBox::Crop);
    ComponentTextEditor::Frame frame;
    frame.anchor = {72, 600};
    frame.minSize = {40, 14};
    frame.autoWidth = true;
    frame.fixedWidth = 42;
    frame.maxWidth = crop.maxX() - 8 - 72;
    frame.currentPageBounds = Rect(72, 586, 42, 14);
    ComponentTextEditor editor(w.canvas(), w.page(), blackHelvetica(), QStringLiteral("Short"), Qt::white, frame);
    int commits = 0;
    int cancels = 0;
    editor.requestCommit = [&] { ++commits; };
    editor.requestCancel = [&] { ++cancels; };
    editor.attach();
    drainMainQueue();
    const Rect first = editor.currentPageBounds();
    EXPECT_DOUBLE_EQ(first.maxY(), 600);
    EXPECT_GE(first.width(), 40);
    EXPECT_GE(first.height(), 1.2 * 12);

    QTest::keyClick(editor.textView(), Qt::Key_End);
    QTest::keyClicks(editor.textView(), QStringLiteral(" and a few more words"));
    const Rect wider = editor.currentPageBounds();
    EXPECT_GT(wider.width(), first.width() + 50);
    EXPECT_DOUBLE_EQ(wider.height(), first.height());
    for (int i = 0; i < 6; ++i)
        QTest::keyClicks(editor.textView(), QStringLiteral(" keep typing past the edge"));
    // Wrapped: as wide as its longest line allows, never beyond 8 points short of the edge.
    const Rect wrapped = editor.currentPageBounds();
    EXPECT_LE(wrapped.width(), frame.maxWidth);
    EXPECT_GT(wrapped.width(), frame.maxWidth - 60);
    EXPECT_GT(wrapped.height(), first.height() + 10);
    EXPECT_DOUBLE_EQ(wrapped.maxY(), 600); // the top-left corner stays

    // The bar sits above the text and does not cover it.
    const QRect field = editor.textView()->geometry();
    const QRect bar = editor.toolbar()->geometry();
    EXPECT_EQ(bar.bottom() + 1 + 6, field.top());

    QTest::keyClick(editor.textView(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(editor.textView(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(editor.text().count(QLatin1Char('\n')), 2);
    EXPECT_EQ(commits + cancels, 0);
    QTest::keyClick(editor.textView(), Qt::Key_Return);
    QTest::keyClick(editor.textView(), Qt::Key_Escape);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(cancels, 1);
}

TEST(ComponentTextEditor, FixedWidthGrowsDownOnlyAndTheBarGoesBelowAtTheTopEdge)
{
    Window w(letterPdf());
    drainMainQueue();
    const Rect crop = w.page()->bounds(PdfDisplayBox::Crop);
    ComponentTextEditor::Frame frame;
    // Against the top of the page, scrolled to the top: no room for the bar above.
    frame.anchor = {72, crop.maxY() - 2};
    frame.minSize = {120, 30};
    frame.autoWidth = false;
    frame.fixedWidth = 120;
    frame.maxWidth = 120;
    frame.currentPageBounds = Rect(72, crop.maxY() - 32, 120, 30);
    ComponentTextEditor editor(w.canvas(), w.page(), blackHelvetica(20), QString(), Qt::white, frame);
    editor.attach();
    drainMainQueue();
    EXPECT_DOUBLE_EQ(editor.currentPageBounds().width(), 120);
    EXPECT_GE(editor.currentPageBounds().height(), 30); // never smaller than the block
    EXPECT_LT(editor.currentPageBounds().height(), 40);
    editor.state().setFontSize(40);
    EXPECT_LT(editor.currentPageBounds().height(), 40);
    drainMainQueue(); // the refit runs a turn after the style change
    EXPECT_GE(editor.currentPageBounds().height(), 48); // at least 1.2 × the size
    QTest::keyClicks(editor.textView(), QStringLiteral("many words that need several lines here"));
    EXPECT_DOUBLE_EQ(editor.currentPageBounds().width(), 120);
    EXPECT_GT(editor.currentPageBounds().height(), 100);
    EXPECT_EQ(editor.toolbar()->geometry().top(), editor.textView()->geometry().bottom() + 1 + 6);
}

// Composed characters arrive through the input method; a zoom moves the field with the page
// at once, its font following at the next refit.
TEST(ComponentTextEditor, TakesComposedCharactersAndFollowsAZoom)
{
    Window w(letterPdf());
    w.doubleClick(kDate);
    QTextEdit *field = w.field();
    QTest::keyClick(field, Qt::Key_End);
    QInputMethodEvent composing(QStringLiteral("e"), {});
    QCoreApplication::sendEvent(field, &composing);
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00e9"));
    QCoreApplication::sendEvent(field, &composed);
    EXPECT_EQ(w.textEditor()->text(), kDate + QStringLiteral("\u00e9"));

    const Rect bounds = w.textEditor()->currentPageBounds();
    w.canvas().setScaleFactor(w.canvas().scaleFactor() * 1.5);
    drainMainQueue();
    const QRectF expected = w.canvas().convertRectFromPage(bounds, *w.page());
    EXPECT_NEAR(field->geometry().left(), expected.left(), 1);
    EXPECT_NEAR(field->geometry().top(), expected.top(), 1);
    EXPECT_NEAR(field->geometry().width(), expected.width(), 1);
    QTest::keyClick(field, Qt::Key_Escape);
}

// ---------------------------------------------------------------------------------------
// The session as a user works it

// Esc on one line changes nothing; Return on the subject applies new words: written into the
// page in the subject's own font with the engine, in a cover box without it. Undo restores
// the page either way.
TEST(TextEditSession, EscDiscardsAndReturnAppliesTheNewSubjectAsAUserWould)
{
    Window w(letterPdf());
    const QByteArray original = w.document()->dataRepresentation().value();
    const std::shared_ptr<PdfPage> oldPage = w.page();
    const QImage oldRender = oldPage->render(PdfRenderOptions::atScale(1));
    const QUuid identity = pageStableID(*oldPage);

    w.doubleClick(kDate);
    EXPECT_TRUE(w.field()->textCursor().hasSelection()); // all of it, ready to be typed over
    EXPECT_EQ(w.field()->textCursor().selectedText(), kDate);
    w.replaceText(QStringLiteral("1 April 2024"));
    QTest::keyClick(w.field(), Qt::Key_Escape);
    drainMainQueue();
    EXPECT_FALSE(w.editor().isEditing());
    EXPECT_FALSE(w.state->isEditTextPopoverOpen());
    EXPECT_EQ(w.page(), oldPage);
    EXPECT_FALSE(w.tab->isDirty());
    EXPECT_FALSE(w.tab->history().undoManager().canUndo());
    EXPECT_EQ(w.document()->dataRepresentation().value(), original);

    w.doubleClick(kSubject);
    EXPECT_TRUE(w.state->isEditTextPopoverOpen());
    const QString subject = QStringLiteral("Re: Parcel 88 is on its way");
    w.replaceText(subject);
    QTest::keyClick(w.field(), Qt::Key_Return);
    drainMainQueue();
    EXPECT_FALSE(w.editor().isEditing());
    EXPECT_FALSE(w.state->isEditTextPopoverOpen());
    EXPECT_TRUE(w.alerts.empty());
    EXPECT_TRUE(w.tab->isDirty());
    EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Edit Text"));
    EXPECT_EQ(pageStableID(*w.page()), identity);
    EXPECT_NE(w.page()->render(PdfRenderOptions::atScale(1)), oldRender);

    const QString saved = w.savedFile(QStringLiteral("new-subject.pdf"));
    const QByteArray text = pdftotext(saved);
    for (const char *kept : {"Harbour Freight Supplies Ltd", "14 March 2024", "Dear Ms Whitfield,", "Thomas Harding"})
        EXPECT_TRUE(text.contains(kept)) << kept;
    if (engineIsAbsentInThisRun()) {
        // The old words stay in the file under an opaque box that shows the new ones.
        EXPECT_TRUE(oldWordsInPageContent(saved));
        EXPECT_TRUE(w.page()->string().contains(kSubject));
        ASSERT_EQ(w.textBoxes().size(), 1u);
        const std::shared_ptr<PdfAnnotation> cover = w.textBoxes().front();
        EXPECT_EQ(cover->contents(), subject);
        EXPECT_EQ(cover->userName(), ComponentEditingController::kCoverMarker);
        EXPECT_EQ(cover->fontName(), QStringLiteral("Helvetica-Bold"));
        EXPECT_GT(cover->color().alphaF(), 0.99);
        EXPECT_TRUE(w.state->coverModeNotice());
        EXPECT_FALSE(w.block(kSubject)); // the cover box is edited in its place
        const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), saved});
        EXPECT_EQ(check.exitCode, 0) << check.output.constData();
    } else {
        EXPECT_TRUE(text.contains(subject.toUtf8()));
        EXPECT_FALSE(text.contains("Delivery of order 4471"));
        EXPECT_TRUE(w.textBoxes().empty());
        EXPECT_FALSE(w.state->coverModeNotice());
        EXPECT_TRUE(w.block(subject));
        const ToolResult fonts = runTool(QStringLiteral("pdffonts"), {saved});
        ASSERT_TRUE(fonts.available && fonts.exitCode == 0);
        EXPECT_TRUE(fonts.output.contains("Helvetica-Bold")) << fonts.output.constData();
        EXPECT_FALSE(fonts.output.contains("Arial")) << fonts.output.constData();
        // The new words themselves are in the subject's face and size.
        const std::optional<PDFiumTextEngine::Run> run = runHolding(w.document()->dataRepresentation().value(), subject);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->fontName, QStringLiteral("Helvetica-Bold"));
        EXPECT_TRUE(run->bold);
        EXPECT_NEAR(run->fontSize, 12, 0.01);
    }

    w.state->undo();
    drainMainQueue();
    EXPECT_EQ(w.page()->render(PdfRenderOptions::atScale(1)), oldRender);
    EXPECT_TRUE(w.textBoxes().empty());
    EXPECT_TRUE(w.block(kSubject));
    const QByteArray undone = pdftotext(w.savedFile(QStringLiteral("subject-undone.pdf")));
    EXPECT_TRUE(undone.contains("Re: Delivery of order 4471"));
    EXPECT_FALSE(undone.contains(subject.toUtf8()));
    if (!engineIsAbsentInThisRun()) {
        EXPECT_EQ(w.page(), oldPage); // the very page object, with its bytes
    }
}

TEST(TextEditSession, UnchangedOrDiscardedEditsRecordNothing)
{
    Window w(letterPdf());
    const struct {
        const char *name;
        std::function<void(Window &)> act;
    } cases[] = {
        {"Return with the same words and style",
         [](Window &w) { QTest::keyClick(w.field(), Qt::Key_Return); }},
        {"Esc after typing",
         [](Window &w) {
             w.replaceText(QStringLiteral("Other words"));
             QTest::keyClick(w.field(), Qt::Key_Escape);
         }},
        {"Discard button after a style change",
         [](Window &w) {
             QTest::mouseClick(w.textEditor()->toolbar()->boldToggle(), Qt::LeftButton);
             QTest::mouseClick(w.textEditor()->toolbar()->discardButton(), Qt::LeftButton);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        w.doubleClick(kSubject);
        c.act(w);
        drainMainQueue();
        EXPECT_FALSE(w.editor().isEditing());
        EXPECT_FALSE(w.tab->isDirty());
        EXPECT_FALSE(w.tab->history().undoManager().canUndo());
        EXPECT_TRUE(w.block(kSubject));
        EXPECT_TRUE(w.textBoxes().empty());
    }
}

TEST(TextEditSession, AStyleOrOpacityChangeAloneRewritesTheSameWords)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf());
    w.doubleClick(kSubject);
    // Opacity alone is a change the user made, and is applied.
    QColor seeThrough = w.textEditor()->state().color();
    seeThrough.setAlphaF(0.5);
    w.textEditor()->state().setColor(seeThrough);
    QTest::mouseClick(w.textEditor()->toolbar()->applyButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Edit Text"));
    EXPECT_TRUE(w.block(kSubject));
    EXPECT_TRUE(w.textBoxes().empty());
}

// Liberation Sans stands in for Arial here and has no Japanese glyphs: the Helvetica subject
// cannot be written in Japanese into the page, so the words go into a cover box, with the
// notice, rather than into the page as empty boxes.
TEST(TextEditSession, CharactersTheFontLacksGoIntoACoverBox)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf());
    const std::shared_ptr<PdfPage> oldPage = w.page();
    w.doubleClick(kSubject);
    w.field()->selectAll();
    w.field()->insertPlainText(QStringLiteral("件名: 配達のお知らせ"));
    QTest::keyClick(w.field(), Qt::Key_Return);
    drainMainQueue();
    EXPECT_EQ(w.page(), oldPage); // the page content is untouched
    ASSERT_EQ(w.textBoxes().size(), 1u);
    EXPECT_EQ(w.textBoxes().front()->contents(), QStringLiteral("件名: 配達のお知らせ"));
    EXPECT_TRUE(w.state->coverModeNotice());
    EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Edit Text"));
    EXPECT_TRUE(oldWordsInPageContent(w.savedFile(QStringLiteral("japanese-content.pdf")))); // hidden, not removed
}

// Papers set by pdfTeX with a line edited into a cover box (here through words its font
// lacks): the box hides the old line and shows the new words, and leaves the next line,
// set closer than the editor's own line height, exactly as it was.
TEST(TextEditSession, ACoverBoxHidesOnlyItsOwnLine)
{
    QMD_REQUIRE_ENGINE(); // the engine reads these lines as blocks of their own
    struct Case {
        const char *file, *line, *next, *word, *replacement;
    };
    const Case cases[] = {
        {"realworld/issue18911.pdf", "Dynamic languages such as JavaScript", "pile than statically typed", "Dynamic",
         "動的"},
        {"producers/notice-pdftex.pdf", "Effective immediately, all fifty", "schedule. Kindly forward", "revised",
         "改訂"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(sharedFixturesDir() + QLatin1Char('/') + QLatin1String(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        Window w(before);
        const auto startingWith = [&w](const char *words) -> std::optional<EditableComponent> {
            for (const EditableComponent &component : w.editor().store().components(w.page(), false))
                if (component.text.startsWith(QLatin1String(words)))
                    return component;
            return std::nullopt;
        };
        const std::optional<EditableComponent> block = startingWith(c.line), next = startingWith(c.next);
        ASSERT_TRUE(block && next);
        ASSERT_EQ(block->lines.size(), 1);
        w.doubleClick(block->text.trimmed());
        const QString words =
            QString(block->text.trimmed()).replace(QString::fromUtf8(c.word), QString::fromUtf8(c.replacement));
        w.field()->selectAll();
        w.field()->insertPlainText(words);
        QTest::keyClick(w.field(), Qt::Key_Return);
        drainMainQueue();
        ASSERT_EQ(w.textBoxes().size(), 1u);
        EXPECT_EQ(w.textBoxes().front()->contents(), words);

        const QByteArray after = w.document()->dataRepresentation().value();
        const QImage oldRender = outsideRender(before, 0), newRender = outsideRender(after, 0);
        const auto changedIn = [&](const Rect &area) {
            return changedPixelsOutside(oldRender, newRender, {}) - changedPixelsOutside(oldRender, newRender, {area});
        };
        EXPECT_GT(changedIn(block->bounds), 0); // the new words show
        EXPECT_EQ(changedIn(next->bounds), 0);
        // Nor any other line of the page, the box's own room above and beside aside.
        const Rect room = block->bounds.insetBy(-8, -4);
        QList<Rect> others;
        for (const EditableComponent &other : w.editor().store().components(w.page(), false))
            if (other.kind() == EditableComponentKind::text && !other.bounds.intersects(block->bounds))
                others.append(other.bounds.intersection(room));
        for (const Rect &other : others)
            if (!other.isNull())
                EXPECT_EQ(changedIn(other), 0);
        EXPECT_EQ(changedPixelsOutside(oldRender, newRender, {room}), 0);
    }
}

// Two lines covered one after the other: the second box leaves the first one's words alone.
TEST(TextEditSession, ACoverBoxLeavesTheBoxOfTheLineAboveAlone)
{
    QMD_REQUIRE_ENGINE();
    QFile file(sharedFixturesDir() + QStringLiteral("/realworld/issue18911.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Window w(file.readAll());
    std::vector<Rect> boxes;
    for (const QString &line : {QStringLiteral("Dynamic languages such as JavaScript are more difficult to com-"),
                                QStringLiteral("pile than statically typed ones. Since no concrete type information")}) {
        ASSERT_TRUE(w.block(line)) << line.toStdString();
        w.doubleClick(line);
        w.field()->selectAll();
        w.field()->insertPlainText(QStringLiteral("件名 ") + line);
        QTest::keyClick(w.field(), Qt::Key_Return);
        drainMainQueue();
        ASSERT_EQ(w.textBoxes().size(), boxes.size() + 1);
        boxes.push_back(w.textBoxes().back()->bounds());
    }
    EXPECT_LE(boxes[1].maxY(), boxes[0].minY() + 0.01);
}

// New words that need more lines than the block had still show whole: the box grows down
// over what follows, as the editor showed them.
TEST(TextEditSession, ACoverBoxForMoreLinesThanTheBlockHoldsThemAll)
{
    QMD_REQUIRE_ENGINE();
    QFile file(sharedFixturesDir() + QStringLiteral("/producers/notice-pdftex.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    Window w(file.readAll());
    const QString line = QStringLiteral("Effective immediately, all fifty offices follow the revised");
    const std::optional<EditableComponent> block = w.block(line);
    ASSERT_TRUE(block);
    w.doubleClick(line);
    const QString words = line + QStringLiteral(" 改訂 schedule, and the heating contractor will confirm the new "
                                                "service dates in writing before the end of the week");
    w.field()->selectAll();
    w.field()->insertPlainText(words);
    QTest::keyClick(w.field(), Qt::Key_Return);
    drainMainQueue();
    ASSERT_EQ(w.textBoxes().size(), 1u);
    const Rect box = w.textBoxes().front()->bounds();
    EXPECT_GE(box.height(), 2 * 1.15 * block->fontSize);
    EXPECT_NEAR(box.maxY(), block->bounds.maxY() + 1.5, 0.01);
}

TEST(TextEditSession, ATextBoxKeepsItsPlaceAcrossEditsAndClearingDependsOnTheMarker)
{
    Window w(letterPdf());
    const Rect bounds(300, 300, 160, 40);
    auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, bounds);
    box->setFont(QStringLiteral("Helvetica"), 13.5);
    box->setContents(QStringLiteral("First words"));
    box->setColor(QColor(255, 255, 200));
    w.page()->addAnnotation(box);
    const QPoint onBox = w.at(bounds.center());

    // Repeated edits of the same size: the box stays exactly where it was.
    for (const QString &words : {QStringLiteral("Other words"), QStringLiteral("Third words"), QStringLiteral("Final")}) {
        SCOPED_TRACE(words.toStdString());
        QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, onBox);
        drainMainQueue();
        ASSERT_TRUE(w.textEditor());
        EXPECT_EQ(w.textEditor()->state().fontSize(), 14); // 13.5 rounded half away from zero
        EXPECT_TRUE(w.textBoxes().empty()); // off the page while it is edited
        w.replaceText(words);
        QTest::keyClick(w.field(), Qt::Key_Return);
        drainMainQueue();
        ASSERT_EQ(w.textBoxes().size(), 1u);
        EXPECT_EQ(w.textBoxes().front()->bounds(), bounds);
        EXPECT_EQ(w.textBoxes().front()->contents(), words);
        EXPECT_EQ(w.textBoxes().front()->color(), QColor(255, 255, 200));
        EXPECT_TRUE(w.textBoxes().front()->userName().isEmpty());
        EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Edit Text"));
    }
    // Longer text grows the box downward only as far as it needs.
    QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, onBox);
    drainMainQueue();
    ASSERT_TRUE(w.textEditor());
    w.replaceText(QStringLiteral("A much longer text that takes several lines in a box of this width"));
    QTest::keyClick(w.field(), Qt::Key_Return);
    drainMainQueue();
    ASSERT_EQ(w.textBoxes().size(), 1u);
    const Rect grown = w.textBoxes().front()->bounds();
    EXPECT_DOUBLE_EQ(grown.minX(), bounds.minX());
    EXPECT_DOUBLE_EQ(grown.maxX(), bounds.maxX());
    EXPECT_DOUBLE_EQ(grown.maxY(), bounds.maxY());
    EXPECT_LT(grown.minY(), bounds.minY());

    // Clearing an ordinary box deletes it; undo brings it back.
    QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, w.at(grown.center()));
    drainMainQueue();
    ASSERT_TRUE(w.textEditor());
    w.field()->clear();
    QTest::keyClick(w.field(), Qt::Key_Return);
    drainMainQueue();
    EXPECT_TRUE(w.textBoxes().empty());
    EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Delete Text Box"));
    w.state->undo();
    ASSERT_EQ(w.textBoxes().size(), 1u);

    // Clearing a cover box leaves it blank, marker kept.
    w.textBoxes().front()->setUserName(ComponentEditingController::kCoverMarker);
    QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, w.at(grown.center()));
    drainMainQueue();
    ASSERT_TRUE(w.textEditor());
    w.field()->clear();
    QTest::keyClick(w.field(), Qt::Key_Return);
    drainMainQueue();
    ASSERT_EQ(w.textBoxes().size(), 1u);
    EXPECT_EQ(w.textBoxes().front()->contents(), QStringLiteral(" "));
    EXPECT_EQ(w.textBoxes().front()->userName(), ComponentEditingController::kCoverMarker);
    EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Edit Text"));
}

// A box turned to read upright on a turned page stays turned when its words are edited in
// place: outside readers still draw its lines along the turn.
TEST(TextEditSession, ATurnedBoxEditedInPlaceKeepsItsTurn)
{
    for (const int turn : {90, 180, 270}) {
        SCOPED_TRACE(turn);
        Window w(enginePdf({showText("F2", 14, 72, 740, QStringLiteral("Title"))}));
        const bool sideways = turn != 180;
        const Rect bounds(250, 250, sideways ? 40 : 220, sideways ? 220 : 40);
        auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, bounds);
        box->setFont(QStringLiteral("Helvetica"), 14);
        box->setContents(QStringLiteral("Old"));
        box->setTextRotation(turn);
        w.page()->addAnnotation(box);
        w.editor().beginEditing(box, w.page());
        ASSERT_TRUE(w.textEditor());
        w.replaceText(QStringLiteral("Turned words here"));
        QTest::keyClick(w.field(), Qt::Key_Return);
        drainMainQueue();
        ASSERT_EQ(w.textBoxes().size(), 1u);
        EXPECT_EQ(w.textBoxes().front()->contents(), QStringLiteral("Turned words here"));
        EXPECT_EQ(w.textBoxes().front()->textRotation(), turn);

        // pdftoppm draws the lines along the turn, inside the box.
        const QImage page = outsideRender(w.document()->dataRepresentation().value_or(QByteArray()), 0);
        const QRect area(int(bounds.minX()), page.height() - int(bounds.maxY()), int(bounds.width()), int(bounds.height()));
        QRect ink;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isNull());
        if (sideways)
            EXPECT_GT(ink.height(), 3 * ink.width()) << ink.width() << "x" << ink.height();
        else
            EXPECT_GT(ink.width(), 3 * ink.height()) << ink.width() << "x" << ink.height();
    }
}

TEST(TextEditSession, AClearBoxIsEditedOnTranslucentWhiteAndStaysClear)
{
    Window w(letterPdf());
    auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, Rect(300, 300, 160, 40));
    box->setFont(QStringLiteral("Times-Bold"), 12.4);
    box->setContents(QStringLiteral(" "));
    box->setColor(QColor(255, 0, 0, 12)); // alpha below 0.05
    w.page()->addAnnotation(box);
    w.editor().beginEditing(box, w.page());
    ASSERT_TRUE(w.textEditor());
    EXPECT_TRUE(w.textEditor()->text().isEmpty()); // a single space reads as no text
    EXPECT_EQ(w.textEditor()->state().fontSize(), 12);
    EXPECT_EQ(w.textEditor()->state().family(), StandardFontFamily::times);
    EXPECT_TRUE(w.textEditor()->state().isBold());
    EXPECT_EQ(w.textEditor()->background(), QColor(255, 255, 255, 235));
    QTest::keyClicks(w.field(), QStringLiteral("Typed"));
    QTest::keyClick(w.field(), Qt::Key_Return);
    drainMainQueue();
    ASSERT_EQ(w.textBoxes().size(), 1u);
    EXPECT_EQ(w.textBoxes().front()->color().alpha(), 0);
    EXPECT_EQ(w.textBoxes().front()->fontName(), QStringLiteral("Times-Bold"));
}

// A line in a font named Calibri is shown in a standard family, and its editor says so; a
// Helvetica line says nothing. The canvas with the editor open is drawn in light and dark.
TEST(TextEditSession, ABlockInAnotherFamilyNotesItsOriginalFont)
{
    Window w(enginePdf({showText("F5", 14, 72, 700, QStringLiteral("Set in a font of its own"))
                        + showText("F2", 14, 72, 640, QStringLiteral("Set in Helvetica"))}));
    const struct {
        QString text;
        bool noted;
    } cases[] = {{QStringLiteral("Set in a font of its own"), true}, {QStringLiteral("Set in Helvetica"), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        w.doubleClick(c.text);
        ASSERT_TRUE(w.textEditor());
        const std::optional<QString> note = w.textEditor()->state().note();
        EXPECT_EQ(note.has_value(), c.noted);
        EXPECT_EQ(w.textEditor()->toolbar()->noteLine()->isVisible(), c.noted);
        if (note) {
            EXPECT_EQ(*note, QStringLiteral("Original font: Calibri \u2192 ")
                                 + displayName(w.textEditor()->state().family()));
            const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-text-editor"));
            QDir().mkpath(pictures);
            for (const bool dark : {false, true}) {
                w.host->setPalette(appearancePalette(dark));
                drainMainQueue();
                const QImage picture = w.host->grab().toImage();
                ASSERT_FALSE(picture.isNull());
                picture.save(pictures + (dark ? QStringLiteral("/dark.png") : QStringLiteral("/light.png")));
            }
        }
        QTest::keyClick(w.field(), Qt::Key_Escape);
        drainMainQueue();
    }
}

QMD_ENGINE_ABSENT_PASS(TextEditSession)

// A memo typeset by groff and distilled by Ghostscript: a word fixed on one line, as a user
// would, leaves every other line of the page exactly as it was, and the line keeps its font.
TEST(TextEditSession, AWordFixedInAProducersMemoLeavesEveryOtherLineAsItWas)
{
    QMD_REQUIRE_ENGINE();
    QFile file(sharedFixturesDir() + QStringLiteral("/producers/bulletin-groff-ghostscript.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    Window w(before);
    const QString line = QStringLiteral(
        "Item 3. The crane on berth 3 was inspected and its brakes adjusted; the fire hoses were flushed and");
    const std::optional<EditableComponent> block = w.block(line);
    ASSERT_TRUE(block);
    w.doubleClick(line);
    w.replaceText(QString(line).replace(QStringLiteral("crane"), QStringLiteral("hoist")));
    QTest::keyClick(w.field(), Qt::Key_Return);
    drainMainQueue();
    EXPECT_TRUE(w.alerts.empty());
    EXPECT_TRUE(w.textBoxes().empty());
    EXPECT_FALSE(w.state->coverModeNotice());

    const QByteArray after = w.document()->dataRepresentation().value();
    constexpr double pageHeight = 842;
    const Rect box = block->bounds.insetBy(-2, -2);
    for (const Rect &area : {Rect(0, box.maxY(), 595, pageHeight - box.maxY()), Rect(0, 0, 595, box.minY())})
        EXPECT_EQ(outsideTextIn(after, 0, area, pageHeight), outsideTextIn(before, 0, area, pageHeight));
    EXPECT_EQ(wordsOf(outsideTextIn(after, 0, box, pageHeight)),
              wordsOf(outsideTextIn(before, 0, box, pageHeight).replace(QStringLiteral("crane"), QStringLiteral("hoist"))));
    EXPECT_EQ(changedPixelsOutside(outsideRender(before, 0), outsideRender(after, 0), {box}), 0);
    EXPECT_EQ(outsideFonts(after), outsideFonts(before));
    const std::optional<PDFiumTextEngine::Run> run = runHolding(after, QStringLiteral("hoist"));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->fontName, QStringLiteral("Times-Roman"));
    EXPECT_FALSE(run->bold);
    EXPECT_NEAR(run->fontSize, 10, 0.01);
}

// Two lines of a block in faces of their own, both embedded: a regular line over a bold one
// whose regular face's descriptor guesses a wide stem (so that its weight could read as
// bold), and a regular line over an italic one (a block of two faces). The user retypes a
// word of the first line, or adds a line below: the changed or new words are set in the
// block's own font, every other line is not written again, so it keeps its font and every
// word its place, and no font is added to the file. Where the changed line's font can't show
// the new words, that line alone goes to the new-text font.
TEST(TextEditSession, LinesOfABlockKeepTheirOwnFaces)
{
    QMD_REQUIRE_ENGINE();
    struct Case {
        const char *name;
        const char *secondFile;
        QByteArray secondName, secondDescriptor;
        QString from, to, newWord;
        bool ownFont = true;
        bool oneBlock = true; // the two lines are one block: only an italic line joins a regular one
    };
    const Case cases[] = {
        {"a word retyped over a bold line", "liberation-sans-bold", "ABCDEG+LiberationSans-Bold",
         "/Flags 32 /StemV 140 /FontWeight 700", QStringLiteral("Supplies"), QStringLiteral("Services"),
         QStringLiteral("Services"), true, false},
        {"a line added below an italic line", "dejavu-sans-oblique", "ABCDEG+DejaVuSans-Oblique", "/Flags 96 /StemV 80",
         QStringLiteral("30 June"), QStringLiteral("30 June\nPaid in full"), QStringLiteral("Paid")},
        {"letters the font can't encode, twice", "dejavu-sans-oblique", "ABCDEG+DejaVuSans-Oblique", "/Flags 96 /StemV 80",
         QStringLiteral("Harbour"), QStringLiteral("Szőlő"), QStringLiteral("Szőlő"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before =
            embeddedFacesPdf({{"liberation-sans", "ABCDEF+LiberationSans", "/Flags 32 /StemV 136"},
                              {c.secondFile, c.secondName, c.secondDescriptor}},
                             "BT /E1 12 Tf 72 700 Td (Harbour Freight Supplies) Tj ET\n"
                             "BT /E2 12 Tf 72 686 Td (Invoice 4471 due 30 June) Tj ET\n");
        ASSERT_FALSE(before.isEmpty());
        Window w(before);
        const std::optional<PDFiumTextEngine::Run> first = openRunHolding(w, before, QStringLiteral("Supplies"));
        ASSERT_TRUE(first && w.textEditor());
        const QString was = w.field()->toPlainText();
        ASSERT_TRUE(was.contains(c.from));
        EXPECT_EQ(was.contains(QStringLiteral("Invoice")), c.oneBlock) << was.toStdString();
        w.replaceAllWordsAndApply(QString(was).replace(c.from, c.to));
        EXPECT_TRUE(w.alerts.empty());
        EXPECT_TRUE(w.textBoxes().empty());

        const QByteArray after = w.document()->dataRepresentation().value();
        const std::optional<PDFiumTextEngine::Run> typed = runHolding(after, c.newWord);
        ASSERT_TRUE(typed);
        EXPECT_EQ(typed->fontName == QStringLiteral("LiberationSans"), c.ownFont) << typed->fontName.toStdString();
        EXPECT_FALSE(typed->bold);
        EXPECT_FALSE(typed->italic);

        const QString oldPath = writeTemp(before, QStringLiteral("two-faces.pdf"));
        const QString newPath = writeTemp(after, QStringLiteral("two-faces-edited.pdf"));
        const OutsidePage oldPage = readOutside(oldPath, 0), newPage = readOutside(newPath, 0);
        ASSERT_TRUE(oldPage.read && newPage.read);
        // The changed or new line, and where the old first line was.
        const QList<QRectF> edited = {shownRect(typed->bounds, Rect(0, 0, 612, 792)),
                                      shownRect(first->bounds, Rect(0, 0, 612, 792))};
        EXPECT_EQ(wordsChangedOutside(oldPage, newPage, edited), QStringList());
        EXPECT_EQ(pixelsChangedOutside(oldPage.picture, newPage.picture, edited), 0);
        if (c.ownFont)
            EXPECT_EQ(outsideFonts(newPath), outsideFonts(oldPath));
        else
            EXPECT_EQ(fontsLost(outsideFonts(oldPath), outsideFonts(newPath)), QStringList());
        const QByteArray text = pdftotext(newPath);
        for (const QString &line : QString(QStringLiteral("Harbour Freight Supplies\nInvoice 4471 due 30 June"))
                                       .replace(c.from, c.to)
                                       .split(QLatin1Char('\n')))
            EXPECT_TRUE(text.contains(line.toUtf8())) << line.toStdString() << "\n" << text.constData();
    }
}

// A longer word that its line's spacing can't take sets the paragraph again from that line on:
// the lines above are not written again, so a justified first line that starts with a bold
// run-in heading keeps both its faces and every word its place.
TEST(TextEditSession, ALongerWordSetsTheParagraphAgainOnlyFromItsOwnLine)
{
    QMD_REQUIRE_ENGINE();
    const QString rest = QStringLiteral(" Our first line reads on to here");
    const QString secondLine = QStringLiteral("the second line holds a run of all its words");
    // Both lines justified to one right edge by their word spacing, as a typesetter sets them.
    const auto widthOf = [](const QByteArray &content, const QString &text) {
        const std::optional<PDFiumTextEngine::Run> run = runHolding(enginePdf({content}), text);
        return run ? run->rawBounds.maxX() : 0.0;
    };
    const QByteArray head = "BT /F2 11 Tf 72 700 Td (Abstract.) Tj /F1 11 Tf ";
    const double firstEnd = widthOf(head + "(" + rest.toLatin1() + ") Tj ET", rest.trimmed());
    const double secondEnd = widthOf(showText("F1", 11, 72, 686, secondLine), secondLine);
    ASSERT_GT(firstEnd, 0);
    ASSERT_GT(secondEnd, 0);
    const double edge = std::max(firstEnd, secondEnd) + 40;
    const QByteArray firstSpacing = QByteArray::number((edge - firstEnd) / 7, 'f', 3);
    const QByteArray secondSpacing = QByteArray::number((edge - secondEnd) / 9, 'f', 3);
    const QByteArray before = enginePdf(
        {head + firstSpacing + " Tw (" + rest.toLatin1() + ") Tj ET\n"
         + "BT /F1 11 Tf " + secondSpacing + " Tw 72 686 Td (" + secondLine.toLatin1() + ") Tj ET\n"
         + showText("F1", 11, 72, 672, QStringLiteral("and the last one ends."))});
    Window w(before);
    ASSERT_TRUE(openRunHolding(w, before, QStringLiteral("second")) && w.textEditor());
    const QString was = w.field()->toPlainText();
    ASSERT_TRUE(was.contains(QStringLiteral("Abstract.")) && was.contains(QStringLiteral("ends."))) << was.toStdString();
    w.replaceAllWordsAndApply(QString(was).replace(QStringLiteral("second"), QStringLiteral("secondsecondsecond")));
    EXPECT_TRUE(w.alerts.empty());
    EXPECT_TRUE(w.textBoxes().empty());

    const QByteArray after = w.document()->dataRepresentation().value();
    const std::optional<PDFiumTextEngine::Run> grown = runHolding(after, QStringLiteral("secondsecondsecond"));
    ASSERT_TRUE(grown);
    const std::optional<PDFiumTextEngine::Run> heading = runHolding(after, QStringLiteral("Abstract."));
    const std::optional<PDFiumTextEngine::Run> first = runHolding(after, QStringLiteral("Our first line"));
    ASSERT_TRUE(heading && first);
    EXPECT_TRUE(heading->bold);
    EXPECT_FALSE(first->bold);
    const QString oldPath = writeTemp(before, QStringLiteral("run-in.pdf"));
    const QString newPath = writeTemp(after, QStringLiteral("run-in-edited.pdf"));
    const OutsidePage oldPage = readOutside(oldPath, 0), newPage = readOutside(newPath, 0);
    ASSERT_TRUE(oldPage.read && newPage.read);
    // Everything from the second line down may change; the first line not at all.
    const QList<QRectF> below = {QRectF(0, 792 - 697, 612, 792)};
    EXPECT_EQ(wordsChangedOutside(oldPage, newPage, below), QStringList());
    EXPECT_EQ(pixelsChangedOutside(oldPage.picture, newPage.picture, below), 0);
    EXPECT_EQ(outsideFonts(newPath), outsideFonts(oldPath));
}

// A word written downward in a vertical font can't be set again in place: it is edited in a
// cover box, and the page keeps its stacked letters rather than one line across the page.
TEST(TextEditSession, AWordWrittenDownwardIsEditedInACoverBox)
{
    QMD_REQUIRE_ENGINE();
    const QByteArray before = verticalWordPdf();
    ASSERT_FALSE(before.isEmpty());
    Window w(before);
    w.doubleClick(QStringLiteral("TOWER"));
    w.replaceText(QStringLiteral("TOWNS"));
    QTest::keyClick(w.field(), Qt::Key_Return);
    drainMainQueue();
    ASSERT_EQ(w.textBoxes().size(), 1u);
    EXPECT_EQ(w.textBoxes().front()->contents(), QStringLiteral("TOWNS"));
    EXPECT_TRUE(w.state->coverModeNotice());

    const QByteArray after = w.document()->dataRepresentation().value();
    const std::optional<PDFiumTextEngine::Run> stacked = runHolding(after, QStringLiteral("TOWER"));
    ASSERT_TRUE(stacked);
    EXPECT_GT(stacked->rawBounds.height(), 3 * stacked->rawBounds.width());
    EXPECT_FALSE(runHolding(after, QStringLiteral("TOWNS")));
    const Rect cover = w.textBoxes().front()->bounds();
    EXPECT_EQ(changedPixelsOutside(outsideRender(before, 0), outsideRender(after, 0), {cover.insetBy(-1, -1)}), 0);
}
