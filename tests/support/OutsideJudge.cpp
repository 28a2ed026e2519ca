#include "support/OutsideJudge.h"

#include "support/FixturePdfs.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qmd::test {

namespace {

QString pageArgument(int pageIndex)
{
    return QString::number(pageIndex + 1);
}

QString textOf(const ToolResult &result)
{
    if (!result.available || result.exitCode != 0) {
        ADD_FAILURE() << "pdftotext failed: " << result.output.toStdString();
        return {};
    }
    return QString::fromUtf8(result.output);
}

} // namespace

QImage outsideRender(const QByteArray &pdf, int pageIndex)
{
    static int serial = 0;
    const QString name = QStringLiteral("judge-render-%1").arg(++serial);
    const QString input = writeTemp(pdf, name + QStringLiteral(".pdf"));
    const QString prefix = QFileInfo(input).absolutePath() + QLatin1Char('/') + name;
    const ToolResult result = runTool(QStringLiteral("pdftoppm"),
                                      {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                       pageArgument(pageIndex), QStringLiteral("-l"), pageArgument(pageIndex),
                                       QStringLiteral("-singlefile"), QStringLiteral("-png"), input, prefix});
    if (!result.available || result.exitCode != 0) {
        ADD_FAILURE() << "pdftoppm failed: " << result.output.toStdString();
        return {};
    }
    QImage image(prefix + QStringLiteral(".png"));
    if (image.isNull())
        ADD_FAILURE() << "pdftoppm wrote no picture";
    return image.convertToFormat(QImage::Format_RGB32);
}

QString outsideLayoutText(const QByteArray &pdf, int pageIndex)
{
    const QString input = writeTemp(pdf, QStringLiteral("judge-text.pdf"));
    return textOf(runTool(QStringLiteral("pdftotext"),
                          {QStringLiteral("-layout"), QStringLiteral("-f"), pageArgument(pageIndex), QStringLiteral("-l"),
                           pageArgument(pageIndex), input, QStringLiteral("-")}));
}

QString outsideTextIn(const QByteArray &pdf, int pageIndex, const Rect &area, double pageHeight)
{
    const QString input = writeTemp(pdf, QStringLiteral("judge-area.pdf"));
    const auto n = [](double v) { return QString::number(int(std::floor(v))); };
    return textOf(runTool(QStringLiteral("pdftotext"),
                          {QStringLiteral("-layout"), QStringLiteral("-f"), pageArgument(pageIndex), QStringLiteral("-l"),
                           pageArgument(pageIndex), QStringLiteral("-x"), n(area.minX()), QStringLiteral("-y"),
                           n(pageHeight - area.maxY()), QStringLiteral("-W"), n(area.width() + 1), QStringLiteral("-H"),
                           n(area.height() + 1), input, QStringLiteral("-")}));
}

int changedPixelsOutside(const QImage &before, const QImage &after, const QList<Rect> &keep)
{
    if (before.size() != after.size() || before.isNull())
        return before.width() * before.height() + 1;
    const int height = before.height();
    int changed = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const double px = x + 0.5, py = height - (y + 0.5);
            if (std::any_of(keep.begin(), keep.end(), [&](const Rect &r) {
                    return px >= r.minX() && px <= r.maxX() && py >= r.minY() && py <= r.maxY();
                }))
                continue;
            if (before.pixel(x, y) != after.pixel(x, y))
                ++changed;
        }
    }
    return changed;
}

QStringList outsideFonts(const QByteArray &pdf)
{
    const QString input = writeTemp(pdf, QStringLiteral("judge-fonts.pdf"));
    const ToolResult result = runTool(QStringLiteral("pdffonts"), {input});
    if (!result.available || result.exitCode != 0) {
        ADD_FAILURE() << "pdffonts failed: " << result.output.toStdString();
        return {};
    }
    QStringList rows;
    const QStringList lines = QString::fromUtf8(result.output).split(QLatin1Char('\n'));
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList cells = lines[i].simplified().split(QLatin1Char(' '));
        if (cells.size() < 6)
            continue;
        // name, then the type (one or two words), encoding, emb, sub, uni, object number.
        const QString name = cells.front();
        const QString emb = cells[cells.size() - 5];
        rows << name + QLatin1Char(' ') + emb;
    }
    // A font object copied along with its page is the same font.
    rows.removeDuplicates();
    rows.sort();
    return rows;
}

QStringList wordsOf(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace qmd::test
