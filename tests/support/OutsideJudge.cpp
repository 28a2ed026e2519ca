#include "support/OutsideJudge.h"

#include "support/FixturePdfs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>

namespace qmd::test {

namespace {

constexpr double kSamePlace = 0.1; // points: a word read again this close is where it was

QStringList passwordArgs(const QString &password)
{
    return password.isEmpty() ? QStringList() : QStringList{QStringLiteral("-upw"), password};
}

// Runs a reader that must be there and succeed.
bool runReader(const QString &program, const QStringList &args)
{
    const ToolResult result = runTool(program, args);
    EXPECT_TRUE(result.available) << program.toStdString() << " is needed";
    EXPECT_EQ(result.exitCode, 0) << program.toStdString() << ": " << result.output.toStdString();
    return result.available && result.exitCode == 0;
}

double attribute(const QXmlStreamReader &xml, const char *name)
{
    return xml.attributes().value(QLatin1String(name)).toDouble();
}

QList<OutsideWord> parseWords(const QByteArray &html)
{
    QList<OutsideWord> words;
    QXmlStreamReader xml(html);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("word"))
            continue;
        const double x0 = attribute(xml, "xMin"), y0 = attribute(xml, "yMin");
        const double x1 = attribute(xml, "xMax"), y1 = attribute(xml, "yMax");
        words.append({xml.readElementText(), QRectF(QPointF(x0, y0), QPointF(x1, y1))});
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return words;
}

bool touches(const QRectF &box, const QList<QRectF> &areas, double grow)
{
    for (const QRectF &area : areas) {
        const QRectF grown = area.adjusted(-grow, -grow, grow, grow);
        if (box.right() >= grown.left() && box.left() <= grown.right() && box.bottom() >= grown.top()
            && box.top() <= grown.bottom())
            return true;
    }
    return false;
}

bool samePlace(const QRectF &a, const QRectF &b)
{
    return std::abs(a.left() - b.left()) <= kSamePlace && std::abs(a.right() - b.right()) <= kSamePlace
        && std::abs(a.top() - b.top()) <= kSamePlace && std::abs(a.bottom() - b.bottom()) <= kSamePlace;
}

QString describe(const OutsideWord &word)
{
    return QStringLiteral("%1@%2,%3").arg(word.text).arg(word.box.left(), 0, 'f', 1).arg(word.box.top(), 0, 'f', 1);
}

// Words of `from` outside the areas that `in` lacks at their place, each match used once.
QStringList missing(const QList<OutsideWord> &from, QList<OutsideWord> in, const QList<QRectF> &areas, double grow,
                    QChar sign)
{
    QStringList result;
    for (const OutsideWord &word : from) {
        if (touches(word.box, areas, grow))
            continue;
        const auto match = std::find_if(in.begin(), in.end(), [&](const OutsideWord &other) {
            return other.text == word.text && samePlace(other.box, word.box);
        });
        if (match == in.end())
            result.append(sign + describe(word));
        else
            in.erase(match);
    }
    return result;
}

} // namespace

OutsidePage readOutside(const QString &path, int pageIndex, const QString &password)
{
    OutsidePage page;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        ADD_FAILURE() << "no temporary folder";
        return page;
    }
    const QString number = QString::number(pageIndex + 1);
    const QStringList pages = {QStringLiteral("-f"), number, QStringLiteral("-l"), number};
    const QString html = folder.filePath(QStringLiteral("words.html"));
    const QString picture = folder.filePath(QStringLiteral("page"));
    if (!runReader(QStringLiteral("pdftotext"),
                   pages + passwordArgs(password) + QStringList{QStringLiteral("-bbox-layout"), path, html}))
        return page;
    if (!runReader(QStringLiteral("pdftoppm"), pages + passwordArgs(password)
                       + QStringList{QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"),
                                     QStringLiteral("-png"), path, picture}))
        return page;
    QFile words(html);
    if (!words.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "pdftotext wrote nothing";
        return page;
    }
    page.words = parseWords(words.readAll());
    page.picture = QImage(picture + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(page.picture.isNull()) << "pdftoppm wrote no picture";
    page.read = !page.picture.isNull();
    return page;
}

QRectF shownRect(const Rect &pageRect, const Rect &crop)
{
    return QRectF(pageRect.minX() - crop.minX(), crop.maxY() - pageRect.maxY(), pageRect.width(), pageRect.height());
}

QStringList wordsChangedOutside(const OutsidePage &before, const OutsidePage &after, const QList<QRectF> &areas,
                                double grow)
{
    return missing(before.words, after.words, areas, grow, QLatin1Char('-'))
        + missing(after.words, before.words, areas, grow, QLatin1Char('+'));
}

QString wordsInside(const OutsidePage &page, const QList<QRectF> &areas)
{
    QStringList inside;
    for (const OutsideWord &word : page.words) {
        for (const QRectF &area : areas) {
            if (area.contains(word.box.center())) {
                inside.append(word.text);
                break;
            }
        }
    }
    return inside.join(QLatin1Char(' '));
}

qsizetype pixelsChangedOutside(const QImage &before, const QImage &after, const QList<QRectF> &areas, double grow)
{
    if (before.isNull() || after.isNull() || before.size() != after.size())
        return qsizetype(std::max(before.width() * before.height(), after.width() * after.height()));
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    qsizetype changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] != rowB[x] && !touches(QRectF(x, y, 1, 1), areas, grow))
                ++changed;
        }
    }
    return changed;
}

QStringList outsideFonts(const QString &path, const QString &password)
{
    const ToolResult result = runTool(QStringLiteral("pdffonts"), passwordArgs(password) + QStringList{path});
    EXPECT_TRUE(result.available) << "pdffonts is needed";
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // Columns are as wide as the dashes under their headings.
    const QStringList lines = QString::fromUtf8(result.output).split(QLatin1Char('\n'));
    QList<std::pair<int, int>> columns;
    QStringList rows;
    for (const QString &line : lines) {
        if (columns.isEmpty()) {
            if (!line.startsWith(QLatin1String("---")))
                continue;
            int at = 0;
            for (const QString &dashes : line.split(QLatin1Char(' '))) {
                columns.append({at, int(dashes.size())});
                at += int(dashes.size()) + 1;
            }
            continue;
        }
        if (line.trimmed().isEmpty() || columns.size() < 4)
            continue;
        auto column = [&](int i) { return line.mid(columns[i].first, columns[i].second).trimmed(); };
        rows.append(column(0) + QLatin1Char(' ') + column(1) + QLatin1Char(' ') + column(3));
    }
    return rows;
}

QStringList fontsLost(const QStringList &before, const QStringList &after)
{
    QStringList left = after, lost;
    for (const QString &row : before) {
        if (!left.removeOne(row))
            lost.append(row);
    }
    return lost;
}

QStringList unembeddedFontsAdded(const QStringList &before, const QStringList &after)
{
    // "ABCDEF+Name type emb" → "Name"
    const auto name = [](const QString &row) {
        const QString first = row.section(QLatin1Char(' '), 0, 0);
        return first.size() > 7 && first.at(6) == QLatin1Char('+') ? first.mid(7) : first;
    };
    QStringList names;
    for (const QString &row : before)
        names.append(name(row));
    QStringList added;
    for (const QString &row : fontsLost(after, before)) {
        if (!row.endsWith(QLatin1String(" yes")) && !names.contains(name(row)))
            added.append(row);
    }
    return added;
}

} // namespace qmd::test
