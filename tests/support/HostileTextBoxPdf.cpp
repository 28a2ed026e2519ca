/*
 * Builds a PDF around one text box with an unbroken word, leaving the byte offsets to
 * pdfFromObjects.
 */
#include "support/HostileTextBoxPdf.h"

#include "support/HandWrittenPdf.h"

namespace qmd::test {

QByteArray longWordTextBoxPdf()
{
    QByteArray word;
    for (int i = 0; i < 12000; ++i)
        word += char('a' + i % 26);
    // List order sets the object numbers: the annotation comes fourth, as 4 0 R expects.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [72 600 272 700] /Contents (" + word +
            ") /DA (/Helv 12 Tf 0 g) >>",
    };
    return pdfFromObjects(objects);
}

} // namespace qmd::test
