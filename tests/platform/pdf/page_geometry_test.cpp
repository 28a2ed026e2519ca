// Page geometry read without page objects (what the view lays out from) must be exactly what
// the page objects report: the same boxes and rotation for every page, also in files whose
// page tree or boxes are broken, and still after pages change, come and go.
#include "PdfTestSupport.h"

#include "support/OutsideReaders.h"

#include "support/SharedFixtures.h"

#include <QFileInfo>

#include <cmath>
#include <functional>

using namespace qmd;
using namespace qmd::test;

namespace {

// The five page boxes compared for each page. The loop in expectSameAsPageObjects runs over this
// list, so a box left out here goes untested in the two-way comparison.
constexpr PdfDisplayBox kBoxes[] = {PdfDisplayBox::Media, PdfDisplayBox::Crop, PdfDisplayBox::Bleed,
                                    PdfDisplayBox::Trim, PdfDisplayBox::Art};

// The very same number, a NaN counting as equal to a NaN.
bool same(double a, double b)
{
    // There is no tolerance: both ways of reading are meant to arrive at the identical double, so
    // a rounding difference is a failure. The isnan half is needed because NaN == NaN is false,
    // and a broken box giving NaN on both sides would otherwise count as a mismatch.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Compares number by number through the overload above, so that its NaN rule holds for each
// coordinate.
bool same(const Rect &a, const Rect &b)
{
    return same(a.origin.x, b.origin.x) && same(a.origin.y, b.origin.y) && same(a.size.width, b.size.width)
        && same(a.size.height, b.size.height);
}

// For failure messages only. QString::arg prints a double with six significant digits by default,
// so two boxes that differ further down can look alike in the message although same() told them
// apart.
std::string describe(const Rect &r)
{
    return QStringLiteral("(%1, %2, %3 x %4)")
        .arg(r.origin.x)
        .arg(r.origin.y)
        .arg(r.size.width)
        .arg(r.size.height)
        .toStdString();
}

// Every page of `cheap` read without page objects against the page objects of `objects`, the
// same bytes opened apart so that neither path can lean on what the other read.
void expectSameAsPageObjects(const PdfDocument &cheap, const PdfDocument &objects)
{
    // A fatal failure in this helper returns from the helper alone; the caller's loop goes on with
    // its next file or case. Equal counts are required first because the loop indexes both
    // documents with one count.
    ASSERT_EQ(cheap.pageCount(), objects.pageCount());
    for (int i = 0; i < cheap.pageCount(); ++i) {
        SCOPED_TRACE(testing::Message() << "page " << i);
        // Only geometry is asked of this document here, never a page object, so the answer has to
        // come from the reading under test.
        const PdfPageGeometry geometry = cheap.pageGeometry(i);
        const std::shared_ptr<PdfPage> page = objects.page(i);
        // A place in the count with no readable page behind it is allowed, but both sides must
        // agree on it: exists is false exactly where page(i) gives null.
        ASSERT_EQ(geometry.exists, page != nullptr);
        if (!page)
            continue;
        EXPECT_EQ(geometry.rotation, page->rotation());
        for (PdfDisplayBox box : kBoxes) {
            EXPECT_TRUE(same(geometry.bounds(box), page->bounds(box)))
                << "box " << int(box) << ": " << describe(geometry.bounds(box)) << " instead of "
                << describe(page->bounds(box));
        }
    }
}

std::shared_ptr<PdfDocument> openUnlocked(const QString &path)
{
    // The pointer is null when the file is refused, and callers check for that before using it.
    std::shared_ptr<PdfDocument> document = PdfDocument::open(path).document;
    // The result of unlock is ignored, so a file that takes another password comes back still
    // locked and is compared in that state, both documents alike.
    if (document && document->isLocked())
        document->unlock(QStringLiteral("view"));
    return document;
}

// Objects 1 (catalog) and 2 (root of the page tree) come first.
QByteArray treePdf(const QByteArray &root, const QList<QByteArray> &more)
{
    // Objects are numbered by their place in the list, so the first entry of `more` is object 3. A
    // root with /Kids [3 0 R 4 0 R] names the first two entries, and adding an object in the
    // middle shifts every reference after it.
    return rawPdf(QList<QByteArray>{"<< /Type /Catalog /Pages 2 0 R >>", root} + more);
}

// Values worked out by hand for one page, counted from 0. Rect takes origin and size while a PDF
// box gives two corners: /CropBox [10 20 410 620] is Rect(10, 20, 400, 600).
struct Expected {
    int page;
    Rect media;
    Rect crop;
    int rotation;
};

// With an empty `expected`, the case only requires that the two ways of reading agree, without
// saying which values are right.
struct GeometryCase {
    const char *name;
    QByteArray bytes;
    int pages;   // -1: the file may also be refused
    std::vector<Expected> expected;
};

} // namespace

TEST(PdfPageGeometry, InheritedFallenBackAndBrokenValuesMatchThePageObjects)
{
    // The size a page gets when its media box is unusable: the page with /MediaBox [0 0 0 0] is
    // expected to report 612 x 792 for both media and crop.
    const Rect letter(0, 0, 612, 792);
    // In the first case, page 2 has its own 300 x 300 media box but inherits the crop box [10 20
    // 410 620]. The crop is cut to the media box, leaving x 10 to 300 and y 20 to 300, which is
    // Rect(10, 20, 290, 280); its /Rotate -90 is reported as 270. In the second case, the crop box
    // [300 300 400 400] misses the 200 x 100 media box altogether, so the media box stands in for
    // it.
    const std::vector<GeometryCase> cases = {
        {"media box and rotation inherited from the root, crop box from a middle node",
         treePdf("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 500 700] /Rotate 90 >>",
                 {"<< /Type /Page /Parent 2 0 R >>",
                  "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /CropBox [10 20 410 620] /Rotate 180 >>",
                  "<< /Type /Page /Parent 4 0 R >>",
                  "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 300 300] /Rotate -90 >>"}),
         3,
         {{0, Rect(0, 0, 500, 700), Rect(0, 0, 500, 700), 90},
          {1, Rect(0, 0, 500, 700), Rect(10, 20, 400, 600), 180},
          {2, Rect(0, 0, 300, 300), Rect(10, 20, 290, 280), 270}}},
        {"crop boxes that fall back to the media box",
         treePdf("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
                 {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /CropBox [300 300 400 400] >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /CropBox /Whole >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /CropBox [50 50 100] >>"}),
         4,
         {{0, Rect(0, 0, 200, 100), Rect(0, 0, 200, 100), 0},
          {1, Rect(0, 0, 200, 100), Rect(0, 0, 200, 100), 0},
          {2, letter, letter, 0}}},
        {"odd boxes and rotations",
         treePdf("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 6 /ArtBox [0 0 10 10] >>",
                 {"<< /Type /Page /Parent 2 0 R /MediaBox [612 792 0 0] /Rotate 45 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612] /Rotate (ninety) >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox 9 0 R /Rotate 3690 /TrimBox [50 50 100 100] >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [-1e30 0 1e30 5] /Rotate 90.0 /BleedBox [1 2] >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate -2147483648 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [/a /b /c /d] /CropBox 99 0 R >>",
                  "[0 0 300 400]"}),
         6, {}},
        {"a middle node counting wrongly",
         treePdf("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 >>",
                 {"<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 2 >>",
                  "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}),
         3, {}},
        {"a kid that is no page, and pages without a type",
         treePdf("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                 {"<< /Type /Annot /Rect [0 0 1 1] >>", "<< /Parent 2 0 R /MediaBox [0 0 300 300] >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] >>"}),
         3, {}},
        {"one page dictionary listed twice",
         treePdf("<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>",
                 {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Rotate 90 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] >>"}),
         3, {{2, Rect(0, 0, 300, 300), Rect(0, 0, 300, 300), 90}}},
        {"a page written straight into the kids",
         treePdf("<< /Type /Pages /Kids [3 0 R << /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] >>] /Count 2 >>",
                 {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"}),
         2, {}},
        {"a loop in the tree",
         treePdf("<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
                 {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}),
         -1, {}},
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<PdfDocument> cheap = PdfDocument::fromData(c.bytes).document;
        const std::shared_ptr<PdfDocument> objects = PdfDocument::fromData(c.bytes).document;
        // Both opens see the same bytes, so they must both succeed or both be refused.
        ASSERT_EQ(cheap != nullptr, objects != nullptr);
        if (!cheap && c.pages < 0)
            continue;
        ASSERT_TRUE(cheap);
        // The number is not always that of the page dictionaries: the middle node that counts
        // wrongly leads to two pages, yet 3 is expected, as its root states.
        if (c.pages >= 0)
            EXPECT_EQ(cheap->pageCount(), c.pages);
        expectSameAsPageObjects(*cheap, *objects);
        // Agreement alone would also pass if both ways were wrong in the same manner; these rows
        // pin the values themselves.
        for (const Expected &e : c.expected) {
            SCOPED_TRACE(testing::Message() << "expected page " << e.page);
            const PdfPageGeometry geometry = cheap->pageGeometry(e.page);
            EXPECT_TRUE(geometry.exists);
            EXPECT_EQ(geometry.bounds(PdfDisplayBox::Media), e.media);
            EXPECT_EQ(geometry.bounds(PdfDisplayBox::Crop), e.crop);
            // No page with an expected row has an art box of its own, so the crop box is what it
            // must report.
            EXPECT_EQ(geometry.bounds(PdfDisplayBox::Art), e.crop);
            EXPECT_EQ(geometry.rotation, e.rotation);
        }
    }
}

// Every file of the shared fixtures that opens, each page of it.
TEST(PdfPageGeometry, MatchesThePageObjectsOfEverySharedFixture)
{
    // Counts the files that opened, so that missing or empty fixture folders fail the test instead
    // of passing it with nothing compared.
    int opened = 0;
    for (const char *folder : {"hostile", "valid", "realworld"}) {
        for (const QString &path : sharedFixtureFiles(QString::fromLatin1(folder))) {
            SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
            const std::shared_ptr<PdfDocument> cheap = openUnlocked(path);
            if (!cheap)
                continue;
            const std::shared_ptr<PdfDocument> objects = openUnlocked(path);
            // The first open of this file succeeded, so a refusal now is a failure and not a file
            // to skip.
            ASSERT_TRUE(objects);
            expectSameAsPageObjects(*cheap, *objects);
            ++opened;
        }
    }
    EXPECT_GT(opened, 0) << "no shared fixture opened";
}

// The cached geometry follows every change of the pages. Each edit is made after every page's
// geometry was read; the result is checked against the edited document written and opened
// again.
TEST(PdfPageGeometry, FollowsPagesThatChangeComeAndGo)
{
    // Object 3 is both page 0 and page 2. Turning it through page 0 must also change the geometry
    // reported for page 2, which was read before the edit.
    const QByteArray twice = treePdf("<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>",
                                     {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] >>"});
    // Declared outside the edit list because the inserting lambdas capture it by reference and run
    // later, in the loop.
    const std::shared_ptr<PdfDocument> other = openBytes(textPdf({PageSpec{300, 500, 90, 20, 30, 200, 400, {"Other"}}}));
    ASSERT_TRUE(other);
    // Each edit brings its own bytes and is applied to a freshly opened document, so no edit sees
    // the result of another.
    struct Edit {
        const char *name;
        QByteArray bytes;
        std::function<void(PdfDocument &)> apply;
    };
    const std::vector<Edit> edits = {
        {"rotate a page", mixedPagesPdf(), [](PdfDocument &d) { d.page(1)->setRotation(180); }},
        {"set a crop box", mixedPagesPdf(),
         [](PdfDocument &d) { d.page(3)->setBounds(PdfDisplayBox::Crop, Rect(10, 10, 100, 200)); }},
        {"set a media box", mixedPagesPdf(),
         [](PdfDocument &d) { d.page(0)->setBounds(PdfDisplayBox::Media, Rect(0, 0, 100, 150)); }},
        {"insert a page of another document", mixedPagesPdf(),
         [&](PdfDocument &d) { d.insertPage(other->page(0), 2); }},
        {"insert a page at the end", mixedPagesPdf(), [&](PdfDocument &d) { d.insertPage(other->page(0), 5); }},
        {"remove a page", mixedPagesPdf(), [](PdfDocument &d) { d.removePage(1); }},
        {"remove a page someone holds and put it back first", mixedPagesPdf(),
         [](PdfDocument &d) {
             // Holding the pointer keeps the page object alive while it belongs to no place in the
             // document; the same object then goes back in at the front.
             const std::shared_ptr<PdfPage> held = d.page(3);
             d.removePage(3);
             d.insertPage(held, 0);
         }},
        {"move a page", mixedPagesPdf(), [](PdfDocument &d) { d.movePage(0, 4); }},
        {"exchange two pages", mixedPagesPdf(), [](PdfDocument &d) { d.exchangePage(1, 3); }},
        {"rotate a page listed twice", twice, [](PdfDocument &d) { d.page(0)->setRotation(270); }},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        const std::shared_ptr<PdfDocument> document = openBytes(edit.bytes);
        ASSERT_TRUE(document);
        // Fills the cache before the edit. Without this pass the geometry would first be read
        // afterwards, and a stale entry could never show.
        for (int i = 0; i < document->pageCount(); ++i)
            (void)document->pageGeometry(i);
        edit.apply(*document);
        const std::optional<QByteArray> written = document->dataRepresentation();
        ASSERT_TRUE(written);
        // Outside readers check the written file against its source, with the page count as it is
        // after the edit. The two temporary files need different names to exist side by side.
        expectOutsideReadersAcceptCopy(writeTemp(edit.bytes, QStringLiteral("geometry-source.pdf")),
                                       writeTemp(*written, QStringLiteral("geometry.pdf")), document->pageCount());
        const std::shared_ptr<PdfDocument> reopened = openBytes(*written);
        ASSERT_TRUE(reopened);
        // The order of the arguments matters: geometry comes from the edited document with its
        // filled cache, page objects from the reopened copy, which never saw the state before the
        // edit.
        expectSameAsPageObjects(*document, *reopened);
    }
}
