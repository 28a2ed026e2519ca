#pragma once
// Small helpers shared by the PDF layer tests.

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"

#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

namespace qmd::test {

inline std::shared_ptr<PdfDocument> openBytes(const QByteArray &bytes)
{
    PdfOpenResult r = PdfDocument::fromData(bytes);
    EXPECT_TRUE(r) << r.failureReason.toStdString();
    return r.document;
}

// Text of one page (1-based) as poppler reads it; a failing pdftotext fails the calling test.
inline QString popplerText(const QString &path, int page = 0, const QString &password = {})
{
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    if (!password.isEmpty())
        args << QStringLiteral("-upw") << password;
    args << path << QStringLiteral("-");
    const ToolResult r = runTool(QStringLiteral("pdftotext"), args);
    EXPECT_EQ(r.exitCode, 0) << "pdftotext failed: " << r.output.constData();
    return r.exitCode == 0 ? QString::fromUtf8(r.output) : QString();
}

// Share of pixels whose largest channel difference exceeds `tolerance`.
inline double differingFraction(const QImage &a, const QImage &b, int tolerance = 48)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const QRgb *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            if (d > tolerance)
                ++differing;
        }
    }
    return double(differing) / double(qint64(x.width()) * x.height());
}

// Darkest pixel value (min over channels) inside a pixel rectangle, 255 for white paper.
inline int darkest(const QImage &image, const QRect &area)
{
    int result = 255;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb px = image.pixel(x, y);
            result = std::min({result, qRed(px), qGreen(px), qBlue(px)});
        }
    }
    return result;
}

// A PDF written by hand from numbered object bodies ("<< ... >>" or a dictionary followed by
// a stream); object 1 must be the catalog. The cross-reference table is computed.
inline QByteArray rawPdf(const QList<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline QByteArray rawStream(const QByteArray &dict, const QByteArray &data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

} // namespace qmd::test
