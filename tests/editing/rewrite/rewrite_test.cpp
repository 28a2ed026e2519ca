// The guarded page rewrite through the controller of a real canvas and workspace with the
// real engine: what a successful rewrite leaves behind, every refusal leaving the document
// byte-identical and the history untouched, two-page rewrites all or nothing, the byte
// cache, and what a saved file keeps of a replaced page.
#include "canvas/MarkupPDFView.h"
#include "canvas/PDFKitRepresentedView.h"
#include "editing/ComponentEditingController.h"
#include "engine/PDFiumTextMove.h"
#include "engine/PDFiumTextRewrite.h"
#include "engine/RenderDifference.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfPageContent.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Beep.h"
#include "support/EditingWindow.h"
#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"
#include "support/WidgetTesting.h"
#include "workspace/AppState.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PageIdentity.h"

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

const QString kSubject = QStringLiteral("Re: Delivery of order 4471");

struct Window : AlertingEditingWindow {
    using AlertingEditingWindow::AlertingEditingWindow;
    QByteArray bytes() const { return document()->dataRepresentation().value_or(QByteArray()); }
};

// The engine request that writes `lines` in place of the block (no lines: deletes it).
PDFiumEditRequest editOf(const EditableComponent &block, int pageIndex, const QStringList &lines)
{
    PDFiumEditRequest request;
    request.pageIndex = pageIndex;
    request.refs = block.pdfiumRefs;
    request.lines = lines;
    request.family = block.family;
    request.bold = block.isBold;
    request.fontSize = block.fontSize;
    request.originX = block.originX;
    request.leftX = block.bounds.minX();
    request.firstBaselineY = block.baselineY.value_or(block.bounds.minY());
    request.linePitch = block.linePitch.value_or(block.fontSize * 1.2);
    return request;
}

ComponentEditingController::PageOperation applying(const EditableComponent &block, const QStringList &lines)
{
    return [block, lines](const QByteArray &bytes, int index) {
        return PDFiumTextEngine::apply(bytes, editOf(block, index, lines));
    };
}

// A page with an inline picture (a 2 × 2 grey square) beside one line of text; the same page
// without the picture.
const QByteArray kInlinePicture = "BI /W 2 /H 2 /CS /G /BPC 8 ID \x80\x80\x80\x80 EI";
QByteArray inlineImagePdf(bool withPicture = true)
{
    return enginePdf({showText("F1", 12, 72, 700, QStringLiteral("Beside the picture"))
                      + (withPicture ? "\nq 40 0 0 40 300 600 cm " + kInlinePicture + " Q\n" : QByteArray("\n"))});
}

// Two lines of text; the same page with the first line drawn as a black bar; the same page
// without a large grey square that the first has in its lower half.
QByteArray twoLinesPdf()
{
    return enginePdf({showText("F1", 14, 72, 700, QStringLiteral("Keep this line exactly as it is"))
                      + showText("F1", 14, 72, 600, QStringLiteral("Edit me"))
                      + "\n0.5 g 100 100 300 300 re f\n"});
}

QByteArray barredFirstLinePdf()
{
    return enginePdf({"0 g 72 697 215 14 re f\n" + showText("F1", 14, 72, 600, QStringLiteral("Edit me"))
                      + "\n0.5 g 100 100 300 300 re f\n"});
}

QByteArray withoutSquarePdf()
{
    return enginePdf({showText("F1", 14, 72, 700, QStringLiteral("Keep this line exactly as it is"))
                      + showText("F1", 14, 72, 600, QStringLiteral("Edit me"))});
}

} // namespace

TEST(GuardedRewrite, EditReplacesThePageKeepingIdentityAnnotationsAndOneUndoStep)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf());
    const std::optional<EditableComponent> subject = w.block(kSubject);
    ASSERT_TRUE(subject);
    auto note = std::make_shared<PdfAnnotation>(QStringLiteral("Text"), Rect(500, 700, 20, 20));
    w.page()->addAnnotation(note);
    const QImage originalRender = w.page()->render(PdfRenderOptions::atScale(1));
    const std::shared_ptr<PdfPage> oldPage = w.page();
    const QUuid identity = pageStableID(*oldPage);
    const qint64 revision = w.tab->history().contentRevision();

    const std::shared_ptr<PdfPage> installed =
        w.editor().rewritePage(oldPage, QStringLiteral("Edit Text"), {subject->bounds.insetBy(-4, -4)},
                               applying(*subject, {QStringLiteral("Re: Revised delivery")}));
    ASSERT_TRUE(installed);
    EXPECT_EQ(w.page(), installed);
    EXPECT_NE(installed, oldPage);
    EXPECT_EQ(pageStableID(*installed), identity);
    EXPECT_EQ(livePage(oldPage), installed);
    ASSERT_EQ(installed->annotations().size(), 1u);
    EXPECT_EQ(installed->annotations().front(), note);
    EXPECT_EQ(w.tab->history().contentRevision(), revision + 1);
    EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Edit Text"));
    EXPECT_TRUE(w.tab->isDirty());
    ASSERT_TRUE(w.editor().pdfiumBytes());
    EXPECT_EQ(w.editor().pdfiumBytes()->revision, w.tab->history().contentRevision());
    EXPECT_TRUE(w.block(QStringLiteral("Re: Revised delivery")));
    EXPECT_FALSE(w.block(kSubject));
    EXPECT_TRUE(w.alerts.empty());

    // Undo puts the original page object back (the file may number its objects anew).
    w.state->undo();
    EXPECT_EQ(w.page(), oldPage);
    EXPECT_EQ(w.page()->render(PdfRenderOptions::atScale(1)), originalRender);
    EXPECT_EQ(pageStableID(*w.page()), identity);
    EXPECT_EQ(w.page()->annotations().size(), 1u);
    EXPECT_FALSE(w.editor().pdfiumBytes());
    w.state->redo();
    EXPECT_EQ(w.page(), installed);
    EXPECT_TRUE(w.block(QStringLiteral("Re: Revised delivery")));
}

// Every row runs once more without the engine (the pass at the end), where each refusal is
// the engine's absence, with the engine's alert text.
TEST(GuardedRewrite, RefusalsLeaveTheDocumentAndHistoryUntouched)
{
    struct Case {
        const char *name;
        QByteArray pdf;
        // The page to rewrite and its engine operation, given the window.
        std::function<std::pair<std::shared_ptr<PdfPage>, ComponentEditingController::PageOperation>(Window &)> make;
        bool blockedByGuard; // with the engine
    };
    const std::vector<Case> cases = {
        {"engine failure", letterPdf(),
         [](Window &w) {
             return std::make_pair(w.page(), ComponentEditingController::PageOperation(
                                                 [](const QByteArray &, int) { return std::nullopt; }));
         },
         false},
        {"unreadable result", letterPdf(),
         [](Window &w) {
             return std::make_pair(w.page(), ComponentEditingController::PageOperation(
                                                 [](const QByteArray &, int) { return QByteArray("%PDF-1.7 junk"); }));
         },
         false},
        {"damage to protected text", twoLinesPdf(),
         [](Window &) {
             // The new page shows the first line as a black bar: the "empty boxes" the guard
             // exists for, outside the rectangle the caller said would change.
             return std::make_pair(std::shared_ptr<PdfPage>(), ComponentEditingController::PageOperation(
                                                                   [](const QByteArray &, int) {
                                                                       return std::optional<QByteArray>(
                                                                           barredFirstLinePdf());
                                                                   }));
         },
         true},
        {"page gone", letterPdf(2),
         [](Window &w) {
             const std::shared_ptr<PdfPage> gone = w.page(1);
             w.document()->removePage(1);
             return std::make_pair(gone, ComponentEditingController::PageOperation(
                                             [](const QByteArray &bytes, int) { return bytes; }));
         },
         false},
        {"inline picture dropped", inlineImagePdf(),
         [](Window &w) {
             return std::make_pair(w.page(), ComponentEditingController::PageOperation([](const QByteArray &, int) {
                                       return std::optional<QByteArray>(inlineImagePdf(false));
                                   }));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window w(c.pdf);
        auto [given, operation] = c.make(w);
        const std::shared_ptr<PdfPage> page = given ? given : w.page();
        drainMainQueue();
        const QByteArray before = w.bytes();
        const std::shared_ptr<PdfPage> shown = w.page();
        const qint64 revision = w.tab->history().contentRevision();
        BeepRecorder beeps;
        EXPECT_FALSE(w.editor().rewritePage(page, QStringLiteral("Edit Text"), {Rect(0, 0, 10, 10)}, operation));
        EXPECT_EQ(w.editor().rewriteBlockedByGuard(), c.blockedByGuard && !engineIsAbsentInThisRun());
        EXPECT_EQ(w.bytes(), before);
        EXPECT_EQ(w.page(), shown);
        EXPECT_EQ(w.tab->history().contentRevision(), revision);
        EXPECT_FALSE(w.tab->history().undoManager().canUndo());
        EXPECT_FALSE(w.tab->isDirty());
        EXPECT_FALSE(w.editor().pdfiumBytes());

        // The caller's alert names the cause.
        w.editor().showRewriteFailure(QStringLiteral("This text couldn't be moved"));
        ASSERT_EQ(w.alerts.size(), 1u);
        EXPECT_EQ(beeps.count(), 1);
        const QString expected = !w.editor().rewriteBlockedByGuard()
                                     ? QStringLiteral("PDFium couldn't rewrite this page, so nothing was changed.")
                                 : w.editor().rewriteBlockedByInlineImages()
                                     ? *w.editor().unsafeChangeText()
                                     : QStringLiteral("Making this change would damage other text on the page (empty "
                                                      "boxes or missing letters), so the page was left exactly as it "
                                                      "was.");
        EXPECT_EQ(w.alerts.front().informativeText, expected);
        if (w.editor().rewriteBlockedByGuard()) {
            // The one-page callers' alert for a guard refusal: the damage text, unless the
            // page's inline pictures were the reason.
            EXPECT_FALSE(ComponentEditingController::showUnsafeChangeAlert(
                QStringLiteral("This text can't be moved safely"), QStringLiteral("OK"), w.editor().unsafeChangeText()));
            ASSERT_EQ(w.alerts.size(), 2u);
            EXPECT_EQ(w.alerts.back().messageText, QStringLiteral("This text can't be moved safely"));
            EXPECT_EQ(w.alerts.back().buttons, QStringList{QStringLiteral("OK")});
            EXPECT_EQ(w.alerts.back().informativeText.startsWith(QStringLiteral("Making this change would damage "
                                                                                "other text on this page")),
                      !w.editor().rewriteBlockedByInlineImages());
            EXPECT_EQ(beeps.count(), 2);
        }
    }
}

TEST(GuardedRewrite, ContentScanReportsInlinePictures)
{
    const auto count = [](const QByteArray &pdf) {
        struct Counter : PdfContentVisitor {
            std::vector<Rect> placed;
            void drawInlineImage(const Rect &bounds) override { placed.push_back(bounds); }
        } counter;
        PdfDocument::fromData(pdf).document->page(0)->scanContents(counter);
        return counter.placed;
    };
    const std::vector<Rect> placed = count(inlineImagePdf());
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed.front(), Rect(300, 600, 40, 40));
    EXPECT_TRUE(count(letterPdf()).empty());
}

TEST(GuardedRewrite, APageWithAnInlinePictureIsEditedAndThePictureKeptByteForByte)
{
    QMD_REQUIRE_ENGINE();
    Window w(inlineImagePdf());
    const std::optional<EditableComponent> line = w.block(QStringLiteral("Beside the picture"));
    ASSERT_TRUE(line);
    ASSERT_TRUE(w.editor().rewritePage(w.page(), QStringLiteral("Edit Text"), {line->bounds.insetBy(-4, -4)},
                                       applying(*line, {QStringLiteral("Beside the grey picture")})));
    EXPECT_TRUE(w.block(QStringLiteral("Beside the grey picture")));
    EXPECT_TRUE(w.alerts.empty());
    const std::unique_ptr<PdfPageContent> content = PdfPageContent::open(w.bytes(), 0);
    ASSERT_TRUE(content);
    const std::optional<QList<QByteArray>> streams = content->streams();
    ASSERT_TRUE(streams);
    EXPECT_TRUE(streams->join('\n').contains("cm " + kInlinePicture + " Q"));

    // Deleting the picture itself takes it away.
    const QByteArray withPicture = w.bytes();
    const std::optional<QByteArray> without = ComponentEditingController::changeShapeInBytes(
        withPicture, 0, *nearestShape(w.editor().store().shapes(w.page()), Rect(300, 600, 40, 40), 2),
        ComponentEditingController::ShapeChange::remove());
    ASSERT_TRUE(without);
    EXPECT_TRUE(w.editor().rewritePage(w.page(), QStringLiteral("Delete Shape"), {Rect(296, 596, 48, 48)},
                                       [&](const QByteArray &, int) { return without; }));
    EXPECT_TRUE(w.alerts.empty());
}

TEST(GuardedRewrite, ChangeAboveTheNoticeFractionIsAppliedWithTheNotice)
{
    QMD_REQUIRE_ENGINE();
    // The grey square goes (far more than 1.2 % of the page) while the text stays intact:
    // applied, with the notice.
    Window w(twoLinesPdf());
    const auto replacing = [](const QByteArray &, int) { return std::optional<QByteArray>(withoutSquarePdf()); };
    EXPECT_TRUE(w.editor().rewritePage(w.page(), QStringLiteral("Delete Shape"), {Rect(0, 0, 5, 5)}, replacing));
    EXPECT_TRUE(w.state->rewriteNotice());
    // Inside the change rectangles it is no news.
    Window quiet(twoLinesPdf());
    EXPECT_TRUE(quiet.editor().rewritePage(quiet.page(), QStringLiteral("Delete Shape"), {Rect(95, 95, 310, 310)},
                                           replacing));
    EXPECT_FALSE(quiet.state->rewriteNotice());
    EXPECT_TRUE(w.alerts.empty());
}

// The guard keeps its pictures of a checked page for the next change of the page it installed;
// after undo and redo a change is still measured against what the page shows then. The grey
// square goes first (news); each next change writes the content the page shows at that
// moment, so it is no news, while against the page's other state the square would be.
TEST(GuardedRewrite, MeasuresFollowThePageThroughUndoAndRedo)
{
    QMD_REQUIRE_ENGINE();
    const auto writing = [](QByteArray pdf) {
        return [pdf](const QByteArray &, int) { return std::optional<QByteArray>(pdf); };
    };
    const struct {
        const char *name;
        bool undo, redo;
        QByteArray shown;
    } cases[] = {
        {"straight on", false, false, withoutSquarePdf()},
        {"after undo", true, false, twoLinesPdf()},
        {"after undo and redo", true, true, withoutSquarePdf()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Window w(twoLinesPdf());
        ASSERT_TRUE(w.editor().rewritePage(w.page(), QStringLiteral("Delete Shape"), {Rect(0, 0, 5, 5)},
                                           writing(withoutSquarePdf())));
        EXPECT_TRUE(w.state->rewriteNotice());
        if (c.undo)
            w.state->undo();
        if (c.redo)
            w.state->redo();
        w.state->setRewriteNotice(false);
        ASSERT_TRUE(w.editor().rewritePage(w.page(), QStringLiteral("Same"), {Rect(0, 0, 5, 5)}, writing(c.shown)));
        EXPECT_FALSE(w.state->rewriteNotice());
        EXPECT_TRUE(w.alerts.empty());
    }
}

TEST(GuardedRewrite, SecondEditReusesTheBytesUntilAnotherChangeIsRecorded)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf());
    std::vector<QByteArray> given;
    const auto recording = [&given](const QByteArray &bytes, int) -> std::optional<QByteArray> {
        given.push_back(bytes);
        return bytes;
    };
    ASSERT_TRUE(w.editor().rewritePage(w.page(), QStringLiteral("One"), {}, recording));
    const QByteArray kept = w.editor().pdfiumBytes()->data;
    ASSERT_TRUE(w.editor().rewritePage(w.page(), QStringLiteral("Two"), {}, recording));
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[1].constData(), kept.constData()); // the very same buffer, not a new one

    // Any other recorded change makes the next rewrite serialise afresh.
    w.tab->history().registerChange(QStringLiteral("Add Note"), [] {}, [] {});
    ASSERT_TRUE(w.editor().rewritePage(w.page(), QStringLiteral("Three"), {}, recording));
    EXPECT_NE(given[2].constData(), kept.constData()); // `kept` still holds its buffer
}

TEST(GuardedRewrite, TwoPageRewriteIsAllOrNothing)
{
    QMD_REQUIRE_ENGINE();
    // A move whose second page would damage text there: nothing is replaced.
    {
        Window w(letterPdf(2));
        const std::optional<EditableComponent> subject = w.block(kSubject, 1);
        ASSERT_TRUE(subject);
        const std::shared_ptr<PdfPage> first = w.page(0);
        const std::shared_ptr<PdfPage> second = w.page(1);
        const QByteArray before = w.bytes();
        // The subject line of the second page blown up to twice its size over its neighbours.
        const Rect b = subject->bounds;
        const auto op = [&](const QByteArray &bytes, const QList<int> &indices) {
            return PDFiumTextEngine::resizeText(subject->pdfiumRefs, indices[1], bytes, 2, -b.minX(), -b.minY());
        };
        EXPECT_TRUE(w.editor().rewritePages({first, second}, QStringLiteral("Move Text to Another Page"),
                                            {{Rect(0, 0, 5, 5)}, {Rect(0, 0, 5, 5)}}, op)
                        .empty());
        EXPECT_TRUE(w.editor().rewriteBlockedByGuard());
        EXPECT_EQ(w.page(0), first);
        EXPECT_EQ(w.page(1), second);
        EXPECT_EQ(w.bytes(), before);
    }
    // The second page cannot be swapped any more: the first is put back, no step recorded.
    {
        Window w(letterPdf(3));
        const std::shared_ptr<PdfPage> first = w.page(0);
        const std::shared_ptr<PdfPage> last = w.page(2);
        const auto op = [&](const QByteArray &bytes, const QList<int> &) -> std::optional<QByteArray> {
            w.document()->removePage(2);
            return bytes;
        };
        EXPECT_TRUE(w.editor().rewritePages({first, last}, QStringLiteral("Move"), {{}, {}}, op).empty());
        EXPECT_EQ(w.page(0), first);
        EXPECT_EQ(w.document()->pageCount(), 2);
        EXPECT_FALSE(w.tab->history().undoManager().canUndo());
        EXPECT_FALSE(w.editor().pdfiumBytes());
    }
    // A successful move: both pages swapped, one step that puts both back.
    {
        Window w(letterPdf(2));
        const std::optional<EditableComponent> subject = w.block(kSubject, 0);
        ASSERT_TRUE(subject);
        const std::shared_ptr<PdfPage> first = w.page(0);
        const std::shared_ptr<PdfPage> second = w.page(1);
        ASSERT_TRUE(w.editor().moveTextToPage(*subject, first, second, subject->bounds.offsetBy(0, -520)));
        EXPECT_NE(w.page(0), first);
        EXPECT_NE(w.page(1), second);
        EXPECT_FALSE(w.block(kSubject, 0));
        ASSERT_TRUE(w.editor().selectedText());
        EXPECT_EQ(w.editor().selectedText()->page, w.page(1));
        EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Move Text to Another Page"));
        w.state->undo();
        EXPECT_EQ(w.page(0), first);
        EXPECT_EQ(w.page(1), second);
    }
}

TEST(GuardedRewrite, SavedFileKeepsNothingOfTheReplacedPage)
{
    QMD_REQUIRE_ENGINE();
    // The file's objects written out one by one with their streams decoded.
    const auto expanded = [](const QByteArray &pdf, const QString &name) {
        const QString path = writeTemp(pdf, name);
        const ToolResult qdf = runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"),
                                                                QStringLiteral("--object-streams=disable"), path,
                                                                path + QStringLiteral(".qdf")});
        EXPECT_TRUE(qdf.available);
        EXPECT_EQ(qdf.exitCode, 0) << qdf.output.toStdString();
        QFile file(path + QStringLiteral(".qdf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    Window w(letterPdf());
    const std::optional<EditableComponent> subject = w.block(kSubject);
    ASSERT_TRUE(subject);
    EXPECT_TRUE(expanded(w.bytes(), QStringLiteral("original.pdf")).contains("Delivery of order"));
    ASSERT_TRUE(w.editor().rewritePage(w.page(), QStringLiteral("Edit Text"), {subject->bounds.insetBy(-4, -4)},
                                       applying(*subject, {QStringLiteral("Re: Parcel 88")})));
    const QByteArray saved = w.bytes();
    const QByteArray raw = expanded(saved, QStringLiteral("rewritten.pdf"));
    ASSERT_FALSE(raw.isEmpty());
    EXPECT_FALSE(raw.contains("Delivery of order")); // neither the old page nor its content stream
    const ToolResult text = runTool(QStringLiteral("pdftotext"), {writeTemp(saved, QStringLiteral("rewritten.pdf")),
                                                                  QStringLiteral("-")});
    ASSERT_TRUE(text.available);
    EXPECT_TRUE(text.output.contains("Re: Parcel 88"));
    EXPECT_FALSE(text.output.contains("Delivery of order 4471"));
}

TEST(ItemStore, OtherPagesKeepTheirItemsAcrossARewrite)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf(2));
    const std::optional<EditableComponent> kept = w.block(kSubject, 1);
    ASSERT_TRUE(kept);
    const std::shared_ptr<PdfPage> rewritten = w.page(0);
    ASSERT_TRUE(w.editor().rewritePage(rewritten, QStringLiteral("Edit"), {},
                                       [](const QByteArray &bytes, int) { return bytes; }));
    drainMainQueue(); // the page notices of the swap
    EXPECT_FALSE(w.editor().store().hasEntry(*rewritten));
    EXPECT_TRUE(w.editor().store().hasEntry(*w.page(1)));
    const std::optional<EditableComponent> again = w.block(kSubject, 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id(), kept->id()); // served from the cache, not read again
    EXPECT_TRUE(w.block(kSubject, 0)); // the new page is read from the rewrite's bytes
}

TEST(ItemStore, RefusesPagesOfAnotherDocument)
{
    QMD_REQUIRE_ENGINE();
    Window w(letterPdf(2));
    // Page 1 of another document: read with the attached document's engine copy it would
    // be taken for page 1 of this one.
    const std::shared_ptr<PdfDocument> other = PdfDocument::fromData(manyTextPagesPdf(2)).document;
    EXPECT_TRUE(w.editor().store().components(other->page(1), false).isEmpty());
    EXPECT_TRUE(w.editor().store().shapes(other->page(1)).isEmpty());
    EXPECT_FALSE(w.editor().store().components(w.page(1), false).isEmpty());
}

TEST(RenderDifference, HugeIgnoredRectanglesAreClampedIntoTheBitmap)
{
    RenderDifference::Grid grid{10, 10, Rect(0, 0, 10, 10)};
    QByteArray before(400, char(255));
    QByteArray after = before;
    after[0] = 0; // the top-left pixel changed
    const double plain = RenderDifference::changedFraction(before, after, grid, {});
    EXPECT_DOUBLE_EQ(plain, 0.01);
    const struct {
        Rect ignored;
        double expected;
    } cases[] = {
        {Rect(1e300, 1e300, 5, 5), 0.01},      // far beyond the bitmap: ignores nothing
        {Rect(-1e300, -1e300, 5, 5), 0.01},    // far before it
        {Rect(-1e300, -1e300, 2e300, 2e300), 0}, // covering everything
        {Rect(0, 9, 1e300, 1), 0},             // the top row up to far beyond: 90 pixels left
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(RenderDifference::changedFraction(before, after, grid, {c.ignored}), c.expected)
            << c.ignored.minX();
}

QMD_ENGINE_ABSENT_PASS(GuardedRewrite)
