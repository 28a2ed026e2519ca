// Page geometry in page space, rendering, text and selections, pictures and content scans.
#include "PdfTestSupport.h"

#include "support/OutsideReaders.h"

#include "platform/pdf/PdfInternal.h"
#include "platform/pdf/PdfTextPage.h"
#include "support/HandWrittenPdf.h"
#include "support/SharedFixtures.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cmath>

using namespace qmd;
using namespace qmd::test;

namespace {

// Page space → pixel of a picture rendered with rotation at `scale` for `box`.
QPointF toPixel(Point p, const Rect &box, int rotation, double scale)
{
    const double x = p.x - box.minX();
    const double y = box.maxY() - p.y; // y down from the top of the box
    const double w = box.width(), h = box.height();
    QPointF q;
    // Page rotation turns the picture clockwise, so at 90 and 270 the box's height becomes the
    // picture's width. For a 612 by 792 box, the point (72, 700) gives x = 72 and y = 92.
    // Unrotated it lands on (72, 92), at 90 on (792 - 92, 72) = (700, 72), and the scale is
    // applied last.
    switch (rotation) {
    case 90: q = {h - y, x}; break;
    case 180: q = {w - x, h - y}; break;
    case 270: q = {y, w - x}; break;
    default: q = {x, y}; break;
    }
    return q * scale;
}

// Maps two opposite corners and lets the rectangle rebuild itself. Flipping y and turning the page
// change which corner is top left, so without normalized() the width or height could be negative.
// toAlignedRect() then grows outwards to whole pixels, so an edge pixel that is only partly
// covered still counts.
QRect pixelRect(const Rect &r, const Rect &box, int rotation, double scale)
{
    const QPointF a = toPixel(Point{r.minX(), r.minY()}, box, rotation, scale);
    const QPointF b = toPixel(Point{r.maxX(), r.maxY()}, box, rotation, scale);
    return QRectF(a, b).normalized().toAlignedRect();
}

} // namespace

TEST(PdfPageSpace, BoxesTextAndPicturesAgreeOnRotatedAndCroppedPages)
{
    const QList<PageSpec> specs = mixedPageSpecs();
    auto doc = openBytes(mixedPagesPdf());
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), specs.size());
    // Guards the fixture itself. If no page had a crop box away from (0, 0), a renderer that
    // ignored the box's origin would pass each check below.
    bool sawCropOffOrigin = false;
    for (int i = 0; i < specs.size(); ++i) {
        SCOPED_TRACE(i);
        const PageSpec &spec = specs[i];
        auto page = doc->page(i);
        EXPECT_EQ(page->rotation(), spec.rotation);
        EXPECT_EQ(page->bounds(PdfDisplayBox::Media), Rect(0, 0, spec.width, spec.height));
        // A crop width of 0 in the spec stands for a page without a crop box of its own, where the
        // crop box must read the same as the media box.
        const Rect crop = spec.cropWidth > 0 ? Rect(spec.cropX, spec.cropY, spec.cropWidth, spec.cropHeight)
                                             : Rect(0, 0, spec.width, spec.height);
        sawCropOffOrigin = sawCropOffOrigin || crop.minX() != 0 || crop.minY() != 0;
        EXPECT_EQ(page->bounds(PdfDisplayBox::Crop), crop);
        ASSERT_FALSE(spec.lines.isEmpty());

        // The first line's text sits where it was drawn, in unrotated page space.
        auto text = page->textPage();
        ASSERT_TRUE(text);
        ASSERT_TRUE(text->string().startsWith(spec.lines[0])) << text->string().toStdString();
        const Rect first = text->characters()[0].rect;
        // Measured from the top of the media box, not the crop box: cropping moves the window over
        // the page but not the text in page space.
        const double baseline = spec.height - kTextTopInset;
        EXPECT_NEAR(first.minX(), kTextLeft, 1.5);
        // The character's box must reach down to about the baseline and up past half the font
        // size. That catches a flipped or shifted y without depending on the font's exact metrics.
        EXPECT_LT(first.minY(), baseline + 0.5);
        EXPECT_GT(first.maxY(), baseline + kTextFontSize * 0.5);
        EXPECT_EQ(text->characterIndex(first.center()), 0);

        // The rendered picture shows ink exactly where page space says the word is.
        const double scale = 1.5;
        const QImage image = page->render(PdfRenderOptions::atScale(scale));
        ASSERT_FALSE(image.isNull());
        const bool turned = spec.rotation % 180 != 0;
        // A picture covers its last partial point with a whole pixel. The small subtraction keeps
        // a product that is a whole number, give or take rounding noise, from gaining a pixel: 612
        // * 1.5 stays 918, while 595.5 * 1.5 = 893.25 becomes 894.
        EXPECT_EQ(image.width(), int(std::ceil((turned ? crop.height() : crop.width()) * scale - 1e-3)));
        EXPECT_EQ(image.height(), int(std::ceil((turned ? crop.width() : crop.height()) * scale - 1e-3)));
        const PdfSelection word = page->selectionForWord(first.center());
        const Rect wordBounds = word.bounds(*page);
        ASSERT_TRUE(crop.contains(wordBounds)); // every fixture page keeps its line in view
        EXPECT_LT(darkest(image, pixelRect(wordBounds, crop, spec.rotation, scale)), 100);
        // and blank paper just beside it, towards the page's left
        const Rect beside(wordBounds.minX() - 40, wordBounds.minY(), 30, wordBounds.height());
        // The strip is 30 points wide and ends 10 points left of the word. A crop that starts
        // close to the text cuts it off, and then there is no paper in the picture to look at.
        if (crop.contains(beside)) {
            EXPECT_GT(darkest(image, pixelRect(beside, crop, spec.rotation, scale)), 200);
        }
        // Without rotation the pixel rows map straight to page space.
        PdfRenderOptions upright = PdfRenderOptions::atScale(scale);
        // The crop box still applies here; just the turn is left out, so the expected place is
        // worked out with rotation 0 whatever the page's own rotation is.
        upright.applyRotation = false;
        const QImage flat = page->render(upright);
        EXPECT_LT(darkest(flat, pixelRect(wordBounds, crop, 0, scale)), 100);
    }
    EXPECT_TRUE(sawCropOffOrigin);
}

TEST(PdfPageSpace, RotationAndBoxesAreEditable)
{
    auto doc = openBytes(textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0, {"Rotate me"}}}));
    auto page = doc->page(0);
    QSignalSpy changed(page.get(), &PdfPage::changed);
    QSignalSpy docChanged(doc.get(), &PdfDocument::pageChanged);
    const struct {
        int in;
        bool accepted;
        int stored;
    } cases[] = {{90, true, 90}, {-90, true, 270}, {450, true, 90}, {360, true, 0}, {45, false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(page->setRotation(c.in), c.accepted);
        EXPECT_EQ(page->rotation(), c.stored);
        // Puts each case back at the same start. The refused 45 expects 0 because of this reset;
        // without it the value left by an earlier case could show through.
        page->setRotation(0);
    }
    // Only a lower bound, since the loop also resets the rotation and some calls, such as 360 on
    // an unrotated page, leave it as it was.
    EXPECT_GE(changed.count(), 1);
    EXPECT_GE(docChanged.count(), 1);

    page->setBounds(PdfDisplayBox::Crop, Rect(100, 150, 300, 400));
    EXPECT_EQ(page->bounds(PdfDisplayBox::Crop), Rect(100, 150, 300, 400));
    EXPECT_EQ(page->bounds(PdfDisplayBox::Trim), Rect(100, 150, 300, 400)); // falls back to the crop box
    const QImage cropped = page->render(PdfRenderOptions::atScale(1));
    EXPECT_EQ(cropped.size(), QSize(300, 400));
    // Setting the crop box must leave the media box at full size, and the renderer must use the
    // box named in the options. At scale 1 a point is a pixel, so the sizes can be compared
    // directly.
    const QImage media = page->render(PdfRenderOptions::atScale(1, PdfDisplayBox::Media));
    EXPECT_EQ(media.size(), QSize(612, 792));
    const QByteArray written = *doc->dataRepresentation();
    expectOutsideReadersAccept(writeTemp(written, QStringLiteral("boxes.pdf")), doc->pageCount());
    // Reading the box back from the written bytes shows that the edit reached the file's page
    // object and not just the page in memory.
    auto reopened = openBytes(written);
    EXPECT_EQ(reopened->page(0)->bounds(PdfDisplayBox::Crop), Rect(100, 150, 300, 400));
}

TEST(PdfPageRender, MatchesOutsideRenderersOnRotatedCroppedAndAnnotatedPages)
{
    // Page content against poppler (annotations hidden on both sides, since poppler draws
    // some annotations its own way); the whole page against mutool, which reads annotation
    // appearances as we do.
    struct Case {
        const char *name;
        QString path;
    };
    const Case cases[] = {
        {"mixed pages", writeTemp(mixedPagesPdf(), QStringLiteral("mixed.pdf"))},
        {"rotated annotations", validFixture(QStringLiteral("annotations-rotated-90.pdf"))},
        {"annotated", writeTemp(annotatedPdf(), QStringLiteral("annotated.pdf"))},
    };
    // PDF units are 1/72 inch, so this draws one pixel per point. The tools take the dpi and our
    // renderer takes dpi / 72.0; both must come from this value or the picture sizes part ways.
    const int dpi = 72;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = PdfDocument::open(c.path).document;
        ASSERT_TRUE(doc);
        for (int i = 0; i < doc->pageCount(); ++i) {
            SCOPED_TRACE(i);
            // The empty file only provides a unique path for this page. The tools write beside it
            // under names built from that path.
            const QString prefix = writeTemp(QByteArray(), QStringLiteral("ppm-%1").arg(i));
            // pdftoppm counts pages from 1, hence i + 1. With -singlefile it writes one page and
            // adds no page number, so the result is exactly the prefix plus ".png". -cropbox
            // matches the box our renderer uses by default.
            const ToolResult poppler = runTool(
                QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(i + 1),
                 QStringLiteral("-cropbox"), QStringLiteral("-hide-annotations"), QStringLiteral("-singlefile"),
                 QStringLiteral("-png"), c.path, prefix});
            ASSERT_EQ(poppler.exitCode, 0);
            PdfRenderOptions contentOnly = PdfRenderOptions::atScale(dpi / 72.0);
            contentOnly.withAnnotations = false;
            const QImage content = doc->page(i)->render(contentOnly);
            const QImage popplers(prefix + QStringLiteral(".png"));
            // Stops here on a size mismatch, because a pixel by pixel comparison has no meaning
            // between pictures of different sizes.
            ASSERT_EQ(content.size(), popplers.size());
            // Two independent rasterizers smooth edges differently, so up to 1% of the pixels may
            // differ. The bound against mutool below is five times tighter, as mutool is built on
            // MuPDF, the library whose calls appear in the font test further down.
            EXPECT_LT(differingFraction(content, popplers), 0.01);

            const QString mutoolPng = prefix + QStringLiteral("-mu.png");
            const ToolResult mu = runTool(QStringLiteral("mutool"),
                                          {QStringLiteral("draw"), QStringLiteral("-r"), QString::number(dpi),
                                           QStringLiteral("-o"), mutoolPng, c.path, QString::number(i + 1)});
            ASSERT_EQ(mu.exitCode, 0);
            const QImage whole = doc->page(i)->render(PdfRenderOptions::atScale(dpi / 72.0));
            const QImage mutools(mutoolPng);
            ASSERT_EQ(whole.size(), mutools.size());
            EXPECT_LT(differingFraction(whole, mutools), 0.002);
        }
    }
}

TEST(PdfPageRender, AnnotationsCanBeLeftOutAndSizesAreCapped)
{
    auto doc = openBytes(annotatedPdf());
    auto page = doc->page(0);
    // The square annotation's border runs along (350, 400)-(500, 500) in red.
    const Rect box = page->bounds(PdfDisplayBox::Crop);
    // A strip 3 points wide across the border at x = 350, kept clear of the corners in y. It holds
    // border and paper only, so leaving the annotation out must turn it fully light.
    const QRect edge = pixelRect(Rect(349, 420, 3, 60), box, 0, 1);
    PdfRenderOptions with = PdfRenderOptions::atScale(1);
    PdfRenderOptions without = with;
    without.withAnnotations = false;
    EXPECT_LT(darkest(page->render(with), edge), 200);
    EXPECT_GT(darkest(page->render(without), edge), 250);

    // Exact pixel size, axes scaled independently.
    EXPECT_EQ(page->render(PdfRenderOptions::atPixelSize(QSize(100, 300))).size(), QSize(100, 300));
    // Unlike the exact size above, a thumbnail keeps the page's proportions inside the given
    // square: the height fills all 100 pixels and the width follows at 77.
    EXPECT_EQ(page->thumbnail(QSize(100, 100)).size(), QSize(77, 100));
    // A size a file could ask for but no one can hold is refused, not allocated.
    EXPECT_TRUE(page->render(PdfRenderOptions::atScale(200)).isNull());
    // NaN compares false with any limit, so a plain "larger than the maximum" check would let it
    // through. It has to end in a null picture like the oversized scale.
    EXPECT_TRUE(page->render(PdfRenderOptions::atScale(std::nan(""))).isNull());

    PdfRenderCancel cancel;
    // Cancelled before rendering starts, so the outcome doesn't depend on timing: the caller gets
    // a null picture, not a partly drawn one.
    cancel.cancel();
    EXPECT_TRUE(page->render(with, &cancel).isNull());
}

TEST(PdfPageRender, SnapshotsRenderAndReadTextOnWorkerThreads)
{
    auto doc = openBytes(manyTextPagesPdf(12));
    ASSERT_TRUE(doc);
    std::vector<std::shared_ptr<const PdfPageSnapshot>> snapshots;
    std::vector<QImage> expected;
    for (int i = 0; i < doc->pageCount(); ++i) {
        snapshots.push_back(doc->page(i)->snapshot());
        // The reference pictures are drawn from the snapshots on this thread, before any worker
        // starts, so a later difference can only come from concurrent use.
        expected.push_back(snapshots.back()->render(PdfRenderOptions::atScale(0.5)));
    }
    // Workers count failures here and the main thread checks the total once they are done. The
    // counter is atomic because several tasks may raise it at once.
    std::atomic<int> mismatches{0};
    // Declared after the data the tasks refer to, so it is destroyed first, and its destructor
    // waits for running tasks. Moving it above them would let a task outlive what it reads.
    QThreadPool pool;
    pool.setMaxThreadCount(6);
    // Three rounds over 12 pages queue 36 tasks for 6 threads, so one snapshot can be in use by
    // several threads at the same time.
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < snapshots.size(); ++i) {
            // The index is captured by value because the loop moves on before the task runs; the
            // rest is shared by reference and outlives the pool.
            pool.start([&, i] {
                const QImage image = snapshots[i]->render(PdfRenderOptions::atScale(0.5));
                const QString text = snapshots[i]->textPage()->string();
                if (image != expected[i] || !text.contains(QStringLiteral("Page %1 of 12").arg(i + 1)))
                    ++mismatches;
            });
        }
    }
    // Meanwhile the main thread keeps changing and drawing the same pages.
    for (int i = 0; i < doc->pageCount(); ++i) {
        // Changes the live page while workers still read its snapshot. A snapshot that shared
        // state with the page would come out turned and be counted as a mismatch.
        doc->page(i)->setRotation(90);
        EXPECT_FALSE(doc->page(i)->render(PdfRenderOptions::atScale(0.25)).isNull());
        doc->page(i)->setRotation(0);
    }
    // Must come before the counter is read, or tasks still in the queue would go unchecked.
    pool.waitForDone();
    EXPECT_EQ(mismatches.load(), 0);

    // A change on the main thread gives a new snapshot; the old one stays valid for its holder.
    auto before = doc->page(0)->snapshot();
    doc->page(0)->setRotation(90);
    auto after = doc->page(0)->snapshot();
    // Compares the pointers: the change has to yield a different object, not alter the one that a
    // holder may be drawing from.
    EXPECT_NE(before, after);
    EXPECT_EQ(after->rotation(), 90);
    EXPECT_FALSE(before->render(PdfRenderOptions::atScale(0.5)).isNull());
}

TEST(PdfPageRender, ManyPagesDoNotAllKeepTheirSnapshots)
{
    auto doc = openBytes(manyTextPagesPdf(120));
    ASSERT_TRUE(doc);
    // A weak pointer watches the snapshot without keeping it alive. The strong pointer returned by
    // snapshot() is gone at the end of this statement, so the next check passes only if something
    // else still holds the snapshot.
    std::weak_ptr<const PdfPageSnapshot> first = doc->page(0)->snapshot();
    ASSERT_FALSE(first.expired());
    // Reading the text of the other 119 pages puts enough of them to use that the first page's
    // snapshot has to be let go.
    for (int i = 1; i < doc->pageCount(); ++i)
        ASSERT_FALSE(doc->page(i)->string().isEmpty());
    EXPECT_TRUE(first.expired());
    // Letting go of a snapshot loses nothing: the page gives its text again when asked.
    EXPECT_TRUE(doc->page(0)->string().contains(QStringLiteral("Page 1 of 120")));
}

// A page opened again from an edit's bytes draws with the fonts of the page it replaces
// where they are the same objects, byte for byte; a font that differs in anything is its own.
TEST(PdfPageRender, APageOpenedAgainDrawsWithTheFontsItKeptAndOnlyThose)
{
    // Left without its closing brackets so that a case can add entries before the second piece,
    // which closes the dictionary.
    const QByteArray helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding";
    const QByteArray unicode = " /ToUnicode 6 0 R >>";
    const auto page = [](const QByteArray &font, const QByteArray &toUnicode) {
        const QByteArray content = "BT /F1 28 Tf 20 40 Td (Hamburg) Tj ET";
        // Objects are numbered from 1 in list order, so the font is object 5 and its text map
        // object 6. The references inside the strings, and the lookup of object 5 below, depend on
        // this order.
        return pdfFromObjects({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 80] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
            ">> >> >>",
            "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
            font,
            "<< /Length " + QByteArray::number(toUnicode.size()) + " >>\nstream\n" + toUnicode + "\nendstream",
        });
    };
    // Each code maps to itself, or 'H' reads as 'X'.
    const auto cmap = [](const char *h) {
        return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 begincodespacerange "
               "<00> <FF> endcodespacerange 2 beginbfrange <00> <47> <0000> <49> <FF> <0049> endbfrange 1 beginbfchar "
               "<48> <" + QByteArray(h) + "> endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
    };
    const QByteArray was = page(helvetica + unicode, cmap("0048"));
    // Each later case changes one thing. The widths case makes 'H' (code 72) 1400 thousandths of
    // the font size wide, which pushes the following letters right. The text map case leaves the
    // font dictionary itself identical and changes only the stream it refers to, so comparing
    // object 5 alone would wrongly call the fonts equal.
    const struct {
        const char *name;
        QByteArray now;
        bool shared;
    } cases[] = {
        {"the same font", was, true},
        {"another face", page("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding"
                              + unicode, cmap("0048")), false},
        {"other widths", page(helvetica + " /FirstChar 72 /LastChar 72 /Widths [1400]" + unicode, cmap("0048")), false},
        {"another text map", page(helvetica + unicode, cmap("0058")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The third document never shares fonts, so it shows how the new bytes look and read on
        // their own.
        const std::shared_ptr<PdfDocument> old = openBytes(was), reopened = openBytes(c.now), fresh = openBytes(c.now);
        ASSERT_TRUE(old && reopened && fresh);
        const PdfRenderOptions options = PdfRenderOptions::atScale(2.0);
        ASSERT_FALSE(old->page(0)->render(options).isNull());
        // The order matters: the old page has already been drawn, so its font is loaded, and the
        // reopened page has not, so it has yet to load one of its own.
        shareLoadedFonts(*old->page(0), *reopened->page(0));
        const QImage drawn = reopened->page(0)->render(options), own = fresh->page(0)->render(options);
        ASSERT_FALSE(drawn.isNull());
        // A wrongly shared face or width would show in the picture; a wrongly shared text map
        // would show only in the string compared next.
        EXPECT_EQ(differingFraction(drawn, own, 0), 0.0);
        EXPECT_EQ(reopened->page(0)->string(), fresh->page(0)->string());

        fz_context *ctx = pdfContext();
        pdf_font_desc *before = nullptr, *after = nullptr;
        // MuPDF reports errors by jumping out of the call, so these calls run inside the wrapper
        // and its result is checked before the fonts are used.
        ASSERT_TRUE(pdfTry(ctx, [&] {
            pdf_obj *font = pdf_new_indirect(ctx, rawDocument(*old->page(0)), 5, 0);
            pdf_obj *again = pdf_new_indirect(ctx, rawDocument(*reopened->page(0)), 5, 0);
            // Loading a font that is already loaded hands back the same description with one more
            // reference, so equal pointers mean that both documents use one font.
            before = pdf_load_font(ctx, rawDocument(*old->page(0)), nullptr, font);
            after = pdf_load_font(ctx, rawDocument(*reopened->page(0)), nullptr, again);
            pdf_drop_obj(ctx, font);
            pdf_drop_obj(ctx, again);
        }));
        // Compared while both references are held, so neither address can have been freed and used
        // again. The two drops below give back what the loads took.
        EXPECT_EQ(before == after, c.shared);
        pdf_drop_font(ctx, before);
        pdf_drop_font(ctx, after);
    }
}

TEST(PdfPageText, SelectionsByRangeWordLineAndRect)
{
    auto doc = openBytes(textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0, {"The quick brown fox", "jumps over the dog"}}}));
    auto page = doc->page(0);
    const QString text = page->string();
    EXPECT_EQ(text, QStringLiteral("The quick brown fox\njumps over the dog\n"));
    // Line breaks count as characters: 19 + 1 + 18 + 1 = 39. The indices below rely on this, with
    // the second line starting at 20.
    EXPECT_EQ(page->numberOfCharacters(), text.size());

    // The arguments are a start and a length, not an end: 4 and 11 cover characters 4 to 14.
    const PdfSelection range = page->selection(4, 11); // "quick brown"
    EXPECT_EQ(range.string(), QStringLiteral("quick brown"));
    const Rect quick = page->characterBounds(4);
    const PdfSelection word = page->selectionForWord(quick.center());
    EXPECT_EQ(word.string(), QStringLiteral("quick"));
    // Character 22 is the 'm' of "jumps", so the point lies inside the second line and not at its
    // edge.
    const PdfSelection line = page->selectionForLine(page->characterBounds(22).center());
    EXPECT_EQ(line.string(), QStringLiteral("jumps over the dog"));
    // No text lies near this corner. A miss gives -1, not the nearest character, and the word
    // lookup gives an empty selection.
    EXPECT_EQ(page->characterIndex(Point{5, 5}), -1);
    EXPECT_TRUE(page->selectionForWord(Point{5, 5}).isEmpty());

    // Both lines in one range split into two line selections, stacked downwards.
    const PdfSelection both = page->selection(10, 20);
    EXPECT_EQ(both.string(), QStringLiteral("brown fox\njumps over"));
    const auto lines = both.selectionsByLine();
    ASSERT_EQ(lines.size(), 2u);
    // Trimmed because the first piece may carry the line break that the range includes; the second
    // piece ends before its own.
    EXPECT_EQ(lines[0].string().trimmed(), QStringLiteral("brown fox"));
    EXPECT_EQ(lines[1].string(), QStringLiteral("jumps over"));
    // y grows upwards, so the upper line has the larger values. The 2 points of slack allow the
    // two line boxes to overlap slightly.
    EXPECT_GT(lines[0].bounds(*page).minY(), lines[1].bounds(*page).maxY() - 2);
    EXPECT_NEAR(lines[1].bounds(*page).minX(), kTextLeft, 1.5);

    // A rectangle around the first line's words.
    const Rect firstLine = lines[0].bounds(*page).unionWith(page->characterBounds(0));
    // The first line selection begins at "brown", so joining it with character 0 stretches the
    // rectangle back to "The". The negative inset grows it by a point on each side, so the outer
    // letters are not on its edge.
    EXPECT_EQ(page->selection(firstLine.insetBy(-1, -1)).string(), QStringLiteral("The quick brown fox"));
    // A drag from a point before the text to one inside it.
    EXPECT_EQ(page->selection(Point{10, quick.midY()}, page->characterBounds(8).center()).string(),
              QStringLiteral("The quick"));

    // What an attributed string gives: font, size and colour per run.
    const auto runs = word.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].fontName.contains(QStringLiteral("Helvetica")));
    EXPECT_NEAR(runs[0].fontSize, kTextFontSize, 0.01);
    EXPECT_EQ(runs[0].color, QColor(Qt::black));

    // Union: overlapping and separate pieces of one page merge in text order.
    PdfSelection sum = page->selection(16, 3); // "fox"
    // Added after a piece that comes later in the text, yet "quick" has to come out first. The gap
    // where "brown" stands is not filled in; the separate pieces are joined with a space.
    sum.add(page->selection(4, 5));            // "quick"
    sum.add(page->selection(4, 3));            // "qui", already there
    EXPECT_EQ(sum.string(), QStringLiteral("quick fox"));
    EXPECT_EQ(sum.pages().size(), 1u);
    sum.setColor(QColor(255, 255, 0, 140));
    // The colour has to carry over to the selections split off for each line.
    EXPECT_EQ(sum.selectionsByLine().front().color(), QColor(255, 255, 0, 140));
}

TEST(PdfPageText, SelectionSpanningPagesKeepsPageOrder)
{
    auto doc = openBytes(textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0, {"Page one text"}},
                                  PageSpec{612, 792, 0, 0, 0, 0, 0, {"Page two text"}}}));
    PdfSelection s = doc->page(1)->selection(0, 4);
    s.add(doc->page(0)->selection(5, 3));
    ASSERT_EQ(s.pages().size(), 2u);
    // Pages keep the order in which they were added: the second page was selected first, so it
    // stays in front. The text follows the same order, with a line break between pages.
    EXPECT_EQ(s.pages()[0], doc->page(1));
    EXPECT_EQ(s.string(), QStringLiteral("Page\none"));
    EXPECT_TRUE(s.bounds(*doc->page(0)).width() > 0);
    EXPECT_EQ(s.selectionsByLine().size(), 2u);
}

TEST(PdfPageImage, PageMadeFromAPictureShowsItAndJoinsDocuments)
{
    // The left half is red and the right half blue, so a mirrored picture or swapped colour
    // channels would be noticed.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            picture.setPixel(x, y, qRgb(30, 30, 200));

    PdfImagePageOptions options;
    // The page is twice the picture's size in points, so drawing at 0.5 gives back 200 by 100
    // pixels, one for each pixel of the picture.
    options.mediaBox = Rect(0, 0, 400, 200);
    options.jpegQuality = 0.85;
    // JPEG has to come first: the second pass clears the quality for good, and nothing sets it
    // again.
    for (bool jpeg : {true, false}) {
        SCOPED_TRACE(jpeg);
        if (!jpeg)
            options.jpegQuality.reset();
        auto page = PdfPage::fromImage(picture, options);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->document(), nullptr);
        EXPECT_EQ(page->bounds(PdfDisplayBox::Media), Rect(0, 0, 400, 200));
        const QImage image = page->render(PdfRenderOptions::atScale(0.5));
        ASSERT_EQ(image.size(), QSize(200, 100));
        const QColor left = image.pixelColor(40, 50), right = image.pixelColor(160, 50);
        // Both samples lie well away from the seam at x = 100, where JPEG blurs the colours into
        // each other. The margin of 12 covers its loss in flat areas.
        EXPECT_NEAR(left.red(), 200, 12);
        EXPECT_NEAR(right.blue(), 200, 12);

        auto doc = PdfDocument::create();
        EXPECT_EQ(doc->insertPage(page, 0), page); // detached: goes in as itself
        const QByteArray written = *doc->dataRepresentation();
        expectOutsideReadersAccept(writeTemp(written, QStringLiteral("from-picture.pdf")), 1);
        auto reopened = openBytes(written);
        ASSERT_TRUE(reopened);
        // The reopened page must look like the one drawn before it joined the document, so
        // inserting and saving may not degrade the picture.
        EXPECT_EQ(differingFraction(reopened->page(0)->render(PdfRenderOptions::atScale(0.5)), image), 0.0);
    }
    QImage transparent(20, 20, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    auto clear = PdfPage::fromImage(transparent);
    ASSERT_TRUE(clear);
    // Transparent pixels must show white paper. Dropping the alpha channel instead would leave
    // black, since a transparent pixel has zero in its colour channels too.
    EXPECT_EQ(clear->render(PdfRenderOptions::atScale(1)).pixelColor(10, 10), QColor(Qt::white));
    EXPECT_FALSE(PdfPage::fromImage(QImage()));
}

namespace {

// Records what a content scan reports. The scan goes into a form only if drawXObject returns true,
// so the visitor decides how deep it goes; this one enters each form and returns false for
// pictures.
struct PlacementCollector : PdfContentVisitor {
    std::vector<Rect> images;
    int forms = 0;
    int saves = 0, restores = 0;
    void saveState() override { ++saves; }
    void restoreState() override { ++restores; }
    bool drawXObject(const PdfContentXObject &x) override
    {
        if (x.kind == PdfContentXObject::Kind::Image)
            images.push_back(x.placedBounds);
        if (x.kind == PdfContentXObject::Kind::Form)
            ++forms;
        return x.kind == PdfContentXObject::Kind::Form;
    }
};

} // namespace

TEST(PdfPageScan, ReportsPicturePlacementsThroughForms)
{
    auto doc = openBytes(picturePdf());
    ASSERT_TRUE(doc);
    PlacementCollector collector;
    ASSERT_TRUE(doc->page(0)->scanContents(collector));
    EXPECT_EQ(collector.forms, 1);
    ASSERT_EQ(collector.images.size(), 1u);
    const Rect r = collector.images[0];
    EXPECT_NEAR(r.minX(), 186, 0.01);
    EXPECT_NEAR(r.minY(), 450, 0.01);
    EXPECT_NEAR(r.width(), 240, 0.01);
    EXPECT_NEAR(r.height(), 180, 0.01);
    // Entering and leaving a form must leave the saves and restores reported to the visitor in
    // balance.
    EXPECT_EQ(collector.saves, collector.restores);

    // A visitor that declines forms sees no picture inside them.
    struct Shallow : PlacementCollector {
        bool drawXObject(const PdfContentXObject &x) override
        {
            // Still counts the form through the base class but drops its answer, so the scan stays
            // out and the picture inside is never reported.
            PlacementCollector::drawXObject(x);
            return false;
        }
    } shallow;
    ASSERT_TRUE(doc->page(0)->scanContents(shallow));
    EXPECT_TRUE(shallow.images.empty());
}

TEST(PdfPageScan, TracksTheTransformAcrossSaveAndRestoreAndNestedForms)
{
    // Page content: a picture inside q...Q with its own cm, then one with the outer matrix,
    // a stray Q, and a form (with a matrix, no resources) that holds a form holding the picture.
    const QByteArray image = rawStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                       "/BitsPerComponent 8",
                                       QByteArray(1, '\0'));
    // The first cm places the unit square at (50, 600) with size 200 by 100, and Q takes it away
    // again. The second cm stays in force. The Q after it has no matching q, so it must change
    // nothing, and the outer form is drawn under 10× and +(5, 5).
    const QByteArray content = "q 200 0 0 100 50 600 cm /Im0 Do Q 10 0 0 10 5 5 cm /Im0 Do Q /Outer Do";
    // List order again gives the object numbers: 5 is the picture, 6 the outer form and 7 the
    // inner one. Neither form has resources, so the names they use have to be found in the page's,
    // which is why the inner form is listed there.
    const QByteArray doc = rawPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /XObject << /Im0 5 0 R /Outer 6 0 R /Inner 7 0 R >> >> >>",
        rawStream("", content),
        image,
        rawStream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [2 0 0 2 0 0]", "/Inner Do"),
        rawStream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 3 4]", "4 0 0 4 0 0 cm /Im0 Do"),
    });
    auto opened = openBytes(doc);
    ASSERT_TRUE(opened);
    PlacementCollector collector;
    ASSERT_TRUE(opened->page(0)->scanContents(collector));
    EXPECT_EQ(collector.forms, 2);
    // Pictures arrive in drawing order, the nested one last. In x its square runs 0 to 4, then 3
    // to 7, 6 to 14 and finally 65 to 145; in y it ends at 85 to 165.
    ASSERT_EQ(collector.images.size(), 3u);
    EXPECT_EQ(collector.images[0], Rect(50, 600, 200, 100));
    EXPECT_EQ(collector.images[1], Rect(5, 5, 10, 10));
    // unit square → 4× → +(3,4) → 2× → outer 10× +(5,5)
    EXPECT_EQ(collector.images[2], Rect(5 + 60, 5 + 80, 80, 80));
}
