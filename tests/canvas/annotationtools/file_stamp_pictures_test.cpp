// A file's own picture stamp moved or resized on the canvas is saved with the file's own
// picture (encoding, size, soft mask), read back by qpdf; only an edit of the picture itself
// makes a new one.
#include "ToolsWindow.h"

#include "canvas/ImageStampAnnotation.h"
#include "support/HandWrittenPdf.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Must agree with the stamp's /Rect in the PDF below, which is written as corners: 100 + 120 = 220
// and 100 + 90 = 190. The grip position and the expected bounds are worked out from it.
const Rect kStampRect(100, 100, 120, 90);

// One page whose stamp annotation shows a 64 × 48 JPEG through a round soft mask, as a
// producer of signed or approved forms writes it.
QByteArray pictureStampPdf()
{
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(30, 90, 200));
    {
        QPainter painter(&photo);
        // The right half keeps the blue fill, which the pixel check after saving looks for.
        painter.fillRect(0, 0, 32, 48, QColor(220, 120, 20));
    }
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 85);
    }
    QByteArray mask;
    // One byte a pixel, row by row, 64 × 48 = 3072 in all. A pixel less than 22 from the centre
    // (32, 24) is opaque: (44, 24) gives 144, under 484, so 0xff; the corner (0, 0) gives 1024 +
    // 576 = 1600, so 0x00.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            mask += char((x - 32) * (x - 32) + (y - 24) * (y - 24) < 22 * 22 ? 0xff : 0x00);
    // An image fills the unit square, so the matrix stretches it to 120 × 90, the size of both
    // /BBox and /Rect; the stamp starts out unscaled.
    const QByteArray form = "q 120 0 0 90 0 0 cm /Im0 Do Q\n";
    // The references rely on the order of this list: the annotation is the fourth entry and so 4 0
    // R, its form 5, the photo 6 and the mask 7. An object put in before them means renumbering.
    return pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [100 100 220 190] /F 4 /Name /Approved /AP << /N 5 0 R >> >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 120 90] /Resources << /XObject << /Im0 6 0 R >> >> /Length "
            + QByteArray::number(form.size()) + " >>\nstream\n" + form + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Filter /DCTDecode /SMask 7 0 R /Length "
            + QByteArray::number(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length "
            + QByteArray::number(mask.size()) + " >>\nstream\n" + mask + "\nendstream",
    });
}

// A picture the stamp draws, as qpdf reads the file.
struct FileImage {
    QString filter;
    int width = 0;
    int height = 0;
    bool softMask = false;
};

// A snapshot: qpdf runs once, in the constructor, and the lookups work on the JSON it printed.
// Seeing what a save changed takes a new instance.
class QpdfObjects {
public:
    explicit QpdfObjects(const QString &path)
    {
        const ToolResult run =
            runTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"), path});
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor. Output that does not parse leaves the map empty, so no pictures are found.
        EXPECT_TRUE(run.available) << "qpdf is missing";
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        const QJsonArray qpdf = QJsonDocument::fromJson(run.output).object().value(QStringLiteral("qpdf")).toArray();
        objects_ = qpdf.size() > 1 ? qpdf.at(1).toObject() : QJsonObject();
    }

    // The pictures drawn by the appearance of the page's stamp annotations, through forms.
    std::vector<FileImage> stampPictures() const
    {
        std::vector<FileImage> images;
        // Goes through the file's numbered objects rather than one page's /Annots, so a stamp is
        // found when it is an indirect object of its own.
        for (auto it = objects_.begin(); it != objects_.end(); ++it) {
            const QJsonObject value = it.value().toObject().value(QStringLiteral("value")).toObject();
            if (value.value(QStringLiteral("/Subtype")).toString() != QStringLiteral("/Stamp"))
                continue;
            const QJsonObject appearance = resolve(value.value(QStringLiteral("/AP"))).toObject();
            collect(streamOf(appearance.value(QStringLiteral("/N"))), images, 0);
        }
        return images;
    }

private:
    // Follows one reference, such as "7 0 R" to the entry "obj:7 0 R"; other values come back as
    // they are. A stream comes back as its whole entry, because it has no "value" to unwrap.
    QJsonValue resolve(const QJsonValue &v) const
    {
        if (!v.isString() || !v.toString().endsWith(QStringLiteral(" R")))
            return v;
        const QJsonObject object = objects_.value(QStringLiteral("obj:") + v.toString()).toObject();
        return object.contains(QStringLiteral("stream")) ? QJsonValue(object) : object.value(QStringLiteral("value"));
    }
    // The dictionary of a referenced stream.
    QJsonObject streamOf(const QJsonValue &reference) const
    {
        const QJsonObject object = objects_.value(QStringLiteral("obj:") + reference.toString()).toObject();
        return object.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict")).toObject();
    }
    // Walks the resources, not the content stream: an image counts once for each name it has
    // there, whether or not it is painted.
    void collect(const QJsonObject &form, std::vector<FileImage> &images, int depth) const
    {
        // The appearance itself is depth 0, so five levels of forms are read. The limit also ends
        // the walk when a form refers back to itself.
        if (depth > 4)
            return;
        const QJsonObject resources = resolve(form.value(QStringLiteral("/Resources"))).toObject();
        const QJsonObject xobjects = resolve(resources.value(QStringLiteral("/XObject"))).toObject();
        for (const QJsonValue &reference : xobjects) {
            const QJsonObject dict = streamOf(reference);
            if (dict.value(QStringLiteral("/Subtype")).toString() == QStringLiteral("/Form")) {
                collect(dict, images, depth + 1);
                continue;
            }
            // /Filter may be a single name or an array of them; of an array the first is taken,
            // and a stream without a filter gives an empty string.
            const QJsonValue filter = dict.value(QStringLiteral("/Filter"));
            images.push_back({filter.isArray() ? filter.toArray().first().toString() : filter.toString(),
                              dict.value(QStringLiteral("/Width")).toInt(), dict.value(QStringLiteral("/Height")).toInt(),
                              dict.contains(QStringLiteral("/SMask"))});
        }
    }

    QJsonObject objects_;
};

} // namespace

TEST(FileStampPictures, MovedOrResizedTheFilesPictureIsSavedAsItWas)
{
    enum class Gesture { move, resize };
    const struct {
        Gesture gesture;
        QString action;
    } cases[] = {{Gesture::move, "Move Annotation"}, {Gesture::resize, "Resize"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("stamped.pdf"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(pictureStampPdf());
        }
        {
            // The baseline: unless the file starts with exactly one JPEG, finding a JPEG after the
            // save would prove nothing.
            const std::vector<FileImage> original = QpdfObjects(path).stampPictures();
            ASSERT_EQ(original.size(), 1u);
            ASSERT_EQ(original[0].filter, QStringLiteral("/DCTDecode"));
        }
        ToolsWindow w(pictureStampPdf(), path);
        // The middle of the stamp: 100 + 120 / 2 and 100 + 90 / 2.
        const QPoint body = w.at(0, {160, 145});
        w.click(body);
        ASSERT_TRUE(w.canvas().selectedAnnotation());
        if (c.gesture == Gesture::move) {
            // View y runs down and page y runs up, so 200 up in the view is +200 on the page, as
            // the expected bounds have it.
            w.drag(body, body + QPoint(150, -200));
        } else {
            // The upper right corner on the page. 60 by 45 has the stamp's own 4:3 shape, so the
            // pull asks for about 180 × 135 without distorting it.
            const QPoint grip = w.at(0, {kStampRect.maxX(), kStampRect.maxY()});
            w.drag(grip, grip + QPoint(60, -45));
        }
        // Shows that the drag was taken as the gesture meant; a resize mistaken for a move would
        // otherwise go on to test the wrong thing.
        ASSERT_EQ(w.history().undoActionName(), c.action);
        const auto picture = std::dynamic_pointer_cast<ImageStampAnnotation>(w.canvas().selectedAnnotation());
        ASSERT_TRUE(picture);
        const Rect placed = picture->bounds();
        if (c.gesture == Gesture::move) {
            // Where it was dropped, give or take the guides' pull.
            expectBounds(placed, kStampRect.offsetBy(150, 200), 8);
        } else {
            // Looser than the full pull: over 150 × 110 is enough, as the exact size is read from
            // the annotation and used from here on.
            EXPECT_GT(placed.width(), kStampRect.width() + 30);
            EXPECT_GT(placed.height(), kStampRect.height() + 20);
        }
        w.state->save();
        drainMainQueue();
        ASSERT_FALSE(w.tab->isDirty());

        const std::vector<FileImage> saved = QpdfObjects(path).stampPictures();
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].filter, QStringLiteral("/DCTDecode"));
        EXPECT_EQ(saved[0].width, 64);
        EXPECT_EQ(saved[0].height, 48);
        EXPECT_TRUE(saved[0].softMask);
        // Where the user put it.
        const PdfOpenResult reopened = PdfDocument::open(path);
        ASSERT_TRUE(reopened.document);
        const auto annotations = reopened.document->page(0)->annotations();
        ASSERT_EQ(annotations.size(), 1u);
        expectBounds(annotations[0]->bounds(), placed, 0.01);
        // Drawn there by another reader: the photo inside the mask's circle, nothing at the
        // corner the mask cuts away.
        const QString prefix = folder.filePath(QStringLiteral("render"));
        // At 72 dots an inch one pixel is one point, so page coordinates need no scaling. With
        // -singlefile the name is the prefix plus .png, without a page number.
        const ToolResult render = runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"),
                                                                       QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                                                       path, prefix});
        ASSERT_TRUE(render.available) << "pdftoppm is missing";
        ASSERT_EQ(render.exitCode, 0) << render.output.toStdString();
        const QImage shown(prefix + QStringLiteral(".png"));
        ASSERT_FALSE(shown.isNull());
        // Takes fractions of the placed box from its lower left corner and flips y for the image.
        // A stamp dropped exactly at (250, 300) puts (0.7, 0.5) at x = 250 + 84 = 334 and y = 792
        // - 345 = 447.
        const auto pixelAt = [&](double fx, double fy) {
            return shown.pixelColor(int(placed.minX() + fx * placed.width()),
                                    int(shown.height() - (placed.minY() + fy * placed.height())));
        };
        // 0.7 across is about column 45 of 64: in the blue half and some 13 pixels from the mask's
        // centre, well within its 22. The limits leave room for JPEG loss around (30, 90, 200).
        const QColor inside = pixelAt(0.7, 0.5);
        EXPECT_LT(inside.red(), 90);
        EXPECT_GT(inside.blue(), 150);
        EXPECT_EQ(pixelAt(0.05, 0.05), QColor(Qt::white));

        // A new quality is an edit of the picture: it is drawn again at that quality.
        ImageEdits edits = picture->edits();
        // The edits are a copy of the picture's own, so quality is the one setting that differs.
        edits.quality = ImageQuality::compact;
        w.canvas().replaceAnnotationWithUndo(picture, picture->withEdits(edits), QStringLiteral("Image Quality"));
        drainMainQueue();
        ASSERT_TRUE(w.tab->isDirty());
        w.state->save();
        drainMainQueue();
        const std::vector<FileImage> redrawn = QpdfObjects(path).stampPictures();
        ASSERT_EQ(redrawn.size(), 1u);
        EXPECT_NE(redrawn[0].filter, QStringLiteral("/DCTDecode"));
        // The new picture is sized from the box on the page, at 110 pixels to 72 points, not from
        // the 64 pixels of the file's photo: a box 120 wide gives 183.3, so 183.
        EXPECT_EQ(redrawn[0].width, int(std::lround(placed.width() * 110.0 / 72.0)));
    }
}
