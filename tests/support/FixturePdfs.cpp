/*
 * Builds PDF test fixtures in memory and returns their bytes. Page text, paths and JPEGs are
 * prepared first as Qt data; a callback handed to build() then creates the MuPDF font, resources
 * and pages, drops its own references in fz_always and rethrows errors. Text-only fixtures go
 * through textPdf or textDocument, which turn a list of PageSpec into pages. The damaged fixtures
 * are made by editing or cutting bytes of such a finished document, while the structurally odd
 * ones are written object by object through pdfFromObjects. An empty byte array means that some
 * fixtures could not be made, and pagesInFile reads a written file back through PdfDocument.
 */
#include "support/FixturePdfs.h"
#include "support/SystemFiles.h"

#include "support/FixtureMupdf.h"
#include "support/HandWrittenPdf.h"

#include "platform/pdf/PdfDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace qmd::test {

using namespace fixture;

namespace {

// Writes all lines as one text object. Td places the first baseline kTextTopInset below the top
// edge, and each later line starts with T*, which moves down by the leading that TL set. Two lines
// a and b give "BT ... Td", "(a) Tj", "T* (b) Tj", "ET". A page without lines gets an empty
// stream, so it needs no font.
QByteArray textPageContent(const PageSpec &page)
{
    if (page.lines.isEmpty())
        return {};
    QByteArray content = "BT /F1 " + num(kTextFontSize) + " Tf " + num(kTextLeading) + " TL "
        + num(kTextLeft) + ' ' + num(page.height - kTextTopInset) + " Td\n";
    for (qsizetype i = 0; i < page.lines.size(); ++i) {
        if (i > 0)
            content += "T* ";
        content += pdfString(page.lines.at(i)) + " Tj\n";
    }
    content += "ET\n";
    return content;
}

// Common path of the plain and the encrypted text fixtures; only the write settings differ between
// them.
QByteArray textDocument(const QList<PageSpec> &pages, const WriteSettings &settings = {})
{
    // The streams are built ahead because num and pdfString return QByteArray temporaries, whose
    // destructors a longjmp inside fz_try would skip. Entry i belongs to page i.
    std::vector<QByteArray> contents;
    contents.reserve(size_t(pages.size()));
    for (const PageSpec &page : pages)
        contents.push_back(textPageContent(page));

    return build(
        [&](fz_context *ctx, pdf_document *doc) {
            // One font and one resources object shared by all pages keeps large documents small.
            pdf_obj *font = addHelvetica(ctx, doc);
            pdf_obj *resources = nullptr;
            // resources is assigned inside fz_try and read in fz_always, so fz_var keeps its value
            // from being lost in a register after a longjmp. font is set before the try and needs
            // none.
            fz_var(resources);
            fz_try(ctx)
            {
                resources = addResources(ctx, doc, font);
                for (qsizetype i = 0; i < pages.size(); ++i) {
                    const PageSpec &page = pages.at(i);
                    // The crop box is given as origin and size but passed as corners: origin (40,
                    // 50) with size 300 × 600 becomes (40, 50) to (340, 650). A width of 0 marks a
                    // page without a crop box, and the rectangle is then not used.
                    const fz_rect crop = pageRect(page.cropX, page.cropY, page.cropX + page.cropWidth,
                                                  page.cropY + page.cropHeight);
                    appendPage(ctx, doc, pageRect(0, 0, page.width, page.height), page.rotation,
                               resources, contents[size_t(i)], page.cropWidth > 0 ? &crop : nullptr);
                }
            }
            fz_always(ctx)
            {
                // These drop only this callback's references; the document keeps what its pages
                // refer to. Dropping a null object does nothing, so a failure in addResources is
                // covered too.
                pdf_drop_obj(ctx, resources);
                pdf_drop_obj(ctx, font);
            }
            fz_catch(ctx)
            {
                fz_rethrow(ctx);
            }
        },
        settings);
}

// Places an unscaled image XObject (the unit square) inside a form XObject's unit square.
pdf_obj *addPictureForm(fz_context *ctx, pdf_document *doc, pdf_obj *image)
{
    // Created before fz_try, so a failure here leaves nothing to release.
    pdf_obj *dict = pdf_new_dict(ctx, doc, 5);
    fz_buffer *content = nullptr;
    pdf_obj *form = nullptr;
    fz_var(content);
    fz_var(form);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(XObject));
        pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Form));
        pdf_dict_put_rect(ctx, dict, PDF_NAME(BBox), pageRect(0, 0, 1, 1));
        // pdf_dict_put_dict returns a borrowed reference owned by the parent dictionary, so
        // neither of the nested dictionaries is dropped below.
        pdf_obj *resources = pdf_dict_put_dict(ctx, dict, PDF_NAME(Resources), 1);
        pdf_dict_puts(ctx, pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1), "Im1", image);
        static const char kDraw[] = "/Im1 Do\n";
        // The array's closing NUL is not part of the content stream, hence the minus one.
        content = fz_new_buffer_from_copied_data(
            ctx, reinterpret_cast<const unsigned char *>(kDraw), sizeof kDraw - 1);
        // The final 0 says that the buffer holds uncompressed data. The new indirect object is
        // what the caller must drop.
        form = pdf_add_stream(ctx, doc, content, dict, 0);
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, content);
        pdf_drop_obj(ctx, dict);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
    return form;
}

// 120 × 90 picture in four coloured quarters; row 0 is the top of the picture on the page.
void paintQuarters(fz_context *ctx, fz_pixmap *pixmap)
{
    // Expects three bytes per pixel without alpha, as picturePdf allocates it. Rows are stepped by
    // the stride, which need not equal w * 3.
    const int w = fz_pixmap_width(ctx, pixmap);
    const int h = fz_pixmap_height(ctx, pixmap);
    const ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap);
    unsigned char *samples = fz_pixmap_samples(ctx, pixmap);
    static const unsigned char kColours[4][3] = {
        {230, 30, 30}, {30, 180, 40}, {30, 60, 220}, {240, 220, 30}};
    for (int y = 0; y < h; ++y) {
        unsigned char *row = samples + y * stride;
        for (int x = 0; x < w; ++x) {
            // The lower half adds 2 and the right half adds 1 to the colour index. At 120 × 90 the
            // pixel (70, 50) lies beyond both 60 and 45, so it takes entry 3.
            const unsigned char *c = kColours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
            row[x * 3 + 0] = c[0];
            row[x * 3 + 1] = c[1];
            row[x * 3 + 2] = c[2];
        }
    }
}

// A photo-like full-page picture: smooth colour fields with grain, different per variant,
// so every page of a picture-heavy document really costs a JPEG decode.
QByteArray pictureJpeg(int variant)
{
    constexpr int kWidth = 1000;
    constexpr int kHeight = 1300;
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    for (int y = 0; y < kHeight; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            // The grain is a hash of position and variant rather than a random number, so the
            // pixels are the same on every run. The arithmetic is unsigned because the products
            // are meant to wrap around.
            uint32_t grain = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(variant) * 83492791u;
            grain = (grain ^ (grain >> 13)) * 0x5bd1e995u;
            // Five bits of the hash, 0 to 31, are shifted to the range -16 to 15.
            const int noise = int((grain >> 24) & 31) - 16;
            // Diagonal steps of 0, 40 or 80. For variant 0 the pixel (250, 130) gives (2 + 1 + 0)
            // % 3 = 0, so no step is added there.
            const int bands = ((x / 125 + y / 130 + variant) % 3) * 40;
            // Clamping comes before the narrowing cast, which would otherwise wrap. Variant 7 can
            // reach 255 - 175 - 80 - 16 = -16 in the blue channel, which must become 0 and not
            // 240.
            row[x * 3 + 0] = uchar(std::clamp(x * 200 / kWidth + variant * 7 + noise, 0, 255));
            row[x * 3 + 1] = uchar(std::clamp(y * 200 / kHeight + bands + noise, 0, 255));
            row[x * 3 + 2] = uchar(std::clamp(255 - variant * 25 - bands + noise, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A failed encode gives an empty array, which pictureHeavyPdf checks for each picture.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG", 85))
        return {};
    return bytes;
}

// Numbers start at 1, and everything but the text keeps the PageSpec defaults. A count of 0 gives
// an empty list.
QList<PageSpec> numberedPages(int count, const QString &linePrefix)
{
    QList<PageSpec> pages;
    for (int i = 1; i <= count; ++i) {
        PageSpec page;
        page.lines = {linePrefix + QString::number(i)};
        pages.append(page);
    }
    return pages;
}

} // namespace

// Each page carries the file name and its number, so extracted text tells which file and page it
// came from. The file is closed when the local QFile is destroyed, so the returned path is ready
// to be read.
QString writeNamedPagesPdf(const QString &folder, const QString &name, int pages)
{
    QList<PageSpec> specs;
    // Positional initialisation depends on the field order of PageSpec. The five zeros stand for
    // no rotation and no crop box.
    for (int i = 0; i < pages; ++i)
        specs << PageSpec{612, 792, 0, 0, 0, 0, 0, {name + QStringLiteral(" page %1").arg(i + 1)}};
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(textPdf(specs));
    return path;
}

QByteArray textPdf(const QList<PageSpec> &pages)
{
    return textDocument(pages);
}

// Depends on a font file of the system: without it the result is empty, and a test has to check
// for that before using the bytes.
QByteArray embeddedFontPdf()
{
    const QByteArray fontPath = QFile::encodeName(presentSystemFilePath(QStringLiteral("dejavu-sans")));
    if (fontPath.isEmpty())
        return {};
    const QByteArray content = textAt("F1", 24, 72, 720, QStringLiteral("Hello embedded font"));

    return build([&](fz_context *ctx, pdf_document *doc) {
        // Opened before fz_try, so it is the one object in fz_always that is sure to exist; the
        // two references below may still be null there.
        fz_font *font = fz_new_font_from_file(ctx, nullptr, fontPath.constData(), 0, 0);
        pdf_obj *fontRef = nullptr;
        pdf_obj *resources = nullptr;
        fz_var(fontRef);
        fz_var(resources);
        fz_try(ctx)
        {
            // The Latin simple encoding uses one byte per character, which suits the literal
            // string that textAt writes.
            fontRef = pdf_add_simple_font(ctx, doc, font, PDF_SIMPLE_ENCODING_LATIN);
            resources = addResources(ctx, doc, fontRef);
            appendPage(ctx, doc, pageRect(0, 0, 612, 792), 0, resources, content);
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, resources);
            pdf_drop_obj(ctx, fontRef);
            fz_drop_font(ctx, font);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
    });
}

QByteArray shapesPdf()
{
    // Circle of radius r around (cx, cy) from four Béziers; k is the usual control distance.
    const double cx = 306, cy = 300, r = 100, k = 0.5523 * r;
    // The path starts at the rightmost point and runs anticlockwise, each curve ending a quarter
    // turn further. With k = 55.23 the first goes from (406, 300) with control points (406,
    // 355.23) and (361.23, 400) to the top at (306, 400). The last ends where the path began, so
    // the fill has no gap.
    QByteArray circle = num(cx + r) + ' ' + num(cy) + " m\n";
    circle += num(cx + r) + ' ' + num(cy + k) + ' ' + num(cx + k) + ' ' + num(cy + r) + ' '
        + num(cx) + ' ' + num(cy + r) + " c\n";
    circle += num(cx - k) + ' ' + num(cy + r) + ' ' + num(cx - r) + ' ' + num(cy + k) + ' '
        + num(cx - r) + ' ' + num(cy) + " c\n";
    circle += num(cx - r) + ' ' + num(cy - k) + ' ' + num(cx - k) + ' ' + num(cy - r) + ' '
        + num(cx) + ' ' + num(cy - r) + " c\n";
    circle += num(cx + k) + ' ' + num(cy - r) + ' ' + num(cx + r) + ' ' + num(cy - k) + ' '
        + num(cx + r) + ' ' + num(cy) + " c\n";

    // Each shape sits in its own q ... Q pair, so its colour, line width and cap and join styles
    // do not reach the next one. The zigzag is stroked and left open; the rectangle and the circle
    // are filled.
    const QByteArray content = "q 0.2 0.4 0.8 rg 72 500 200 120 re f Q\n"
                               "q 0.8 0.1 0.1 RG 6 w 1 J 1 j 320 520 m 420 640 l 520 520 l 470 500 l S Q\n"
                               "q 0.1 0.6 0.2 rg\n"
        + circle + "f Q\n";

    return build([&](fz_context *ctx, pdf_document *doc) {
        // No font is passed, since the content draws only paths.
        pdf_obj *resources = addResources(ctx, doc, nullptr);
        fz_try(ctx)
        {
            appendPage(ctx, doc, pageRect(0, 0, 612, 792), 0, resources, content);
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, resources);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
    });
}

QByteArray picturePdf()
{
    // The matrix stretches the form's unit square to 240 × 180 points with its lower left corner
    // at (186, 450), so it ends at (426, 630). That keeps the 4:3 shape of the 120 × 90 picture.
    // The caption's baseline lies 20 points below.
    const QByteArray content = "q 240 0 0 180 186 450 cm /Fm1 Do Q\n"
        + textAt("F1", 12, 186, 430, QStringLiteral("Figure 1: a placed picture"));

    return build([&](fz_context *ctx, pdf_document *doc) {
        // The last argument asks for no alpha channel, which paintQuarters relies on for its three
        // bytes per pixel.
        fz_pixmap *pixmap = fz_new_pixmap(ctx, fz_device_rgb(ctx), 120, 90, nullptr, 0);
        fz_image *image = nullptr;
        pdf_obj *imageRef = nullptr;
        pdf_obj *form = nullptr;
        pdf_obj *font = nullptr;
        pdf_obj *resources = nullptr;
        fz_var(image);
        fz_var(imageRef);
        fz_var(form);
        fz_var(font);
        fz_var(resources);
        fz_try(ctx)
        {
            paintQuarters(ctx, pixmap);
            image = fz_new_image_from_pixmap(ctx, pixmap, nullptr);
            imageRef = pdf_add_image(ctx, doc, image);
            // The page names only the form; the picture is reached through the form's own
            // resources. A reader has to follow both levels to find it.
            form = addPictureForm(ctx, doc, imageRef);
            font = addHelvetica(ctx, doc);
            resources = addResources(ctx, doc, font, "Fm1", form);
            appendPage(ctx, doc, pageRect(0, 0, 612, 792), 0, resources, content);
        }
        fz_always(ctx)
        {
            // Whatever step failed, the objects not yet made are still null, and the drop
            // functions ignore null.
            pdf_drop_obj(ctx, resources);
            pdf_drop_obj(ctx, font);
            pdf_drop_obj(ctx, form);
            pdf_drop_obj(ctx, imageRef);
            fz_drop_image(ctx, image);
            fz_drop_pixmap(ctx, pixmap);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
    });
}

// One page per case of size, rotation and crop. mixedSizePagesPdf cycles through the same list, so
// a page added here also changes that fixture.
QList<PageSpec> mixedPageSpecs()
{
    QList<PageSpec> pages(5);
    pages[0].lines = {QStringLiteral("Portrait letter page")};
    // The size is that of the unrotated page; turned by 90 it is shown 595 wide and 842 high.
    pages[1].width = 842;
    pages[1].height = 595;
    pages[1].rotation = 90;
    pages[1].lines = {QStringLiteral("Landscape page turned 90")};
    pages[2].width = 595;
    pages[2].height = 842;
    pages[2].rotation = 180;
    pages[2].lines = {QStringLiteral("Upside down page turned 180")};
    pages[3].width = 400;
    pages[3].height = 600;
    pages[3].rotation = 270;
    pages[3].lines = {QStringLiteral("Small page turned 270")};
    // The crop box starts away from the origin and still holds the text line.
    pages[4].width = 500;
    pages[4].height = 700;
    pages[4].cropX = 40;
    pages[4].cropY = 50;
    pages[4].cropWidth = 300;
    pages[4].cropHeight = 600;
    pages[4].lines = {QStringLiteral("Cropped page inside its box")};
    return pages;
}

QByteArray mixedPagesPdf()
{
    return textPdf(mixedPageSpecs());
}

// Three pages with a two-level outline: Chapter 1 opens page 1 and holds Section 1.1 on page 2,
// and Chapter 2 opens page 3.
QByteArray outlinePdf()
{
    const QList<PageSpec> pages = numberedPages(3, QStringLiteral("Outline page "));
    std::vector<QByteArray> contents;
    for (const PageSpec &page : pages)
        contents.push_back(textPageContent(page));

    return build([&](fz_context *ctx, pdf_document *doc) {
        pdf_obj *font = addHelvetica(ctx, doc);
        pdf_obj *resources = nullptr;
        // Starts out all null, so fz_always can drop every entry even when only some of them were
        // created.
        std::array<pdf_obj *, 4> items{}; // outline root, Chapter 1, Section 1.1, Chapter 2
        fz_var(resources);
        fz_var(items);
        fz_try(ctx)
        {
            resources = addResources(ctx, doc, font);
            for (const QByteArray &content : contents)
                appendPage(ctx, doc, pageRect(0, 0, 612, 792), 0, resources, content);

            // All four objects must exist before any link is written, because parents, children
            // and siblings refer to each other.
            for (pdf_obj *&item : items)
                item = pdf_add_new_dict(ctx, doc, 6);
            pdf_obj *root = items[0], *chapter1 = items[1], *section = items[2], *chapter2 = items[3];

            pdf_dict_put(ctx, root, PDF_NAME(Type), PDF_NAME(Outlines));
            pdf_dict_put(ctx, root, PDF_NAME(First), chapter1);
            pdf_dict_put(ctx, root, PDF_NAME(Last), chapter2);
            // Counts the visible entries at all levels: both chapters plus the section, which
            // shows because Chapter 1 is open.
            pdf_dict_put_int(ctx, root, PDF_NAME(Count), 3);

            const char *titles[] = {"Chapter 1", "Section 1.1", "Chapter 2"};
            for (int i = 1; i <= 3; ++i) {
                pdf_dict_put_text_string(ctx, items[i], PDF_NAME(Title), titles[i - 1]);
                pdf_obj *dest = pdf_dict_put_array(ctx, items[i], PDF_NAME(Dest), 5);
                // Item i leads to page index i - 1, so the pages must already have been appended.
                // The array takes its own reference to the page object, and the looked-up one is
                // only borrowed.
                pdf_array_push(ctx, dest, pdf_lookup_page_obj(ctx, doc, i - 1));
                pdf_array_push(ctx, dest, PDF_NAME(XYZ));
                pdf_array_push_real(ctx, dest, 72);
                pdf_array_push_real(ctx, dest, 720);
                // A null zoom tells the viewer to keep its current one; 72 and 720 are the left
                // and top position in PDF page space.
                pdf_array_push(ctx, dest, PDF_NULL);
            }
            pdf_dict_put(ctx, chapter1, PDF_NAME(Parent), root);
            pdf_dict_put(ctx, chapter1, PDF_NAME(Next), chapter2);
            pdf_dict_put(ctx, chapter1, PDF_NAME(First), section);
            pdf_dict_put(ctx, chapter1, PDF_NAME(Last), section);
            pdf_dict_put_int(ctx, chapter1, PDF_NAME(Count), 1); // open
            pdf_dict_put(ctx, section, PDF_NAME(Parent), chapter1);
            pdf_dict_put(ctx, chapter2, PDF_NAME(Parent), root);
            pdf_dict_put(ctx, chapter2, PDF_NAME(Prev), chapter1);

            // The catalog entry is what makes the outline reachable. The catalog itself is
            // borrowed from the trailer and must not be dropped.
            pdf_obj *catalog = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
            pdf_dict_put(ctx, catalog, PDF_NAME(Outlines), root);
        }
        fz_always(ctx)
        {
            for (pdf_obj *item : items)
                pdf_drop_obj(ctx, item);
            pdf_drop_obj(ctx, resources);
            pdf_drop_obj(ctx, font);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
    });
}

namespace {

// MuPDF's annotation calls take MuPDF page coordinates; these take PDF page space.
struct PageSpace {
    // Has to be filled by pdf_page_transform before the methods below are used.
    fz_matrix toMupdf;
    fz_point point(double x, double y) const
    {
        return fz_transform_point(fz_make_point(float(x), float(y)), toMupdf);
    }
    fz_rect rect(double x0, double y0, double x1, double y1) const
    {
        // The transform flips the y axis, and fz_transform_rect returns ordered corners again, so
        // callers can give lower left and upper right in PDF terms.
        return fz_transform_rect(pageRect(x0, y0, x1, y1), toMupdf);
    }
    fz_quad quad(double x0, double y0, double x1, double y1) const
    {
        // The corners go in as upper left, upper right, lower left, lower right. In PDF space y1
        // is the upper edge, so it comes first. On the unrotated 792-point page, y 702 becomes 90
        // and y 686 becomes 106.
        return fz_make_quad(point(x0, y1).x, point(x0, y1).y, point(x1, y1).x, point(x1, y1).y,
                            point(x0, y0).x, point(x0, y0).y, point(x1, y0).x, point(x1, y0).y);
    }
};

// Gives the annotation its appearance stream and lets it go; the page keeps it.
void finishAnnot(fz_context *ctx, pdf_annot **annot)
{
    // If the update throws, the pointer is still set and addAnnotations drops it in fz_always.
    // After a normal drop it is cleared, so that same cleanup does not release it twice.
    pdf_update_annot(ctx, *annot);
    pdf_drop_annot(ctx, *annot);
    *annot = nullptr;
}

// Adds one annotation of each kind, then a link. A single pointer serves them all, so finishAnnot
// must run before the next create call overwrites it.
void addAnnotations(fz_context *ctx, pdf_page *page)
{
    PageSpace space;
    pdf_page_transform(ctx, page, nullptr, &space.toMupdf);
    const float yellow[3] = {1, 0.9f, 0};
    const float blue[3] = {0, 0.2f, 0.9f};
    const float red[3] = {0.9f, 0.1f, 0.1f};
    const float green[3] = {0.1f, 0.6f, 0.2f};
    const float black[3] = {0, 0, 0};

    pdf_annot *annot = nullptr;
    // The pointer changes inside fz_try, here and through finishAnnot, and is read in fz_always.
    fz_var(annot);
    fz_try(ctx)
    {
        annot = pdf_create_annot(ctx, page, PDF_ANNOT_HIGHLIGHT);
        pdf_set_annot_color(ctx, annot, 3, yellow);
        // Surrounds the sentence that annotatedPdf draws at baseline 690; the two positions have
        // to change together.
        const fz_quad quad = space.quad(70, 686, 240, 702);
        pdf_set_annot_quad_points(ctx, annot, 1, &quad);
        finishAnnot(ctx, &annot);

        // Raw, so the note comes without the pop-up annotation MuPDF would pair with it.
        annot = pdf_create_annot_raw(ctx, page, PDF_ANNOT_TEXT);
        pdf_set_annot_flags(ctx, annot, PDF_ANNOT_IS_PRINT | PDF_ANNOT_IS_NO_ZOOM | PDF_ANNOT_IS_NO_ROTATE);
        pdf_dict_put(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(P), page->obj);
        pdf_set_annot_icon_name(ctx, annot, "Note");
        pdf_set_annot_color(ctx, annot, 3, yellow);
        pdf_set_annot_rect(ctx, annot, space.rect(400, 680, 420, 700));
        pdf_set_annot_contents(ctx, annot, "Sticky note text");
        finishAnnot(ctx, &annot);

        annot = pdf_create_annot(ctx, page, PDF_ANNOT_FREE_TEXT);
        pdf_set_annot_rect(ctx, annot, space.rect(72, 560, 300, 600));
        pdf_set_annot_contents(ctx, annot, "Free text words");
        pdf_set_annot_default_appearance(ctx, annot, "Helv", 12, 3, black);
        finishAnnot(ctx, &annot);

        annot = pdf_create_annot(ctx, page, PDF_ANNOT_INK);
        pdf_set_annot_color(ctx, annot, 3, blue);
        fz_point stroke[] = {space.point(100, 400), space.point(150, 450), space.point(200, 400),
                             space.point(250, 450)};
        // All four points form one stroke, so 4 is the number of points and must match the array.
        pdf_add_annot_ink_list(ctx, annot, 4, stroke);
        finishAnnot(ctx, &annot);

        annot = pdf_create_annot(ctx, page, PDF_ANNOT_SQUARE);
        pdf_set_annot_rect(ctx, annot, space.rect(350, 400, 500, 500));
        pdf_set_annot_color(ctx, annot, 3, red);
        finishAnnot(ctx, &annot);

        annot = pdf_create_annot(ctx, page, PDF_ANNOT_LINE);
        pdf_set_annot_line(ctx, annot, space.point(72, 300), space.point(300, 350));
        pdf_set_annot_color(ctx, annot, 3, green);
        finishAnnot(ctx, &annot);

        // The rectangle covers the text at baseline 205. The page holds the link itself, so the
        // returned reference can be released at once.
        fz_link *link = pdf_create_link(ctx, page, space.rect(70, 200, 200, 220), "https://example.com/");
        fz_drop_link(ctx, link);
    }
    fz_always(ctx)
    {
        pdf_drop_annot(ctx, annot);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
}

} // namespace

QByteArray annotatedPdf()
{
    const QByteArray content = textAt("F1", 12, 72, 720, QStringLiteral("Annotated fixture page"))
        + textAt("F1", 12, 72, 690, QStringLiteral("This sentence is highlighted."))
        + textAt("F1", 12, 72, 205, QStringLiteral("Visit the example site"));

    return build([&](fz_context *ctx, pdf_document *doc) {
        pdf_obj *font = addHelvetica(ctx, doc);
        pdf_obj *resources = nullptr;
        pdf_page *page = nullptr;
        fz_var(resources);
        fz_var(page);
        fz_try(ctx)
        {
            resources = addResources(ctx, doc, font);
            appendPage(ctx, doc, pageRect(0, 0, 612, 792), 0, resources, content);
            // The page can be loaded only after it has been appended. Unlike the page tree's own
            // object, this loaded page is a reference that has to be dropped.
            page = pdf_load_page(ctx, doc, 0);
            addAnnotations(ctx, page);
        }
        fz_always(ctx)
        {
            // The check keeps the member address from being taken through a null pointer when a
            // step before the load has failed.
            if (page)
                fz_drop_page(ctx, &page->super);
            pdf_drop_obj(ctx, resources);
            pdf_drop_obj(ctx, font);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
    });
}

QByteArray encryptedPdf(const QString &userPassword, const QString &ownerPassword)
{
    QList<PageSpec> pages(2);
    for (int i = 0; i < 2; ++i)
        pages[i].lines = {QStringLiteral("Encrypted fixture page %1").arg(i + 1),
                          QStringLiteral("Secret words live here")};
    WriteSettings settings;
    settings.encryption = PDF_ENCRYPT_AES_256;
    // Only normal and high-quality printing are granted, so copying and changing the document are
    // denied to someone who opens it with the user password.
    settings.permissions = PDF_PERM_PRINT | PDF_PERM_PRINT_HQ;
    settings.userPassword = userPassword.toUtf8();
    settings.ownerPassword = ownerPassword.toUtf8();
    return textDocument(pages, settings);
}

QByteArray truncatedPdf()
{
    const QByteArray whole = textPdf(numberedPages(3, QStringLiteral("Truncated page ")));
    // Cut inside the page tree's /Kids array: the catalog survives, no page does.
    const qsizetype kids = whole.indexOf("/Kids[");
    // The 6 is the length of "/Kids[", so the bytes end right after the bracket. If the writer did
    // not produce that exact spelling, the result is empty.
    return kids < 0 ? QByteArray() : whole.left(kids + 6);
}

QByteArray brokenXrefPdf()
{
    QByteArray bytes = textPdf(numberedPages(3, QStringLiteral("Broken xref page ")));
    const qsizetype startxref = bytes.lastIndexOf("startxref");
    // Searching backwards from startxref finds the table that belongs to it. The leading newline
    // keeps the word inside "startxref" from matching.
    const qsizetype xref = bytes.lastIndexOf("\nxref", startxref);
    // Needs a classic cross-reference table; a document without one yields an empty result.
    if (startxref < 0 || xref < 0)
        return {};
    // Every in-use entry "oooooooooo ggggg n" is moved 7 bytes off its object.
    qsizetype pos = xref;
    while ((pos = bytes.indexOf(" n", pos + 1)) >= 0 && pos < startxref) {
        // Ten offset digits, a space and five generation digits put " n" 16 characters after the
        // entry's start. The entry "0000000015 00000 n" becomes "0000000022 00000 n". Free entries
        // end in "f" and are left alone.
        const qsizetype start = pos - 16;
        const qlonglong offset = bytes.mid(start, 10).toLongLong() + 7;
        // Padding back to ten digits keeps the length, so the positions found earlier remain valid
        // while the loop runs.
        bytes.replace(start, 10, QByteArray::number(offset).rightJustified(10, '0'));
    }
    // startxref points into the middle of the last object instead of at the table.
    const qsizetype numberStart = bytes.indexOf('\n', startxref) + 1;
    const qsizetype numberEnd = bytes.indexOf('\n', numberStart);
    bytes.replace(numberStart, numberEnd - numberStart, QByteArray::number(xref - 40));
    return bytes;
}

QByteArray notAPdf()
{
    return QByteArrayLiteral("This is a plain text file, not a PDF document.\n"
                             "It has no header, no objects and no cross-reference table.\n");
}

// The catalog's /Pages leads straight to a page object, with no tree node, /Kids or /Count between
// them. The references take the objects to be numbered from 1 in list order.
QByteArray pagesIsThePagePdf()
{
    const QByteArray content = "BT /F1 12 Tf 72 720 Td (Lone page) Tj ET";
    return pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Page /MediaBox [0 0 612 792] /Contents 3 0 R "
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
    });
}

// Writes a flat outline whose items all lead to the single, empty page. Needs at least one item,
// because /First refers to object 5 in any case.
QByteArray longTitleOutlinePdf(int items, int titleLength)
{
    // Objects 1 to 4 are the fixed ones below, so item i is object 5 + i. With three items, /Last
    // is 7, and the middle item, object 6, has 5 as /Prev and 7 as /Next.
    const int first = 5;
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Outlines /First " + QByteArray::number(first) + " 0 R /Last "
            + QByteArray::number(first + items - 1) + " 0 R /Count " + QByteArray::number(items) + " >>",
    };
    for (int i = 0; i < items; ++i) {
        QByteArray title = "Item " + QByteArray::number(i + 1) + ' ';
        // Titles alternate between words that can wrap at spaces and one long run without a break.
        // Neither filler contains parentheses or backslashes, so the title needs no escaping.
        const QByteArray filler = i % 2 == 0 ? QByteArray("word ") : QByteArray("x");
        while (title.size() < titleLength)
            title += filler;
        // The last filler may overshoot, and the cut makes the length exact: for length 10, "Item
        // 1 word " becomes "Item 1 wor".
        title.truncate(titleLength);
        QByteArray item = "<< /Title (" + title + ") /Parent 4 0 R /Dest [3 0 R /Fit]";
        if (i > 0)
            item += " /Prev " + QByteArray::number(first + i - 1) + " 0 R";
        if (i + 1 < items)
            item += " /Next " + QByteArray::number(first + i + 1) + " 0 R";
        objects << item + " >>";
    }
    return pdfFromObjects(objects);
}

// A negative count is treated as zero, because a list cannot have a negative size.
QByteArray manyTextPagesPdf(int pageCount)
{
    QList<PageSpec> pages(qMax(0, pageCount));
    for (int i = 0; i < pages.size(); ++i)
        pages[i].lines = {QStringLiteral("Page %1 of %2").arg(i + 1).arg(pageCount),
                          QStringLiteral("The quick brown fox jumps over the lazy dog.")};
    return textPdf(pages);
}

QByteArray mixedSizePagesPdf(int pageCount)
{
    const QList<PageSpec> kinds = mixedPageSpecs();
    QList<PageSpec> pages;
    for (int i = 0; i < pageCount; ++i) {
        // The five kinds repeat, so page 6 has the size, rotation and crop box of page 1; only its
        // text is replaced.
        PageSpec page = kinds[i % kinds.size()];
        page.lines = {QStringLiteral("Page %1 of %2").arg(i + 1).arg(pageCount)};
        pages.push_back(page);
    }
    return textPdf(pages);
}

// Eight different pictures are encoded once and shared by the pages, so neither the build time nor
// the file size grows by a full picture for each page.
QByteArray pictureHeavyPdf(int pageCount)
{
    constexpr int kPictures = 8;
    std::array<QByteArray, kPictures> jpegs;
    for (int i = 0; i < kPictures; ++i) {
        jpegs[size_t(i)] = pictureJpeg(i);
        if (jpegs[size_t(i)].isEmpty())
            return {};
    }
    std::vector<QByteArray> contents;
    for (int n = 1; n <= pageCount; ++n)
        contents.push_back("q 612 0 0 792 0 0 cm /Im1 Do Q\n"
                           + textAt("F1", 12, 72, 36, QStringLiteral("Picture page %1").arg(n)));

    return build([&](fz_context *ctx, pdf_document *doc) {
        pdf_obj *font = addHelvetica(ctx, doc);
        std::array<pdf_obj *, kPictures> images{};
        std::array<pdf_obj *, kPictures> resources{};
        fz_buffer *buffer = nullptr;
        fz_image *image = nullptr;
        fz_var(images);
        fz_var(resources);
        fz_var(buffer);
        fz_var(image);
        fz_try(ctx)
        {
            for (size_t i = 0; i < size_t(kPictures); ++i) {
                buffer = fz_new_buffer_from_copied_data(
                    ctx, reinterpret_cast<const unsigned char *>(jpegs[i].constData()),
                    size_t(jpegs[i].size()));
                // Loading the encoded bytes, not a pixmap, lets MuPDF embed the JPEG data itself.
                image = fz_new_image_from_buffer(ctx, buffer);
                images[i] = pdf_add_image(ctx, doc, image);
                fz_drop_image(ctx, image);
                // Cleared right after the drop: a later error would otherwise make fz_always drop
                // the same image again. The buffer is treated likewise.
                image = nullptr;
                fz_drop_buffer(ctx, buffer);
                buffer = nullptr;
                resources[i] = addResources(ctx, doc, font, "Im1", images[i]);
            }
            // Here n counts from 0, so page 9 shows the first picture again.
            for (size_t n = 0; n < contents.size(); ++n)
                appendPage(ctx, doc, pageRect(0, 0, 612, 792), 0, resources[n % kPictures], contents[n]);
        }
        fz_always(ctx)
        {
            fz_drop_image(ctx, image);
            fz_drop_buffer(ctx, buffer);
            for (size_t i = 0; i < size_t(kPictures); ++i) {
                pdf_drop_obj(ctx, resources[i]);
                pdf_drop_obj(ctx, images[i]);
            }
            pdf_drop_obj(ctx, font);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
    });
}

// Returns -1 if the file cannot be opened and -2 if the password does not unlock it, so a failure
// cannot be taken for a page count. The password is used only when the document is locked.
int pagesInFile(const QString &path, const QString &password)
{
    const PdfOpenResult opened = PdfDocument::open(path);
    if (!opened)
        return -1;
    if (opened.document->isLocked() && !opened.document->unlock(password))
        return -2;
    return opened.document->pageCount();
}

} // namespace qmd::test
