#pragma once
// Outside checks of written copies shared by the copy tests: the words pdftotext finds with
// their boxes, a page rendered by pdftoppm, and how much two pictures differ.

#include "support/FixturePdfs.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qmd::test {

struct FoundWord {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // points, origin top left
};

inline std::vector<FoundWord> pdftotextWords(const QString &path)
{
    const QString html = path + QStringLiteral(".html");
    const ToolResult result = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, html});
    EXPECT_TRUE(result.available && result.exitCode == 0) << result.output.toStdString();
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<FoundWord> words;
    for (const QRegularExpressionMatch &m : word.globalMatch(QString::fromUtf8(readAll(html)))) {
        words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble()});
    }
    return words;
}

inline QImage renderWithPdftoppm(const QString &path, int dpi)
{
    const ToolResult result = runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi),
                                                                   QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                                                   path, path});
    EXPECT_TRUE(result.available && result.exitCode == 0) << result.output.toStdString();
    return QImage(path + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Mean difference of the colour channels, 0…255, of two pictures of the same size.
inline double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace qmd::test
