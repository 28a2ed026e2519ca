/*
 * Builds small PDFs that exercise picture placement and form nesting, and one that looks like a
 * scan. The form fixtures fill in a PlacementPage and pass it to placementPdf, which writes every
 * object as text and leaves joining them to pdfFromObjects. An object's number is its position in
 * that list, so the order of the list and the references have to agree. The scanned page instead
 * is painted with Qt and wrapped by the platform's PDF classes.
 */
#include "support/AnalysisFixtures.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/HandWrittenPdf.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace qmd::test {

namespace {

// /Length is counted from `data` itself; the newline before "endstream" is not part of it.
QByteArray stream(const QByteArray &dictionary, const QByteArray &data)
{
    return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data
        + "\nendstream";
}

QByteArray ref(int number) { return QByteArray::number(number) + " 0 R"; }

} // namespace

QByteArray placementPdf(const PlacementPage &page)
{
    // 1 catalog, 2 pages, 3 page, 4 content, 5 resources, 6 picture, 7 font, 8… forms.
    const int firstForm = 8;
    QByteArray xobjects = "/Im1 " + ref(6);
    for (int i = 0; i < page.forms.size(); ++i)
        xobjects += " /" + page.forms[i].name + ' ' + ref(firstForm + i);
    QByteArray pageDict = "<< /Type /Page /Parent 2 0 R /MediaBox " + page.mediaBox;
    if (!page.cropBox.isEmpty())
        pageDict += " /CropBox " + page.cropBox;
    if (page.rotation != 0)
        pageDict += " /Rotate " + QByteArray::number(page.rotation);
    pageDict += " /Resources 5 0 R /Contents 4 0 R >>";
    // The order here fixes the numbers used by ref(). The picture's length is passed explicitly
    // because its data holds zero bytes, which would end a C string.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        pageDict,
        stream("", page.content),
        "<< /XObject << " + xobjects + " >> /Font << /F1 7 0 R >> >>",
        stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
               QByteArray("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12)),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    for (const FormSpec &form : page.forms) {
        QByteArray dict = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
        if (!form.matrix.isEmpty())
            dict += " /Matrix " + form.matrix;
        // Object 5 is the page's own resource dictionary and names every form, which is what lets
        // forms call each other or themselves.
        if (form.ownResources)
            dict += " /Resources 5 0 R";
        objects.append(stream(dict, form.content));
    }
    return pdfFromObjects(objects);
}

QByteArray deepFormChainPdf(int depth)
{
    PlacementPage page;
    page.content = "/Fm0 Do";
    for (int i = 0; i < depth; ++i) {
        FormSpec form;
        form.name = "Fm" + QByteArray::number(i);
        // For a depth of 3 the page calls Fm0, Fm0 calls Fm1, Fm1 calls Fm2, and Fm2 draws the
        // picture.
        form.content = i + 1 < depth ? "/Fm" + QByteArray::number(i + 1) + " Do" : "q 50 0 0 50 100 100 cm /Im1 Do Q";
        page.forms.append(form);
    }
    return placementPdf(page);
}

QByteArray fanOutFormsPdf(int fanOut)
{
    // The operator repeated `fanOut` times. With four levels the draws grow as the fourth power: a
    // fan-out of 10 gives 10,000 pictures from a tiny file.
    auto repeated = [fanOut](const QByteArray &op) {
        QByteArray content;
        for (int i = 0; i < fanOut; ++i)
            content += op + '\n';
        return content;
    };
    PlacementPage page;
    page.content = repeated("/FmA Do");
    page.forms = {
        {"FmA", repeated("/FmB Do"), {}, true},
        {"FmB", repeated("/FmC Do"), {}, true},
        {"FmC", repeated("q 50 0 0 50 100 100 cm /Im1 Do Q"), {}, true},
    };
    return placementPdf(page);
}

QByteArray selfCallingFormPdf()
{
    PlacementPage page;
    page.content = "/FmS Do";
    page.forms = {{"FmS", "q 50 0 0 50 100 100 cm /Im1 Do Q /FmS Do /FmS Do", {}, true}};
    return placementPdf(page);
}

QByteArray scannedPagePdf(const QStringList &lines)
{
    constexpr double kDpi = 200;
    constexpr double kPixelsPerPoint = kDpi / 72;
    QImage image(int(612 * kPixelsPerPoint), int(792 * kPixelsPerPoint), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is used.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(int(kScannedFontPoints * kPixelsPerPoint));
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int i = 0; i < lines.size(); ++i) {
            // PDF heights count up from the bottom and image rows down from the top, hence 792
            // minus the baseline: the second line, at 660, lands about 367 pixels down.
            const double baseline = kScannedFirstBaseline - i * kScannedLineStep;
            painter.drawText(QPointF(kScannedLeft * kPixelsPerPoint, (792 - baseline) * kPixelsPerPoint), lines[i]);
        }
    }
    PdfImagePageOptions options;
    options.mediaBox = Rect(0, 0, 612, 792);
    const std::shared_ptr<PdfPage> page = PdfPage::fromImage(image, options);
    const std::shared_ptr<PdfDocument> document = PdfDocument::create();
    // An empty array tells the caller that the page or document could not be made.
    if (!page || !document || !document->insertPage(page, 0))
        return {};
    return document->dataRepresentation().value_or(QByteArray());
}

} // namespace qmd::test
