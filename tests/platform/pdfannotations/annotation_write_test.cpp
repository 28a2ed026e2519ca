// Annotations we add: what the saved file holds, and what other readers draw from it.

#include "AnnotationTestSupport.h"

#include "support/FixturePdfs.h"

#include <QBuffer>
#include <QPainter>
#include <QSignalSpy>
#include <QTimeZone>

#include <functional>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Pages told apart by their text, so no writer can take two of them for one.
std::shared_ptr<PdfDocument> blankDocument(int pages = 1)
{
    QList<PageSpec> specs(pages);
    for (int i = 0; i < pages; ++i)
        specs[i].lines = {QStringLiteral("Page %1").arg(i + 1)};
    return openBytes(textPdf(specs));
}

// The bounds are origin and size in page space, with y counted upwards.
std::shared_ptr<PdfAnnotation> make(PdfAnnotationKind kind, const Rect &bounds)
{
    return std::make_shared<PdfAnnotation>(kind, bounds);
}

// Leaves jpegData empty, so the picture is given by its pixels alone. A single colour makes a
// probe independent of how the picture is scaled or turned.
std::shared_ptr<const PdfCustomAppearance> solidPicture(QColor color, QSize size = QSize(40, 40))
{
    auto appearance = std::make_shared<PdfCustomAppearance>();
    appearance->image = QImage(size, QImage::Format_ARGB32);
    appearance->image.fill(color);
    return appearance;
}

// A value that isn't an array gives an empty list, so a missing key shows up as a failed
// comparison in sameNumbers() and not as an error here.
QList<double> numbers(const QJsonValue &v)
{
    QList<double> out;
    for (const QJsonValue &x : v.toArray())
        out.append(x.toDouble());
    return out;
}

// The lengths have to match first, which also keeps the index within both lists. The tolerance of
// 0.01 allows for numbers rounded when they are written as text.
bool sameNumbers(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 0.01)
            return false;
    return true;
}

// An invalid colour for a point outside the picture, which also covers the null picture of a
// renderer that failed.
QColor pixel(const QImage &image, QPoint p)
{
    if (!image.rect().contains(p))
        return {};
    return image.pixelColor(p);
}

} // namespace

TEST(PdfAnnotationWrite, EveryKindWeAddIsWrittenWithItsKeysAndAnAppearance)
{
    // One row per annotation: how to build it and what its dictionary must hold. The name is the
    // subtype without its slash, used both for the comparison and to label failures. The check
    // also gets the whole file, since values may be references to other objects.
    struct Case {
        const char *name;
        std::function<std::shared_ptr<PdfAnnotation>()> make;
        std::function<void(const QJsonObject &, const FileObjects &)> check;
    };
    // The bounds (100,600) with size 200 by 20 as page-space corners: upper left, upper right,
    // lower left, lower right.
    const QList<double> markupQuad = {100, 620, 300, 620, 100, 600, 300, 600};
    // Without explicit quads the bounds have to supply the quad. With them, the same four corners
    // are given relative to the bounds, so both variants must write the same /QuadPoints.
    auto markup = [&](PdfAnnotationKind kind, bool explicitQuads) {
        // Captures by value because the returned function is called long after markup() has
        // returned and its parameters are gone.
        return [=] {
            auto a = make(kind, Rect(100, 600, 200, 20));
            if (explicitQuads)
                a->setQuadrilateralPoints({{0, 20}, {200, 20}, {0, 0}, {200, 0}});
            return a;
        };
    };
    auto quadCheck = [&](const QJsonObject &d, const FileObjects &) {
        EXPECT_TRUE(sameNumbers(numbers(d.value(QStringLiteral("/QuadPoints"))), markupQuad));
    };
    const QList<Case> cases = {
        {"Highlight", markup(PdfAnnotationKind::highlight, false), quadCheck},
        {"Underline", markup(PdfAnnotationKind::underline, true), quadCheck},
        {"StrikeOut", markup(PdfAnnotationKind::strikeOut, true), quadCheck},
        {"Squiggly", markup(PdfAnnotationKind::squiggly, false), quadCheck},
        {"Text",
         [] {
             auto a = make(PdfAnnotationKind::text, Rect(50, 50, 24, 24));
             a->setIconName(QStringLiteral("Comment"));
             a->setContents(QStringLiteral("Remember the milk"));
             a->setUserName(QStringLiteral("Ada"));
             return a;
         },
         [](const QJsonObject &d, const FileObjects &) {
             // In qpdf's JSON a name keeps its slash and a text string gets the prefix "u:", which
             // tells the two apart in these checks.
             EXPECT_EQ(d.value(QStringLiteral("/Name")).toString(), QStringLiteral("/Comment"));
             EXPECT_EQ(d.value(QStringLiteral("/T")).toString(), QStringLiteral("u:Ada"));
             // /Rect holds two corners, not a size: 50 + 24 gives 74.
             EXPECT_TRUE(sameNumbers(numbers(d.value(QStringLiteral("/Rect"))), {50, 50, 74, 74}));
         }},
        {"FreeText",
         [] {
             auto a = make(PdfAnnotationKind::freeText, Rect(300, 300, 160, 40));
             a->setFont(QStringLiteral("Helvetica-Bold"), 14);
             a->setFontColor(Qt::blue);
             a->setContents(QStringLiteral("Boxed words"));
             a->setAlignment(PdfTextAlignment::center);
             return a;
         },
         [](const QJsonObject &d, const FileObjects &f) {
             EXPECT_TRUE(d.value(QStringLiteral("/DA")).toString().contains(QStringLiteral("14 Tf")));
             // The alignment is written as a number: 0 left, 1 centre, 2 right.
             EXPECT_EQ(d.value(QStringLiteral("/Q")).toInt(), 1);
             // Goes from /AP over the form's /Resources to its fonts and resolves at every step,
             // because each of these may be written in place or as a separate object.
             const QJsonObject ap = f.resolve(d.value(QStringLiteral("/AP"))).toObject();
             const QJsonObject form = f.resolve(ap.value(QStringLiteral("/N"))).toObject();
             const QJsonObject fonts = f.resolve(f.resolve(form.value(QStringLiteral("/Resources"))).toObject()
                                                     .value(QStringLiteral("/Font")))
                                           .toObject();
             // Must hold before begin() is used. It leaves just this check function, so the
             // remaining cases are still examined.
             ASSERT_FALSE(fonts.isEmpty());
             // Takes the first font under whatever name the form gives it; the name in /Resources
             // is the writer's own choice.
             EXPECT_EQ(f.resolve(fonts.begin().value()).toObject().value(QStringLiteral("/BaseFont")).toString(),
                       QStringLiteral("/Helvetica-Bold"));
         }},
        {"Ink",
         [] {
             auto a = make(PdfAnnotationKind::ink, Rect(400, 100, 100, 100));
             a->addInkPath({{10, 10}, {50, 90}, {90, 10}});
             return a;
         },
         [](const QJsonObject &d, const FileObjects &) {
             const QJsonArray list = d.value(QStringLiteral("/InkList")).toArray();
             ASSERT_EQ(list.size(), 1);
             // The ink points are relative when set and in page space in the file: with bounds at
             // (400,100), (10,10) becomes (410,110).
             EXPECT_TRUE(sameNumbers(numbers(list[0]), {410, 110, 450, 190, 490, 110}));
         }},
        {"Square",
         [] {
             auto a = make(PdfAnnotationKind::square, Rect(100, 100, 100, 60));
             a->setBorder(PdfBorder{3, PdfBorderStyle::dashed, {4, 2}});
             a->setInteriorColor(Qt::yellow);
             return a;
         },
         [](const QJsonObject &d, const FileObjects &f) {
             const QJsonObject bs = f.resolve(d.value(QStringLiteral("/BS"))).toObject();
             EXPECT_EQ(bs.value(QStringLiteral("/W")).toDouble(), 3);
             // /D appears twice with different meanings: as the value of /S it stands for dashed,
             // as a key of its own it holds the dash lengths.
             EXPECT_EQ(bs.value(QStringLiteral("/S")).toString(), QStringLiteral("/D"));
             EXPECT_TRUE(sameNumbers(numbers(bs.value(QStringLiteral("/D"))), {4, 2}));
             EXPECT_TRUE(sameNumbers(numbers(d.value(QStringLiteral("/IC"))), {1, 1, 0}));
         }},
        {"Circle", [] { return make(PdfAnnotationKind::circle, Rect(250, 100, 80, 80)); },
         [](const QJsonObject &d, const FileObjects &) {
             EXPECT_TRUE(sameNumbers(numbers(d.value(QStringLiteral("/Rect"))), {250, 100, 330, 180}));
         }},
        {"Line",
         [] {
             // A level line has bounds without height, which must not keep it from being written
             // or drawn.
             auto a = make(PdfAnnotationKind::line, Rect(50, 300, 100, 0));
             a->setStartPoint({0, 0});
             a->setEndPoint({100, 0});
             a->setEndLineStyle(PdfLineEnding::openArrow);
             a->setBorder(PdfBorder{2, PdfBorderStyle::solid, {}});
             return a;
         },
         [](const QJsonObject &d, const FileObjects &) {
             EXPECT_TRUE(sameNumbers(numbers(d.value(QStringLiteral("/L"))), {50, 300, 150, 300}));
             const QJsonArray le = d.value(QStringLiteral("/LE")).toArray();
             ASSERT_EQ(le.size(), 2);
             // Just the end style was set, yet /LE has two entries, start first, so the unset one
             // is written as /None.
             EXPECT_EQ(le[0].toString(), QStringLiteral("/None"));
             EXPECT_EQ(le[1].toString(), QStringLiteral("/OpenArrow"));
             // The rectangle covers the arrow head, which reaches past the zero-height bounds.
             const QList<double> rect = numbers(d.value(QStringLiteral("/Rect")));
             ASSERT_EQ(rect.size(), 4);
             EXPECT_LT(rect[1], 300);
             EXPECT_GT(rect[3], 300);
         }},
        {"Link",
         [] {
             auto a = make(PdfAnnotationKind::link, Rect(60, 700, 120, 14));
             a->setUrl(QUrl(QStringLiteral("https://example.org/page")));
             return a;
         },
         [](const QJsonObject &d, const FileObjects &f) {
             // A link without /Border would get a visible frame one point wide in other readers,
             // as that is the default in PDF; three zeros turn it off.
             EXPECT_TRUE(sameNumbers(numbers(d.value(QStringLiteral("/Border"))), {0, 0, 0}));
             const QJsonObject action = f.resolve(d.value(QStringLiteral("/A"))).toObject();
             EXPECT_EQ(action.value(QStringLiteral("/S")).toString(), QStringLiteral("/URI"));
             EXPECT_EQ(action.value(QStringLiteral("/URI")).toString(), QStringLiteral("u:https://example.org/page"));
         }},
        {"Stamp",
         [] {
             auto a = make(PdfAnnotationKind::stamp, Rect(300, 450, 150, 50));
             a->setStampName(QStringLiteral("Approved"));
             return a;
         },
         [](const QJsonObject &d, const FileObjects &) {
             EXPECT_EQ(d.value(QStringLiteral("/Name")).toString(), QStringLiteral("/Approved"));
             EXPECT_TRUE(sameNumbers(numbers(d.value(QStringLiteral("/Rect"))), {300, 450, 450, 500}));
         }},
        {"Stamp",
         [] {
             auto a = make(PdfAnnotationKind::stamp, Rect(300, 550, 80, 40));
             // The picture has as many pixels as the stamp has points, 80 by 40, and the check
             // below finds that width in the image object.
             a->setCustomAppearance(solidPicture(Qt::green, QSize(80, 40)));
             return a;
         },
         [](const QJsonObject &d, const FileObjects &f) {
             const QJsonObject ap = f.resolve(d.value(QStringLiteral("/AP"))).toObject();
             const QJsonObject form = f.resolve(ap.value(QStringLiteral("/N"))).toObject();
             const QJsonObject xobjects = f.resolve(f.resolve(form.value(QStringLiteral("/Resources"))).toObject()
                                                        .value(QStringLiteral("/XObject")))
                                              .toObject();
             // Follows the form's resources to the picture under the name /Im0. If no such entry
             // exists, an empty object results and the checks below fail.
             const QJsonObject image = f.resolve(xobjects.value(QStringLiteral("/Im0"))).toObject();
             EXPECT_EQ(image.value(QStringLiteral("/Subtype")).toString(), QStringLiteral("/Image"));
             EXPECT_EQ(image.value(QStringLiteral("/Width")).toInt(), 80);
         }},
    };

    auto doc = blankDocument();
    ASSERT_TRUE(doc);
    auto page = doc->page(0);
    for (const Case &c : cases)
        page->addAnnotation(c.make());
    const QByteArray bytes = saved(*doc);
    QByteArray report;
    EXPECT_TRUE(qpdfChecks(bytes, &report)) << report.constData();
    const auto file = FileObjects::read(bytes);
    ASSERT_TRUE(file);
    const QList<QJsonObject> dicts = file->annotations(0);
    // Stops the test before the lists are walked side by side; one annotation too few would put
    // the index out of range.
    ASSERT_EQ(dicts.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QJsonObject &d = dicts[i];
        EXPECT_EQ(d.value(QStringLiteral("/Subtype")).toString(), QStringLiteral("/") + QLatin1String(cases[i].name));
        const QJsonObject ap = file->resolve(d.value(QStringLiteral("/AP"))).toObject();
        // Appearance streams can't be written in place, so /N has to be a reference such as "12 0
        // R". This is asked of each case, the link and the unnamed picture stamp included.
        EXPECT_TRUE(ap.value(QStringLiteral("/N")).toString().endsWith(QLatin1String(" R")));
        cases[i].check(d, *file);
    }
}

TEST(PdfAnnotationWrite, OtherReadersDrawItWhereWeDrawItOnEveryPageTurnAndCrop)
{
    auto doc = openBytes(mixedPagesPdf());
    ASSERT_TRUE(doc);
    struct Probe {
        int page;
        Point point;
        QColor color;
        const char *what;
    };
    // The probes are collected first and looked at after saving, so the file is written once with
    // the annotations of the whole document in it.
    QList<Probe> probes;
    for (int i = 0; i < doc->pageCount(); ++i) {
        auto page = doc->page(i);
        const Rect crop = page->bounds(PdfDisplayBox::Crop);
        // Turns fractions of the crop box into page space. Its corner has to be added because a
        // crop box needn't start at the origin.
        auto at = [&](double fx, double fy) {
            return Point{crop.minX() + fx * crop.width(), crop.minY() + fy * crop.height()};
        };
        // A red square low on the left, a green picture high on the right (page space).
        const Point a = at(0.15, 0.15), b = at(0.35, 0.35);
        auto square = make(PdfAnnotationKind::square, Rect::fromCorners(a, b));
        square->setColor(Qt::red);
        square->setInteriorColor(Qt::red);
        page->addAnnotation(square);
        const Point c = at(0.6, 0.6), d = at(0.85, 0.85);
        auto picture = make(PdfAnnotationKind::stamp, Rect::fromCorners(c, d));
        picture->setCustomAppearance(solidPicture(Qt::green));
        page->addAnnotation(picture);
        // The three points lie well inside the red square, inside the picture, and where nothing
        // was added. A page turned the wrong way by half would swap red and green, and a quarter
        // turn would move red to an empty place.
        probes.append({i, at(0.25, 0.25), QColor(Qt::red), "square"});
        probes.append({i, at(0.72, 0.72), QColor(Qt::green), "picture"});
        probes.append({i, at(0.72, 0.25), QColor(Qt::white), "empty page"});
    }
    const QByteArray bytes = saved(*doc);
    const int dpi = 36;
    for (const Probe &p : probes) {
        auto page = doc->page(p.page);
        const Rect crop = page->bounds(PdfDisplayBox::Crop);
        // The annotations are placed in the page's own space, before its rotation, and pixelFor()
        // turns the point the way the page is displayed.
        const QPoint px = pixelFor(p.point, crop, page->rotation(), dpi);
        SCOPED_TRACE(std::string(p.what) + " on page " + std::to_string(p.page));
        const QImage poppler = renderWithPoppler(bytes, p.page, dpi);
        const QImage mupdf = renderWithMupdf(bytes, p.page, dpi);
        // 36 dpi is half a pixel per point, so scale 0.5 gives a picture of the same size and one
        // pixel position serves for all three. Dividing by 72.0 matters: between whole numbers the
        // result would be 0.
        const QImage ours = page->render(PdfRenderOptions::atScale(dpi / 72.0));
        EXPECT_TRUE(near(pixel(poppler, px), p.color)) << "pdftoppm " << pixel(poppler, px).name().toStdString();
        EXPECT_TRUE(near(pixel(mupdf, px), p.color)) << "mutool " << pixel(mupdf, px).name().toStdString();
        EXPECT_TRUE(near(pixel(ours, px), p.color)) << "ours " << pixel(ours, px).name().toStdString();
    }
}

TEST(PdfAnnotationWrite, ChangesRedrawTheAnnotationAndNotifyThePage)
{
    auto doc = blankDocument();
    ASSERT_TRUE(doc);
    auto page = doc->page(0);
    auto square = make(PdfAnnotationKind::square, Rect(100, 100, 200, 200));
    square->setInteriorColor(Qt::red);
    page->addAnnotation(square);
    // The middle of a square from 100 to 300 in both directions. At 36 dpi this matches our own
    // rendering at scale 0.5, so the same pixel is used for both.
    const QPoint center = pixelFor({200, 200}, page->bounds(PdfDisplayBox::Crop), 0, 36);
    EXPECT_TRUE(near(pixel(page->render(PdfRenderOptions::atScale(0.5)), center), Qt::red));

    // Attached after the square was added and rendered, so the signals counted come from the
    // colour change alone.
    QSignalSpy changed(page.get(), &PdfPage::changed);
    square->setInteriorColor(Qt::blue);
    // At least one signal: how many the page sends for a single change is left open.
    EXPECT_GE(changed.count(), 1);
    // The page was already rendered in red, so this fails if an earlier picture or appearance is
    // used again.
    EXPECT_TRUE(near(pixel(page->render(PdfRenderOptions::atScale(0.5)), center), Qt::blue));
    EXPECT_TRUE(near(pixel(renderWithPoppler(saved(*doc), 0, 36), center), Qt::blue));

    // A move is drawn at the new place.
    square->setBounds(Rect(300, 400, 200, 200));
    // The middle of the new bounds, which run from 300 to 500 across and from 400 to 600 upwards.
    // The old middle (200,200) lies outside them and has to be white again.
    const QPoint moved = pixelFor({400, 500}, page->bounds(PdfDisplayBox::Crop), 0, 36);
    EXPECT_TRUE(near(pixel(page->render(PdfRenderOptions::atScale(0.5)), moved), Qt::blue));
    EXPECT_TRUE(near(pixel(page->render(PdfRenderOptions::atScale(0.5)), center), Qt::white));
    EXPECT_TRUE(near(pixel(renderWithMupdf(saved(*doc), 0, 36), moved), Qt::blue));

    // Hiding has to work in our own rendering and, through the saved file, in another reader as
    // well.
    square->setHidden(true);
    EXPECT_TRUE(near(pixel(page->render(PdfRenderOptions::atScale(0.5)), moved), Qt::white));
    EXPECT_TRUE(near(pixel(renderWithPoppler(saved(*doc), 0, 36), moved), Qt::white));
}

TEST(PdfAnnotationWrite, FreeTextIsDrawnAlignedOnItsBackground)
{
    // Much wider than the two short words, so the three alignments put the text at clearly
    // different places.
    const Rect box(100, 500, 400, 40);
    const PdfTextAlignment alignments[] = {PdfTextAlignment::left, PdfTextAlignment::center, PdfTextAlignment::right};
    for (PdfTextAlignment alignment : alignments) {
        SCOPED_TRACE(int(alignment));
        auto doc = blankDocument();
        ASSERT_TRUE(doc);
        auto text = make(PdfAnnotationKind::freeText, box);
        text->setContents(QStringLiteral("Hi there"));
        text->setFont(QStringLiteral("Helvetica"), 20);
        text->setFontColor(Qt::black);
        text->setBackgroundColor(Qt::yellow);
        text->setAlignment(alignment);
        doc->page(0)->addAnnotation(text);
        const QImage image = renderWithPoppler(saved(*doc), 0, 72);
        ASSERT_FALSE(image.isNull());
        const Rect crop = doc->page(0)->bounds(PdfDisplayBox::Crop);
        // The upper edge in page space is maxY, which becomes the smallest row of the picture. The
        // two corners thus span the box in pixels with rows counted downwards.
        const QPoint topLeft = pixelFor({box.minX(), box.maxY()}, crop, 0, 72);
        const QPoint bottomRight = pixelFor({box.maxX(), box.minY()}, crop, 0, 72);
        // Two pixels in from the corner, to stay off the edge, where the background may be blended
        // with the page.
        EXPECT_TRUE(near(pixel(image, topLeft + QPoint(2, 2)), Qt::yellow));
        // Starts with the edges the wrong way round, so the first dark pixel sets both. If there
        // is none, right stays at -1 and the check after the loops reports missing text.
        int left = image.width(), right = -1;
        // Looks inside the box alone, so the page's own text is not counted. The limit of 80 parts
        // black letters from the yellow background, whose grey value is about 215.
        for (int y = topLeft.y(); y < bottomRight.y(); ++y)
            for (int x = topLeft.x(); x < bottomRight.x(); ++x)
                if (qGray(image.pixel(x, y)) < 80) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left) << "no text drawn";
        // The middle of the dark pixels, compared with that of the box. At 72 dpi a pixel is a
        // point, so the text may sit up to 12 points from its edge, or 6 off the middle.
        const double mid = (left + right) / 2.0, boxMid = (topLeft.x() + bottomRight.x()) / 2.0;
        if (alignment == PdfTextAlignment::left)
            EXPECT_LT(left - topLeft.x(), 12);
        else if (alignment == PdfTextAlignment::right)
            EXPECT_LT(bottomRight.x() - right, 12);
        else
            EXPECT_NEAR(mid, boxMid, 6);
    }
}

TEST(PdfAnnotationWrite, PictureStampKeepsItsTransparencyAndItsJpegBytes)
{
    auto doc = blankDocument();
    ASSERT_TRUE(doc);
    auto page = doc->page(0);

    auto halfClear = std::make_shared<PdfCustomAppearance>();
    halfClear->image = QImage(40, 20, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it is cleared before the left half is painted.
    halfClear->image.fill(Qt::transparent);
    // The painter is a temporary and ends with this statement, so the painting is finished before
    // the picture is handed on.
    QPainter(&halfClear->image).fillRect(0, 0, 20, 20, Qt::red);
    auto picture = make(PdfAnnotationKind::stamp, Rect(100, 100, 200, 100));
    picture->setCustomAppearance(halfClear);
    page->addAnnotation(picture);

    auto photo = std::make_shared<PdfCustomAppearance>();
    photo->image = QImage(64, 48, QImage::Format_RGB32);
    photo->image.fill(Qt::blue);
    // Writes straight into jpegData. The bytes have to be there before the appearance is set on
    // the stamp below.
    QBuffer jpeg(&photo->jpegData);
    jpeg.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo->image.save(&jpeg, "JPEG", 90));
    auto photoStamp = make(PdfAnnotationKind::stamp, Rect(100, 400, 128, 96));
    photoStamp->setCustomAppearance(photo);
    page->addAnnotation(photoStamp);

    const QByteArray bytes = saved(*doc);
    const Rect crop = page->bounds(PdfDisplayBox::Crop);
    // The first stamp covers 100 to 300 across, so (150,150) is in its red half and (250,150) in
    // the clear one, where the white page must show through. Lost transparency would leave some
    // other colour there. (164,448) is the middle of the photo.
    for (const QImage &image : {renderWithPoppler(bytes, 0, 36), renderWithMupdf(bytes, 0, 36)}) {
        EXPECT_TRUE(near(pixel(image, pixelFor({150, 150}, crop, 0, 36)), Qt::red));
        EXPECT_TRUE(near(pixel(image, pixelFor({250, 150}, crop, 0, 36)), Qt::white));
        EXPECT_TRUE(near(pixel(image, pixelFor({164, 448}, crop, 0, 36)), Qt::blue));
    }
    const auto file = FileObjects::read(bytes);
    ASSERT_TRUE(file);
    // The photo was added second. value() gives an empty object when the entry is missing, so the
    // check at the end fails instead of reading past the list.
    const QJsonObject stamp = file->annotations(0).value(1);
    const QJsonObject form = file->resolve(file->resolve(stamp.value(QStringLiteral("/AP"))).toObject()
                                               .value(QStringLiteral("/N")))
                                 .toObject();
    const QJsonObject resources = file->resolve(form.value(QStringLiteral("/Resources"))).toObject();
    const QJsonObject xobjects = file->resolve(resources.value(QStringLiteral("/XObject"))).toObject();
    const QJsonObject image = file->resolve(xobjects.value(QStringLiteral("/Im0"))).toObject();
    // The filter name for JPEG data: the photo is stored in that form and not unpacked into plain
    // pixels.
    EXPECT_EQ(image.value(QStringLiteral("/Filter")).toString(), QStringLiteral("/DCTDecode"));
}

TEST(PdfAnnotationWrite, PropertiesComeBackFromTheSavedFile)
{
    // Each case sets properties on a new annotation and checks them on the one read back, so
    // writer and reader are tested together. The object that was set is not looked at again.
    struct Case {
        const char *what;
        PdfAnnotationKind kind;
        std::function<void(PdfAnnotation &)> set;
        std::function<void(const PdfAnnotation &)> check;
    };
    // In UTC and in whole seconds, since a date in a PDF has no smaller unit.
    const QDateTime when(QDate(2023, 5, 6), QTime(7, 8, 9), QTimeZone::utc());
    const QList<Case> cases = {
        {"contents and author", PdfAnnotationKind::text,
         [](PdfAnnotation &a) {
             // Contains letters and signs outside Latin-1, which have to be written as Unicode
             // text to come back unchanged.
             a.setContents(QStringLiteral("Zoë’s note ✓"));
             a.setUserName(QStringLiteral("Jörg"));
         },
         [](const PdfAnnotation &a) {
             EXPECT_EQ(a.contents(), QStringLiteral("Zoë’s note ✓"));
             EXPECT_EQ(a.userName(), QStringLiteral("Jörg"));
         }},
        {"date, icon and open", PdfAnnotationKind::text,
         [&](PdfAnnotation &a) {
             a.setModificationDate(when);
             a.setIconName(QStringLiteral("Comment"));
             a.setOpen(true);
         },
         [&](const PdfAnnotation &a) {
             EXPECT_EQ(a.modificationDate().toUTC(), when);
             EXPECT_EQ(a.iconName(), QStringLiteral("Comment"));
             EXPECT_TRUE(a.isOpen());
         }},
        {"hidden", PdfAnnotationKind::square, [](PdfAnnotation &a) { a.setHidden(true); },
         [](const PdfAnnotation &a) { EXPECT_TRUE(a.isHidden()); }},
        {"colour with opacity", PdfAnnotationKind::highlight,
         [](PdfAnnotation &a) { a.setColor(QColor::fromRgbF(1, 1, 0, 0.4f)); },
         [](const PdfAnnotation &a) {
             EXPECT_TRUE(near(a.color(), Qt::yellow, 2));
             // PDF keeps opacity apart from the three colour numbers, so it is checked by itself.
             // Reading has to join the two again into one colour.
             EXPECT_NEAR(a.color().alphaF(), 0.4, 0.01);
         }},
        {"border and interior", PdfAnnotationKind::circle,
         [](PdfAnnotation &a) {
             a.setBorder(PdfBorder{2.5, PdfBorderStyle::dashed, {3, 1}});
             a.setInteriorColor(Qt::cyan);
         },
         [](const PdfAnnotation &a) {
             // The border is optional and has to be there before it is dereferenced on the next
             // line.
             ASSERT_TRUE(a.border());
             EXPECT_EQ(*a.border(), (PdfBorder{2.5, PdfBorderStyle::dashed, {3, 1}}));
             EXPECT_TRUE(near(a.interiorColor(), Qt::cyan, 2));
         }},
        {"line ends", PdfAnnotationKind::line,
         [](PdfAnnotation &a) {
             a.setStartPoint({0, 0});
             a.setEndPoint({80, 40});
             a.setStartLineStyle(PdfLineEnding::circle);
             a.setEndLineStyle(PdfLineEnding::openArrow);
         },
         [](const PdfAnnotation &a) {
             // Compared in page space, because the saved rectangle may be larger than the bounds
             // given, to make room for the line endings. The relative points then shift, while the
             // ends themselves stay at (100,100) and (180,140).
             const Point start{a.bounds().minX() + a.startPoint().x, a.bounds().minY() + a.startPoint().y};
             const Point end{a.bounds().minX() + a.endPoint().x, a.bounds().minY() + a.endPoint().y};
             EXPECT_NEAR(start.x, 100, 0.01);
             EXPECT_NEAR(start.y, 100, 0.01);
             EXPECT_NEAR(end.x, 180, 0.01);
             EXPECT_NEAR(end.y, 140, 0.01);
             EXPECT_EQ(a.startLineStyle(), PdfLineEnding::circle);
             EXPECT_EQ(a.endLineStyle(), PdfLineEnding::openArrow);
         }},
        {"font and alignment", PdfAnnotationKind::freeText,
         [](PdfAnnotation &a) {
             a.setFont(QStringLiteral("Times-BoldItalic"), 17);
             a.setFontColor(Qt::darkGreen);
             a.setAlignment(PdfTextAlignment::right);
             a.setContents(QStringLiteral("Right"));
         },
         [](const PdfAnnotation &a) {
             // The full name has to return, as weight and slant are part of it and not kept
             // separately here.
             EXPECT_EQ(a.fontName(), QStringLiteral("Times-BoldItalic"));
             EXPECT_DOUBLE_EQ(a.fontSize(), 17);
             EXPECT_TRUE(near(a.fontColor(), Qt::darkGreen, 2));
             EXPECT_EQ(a.alignment(), PdfTextAlignment::right);
         }},
        {"stamp name", PdfAnnotationKind::stamp, [](PdfAnnotation &a) { a.setStampName(QStringLiteral("Confidential")); },
         [](const PdfAnnotation &a) { EXPECT_EQ(a.stampName(), QStringLiteral("Confidential")); }},
    };
    auto doc = blankDocument();
    ASSERT_TRUE(doc);
    for (const Case &c : cases) {
        // The annotations lie on top of each other, which does no harm since nothing is rendered
        // in this test.
        auto a = make(c.kind, Rect(100, 100, 100, 50));
        // Set before the annotation is on a page, so adding it has to write the properties it
        // already has.
        c.set(*a);
        doc->page(0)->addAnnotation(a);
    }
    auto reopened = openBytes(saved(*doc));
    ASSERT_TRUE(reopened);
    const auto list = reopened->page(0)->annotations();
    ASSERT_EQ(list.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(list[i]->kind(), cases[i].kind);
        cases[i].check(*list[i]);
    }
}

TEST(PdfAnnotationWrite, LinkToAnotherPageOfTheDocument)
{
    auto doc = blankDocument(3);
    ASSERT_TRUE(doc);
    auto link = make(PdfAnnotationKind::link, Rect(72, 72, 100, 20));
    // The destination names the page object, not a number; saving has to turn it into a reference
    // to that page in the file.
    link->setDestination(PdfDestination(doc->page(2), Point{50, 600}));
    doc->page(0)->addAnnotation(link);
    EXPECT_TRUE(link->url().isEmpty());

    auto reopened = openBytes(saved(*doc));
    ASSERT_TRUE(reopened);
    const auto list = reopened->page(0)->annotations();
    ASSERT_EQ(list.size(), 1u);
    const auto dest = list[0]->destination();
    ASSERT_TRUE(dest);
    // Compares pointers with the third page of the reopened document. The destination holds its
    // page weakly, so lock() would give null if the page were gone.
    EXPECT_EQ(dest->page.lock(), reopened->page(2));
    EXPECT_NEAR(dest->point.x, 50, 0.01);
    EXPECT_NEAR(dest->point.y, 600, 0.01);

    // An address replaces the destination.
    list[0]->setUrl(QUrl(QStringLiteral("mailto:someone@example.org")));
    // Setting an address has to clear the destination, as a link leads to one or the other. This
    // is seen on the object first and then, after another save, in the file.
    EXPECT_FALSE(list[0]->destination());
    auto again = openBytes(saved(*reopened));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->page(0)->annotations().at(0)->url(), QUrl(QStringLiteral("mailto:someone@example.org")));
    EXPECT_FALSE(again->page(0)->annotations().at(0)->destination());
}

TEST(PdfAnnotationWrite, AnAnnotationDrawsItselfAloneUpright)
{
    auto doc = openBytes(mixedPagesPdf());
    ASSERT_TRUE(doc);
    auto picture = std::make_shared<PdfCustomAppearance>();
    picture->image = QImage(20, 20, QImage::Format_RGB32);
    picture->image.fill(Qt::blue);
    // Rows count from the top here, so the red half is the upper one; a picture drawn upside down
    // would show blue there.
    QPainter(&picture->image).fillRect(0, 0, 20, 10, Qt::red); // top half
    for (int index : {0, 1, 2, 4}) {
        SCOPED_TRACE(index);
        auto page = doc->page(index);
        const Rect crop = page->bounds(PdfDisplayBox::Crop);
        // Placed from the corner of the crop box, so that the stamp is on the visible part of the
        // page wherever that box starts.
        auto stamp = make(PdfAnnotationKind::stamp, Rect(crop.minX() + 20, crop.minY() + 30, 60, 40));
        stamp->setCustomAppearance(picture);
        EXPECT_TRUE(stamp->render(2).isNull()) << "not on a page yet";
        page->addAnnotation(stamp);
        const QImage image = stamp->render(2);
        // 60 by 40 points at scale 2. If the result were turned a quarter with its page, it would
        // measure 80 by 120.
        ASSERT_EQ(image.size(), QSize(120, 80));
        // Row 5 is near the top and row 75 near the bottom of the 80, so together they show that
        // the picture stands upright whatever the page's rotation.
        EXPECT_TRUE(near(image.pixelColor(60, 5), Qt::red));
        EXPECT_TRUE(near(image.pixelColor(60, 75), Qt::blue));

        auto square = make(PdfAnnotationKind::square, Rect(crop.minX() + 100, crop.minY() + 30, 50, 50));
        square->setInteriorColor(Qt::green);
        square->setColor(Qt::black);
        page->addAnnotation(square);
        const QImage drawn = square->render(1);
        ASSERT_EQ(drawn.size(), QSize(50, 50));
        EXPECT_TRUE(near(drawn.pixelColor(25, 25), Qt::green));
        // The outermost column is black: the border is drawn within the bounds, so a picture
        // exactly as large as the bounds shows it.
        EXPECT_TRUE(near(drawn.pixelColor(0, 25), Qt::black));
    }
}
