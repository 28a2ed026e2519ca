// Redaction on documents opened in a window's workspace: the flat picture's size, the black
// boxes over the selected lines, the refusals that change nothing, Find and Redact's questions,
// and the promise users rely on: once saved, a redacted word is nowhere in the file (outside
// readers, the decompressed bytes), nor are the replaced pages' annotations or the outline
// and link targets that pointed at them; undo before saving brings everything back.

#include "tools/ToolTesting.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfDestination.h"
#include "platform/pdf/PdfOutline.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"
#include "tools/Redaction.h"

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// The Find and Redact dialog answered with "Find Matches".
AlertResponse findMatches(const QString &text, bool matchCase)
{
    // Button 0 is the one that goes on. The accessories stand in the dialog's own order, text
    // field first and check box second, so that an answer can be read back by position.
    AlertResponse response = pressButton(0);
    response.accessories = {AlertAccessory::textField(text), AlertAccessory::checkBox(QStringLiteral("Match case"), matchCase)};
    return response;
}

// Whatever is not set here keeps the defaults of PageSpec. The pixel checks further down count on
// a default page being 792 points high.
PageSpec page(QStringList lines, int rotation = 0)
{
    PageSpec made;
    made.lines = std::move(lines);
    made.rotation = rotation;
    return made;
}

// A threshold instead of exact black: qGray runs from 0 to 255, so a pixel slightly lightened by
// smoothing or image compression still counts, while white or mid-grey paper does not.
bool isBlack(QRgb pixel)
{
    return qGray(pixel) < 40;
}

} // namespace

TEST(Redaction, FlatPicturesAreCappedAtThreeHundredDotsAnd4800PixelsASide)
{
    // At 300 dots per inch a point is 300/72 = 4.1667 pixels, so 612 points give 2550. For A0 that
    // would make the longer side about 14042, so the scale drops to 4800/3370 = 1.4243 and the
    // shorter side becomes 2384 x 1.4243 = 3395.6, rounded up to 3396. The last case tells
    // rounding up from rounding to nearest: 50 points give 208.33, which must become 209.
    struct Case {
        double width, height;
        QSize pixels;
    } cases[] = {
        {612, 792, {2550, 3300}},   // US Letter at 300 dpi
        {2384, 3370, {3396, 4800}}, // A0: the longer side is capped
        {3370, 2384, {4800, 3396}}, // A0 landscape
        {100.3, 50, {418, 209}},    // sides rounded up
    };
    for (const Case &c : cases) {
        PageSpec sized;
        sized.width = c.width;
        sized.height = c.height;
        CanvasWorkspace w(textPdf({sized}));
        ASSERT_TRUE(w.document);
        const std::shared_ptr<PdfPage> p = w.document->page(0);
        const Rect crop = p->bounds(PdfDisplayBox::Crop);
        // The scale is worked out from the same crop box that is rendered. With no boxes to black
        // out, this checks the picture's size alone.
        const QImage image = renderRedactedImage(*p, {}, redactionScale(crop), crop);
        EXPECT_EQ(image.size(), c.pixels) << c.width << " x " << c.height;
        // The cap costs resolution, not paper size: the flat page must still measure in points
        // what the original did, even where the picture has fewer than 300 dots per inch.
        const std::shared_ptr<PdfPage> flat = redactedPage(*p, {});
        ASSERT_TRUE(flat);
        EXPECT_NEAR(flat->bounds(PdfDisplayBox::Media).width(), c.width, 0.01);
        EXPECT_NEAR(flat->bounds(PdfDisplayBox::Media).height(), c.height, 0.01);
    }
}

TEST(Redaction, EachTouchedPageBecomesAFlatPictureWithTheLinesBlackedOut)
{
    CanvasWorkspace w(textPdf({page({QStringLiteral("Alpha secret one"), QStringLiteral("Beta secret two")}),
                               page({QStringLiteral("Gamma secret three")}),
                               page({QStringLiteral("Untouched page")})}));
    ASSERT_TRUE(w.document);
    // Every occurrence is selected, across pages: two lines on page 0 and one on page 1.
    w.select(QStringLiteral("secret"));
    // Where the boxes must go: each line's bounds grown by 1.5 points.
    std::vector<std::pair<int, Rect>> boxes;
    // The boxes are worked out before redacting, because afterwards the selection is empty and the
    // pages it refers to have been replaced. A negative inset grows the rectangle on all sides.
    for (const PdfSelection &line : w.view.currentSelection().selectionsByLine()) {
        for (const auto &p : line.pages())
            boxes.emplace_back(*p->index(), line.bounds(*p).insetBy(-1.5, -1.5));
    }
    // The order matters as well as the count: boxes 0 and 1 are the two lines of page 0, box 2 is
    // the line of page 1. The check for black above a box relies on it.
    ASSERT_EQ(boxes.size(), 3u);
    // Kept so that identity can be compared later: a page without a selected line must stay the
    // very same object, not an equal copy.
    const std::shared_ptr<PdfPage> untouched = w.document->page(2);

    // The answer has to be queued before the call, which puts its question while it runs. Button 0
    // is Redact.
    w.ui.alertAnswers = {pressButton(0)};
    EXPECT_TRUE(redactSelection(*w.state, true).redacted);
    ASSERT_EQ(w.ui.alerts.size(), 1u);
    EXPECT_EQ(w.ui.alerts[0].messageText, QStringLiteral("Permanently redact the selected text?"));
    EXPECT_EQ(w.ui.alerts[0].buttons, QStringList({QStringLiteral("Redact"), QStringLiteral("Cancel")}));

    EXPECT_TRUE(w.view.currentSelection().isEmpty());
    EXPECT_TRUE(w.tab->isDirty());
    // A flat picture has no text to extract, so the whole page's text goes, not just the selected
    // word.
    EXPECT_EQ(w.document->page(0)->string().trimmed(), QString());
    EXPECT_EQ(w.document->page(1)->string().trimmed(), QString());
    EXPECT_EQ(w.document->page(2), untouched);
    const double scale = 2.0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const auto &[index, box] = boxes[i];
        const QImage image = w.document->page(index)->render(PdfRenderOptions::atScale(scale));
        // Page coordinates rise from the bottom edge, image rows fall from the top, hence the flip
        // by the page height of 792. At scale 2 a point at y = 700 is read from row (792 - 700) x
        // 2 = 184.
        const auto pixel = [&](double x, double y) { return image.pixel(int(x * scale), int((792 - y) * scale)); };
        EXPECT_TRUE(isBlack(pixel(box.midX(), box.midY()))) << "page " << index;
        // The sample lies 0.6 points inside the grown corner, which is 0.9 points outside the
        // line's own bounds. It is black only if the box really was grown, and at 1.2 pixels from
        // the edge it avoids a blended border pixel.
        EXPECT_TRUE(isBlack(pixel(box.minX() + 0.6, box.maxY() - 0.6))) << "the box reaches the grown corner";
        EXPECT_TRUE(isBlack(pixel(box.maxX() - 0.6, box.minY() + 0.6))) << "the box reaches the grown corner";
        EXPECT_FALSE(isBlack(pixel(box.midX(), box.minY() - 20))) << "no black far below the box";
        // Box 1 is left out because the first line's box sits above it on the same page and may
        // reach the sampled point.
        if (i != 1) // the first line of its page: nothing but white above it
            EXPECT_FALSE(isBlack(pixel(box.midX(), box.maxY() + 2))) << "no black above the box";
    }
    // The same is asked of the written file, since the document in memory could be right while the
    // save still carried the old text.
    const QStringList saved = pdfTextPages(w.save(QStringLiteral("redacted.pdf")));
    ASSERT_EQ(saved.size(), 3);
    EXPECT_EQ(saved[0].trimmed(), QString());
    EXPECT_EQ(saved[1].trimmed(), QString());
    EXPECT_EQ(saved[2].trimmed(), QStringLiteral("Untouched page"));
}

TEST(Redaction, RefusalsLeaveTheDocumentAsItWas)
{
    // An empty alertText means that the alert's text is not compared, just its title.
    struct Case {
        const char *name;
        QList<PageSpec> pages;
        bool select;
        QList<int> answers; // buttons pressed, in order
        QString alertTitle;
        QString alertText;
    };
    // The page keeps its normal size and text but shows a strip 1 point wide and 100 high, so the
    // failure comes after the user has already confirmed.
    PageSpec tiny = page({QStringLiteral("secret")});
    tiny.cropX = 72;
    tiny.cropY = 700;
    tiny.cropWidth = 1;
    tiny.cropHeight = 100;
    // The rotated case puts a plain page first on purpose: redacting page by page and stopping at
    // page 2 would leave page 1 replaced, and the refusal has to cover the whole selection.
    const Case cases[] = {
        {"nothing selected", {page({QStringLiteral("secret")})}, false, {}, QStringLiteral("Select Text to Redact"),
         QStringLiteral("Drag across the text you want to remove while holding Alt or Ctrl+Alt (with the Select tool), then "
                        "choose Redact Selection again.")},
        {"confirmation cancelled", {page({QStringLiteral("secret")})}, true, {1}, QStringLiteral("Permanently redact the selected text?"), {}},
        {"a rotated page after a plain one", {page({QStringLiteral("secret")}), page({QStringLiteral("secret")}, 90)}, true, {0},
         QStringLiteral("Page Is Rotated"), QStringLiteral("Page 2 is rotated, which redaction doesn't support yet. Nothing was changed.")},
        {"a crop box 1 point wide", {tiny}, true, {0}, QStringLiteral("Redaction Failed"),
         QStringLiteral("Page 1 could not be redacted. Nothing was changed.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasWorkspace w(textPdf(c.pages));
        ASSERT_TRUE(w.document);
        if (c.select)
            w.select(QStringLiteral("secret"));
        for (const int answer : c.answers)
            w.ui.alertAnswers.push_back(pressButton(answer));
        // Holding the pages keeps them alive, so a replacement cannot turn up at the address of a
        // freed page and pass for the original.
        std::vector<std::shared_ptr<PdfPage>> before;
        for (int i = 0; i < w.document->pageCount(); ++i)
            before.push_back(w.document->page(i));
        EXPECT_FALSE(redactSelection(*w.state, true).redacted);
        ASSERT_FALSE(w.ui.alerts.empty());
        // The last alert is the one that counts: the rotated and cropped cases show the
        // confirmation first and the refusal after it, while in the cancelled case the
        // confirmation itself is last.
        EXPECT_EQ(w.ui.alerts.back().messageText, c.alertTitle);
        if (!c.alertText.isEmpty())
            EXPECT_EQ(w.ui.alerts.back().informativeText, c.alertText);
        for (int i = 0; i < w.document->pageCount(); ++i)
            EXPECT_EQ(w.document->page(i), before[size_t(i)]);
        EXPECT_FALSE(w.tab->isDirty());
        // A refusal must not leave an empty step behind that the user could undo.
        EXPECT_FALSE(w.tab->history().canUndo());
    }
}

TEST(Redaction, FindAndRedactAsksWithTheCountsAndRedactsWithoutASecondQuestion)
{
    struct Case {
        const char *typed;
        bool matchCase;
        QString question; // empty: no match
        QString pagesText;
    };
    // Page 1 holds three lower-case matches and page 2 one capitalised match. Ignoring case gives
    // 3 + 1 = 4 on two pages; matching case gives 1 or 3, on one page each. The first entry also
    // shows that white space around the typed text is dropped, both for the search and in the
    // question.
    const Case cases[] = {
        {"  Harbour\t", false, QStringLiteral("Redact 4 matches of \"Harbour\"?"), QStringLiteral("Found on 2 pages.")},
        {"Harbour", true, QStringLiteral("Redact 1 match of \"Harbour\"?"), QStringLiteral("Found on 1 page.")},
        {"harbour", true, QStringLiteral("Redact 3 matches of \"harbour\"?"), QStringLiteral("Found on 1 page.")},
        {"lighthouse", false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        CanvasWorkspace w(textPdf({page({QStringLiteral("harbour harbour"), QStringLiteral("the harbour")}),
                                   page({QStringLiteral("Harbour lights")})}));
        ASSERT_TRUE(w.document);
        // The first answer is for the dialog, the second for the question with the counts or, when
        // nothing is found, for the No Matches alert.
        w.ui.alertAnswers = {findMatches(QString::fromUtf8(c.typed), c.matchCase), pressButton(0)};
        findAndRedact(*w.state);
        if (c.question.isEmpty()) {
            ASSERT_EQ(w.ui.alerts.size(), 2u);
            EXPECT_EQ(w.ui.alerts[1].messageText, QStringLiteral("No Matches"));
            EXPECT_EQ(w.ui.alerts[1].informativeText, QStringLiteral("\"lighthouse\" was not found in this document."));
            EXPECT_FALSE(w.tab->isDirty());
            continue;
        }
        ASSERT_EQ(w.ui.alerts.size(), 2u) << "one question after the dialog, none after Redact All";
        EXPECT_EQ(w.ui.alerts[1].messageText, c.question);
        // Only the beginning is compared, as more text may follow the page count.
        EXPECT_TRUE(w.ui.alerts[1].informativeText.startsWith(c.pagesText));
        EXPECT_EQ(w.ui.alerts[1].buttons, QStringList({QStringLiteral("Redact All"), QStringLiteral("Cancel")}));
        EXPECT_EQ(w.tab->history().undoActionName(), QStringLiteral("Redact"));
        EXPECT_TRUE(w.tab->isDirty());
    }
}

TEST(Redaction, ASavedRedactionLeavesNoTraceOfTheReplacedPagesAndUndoBringsThemBack)
{
    // The last page has no match and so is not replaced, yet it holds the link into a replaced
    // page, which the save must deal with as well.
    CanvasWorkspace w(textPdf({page({QStringLiteral("Harbour one")}), page({QStringLiteral("Harbour two")}),
                               page({QStringLiteral("Harbour three")}), page({QStringLiteral("Index page")})}));
    ASSERT_TRUE(w.document);
    // A note on page 2, a link on page 4 that leads to page 2, and an outline entry per page.
    auto note = std::make_shared<PdfAnnotation>(PdfAnnotationKind::text, Rect(400, 600, 18, 18));
    note->setContents(QStringLiteral("Confidential memo"));
    w.document->page(1)->addAnnotation(note);
    auto link = std::make_shared<PdfAnnotation>(PdfAnnotationKind::link, Rect(72, 600, 100, 20));
    link->setDestination(PdfDestination(w.document->page(1), {72, 720}));
    w.document->page(3)->addAnnotation(link);
    const std::shared_ptr<PdfOutline> outline = PdfOutline::create();
    for (int i = 0; i < 4; ++i) {
        const std::shared_ptr<PdfOutline> item = PdfOutline::create(QStringLiteral("Chapter %1").arg(i + 1));
        item->setDestination(PdfDestination(w.document->page(i), {72, 720}));
        outline->insertChild(item, i);
    }
    w.document->setOutlineRoot(outline);
    // Saving and searching the file first proves that the search can find the note at all;
    // otherwise its absence later would mean nothing.
    const QString before = w.save(QStringLiteral("before.pdf"));
    ASSERT_TRUE(decompressedPdf(w.files, before).contains("Confidential memo")) << "the fixture holds what must go";

    w.ui.alertAnswers = {findMatches(QStringLiteral("harbour"), false), pressButton(0)};
    findAndRedact(*w.state);
    ASSERT_EQ(w.tab->history().undoActionName(), QStringLiteral("Redact"));

    const QString path = w.save(QStringLiteral("redacted.pdf"));
    const QStringList text = pdfTextPages(path);
    ASSERT_EQ(text.size(), 4);
    EXPECT_FALSE(text.join(QString()).contains(QStringLiteral("Harbour"), Qt::CaseInsensitive));
    EXPECT_EQ(text[3].trimmed(), QStringLiteral("Index page"));
    const QByteArray bytes = decompressedPdf(w.files, path);
    // An empty result would pass every check for missing text below.
    ASSERT_FALSE(bytes.isEmpty());
    for (const char *gone : {"Harbour", "Confidential memo"})
        EXPECT_FALSE(bytes.contains(gone)) << gone << " survived the save";
    // Only the four pages of the page tree are left as page objects: nothing keeps a replaced
    // page (and its content and fonts) in the file.
    EXPECT_EQ(bytes.count("/Type /Page\n"), 4);

    // The outline and the link keep no way to a replaced page: a target is a page of the
    // document or none.
    const std::shared_ptr<PdfDocument> saved = PdfDocument::open(path).document;
    ASSERT_TRUE(saved && saved->outlineRoot());
    ASSERT_EQ(saved->outlineRoot()->numberOfChildren(), 4);
    // Entries of replaced pages may have lost their target or lead to the new page in the same
    // place, so a target is checked if there is one. Just the last entry, whose page was not
    // replaced, must have one.
    for (int i = 0; i < 4; ++i) {
        const std::optional<PdfDestination> destination = saved->outlineRoot()->child(i)->destination();
        const std::shared_ptr<PdfPage> target = destination ? destination->page.lock() : nullptr;
        if (i == 3)
            ASSERT_TRUE(target) << "the untouched page's entry still leads there";
        if (target)
            EXPECT_EQ(saved->index(*target), i);
    }
    ASSERT_EQ(saved->page(3)->annotations().size(), 1u);
    const std::optional<PdfDestination> linked = saved->page(3)->annotations()[0]->destination();
    if (const std::shared_ptr<PdfPage> target = linked ? linked->page.lock() : nullptr)
        EXPECT_EQ(saved->index(*target), 1);

    // The undo comes after a save, so the history has to outlive saving and still hold the
    // original pages with their annotations.
    ASSERT_TRUE(w.tab->history().undo());
    ASSERT_EQ(w.document->page(1)->annotations().size(), 1u);
    EXPECT_EQ(w.document->page(1)->annotations()[0]->contents(), QStringLiteral("Confidential memo"));
    // Saved and read back once more, to show that the restored pages also reach the file with
    // their text. The loop stops at three because the fourth page never had the word.
    const QStringList restored = pdfTextPages(w.save(QStringLiteral("undone.pdf")));
    ASSERT_EQ(restored.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(restored[i].contains(QStringLiteral("Harbour"))) << restored[i].toStdString();
}
