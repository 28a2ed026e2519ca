/*
 * Runs poppler's command line tools and mutool on a PDF, turns what they print or write into
 * words, glyph boxes, pictures and font rows, and compares two such readings. A test takes one
 * reading before an edit and one after, then hands both to the comparing functions, which work on
 * those values alone and start no program. The functions that take bytes first put them in a
 * numbered file through writtenForReaders and then share renderPage, layoutText and fontRows. A
 * tool that is missing or fails records a test failure, and the caller gets an empty or partial
 * result instead of an abort.
 */
#include "support/OutsideJudge.h"

#include "support/FixturePdfs.h"

#include <QFile>
#include <QPolygonF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qmd::test {

namespace {

constexpr double kSamePlace = 0.1; // points: a word read again this close is where it was

// Poppler's tools take the user password as two arguments, -upw and its value. An empty password
// adds neither, so the list can be joined into a command line unconditionally.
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
    // The failure is already recorded above; the result only tells the caller to stop before it
    // reads a file the tool may not have written.
    return result.available && result.exitCode == 0;
}

// A missing or unreadable attribute gives 0, not a failure.
double attribute(const QXmlStreamReader &xml, const char *name)
{
    return xml.attributes().value(QLatin1String(name)).toDouble();
}

QList<OutsideWord> parseWords(QByteArray html)
{
    // pdftotext writes a word's control characters as they are, which XML does not allow.
    for (char &c : html)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            c = '?';
    QList<OutsideWord> words;
    QXmlStreamReader xml(html);
    // Counts the block elements opened so far: the first makes it 0, and a word met before that
    // would keep -1.
    int block = -1;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("block"))
            ++block;
        if (xml.name() != QLatin1String("word"))
            continue;
        // The attributes must be taken here, because readElementText below moves the reader on to
        // the word's end tag, where they are gone.
        const double x0 = attribute(xml, "xMin"), y0 = attribute(xml, "yMin");
        const double x1 = attribute(xml, "xMax"), y1 = attribute(xml, "yMax");
        words.append({xml.readElementText(), QRectF(QPointF(x0, y0), QPointF(x1, y1)), block});
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return words;
}

// Edges that merely meet count as touching: an area from 10 to 20 grown by 2 reaches from 8 to 22,
// and a box starting at exactly 22 touches it. The comparisons are written out because
// QRectF::intersects is false for a box without width or height, which a word may have.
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

// All four edges must agree, so a word that keeps its corner but is set wider or taller counts as
// changed. A left edge going from 50.00 to 50.08 is the same place, one going to 50.20 is not.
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

// Pixels that differ, those `ignored` names left out; every pixel when the sizes differ.
template <typename Ignored>
qsizetype countChanged(const QImage &before, const QImage &after, Ignored ignored)
{
    // The extra 1 keeps the result above zero even when both pictures are null (0 × 0 + 1 = 1), so
    // two failed renders never count as equal.
    if (before.isNull() || after.isNull() || before.size() != after.size())
        return qsizetype(std::max(before.width() * before.height(), after.width() * after.height())) + 1;
    // One common format lets the rows be read as QRgb below and compared with a single integer
    // test per pixel.
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    qsizetype changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (rowA[x] != rowB[x] && !ignored(x, y))
                ++changed;
        }
    }
    return changed;
}

// pdftoppm's picture of one page's crop box at 72 dpi.
QImage renderPage(const QString &path, int pageIndex, const QString &password, const QString &folder)
{
    const QString number = QString::number(pageIndex + 1);
    const QString prefix = folder + QStringLiteral("/page");
    // With -singlefile the tool writes exactly prefix.png; without it a page number would be put
    // into the name and the load below would not find the picture.
    if (!runReader(QStringLiteral("pdftoppm"), QStringList{QStringLiteral("-f"), number, QStringLiteral("-l"), number}
                       + passwordArgs(password)
                       + QStringList{QStringLiteral("-cropbox"), QStringLiteral("-r"), QStringLiteral("72"),
                                     QStringLiteral("-singlefile"),
                                     QStringLiteral("-png"), path, prefix}))
        return {};
    QImage picture(prefix + QStringLiteral(".png"));
    EXPECT_FALSE(picture.isNull()) << "pdftoppm wrote no picture";
    return picture.convertToFormat(QImage::Format_RGB32);
}

// pdffonts' rows as name, type and embedded state.
struct FontRow {
    QString name, type, embedded;
};
QList<FontRow> fontRows(const QString &path, const QString &password)
{
    const ToolResult result = runTool(QStringLiteral("pdffonts"), passwordArgs(password) + QStringList{path});
    EXPECT_TRUE(result.available) << "pdffonts is needed";
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    // Columns are as wide as the dashes under their headings.
    QList<std::pair<int, int>> columns;
    QList<FontRow> rows;
    for (const QString &line : QString::fromUtf8(result.output).split(QLatin1Char('\n'))) {
        if (columns.isEmpty()) {
            // Whatever comes before the line of dashes, such as the headings, is passed over.
            if (!line.startsWith(QLatin1String("---")))
                continue;
            int at = 0;
            for (const QString &dashes : line.split(QLatin1Char(' '))) {
                columns.append({at, int(dashes.size())});
                // One space separates the columns: "---- ---" gives a column at 0 of width 4 and
                // one at 5 of width 3. Cutting by position keeps a type such as "Type 1" whole,
                // which splitting at spaces would not.
                at += int(dashes.size()) + 1;
            }
            continue;
        }
        // The fourth column is read below, so a table with fewer gives no rows.
        if (line.trimmed().isEmpty() || columns.size() < 4)
            continue;
        auto column = [&](int i) { return line.mid(columns[i].first, columns[i].second).trimmed(); };
        // Column 2, the encoding, is left out; column 3 tells whether the font is embedded.
        rows.append({column(0), column(1), column(3)});
    }
    return rows;
}

QString writtenForReaders(const QByteArray &pdf)
{
    // Counts up over the whole run, so two documents judged in one test, before and after, get
    // different file names.
    static int serial = 0;
    return writeTemp(pdf, QStringLiteral("judged-%1.pdf").arg(++serial));
}

} // namespace

OutsidePage readOutside(const QString &path, int pageIndex, const QString &password)
{
    OutsidePage page;
    // Goes away with everything in it on return, so the words and the picture are loaded into
    // memory before that.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        ADD_FAILURE() << "no temporary folder";
        return page;
    }
    const QString number = QString::number(pageIndex + 1);
    const QString html = folder.filePath(QStringLiteral("words.html"));
    if (!runReader(QStringLiteral("pdftotext"), QStringList{QStringLiteral("-f"), number, QStringLiteral("-l"), number}
                       + passwordArgs(password)
                       + QStringList{QStringLiteral("-cropbox"), QStringLiteral("-bbox-layout"), path, html}))
        return page;
    QFile words(html);
    if (!words.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "pdftotext wrote nothing";
        return page;
    }
    page.words = parseWords(words.readAll());
    page.picture = renderPage(path, pageIndex, password, folder.path());
    // Set last: an early return above leaves it false, and so does a failed render, though the
    // words may be filled in by then. The glyphs stay empty here.
    page.read = !page.picture.isNull();
    return page;
}

OutsidePage withoutWordsIn(OutsidePage page, const QList<QRectF> &areas)
{
    // Goes by the centre, so a word that only reaches into an area stays. The picture and glyphs
    // are left as they are.
    page.words.removeIf([&](const OutsideWord &word) {
        return std::any_of(areas.begin(), areas.end(), [&](const QRectF &area) { return area.contains(word.box.center()); });
    });
    return page;
}

QList<OutsideGlyph> outsideGlyphs(const QString &path, int pageIndex, const QString &password)
{
    // Written to a file: mutool's warnings, and its complaints about the page's own content
    // (which it still sets as far as it reads), go to the same output as the text.
    QTemporaryDir folder;
    EXPECT_TRUE(folder.isValid());
    const QString textPath = folder.filePath(QStringLiteral("page.stext.xml"));
    // mutool names its password option -p, so passwordArgs does not serve here.
    const QStringList opening = password.isEmpty() ? QStringList() : QStringList{QStringLiteral("-p"), password};
    const ToolResult read = runTool(QStringLiteral("mutool"), QStringList{QStringLiteral("draw"), QStringLiteral("-q"),
                                                                          QStringLiteral("-F"), QStringLiteral("stext")}
                                                                  + opening
                                                                  + QStringList{QStringLiteral("-o"), textPath, path,
                                                                                QString::number(pageIndex + 1)});
    // The exit code is not tested, since mutool may complain about a page and still write its
    // text; what counts is that the file below can be opened.
    EXPECT_TRUE(read.available) << "mutool is needed";
    QFile file(textPath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "mutool set no text: " << read.output.toStdString();
    // Read by pattern: a character reference to a control code, which some glyphs read as,
    // is no well-formed XML.
    static const QRegularExpression element(
        QStringLiteral(R"re(<font [^>]*size="([^"]*)"|<char quad="([^"]*)"[^>]* y="([^"]*)"[^>]* c="([^"]*)")re"));
    QList<OutsideGlyph> glyphs;
    // Set by each font element and kept for the characters that follow it, so the matches must be
    // handled in document order.
    double size = 0;
    const QString text = QString::fromUtf8(file.readAll());
    for (QRegularExpressionMatchIterator it = element.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength(1) > 0) {
            size = m.captured(1).toDouble();
            continue;
        }
        const QStringList quad = m.captured(2).split(QLatin1Char(' '));
        const QString c = m.captured(4);
        // A glyph mutool can't read is no letter (here: one that draws nothing).
        if (c.trimmed().isEmpty() || c.compare(QLatin1String("&#xfffd;"), Qt::CaseInsensitive) == 0 || quad.size() != 8)
            continue;
        QPolygonF corners;
        // The quad holds four corners as x y pairs. Their bounding box is upright even when the
        // glyph is turned.
        for (int k = 0; k < 8; k += 2)
            corners << QPointF(quad[k].toDouble(), quad[k + 1].toDouble());
        glyphs.append({corners.boundingRect(), m.captured(3).toDouble(), size});
    }
    return glyphs;
}

QRectF shownRect(const Rect &pageRect, const Rect &crop)
{
    // The top edge comes from maxY because y is turned over. With a crop box from (10, 20) to
    // (610, 820), a rectangle at x 100 with y from 700 to 720 lands at left 90, top 820 - 720 =
    // 100, height 20.
    return QRectF(pageRect.minX() - crop.minX(), crop.maxY() - pageRect.maxY(), pageRect.width(), pageRect.height());
}

QStringList wordsChangedOutside(const OutsidePage &before, const OutsidePage &after, const QList<QRectF> &areas,
                                double grow)
{
    // The same search run both ways: a word moved by 3 points appears twice, as "-word" at its old
    // place and "+word" at its new one.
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
                // A word inside two overlapping areas is listed once.
                break;
            }
        }
    }
    return inside.join(QLatin1Char(' '));
}

qsizetype pixelsChangedOutside(const QImage &before, const QImage &after, const QList<QRectF> &areas, double grow)
{
    // A pixel is taken as a square of one point and left out as soon as it touches a grown area:
    // an area from 10 to 20 grown by 2 leaves out columns 7 to 22.
    return countChanged(before, after, [&](int x, int y) { return touches(QRectF(x, y, 1, 1), areas, grow); });
}

qsizetype inkChangedOutside(const QImage &before, const QImage &after, const QList<QRectF> &areas, double grow)
{
    // Converted so that white compares equal to the opaque qRgb value. When `before` is null,
    // countChanged returns before it asks for a pixel.
    const QImage paper = before.convertToFormat(QImage::Format_RGB32);
    return countChanged(before, after, [&](int x, int y) {
        return paper.pixel(x, y) == qRgb(255, 255, 255) || touches(QRectF(x, y, 1, 1), areas, grow);
    });
}

QStringList outsideFonts(const QString &path, const QString &password)
{
    QStringList rows;
    for (const FontRow &row : fontRows(path, password))
        rows.append(row.name + QLatin1Char(' ') + row.type + QLatin1Char(' ') + row.embedded);
    return rows;
}

QStringList fontsLost(const QStringList &before, const QStringList &after)
{
    QStringList left = after, lost;
    for (const QString &row : before) {
        // Removing one row per match makes the count matter: a row listed twice before and once
        // after is lost once.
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
        // A subset tag is six letters and a plus sign, so the name starts at index 7.
        return first.size() > 7 && first.at(6) == QLatin1Char('+') ? first.mid(7) : first;
    };
    QStringList names;
    for (const QString &row : before)
        names.append(name(row));
    QStringList added;
    // With the arguments swapped, fontsLost gives the rows that are new in `after`. An embedded
    // state of "yes" ends the row, as outsideFonts puts it last.
    for (const QString &row : fontsLost(after, before)) {
        if (!row.endsWith(QLatin1String(" yes")) && !names.contains(name(row)))
            added.append(row);
    }
    return added;
}

// --- PDF bytes, page space ---

QImage outsideRender(const QByteArray &pdf, int pageIndex)
{
    QTemporaryDir folder;
    EXPECT_TRUE(folder.isValid());
    return renderPage(writtenForReaders(pdf), pageIndex, {}, folder.path());
}

namespace {

QString layoutText(const QByteArray &pdf, int pageIndex, const QStringList &crop)
{
    const QString number = QString::number(pageIndex + 1);
    const ToolResult result = runTool(QStringLiteral("pdftotext"),
                                      QStringList{QStringLiteral("-layout"), QStringLiteral("-f"), number,
                                                  QStringLiteral("-l"), number}
                                          + crop + QStringList{writtenForReaders(pdf), QStringLiteral("-")});
    if (!result.available || result.exitCode != 0) {
        ADD_FAILURE() << "pdftotext failed: " << result.output.toStdString();
        return {};
    }
    return QString::fromUtf8(result.output);
}

} // namespace

QString outsideLayoutText(const QByteArray &pdf, int pageIndex)
{
    return layoutText(pdf, pageIndex, {});
}

QString outsideTextIn(const QByteArray &pdf, int pageIndex, const Rect &area, double pageHeight)
{
    // The tool's crop takes whole numbers, so each value is rounded down, with 1 added to the
    // sizes to make up for it. On a page 792 high, an area with x from 72.5 to 200 and y from 700
    // to 712.5 becomes -x 72 -y 79 -W 128 -H 13.
    const auto n = [](double v) { return QString::number(int(std::floor(v))); };
    return layoutText(pdf, pageIndex,
                      {QStringLiteral("-x"), n(area.minX()), QStringLiteral("-y"), n(pageHeight - area.maxY()),
                       QStringLiteral("-W"), n(area.width() + 1), QStringLiteral("-H"), n(area.height() + 1)});
}

int changedPixelsOutside(const QImage &before, const QImage &after, const QList<Rect> &keep)
{
    const int height = before.height();
    return int(countChanged(before, after, [&](int x, int y) {
        // Takes the pixel's centre to page space, where y runs up: in a picture 792 high, row 0
        // lies at 791.5 and row 791 at 0.5.
        const double px = x + 0.5, py = height - (y + 0.5);
        return std::any_of(keep.begin(), keep.end(), [&](const Rect &r) {
            return px >= r.minX() && px <= r.maxX() && py >= r.minY() && py <= r.maxY();
        });
    }));
}

QStringList outsideFonts(const QByteArray &pdf)
{
    QStringList rows;
    for (const FontRow &row : fontRows(writtenForReaders(pdf), {}))
        rows.append(row.name + QLatin1Char(' ') + row.embedded);
    // Without repeats and in sorted order, the lists of two files can be compared directly,
    // whatever order the fonts are met in. The type is left out, unlike in the overload for a
    // path.
    rows.removeDuplicates();
    rows.sort();
    return rows;
}

QStringList wordsOf(const QString &text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QString longestWord(const QString &text)
{
    QString best;
    // The word boundaries demand a run of letters standing alone: "page12" gives nothing, because
    // no boundary lies between a letter and a digit.
    const QRegularExpression letters(QStringLiteral("\\b[A-Za-z]{4,}\\b"));
    for (auto it = letters.globalMatch(text); it.hasNext();) {
        const QString word = it.next().captured();
        // Only a strictly longer word replaces the best, which keeps the first among equals;
        // without any match the result is empty.
        if (word.size() > best.size())
            best = word;
    }
    return best;
}

} // namespace qmd::test
