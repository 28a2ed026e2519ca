#include "engine/PDFiumTextRewrite.h"

#include "engine/CommonEnds.h"
#include "engine/ContentWriter.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumNewTextFont.h"
#include "engine/PDFiumTextRuns.h"
#include "engine/StandardFontFamily.h"
#include "engine/ProducedLines.h"
#include "engine/TextLine.h"
#include "platform/pdf/PdfPageContent.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace qmd::PDFiumTextEngine {

using namespace ProducedLines;

namespace {

struct MatchedObject {
    EnginePageObject object = nullptr;
    int index = 0;
    bool vertical = false;
};

std::optional<std::vector<MatchedObject>> matchTextObjects(const QList<PDFiumTextRef> &refs, EnginePage page,
                                                           const PDFiumLibrary::Functions &fn)
{
    const EngineTextPageOwner textPage = makeTextPageOwner(fn, fn.textLoadPage(page));
    if (!textPage)
        return std::nullopt;
    const ObjectTexts objectTexts(fn, textPage.get());
    const int count = std::max(fn.countObjects(page), 0);
    std::vector<MatchedObject> matched;
    if (refs.isEmpty())
        return matched;
    if (count == 0)
        return std::nullopt;
    const std::size_t objectCount = std::size_t(count);
    std::vector<bool> taken(objectCount, false);
    // Texts are read lazily, once per object, and only for objects whose box fits.
    std::vector<std::optional<QString>> texts(objectCount);
    std::vector<bool> textRead(objectCount, false);
    for (const PDFiumTextRef &ref : refs) {
        const QString wanted = ref.text.normalized(QString::NormalizationForm_C);
        std::optional<MatchedObject> found;
        for (int i = 0; i < count && !found; ++i) {
            if (taken[std::size_t(i)])
                continue;
            EnginePageObject object = fn.getObject(page, i);
            if (!object || fn.objGetType(object) != kEngineObjectText)
                continue;
            const std::optional<Rect> box = objectBounds(fn, object);
            if (!box || !ref.boundsMatch(*box))
                continue;
            if (!textRead[std::size_t(i)]) {
                std::optional<QString> text = objectTexts.text(object);
                texts[std::size_t(i)] =
                    text ? std::optional<QString>(text->normalized(QString::NormalizationForm_C)) : std::nullopt;
                textRead[std::size_t(i)] = true;
            }
            if (texts[std::size_t(i)] == wanted)
                found = MatchedObject{object, i, objectTexts.vertical(object)};
        }
        if (!found)
            return std::nullopt;
        taken[std::size_t(found->index)] = true;
        matched.push_back(*found);
    }
    return matched;
}

bool isTrimmedAway(QChar c)
{
    // Space separators and the tab; line breaks stay.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedLine(const QString &line)
{
    qsizetype begin = 0, end = line.size();
    while (begin < end && isTrimmedAway(line.at(begin)))
        ++begin;
    while (end > begin && isTrimmedAway(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin);
}

std::uint32_t component(double value)
{
    return std::uint32_t(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

// Where a new line's origin goes so that its ink sits as the alignment asks, measured from
// the object placed at the origin (or from the font when the engine gives no bounds).
double lineOriginX(const PDFiumLibrary::Functions &fn, EnginePageObject object, const QString &line,
                   const PDFiumEditRequest &request, Qt::Alignment horizontal)
{
    double width = 0, inkOffset = 0;
    if (const std::optional<Rect> box = objectBounds(fn, object)) {
        width = box->width();
        inkOffset = box->minX();
    } else {
        width = textWidth(line, qmd::font(request.family, request.bold, request.italic, request.fontSize));
    }
    if (horizontal == Qt::AlignRight)
        return request.rightX - width - inkOffset;
    if (horizontal == Qt::AlignHCenter)
        return request.centerX - width * 0.5 - inkOffset;
    if (request.originX)
        return *request.originX;
    return request.leftX - inkOffset;
}

} // namespace

std::array<std::uint32_t, 4> newTextFillComponents(const QColor &color)
{
    if (!color.isValid() || color.alphaF() <= 0)
        return {0, 0, 0, 255};
    QColor rgb = color;
    if (rgb.spec() != QColor::Rgb && rgb.spec() != QColor::ExtendedRgb)
        rgb = rgb.toRgb();
    return {component(rgb.redF()), component(rgb.greenF()), component(rgb.blueF()), 255};
}

std::optional<QList<EnginePageObject>> findTextObjects(const QList<PDFiumTextRef> &refs, EnginePage page,
                                                       const PDFiumLibrary::Functions &fn)
{
    const std::optional<std::vector<MatchedObject>> matched = matchTextObjects(refs, page, fn);
    if (!matched)
        return std::nullopt;
    QList<EnginePageObject> objects;
    for (const MatchedObject &m : *matched)
        objects.append(m.object);
    return objects;
}

namespace {

bool hasText(const QStringList &lines)
{
    return std::any_of(lines.begin(), lines.end(), [](const QString &line) { return !trimmedLine(line).isEmpty(); });
}

// Where each new line's origin goes, in the block's own font; nothing when it can't show them.
// A left-aligned first line starts exactly where the block's first text in reading order
// started, so a line that keeps its length keeps its place to the last glyph.
std::optional<QList<ContentWriter::Line>> ownFontLines(const ContentWriter &writer, int drawing,
                                                       const PDFiumEditRequest &request)
{
    QList<ContentWriter::Line> placed;
    const Qt::Alignment horizontal = request.alignment & Qt::AlignHorizontal_Mask;
    const std::optional<std::pair<double, double>> start = writer.textOrigin(drawing);
    for (qsizetype k = 0; k < request.lines.size(); ++k) {
        const QString line = trimmedLine(request.lines[k]);
        if (line.isEmpty())
            continue;
        const std::optional<double> width = writer.widthInOwnFont(drawing, line);
        if (!width)
            return std::nullopt;
        double x = request.originX.value_or(request.leftX);
        if (horizontal == Qt::AlignRight)
            x = request.rightX - *width;
        else if (horizontal == Qt::AlignHCenter)
            x = request.centerX - *width * 0.5;
        double y = request.firstBaselineY - double(k) * request.linePitch;
        if (k == 0 && start && horizontal != Qt::AlignRight && horizontal != Qt::AlignHCenter) {
            x = start->first;
            y = start->second;
        }
        placed.append({line, x, y});
    }
    return placed;
}

// `composed` (the engine's page with new objects) with the font resources of the page in
// `original` that the engine dropped as unused put back: what the page names stays listed.
std::optional<QByteArray> keepingFontResources(const QByteArray &original, const QByteArray &composed, int pageIndex)
{
    const std::unique_ptr<PdfPageContent> was = PdfPageContent::open(original, pageIndex);
    const std::unique_ptr<PdfPageContent> now = PdfPageContent::open(composed, pageIndex);
    const std::optional<QList<QByteArray>> wasNames = was ? was->fontNames() : std::nullopt;
    const std::optional<QList<QByteArray>> nowNames = now ? now->fontNames() : std::nullopt;
    const std::optional<QList<QByteArray>> streams = now ? now->streams() : std::nullopt;
    if (!wasNames || !nowNames || !streams)
        return std::nullopt;
    QList<PdfResourceName> dropped;
    for (const QByteArray &name : *wasNames) {
        if (!nowNames->contains(name))
            dropped.append({"Font", name});
    }
    if (dropped.isEmpty())
        return composed;
    QList<PdfContentStreamEdit> kept;
    for (int s = 0; s < streams->size(); ++s)
        kept.append(PdfContentStreamEdit{s, {}});
    if (!now->adoptResources(*was, dropped))
        return std::nullopt;
    return now->writeWithStreams(kept);
}

// The new lines composed by the engine in a new font: inserted as new objects only, so the
// engine appends them as a stream of their own and keeps every existing stream as it was.
// `placed`, when given, are the texts to compose instead, each with its origin.
std::optional<QByteArray> composeInNewFont(const QByteArray &bytes, const PDFiumEditRequest &request,
                                           const QList<ContentWriter::Line> &placed = {})
{
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(bytes);
    if (!document)
        return std::nullopt;
    const PDFiumLibrary::Functions &fn = document->fn();
    EnginePageOwner page = document->loadPage(request.pageIndex);
    if (!page)
        return std::nullopt;
    QStringList texts = request.lines;
    if (!placed.isEmpty()) {
        texts.clear();
        for (const ContentWriter::Line &line : placed)
            texts.append(line.text);
    }
    const std::optional<PDFiumNewTextFont> font =
        fontForNewText(fn, document->handle(), texts, request.family, request.bold, request.italic);
    if (!font)
        return std::nullopt;
    const std::array<std::uint32_t, 4> fill = newTextFillComponents(request.color);
    const Qt::Alignment horizontal = request.alignment & Qt::AlignHorizontal_Mask;
    for (qsizetype k = 0; k < texts.size(); ++k) {
        const QString line = placed.isEmpty() ? trimmedLine(texts[k]) : texts[k];
        if (line.isEmpty())
            continue;
        EnginePageObject object = font->font
            ? fn.createTextObj(document->handle(), font->font.get(), float(request.fontSize))
            : fn.newTextObj(document->handle(), font->standardName.constData(), float(request.fontSize));
        if (!object)
            return std::nullopt;
        const QString drawn = drawnOrder(line);
        if (!fn.textSetText(object, reinterpret_cast<const char16_t *>(drawn.utf16()))) {
            fn.objDestroy(object);
            return std::nullopt;
        }
        fn.objSetFillColor(object, fill[0], fill[1], fill[2], fill[3]);
        if (placed.isEmpty())
            fn.objTransform(object, 1, 0, 0, 1, lineOriginX(fn, object, line, request, horizontal),
                            request.firstBaselineY - double(k) * request.linePitch);
        else
            fn.objTransform(object, 1, 0, 0, 1, placed[k].x, placed[k].y);
        if (fn.insertObject(page.get(), object) == 0)
            return std::nullopt;
    }
    if (!fn.generateContent(page.get()))
        return std::nullopt;
    page.reset();
    const std::optional<QByteArray> saved = document->savedData();
    return saved ? keepingFontResources(bytes, *saved, request.pageIndex) : std::nullopt;
}

} // namespace

namespace {

// A document read from bytes with one of its pages loaded (the page closes first).
struct LoadedPage {
    std::unique_ptr<PDFiumDocument> document;
    EnginePageOwner page;
};

// The page an edit's check last read from its result. The next edit of the page starts from
// those very bytes and takes it rather than reading the page and its fonts again. Held with
// the bytes, so bytes at the same address are the same bytes.
struct LastRead {
    std::mutex mutex;
    QByteArray bytes;
    int pageIndex = -1;
    std::optional<LoadedPage> page;
};

LastRead &lastRead()
{
    // Never destroyed, as the engine library isn't: closing its page at exit would call into
    // a library whose own statics may be gone.
    static LastRead *last = new LastRead;
    return *last;
}

void keepRead(const QByteArray &bytes, int pageIndex, std::optional<LoadedPage> page)
{
    LastRead &last = lastRead();
    const std::lock_guard lock(last.mutex);
    last.bytes = page ? bytes : QByteArray();
    last.pageIndex = pageIndex;
    last.page = std::move(page);
}

std::optional<LoadedPage> takeRead(const QByteArray &bytes, int pageIndex)
{
    LastRead &last = lastRead();
    const std::lock_guard lock(last.mutex);
    if (!last.page || last.pageIndex != pageIndex || last.bytes.constData() != bytes.constData()
        || last.bytes.size() != bytes.size())
        return std::nullopt;
    last.bytes = QByteArray();
    return std::exchange(last.page, std::nullopt);
}

std::optional<LoadedPage> loadPage(const QByteArray &bytes, int pageIndex)
{
    std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(bytes);
    if (!document)
        return std::nullopt;
    EnginePageOwner page = document->loadPage(pageIndex);
    if (!page)
        return std::nullopt;
    return LoadedPage{std::move(document), std::move(page)};
}

// The boxes of the page's objects, by object index (nothing for an object without one).
QList<std::optional<Rect>> objectBoxes(const LoadedPage &loaded)
{
    const PDFiumLibrary::Functions &fn = loaded.document->fn();
    QList<std::optional<Rect>> boxes;
    for (int i = 0, count = std::max(fn.countObjects(loaded.page.get()), 0); i < count; ++i) {
        EnginePageObject object = fn.getObject(loaded.page.get(), i);
        boxes.append(object ? objectBounds(fn, object) : std::nullopt);
    }
    return boxes;
}

// The boxes of the page's objects, then `shownOver` (what the page shows over its content):
// what Replace All moves along a line must land on neither.
QList<std::optional<Rect>> boxesInTheWay(const LoadedPage &loaded, const QList<Rect> &shownOver)
{
    QList<std::optional<Rect>> boxes = objectBoxes(loaded);
    for (const Rect &rect : shownOver)
        boxes.append(rect);
    return boxes;
}

std::optional<QList<std::optional<Rect>>> boxesInTheWay(const QByteArray &bytes, int pageIndex,
                                                        const QList<Rect> &shownOver)
{
    const std::optional<LoadedPage> loaded = loadPage(bytes, pageIndex);
    if (!loaded)
        return std::nullopt;
    return boxesInTheWay(*loaded, shownOver);
}

// How many glyphs of the page lie over another glyph: boxes sharing more than a third of the
// smaller one, where the one further right doesn't start past the other's middle (tightly set
// letters overhang their neighbours no more). A producer may correct a font's widths by the
// spacing it writes between glyphs; new glyphs set by the widths alone then land on their
// neighbours, which no box of a whole text object shows. 0 where the engine can't box glyphs.
int glyphsOverGlyphs(const LoadedPage &loaded)
{
    const PDFiumLibrary::Functions &fn = loaded.document->fn();
    if (!fn.chars || !fn.chars->glyphBox)
        return 0;
    const EngineTextPageOwner textPage = makeTextPageOwner(fn, fn.textLoadPage(loaded.page.get()));
    if (!textPage)
        return 0;
    const PDFiumLibrary::CharFunctions &c = *fn.chars;
    QList<Rect> glyphs;
    for (int i = 0, count = std::max(c.countChars(textPage.get()), 0); i < count; ++i) {
        double left = 0, right = 0, bottom = 0, top = 0;
        if (!c.textObject(textPage.get(), i) || QChar::isSpace(c.unicode(textPage.get(), i))
            || !c.glyphBox(textPage.get(), i, &left, &right, &bottom, &top) || right <= left || top <= bottom)
            continue;
        glyphs.append(Rect(left, bottom, right - left, top - bottom));
    }
    std::sort(glyphs.begin(), glyphs.end(), [](const Rect &a, const Rect &b) { return a.minX() < b.minX(); });
    int over = 0;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        const Rect &left = glyphs[i];
        for (qsizetype j = i + 1; j < glyphs.size() && glyphs[j].minX() < left.maxX(); ++j) {
            const Rect &right = glyphs[j];
            const Rect shared = left.intersection(right);
            if (shared.isNull() || right.minX() > left.midX() || left.maxX() < right.midX())
                continue;
            // A glyph drawn twice in one place (filled, then stroked, or to look bold) is the
            // producer's own.
            const bool twin = std::abs(left.minX() - right.minX()) < 0.1 && std::abs(left.maxX() - right.maxX()) < 0.1
                && std::abs(left.minY() - right.minY()) < 0.1 && std::abs(left.maxY() - right.maxY()) < 0.1;
            if (twin)
                continue;
            const double smaller = std::min(left.width() * left.height(), right.width() * right.height());
            if (shared.width() * shared.height() > smaller / 3)
                ++over;
        }
    }
    return over;
}

// `reader`, when given, takes the content read for the check, for more reading.
std::optional<QList<int>> matchedDrawings(const LoadedPage &loaded, const QByteArray &bytes, int pageIndex,
                                          const QList<PDFiumTextRef> &refs, bool *vertical,
                                          std::unique_ptr<ContentWriter> *reader = nullptr)
{
    const std::optional<std::vector<MatchedObject>> matched =
        matchTextObjects(refs, loaded.page.get(), loaded.document->fn());
    if (!matched)
        return std::nullopt;
    std::unique_ptr<ContentWriter> check = ContentWriter::open(bytes, pageIndex);
    if (!check || !check->matchesEngine(loaded.page.get(), loaded.document->fn()))
        return std::nullopt;
    if (reader)
        *reader = std::move(check);
    QList<int> indices;
    for (const MatchedObject &m : *matched)
        indices.append(m.index);
    if (vertical)
        *vertical = std::any_of(matched->begin(), matched->end(), [](const MatchedObject &m) { return m.vertical; });
    return indices;
}

} // namespace

std::optional<QList<int>> matchedDrawings(const QByteArray &bytes, int pageIndex, const QList<PDFiumTextRef> &refs,
                                          bool *vertical)
{
    const std::optional<LoadedPage> loaded = loadPage(bytes, pageIndex);
    if (!loaded)
        return std::nullopt;
    return matchedDrawings(*loaded, bytes, pageIndex, refs, vertical);
}

namespace {

struct ChangedLine {
    QList<int> drawings;
    QStringList texts; // each drawing's text as read
    QString line, spaced;
    double x = 0, y = 0, oldEnd = 0;
    bool added = false; // a line past the block's own: its drawing only lends it the block's font
};

// The lines whose words changed, each with the drawings that showed it and where it started;
// nothing when the lines can't be told apart. A line keeps its own drawings' font and place
// whatever the others do, and lines past the block's last one follow it down by the pitch in
// the block's font. Fewer lines than the block has are not paired with its lines: they
// may hold its words joined anew.
std::optional<QList<ChangedLine>> changedLines(const ContentWriter &writer, const QList<int> &indices,
                                               const PDFiumEditRequest &request)
{
    const QList<QList<int>> lines = referenceLines(request.refs);
    if (lines.isEmpty() || request.lines.size() < lines.size())
        return std::nullopt;
    QList<ChangedLine> changes;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        QString old;
        ChangedLine change;
        double oldEnd = -std::numeric_limits<double>::infinity();
        for (const int r : lines[k]) {
            old += request.refs[r].text;
            change.drawings.append(indices[r]);
            change.texts.append(request.refs[r].text);
            oldEnd = std::max(oldEnd, request.refs[r].bounds.maxX());
        }
        const QString line = trimmedLine(request.lines[k]);
        if (withoutSpace(old) == withoutSpace(line))
            continue;
        const std::optional<std::pair<double, double>> start = writer.textOrigin(change.drawings.front());
        if (!start)
            return std::nullopt;
        change.line = line;
        change.x = start->first;
        change.y = start->second;
        change.oldEnd = oldEnd;
        change.spaced = old;
        changes.append(change);
    }
    const int lead = indices[lines.front().front()];
    // New lines take the look of the block's longest text, as the block does (not that of a
    // bold run-in heading that starts it).
    qsizetype longest = 0;
    for (qsizetype r = 1; r < request.refs.size(); ++r) {
        if (request.refs[r].text.trimmed().size() > request.refs[longest].text.trimmed().size())
            longest = r;
    }
    const int looks = indices[longest];
    const std::optional<std::pair<double, double>> first = writer.textOrigin(lead);
    const std::optional<std::pair<double, double>> last = writer.textOrigin(indices[lines.back().front()]);
    for (qsizetype k = lines.size(); k < request.lines.size(); ++k) {
        const QString line = trimmedLine(request.lines[k]);
        if (line.isEmpty())
            continue;
        if (!first || !last)
            return std::nullopt;
        ChangedLine change;
        change.added = true;
        change.drawings = {looks};
        change.line = line;
        change.x = first->first;
        change.y = last->second - double(k - lines.size() + 1) * request.linePitch;
        // Set from the block's start, then moved to its right edge or about its middle.
        const Qt::Alignment horizontal = request.alignment & Qt::AlignHorizontal_Mask;
        change.oldEnd = horizontal == Qt::AlignRight ? request.rightX : request.centerX;
        if (horizontal == Qt::AlignHCenter)
            change.x = request.centerX;
        changes.append(change);
    }
    return changes;
}

// The index in `text` of its `n`-th character that is not a space (its size past the last).
qsizetype indexOfNonSpace(const QString &text, qsizetype n)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.at(i).isSpace() && n-- == 0)
            return i;
    }
    return text.size();
}

// Where the words of a line drawn by several drawings changed within one of them: that
// drawing, with its new text (its own text with the changed words replaced), so every other
// drawing of the line stays as it was. Nothing when the change reaches into two drawings.
std::optional<std::pair<qsizetype, QString>> changeInOneDrawing(const ChangedLine &change)
{
    const QString old = withoutSpace(change.texts.join(QString())), now = withoutSpace(change.line);
    const auto [same, sameEnd] = commonEnds(old, now);
    // Whole words of the new line: the change reaches back to the start of its first word and
    // on to the end of its last; those letters are the same in the old line.
    qsizetype from = indexOfNonSpace(change.line, same), to = indexOfNonSpace(change.line, now.size() - sameEnd);
    qsizetype oldFrom = same, oldTo = old.size() - sameEnd;
    while (from > 0 && !change.line.at(from - 1).isSpace() && oldFrom > 0) {
        --from;
        --oldFrom;
    }
    while (to < change.line.size() && !change.line.at(to).isSpace() && oldTo < old.size()) {
        ++to;
        ++oldTo;
    }
    qsizetype start = 0;
    for (qsizetype k = 0; k < change.texts.size(); ++k) {
        const qsizetype letters = withoutSpace(change.texts[k]).size();
        if (oldFrom >= start && oldTo <= start + letters && (oldFrom < start + letters || letters == 0 || oldFrom == oldTo)) {
            const QString &own = change.texts[k];
            const QString before = own.left(indexOfNonSpace(own, oldFrom - start));
            const QString after = own.mid(indexOfNonSpace(own, oldTo - start));
            QString words = change.line.mid(from, to - from);
            if (!before.isEmpty() && !before.back().isSpace() && from > 0 && change.line.at(from - 1).isSpace())
                words.prepend(QLatin1Char(' '));
            if (!after.isEmpty() && !after.front().isSpace() && to < change.line.size() && change.line.at(to).isSpace())
                words.append(QLatin1Char(' '));
            return std::make_pair(k, before + words + after);
        }
        start += letters;
    }
    return std::nullopt;
}

// A line set from `x` in runs: what the drawing's own font shows stays in it (`own`), each run
// of characters it lacks goes to the new-text font (`lacking`), every run placed where the one
// before it ends. Where the last run ends; nothing for text not drawn upright or a run that
// can't be measured.
std::optional<double> splitByFont(const ContentWriter &writer, int drawing, const QString &line, double x, double y,
                                  const PDFiumEditRequest &request, QList<ContentWriter::Line> &own,
                                  QList<ContentWriter::Line> &lacking)
{
    const ContentDrawing &d = writer.page().drawings[drawing];
    const ContentMatrix m = d.textMatrix * d.ctm;
    if (std::abs(m.b) > 1e-6 || std::abs(m.c) > 1e-6 || m.a <= 0 || m.d <= 0)
        return std::nullopt;
    // Whole characters (a letter with its marks) go to one font or the other.
    QList<std::pair<QString, bool>> runs;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, line);
    for (qsizetype at = 0; at < line.size();) {
        clusters.setPosition(int(at));
        const qsizetype next = std::max<qsizetype>(clusters.toNextBoundary(), at + 1);
        const QString character = line.mid(at, next - at);
        const bool shown = writer.widthInOwnFont(drawing, character).has_value();
        if (runs.isEmpty() || runs.back().second != shown)
            runs.append({QString(), shown});
        runs.back().first += character;
        at = next;
    }
    const QFont newFont = qmd::font(request.family, request.bold, request.italic, request.fontSize);
    for (const auto &[text, shown] : runs) {
        const std::optional<double> width = shown ? writer.widthInOwnFont(drawing, text) : textWidth(text, newFont);
        if (!width)
            return std::nullopt;
        (shown ? own : lacking).append({text, x, y});
        x += *width;
    }
    return x;
}

// Edits the changed lines through `writer`. A line drawn by one operation is edited in place,
// keeping its producer's spacing and the spaces it began and ended with; any other is set
// again on its own baseline: a left-aligned one from where it started, a centred one about
// its old middle, a right-aligned one up to its old end. What the block's font lacks is
// gathered in `lacking`, placed, for the new-text font; once `composed` holds them (content
// and the transform it expects), it goes in between the runs of the line that lacks them, so
// the line is drawn, and read, from left to right. With `wholeLines`, every changed line goes
// to the new-text font whole, placed as its alignment asks, and `composed` goes in once, at the
// first of them. False when a line can't be set.
bool editChangedLines(ContentWriter &writer, const QList<ChangedLine> &changes, const PDFiumEditRequest &request,
                      QList<ContentWriter::Line> &lacking,
                      const std::optional<std::pair<QByteArray, ContentMatrix>> &composed = std::nullopt,
                      bool wholeLines = false)
{
    const Qt::Alignment horizontal = request.alignment & Qt::AlignHorizontal_Mask;
    bool composedIn = false;
    for (const ChangedLine &change : changes) {
        if (wholeLines) {
            if (!change.line.isEmpty()) {
                const double end =
                    change.x + textWidth(change.line, qmd::font(request.family, request.bold, request.italic, request.fontSize));
                double shift = 0;
                if (horizontal == Qt::AlignRight)
                    shift = change.oldEnd - end;
                else if (horizontal == Qt::AlignHCenter)
                    shift = (change.oldEnd - end) * 0.5;
                lacking.append({change.line, change.x + shift, change.y});
            }
            for (const int drawing : change.drawings) {
                if (!change.added && !writer.removeText(drawing))
                    return false;
            }
            if (composed && !composedIn && !change.line.isEmpty()) {
                writer.insertAfter(*std::min_element(change.drawings.begin(), change.drawings.end()), composed->first,
                                   composed->second);
                composedIn = true;
            }
            continue;
        }
        if (change.drawings.size() == 1 && !change.line.isEmpty() && !change.added) {
            const QString trimmed = trimmedLine(change.spaced);
            const qsizetype at = change.spaced.indexOf(trimmed);
            const QString spaced =
                change.spaced.left(at) + change.line + change.spaced.mid(at + trimmed.size());
            // A left-aligned line keeps the rest of its words in place when its words grow
            // shorter, and takes a longer word's room from its spacing when it would pass
            // the block's edge; otherwise it grows or shrinks as its alignment asks.
            const std::optional<double> now = writer.widthInOwnFont(change.drawings.front(), change.line);
            const std::optional<double> was = writer.widthInOwnFont(change.drawings.front(), trimmed);
            const bool keepEnd = (horizontal == Qt::AlignLeft || horizontal == Qt::AlignJustify) && now && was
                && (*now < *was || change.x + *now > request.rightX + 0.5);
            if ((keepEnd && writer.editShownText(change.drawings.front(), spaced, horizontal, change.spaced, true))
                || writer.editShownText(change.drawings.front(), spaced, horizontal, change.spaced))
                continue;
        }
        // On a line drawn in pieces, only the piece holding the change is written, and it ends
        // where it did, so every other word of the line keeps its place.
        if (change.drawings.size() > 1 && !change.line.isEmpty()) {
            if (const std::optional<std::pair<qsizetype, QString>> piece = changeInOneDrawing(change)) {
                if (writer.editShownText(change.drawings[piece->first], piece->second, Qt::AlignLeft,
                                         change.texts[piece->first], true))
                    continue;
            }
        }
        QList<std::pair<QByteArray, ContentMatrix>> parts;
        if (!change.line.isEmpty()) {
            const int lead = change.drawings.front();
            QList<ContentWriter::Line> own, missing;
            std::optional<double> end = splitByFont(writer, lead, change.line, change.x, change.y, request, own, missing);
            if (!end) {
                const std::optional<double> width = writer.widthInOwnFont(lead, change.line);
                if (!width)
                    return false;
                own = {{change.line, change.x, change.y}};
                missing.clear();
                end = change.x + *width;
            }
            double shift = 0;
            if (horizontal == Qt::AlignRight)
                shift = change.oldEnd - *end;
            else if (horizontal == Qt::AlignHCenter)
                shift = (change.oldEnd - *end) * 0.5;
            for (QList<ContentWriter::Line> *runs : {&own, &missing}) {
                for (ContentWriter::Line &run : *runs)
                    run.x += shift;
            }
            lacking += missing;
            // The runs left of what the font lacks, then those right of it.
            QList<ContentWriter::Line> left, right;
            for (const ContentWriter::Line &run : own)
                (missing.isEmpty() || run.x < missing.front().x ? left : right).append(run);
            for (const QList<ContentWriter::Line> *runs : {&left, &right}) {
                if (runs == &right && !missing.isEmpty() && composed)
                    parts.append(*composed);
                if (runs->isEmpty())
                    continue;
                const std::optional<QByteArray> written = writer.textInOwnFont(lead, *runs);
                if (!written)
                    return false;
                parts.append({*written, ContentMatrix()});
            }
        }
        for (const int drawing : change.drawings) {
            if (!change.added && !writer.removeText(drawing))
                return false;
        }
        const int first = *std::min_element(change.drawings.begin(), change.drawings.end());
        for (const auto &[content, ctm] : parts)
            writer.insertAfter(first, content, ctm);
    }
    // The engine composes one run as one stream; more would each need a place of their own.
    return wholeLines || lacking.size() <= 1;
}

// In the block's own font, lines whose words stay as they were are left exactly as written
// (with their producer's kerning) and each changed line is set again; only the characters the
// font lacks go to the new-text font, composed by the engine in a stream of their own.
// Nothing when the lines can't be told apart or a changed line can't be set. With
// `wholeLines`, the changed lines go to the new-text font whole and the others still stay.
std::optional<QByteArray> rewriteChangedLines(const QByteArray &bytes, const QList<int> &indices,
                                              const PDFiumEditRequest &request, bool wholeLines = false)
{
    std::unique_ptr<ContentWriter> writer = ContentWriter::open(bytes, request.pageIndex);
    if (!writer)
        return std::nullopt;
    const std::optional<QList<ChangedLine>> changes = changedLines(*writer, indices, request);
    QList<ContentWriter::Line> lacking;
    if (!changes || !editChangedLines(*writer, *changes, request, lacking, std::nullopt, wholeLines))
        return std::nullopt;
    if (lacking.isEmpty())
        return writer->write();
    // The same edits again on the page with the engine's run appended, which then goes in
    // where it is drawn on its line.
    const std::optional<QByteArray> composed = composeInNewFont(bytes, request, lacking);
    if (!composed)
        return std::nullopt;
    writer = ContentWriter::open(*composed, request.pageIndex, writer->streamCount());
    if (!writer)
        return std::nullopt;
    lacking.clear();
    if (!editChangedLines(*writer, *changes, request, lacking,
                          std::make_pair(writer->composedContent(), writer->page().finalCtm), wholeLines))
        return std::nullopt;
    return writer->write();
}

// Where the matches of `find` start in `text`, left to right, none overlapping.
QList<qsizetype> matchStarts(const QString &text, const PDFiumEditRequest::Matches &m)
{
    QList<qsizetype> starts;
    for (qsizetype at = text.indexOf(m.find, 0, m.sensitivity); at >= 0; at = text.indexOf(m.find, at + m.find.size(), m.sensitivity))
        starts.append(at);
    return starts;
}

// `text` with its first `count` matches replaced.
QString withMatchesReplaced(const QString &text, const PDFiumEditRequest::Matches &m, qsizetype count)
{
    const QList<qsizetype> starts = matchStarts(text, m);
    QString out = text;
    for (qsizetype k = std::min(count, starts.size()) - 1; k >= 0; --k)
        out.replace(starts[k], m.find.size(), m.replacement);
    return out;
}

// After a longer word, at least this much room (× the size shown) stays between its drawing
// and whatever follows on the line, so the two still read as separate words.
constexpr double kWordGapKept = 0.2;

// Moves smaller than this (page space) change no reading and no picture that matters.
constexpr double kNegligibleMove = 0.25;

bool isUpright(const ContentDrawing &d)
{
    const ContentMatrix tm = d.textMatrix * d.ctm;
    return std::abs(tm.b) < 1e-6 && std::abs(tm.c) < 1e-6 && tm.a > 0 && tm.d > 0;
}

// The size the drawing's text shows at on the page.
double shownSize(const ContentDrawing &d)
{
    const ContentMatrix tm = d.textMatrix * d.ctm;
    return std::abs(d.text.size) * std::hypot(tm.c, tm.d);
}

// True when nothing reaches into `area` (page space) but the drawings of `own` and what lies
// behind the whole of `box` (a fill or a frame).
bool nothingIn(const QList<std::optional<Rect>> &boxes, const Rect &box, const Rect &area, const QList<int> &own)
{
    const Rect inner = area.insetBy(kNegligibleMove, kNegligibleMove);
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        if (own.contains(int(i)) || !boxes[i] || boxes[i]->insetBy(-0.5, -0.5).contains(box))
            continue;
        // A glyph the engine can't measure has a box of no size at its origin (a hairline one
        // of no width): in the way wherever it touches the area.
        const Rect &other = *boxes[i];
        const bool flat = other.width() < 1e-6 || other.height() < 1e-6;
        if (flat ? other.minX() <= area.maxX() && other.maxX() >= area.minX() && other.minY() <= area.maxY()
                    && other.maxY() >= area.minY()
                 : other.intersects(inner))
            return false;
    }
    return true;
}

// Where the glyphs of drawing `drawing` (its box `box`) from `from` (page space) to its end
// may move along the line by `shift`: true when nothing else lies over them (it would stay
// behind, over other letters) and, for a move right, when their new room stays on the page
// and reaches into nothing, keeping a word gap before whatever follows. Text not set upright
// from left to right has its whole box kept clear instead, and may not grow.
bool mayMove(const QList<std::optional<Rect>> &boxes, const ContentDrawing &d, int drawing, const Rect &box,
             double from, double shift, const Rect &page)
{
    if (std::abs(shift) <= kNegligibleMove)
        return true;
    const bool upright = isUpright(d);
    const double start = upright ? std::clamp(from, box.minX(), box.maxX()) : box.minX();
    if (!nothingIn(boxes, box, Rect(start, box.minY(), box.maxX() - start, box.height()), {drawing}))
        return false;
    if (shift < 0)
        return true;
    if (!upright || (!page.isEmpty() && box.maxX() + shift > page.maxX()))
        return false;
    return nothingIn(boxes, box, Rect(box.maxX(), box.minY(), shift + kWordGapKept * shownSize(d), box.height()),
                     {drawing});
}

// One match of drawing `drawing` (shown as `was`, the match starting at `from` on the page,
// with `growth` its change of width) edited in place to `now`, where what moves lands on
// nothing (mayMove): a shorter run leaves its room after the word; a longer one lets the words
// after it in the drawing move where they stay within the block, else takes its room from the
// spacing behind it, else moves them anyway.
bool editMatchInPlace(ContentWriter &writer, const QList<std::optional<Rect>> &boxes, int drawing, const Rect &box,
                      const QString &was, const QString &now, double from, double growth, double rightX,
                      const Rect &page)
{
    const ContentDrawing &d = writer.page().drawings[drawing];
    // Even where the drawing keeps its end, the glyphs after the match shift within it.
    if (!mayMove(boxes, d, drawing, box, from, -std::abs(growth), page))
        return false;
    if (growth <= 1e-6)
        return writer.editShownText(drawing, now, Qt::AlignLeft, was, true)
            || writer.editShownText(drawing, now, Qt::AlignLeft, was, false, true);
    // Room right behind the drawing must be free: a later drawing of the line there, even
    // one that starts where this one ends, is taken as in the way.
    const bool free = mayMove(boxes, d, drawing, box, from, growth, page);
    const bool withinBlock = box.maxX() + growth <= rightX + 0.5;
    return (free && withinBlock && writer.editShownText(drawing, now, Qt::AlignLeft, was, false, true))
        || writer.editShownText(drawing, now, Qt::AlignLeft, was, true)
        || (free && writer.editShownText(drawing, now, Qt::AlignLeft, was, false, true));
}

// True when, on the page with the boxes `now` against the boxes `was` (the same objects),
// every object but those of `indices` keeps its box and none of those reaches into an object
// it didn't reach into before: the check of what the edits' measures may have missed.
bool overlapsNothingNew(const QList<std::optional<Rect>> &was, const QList<std::optional<Rect>> &now,
                        const QList<int> &indices)
{
    if (was.size() != now.size())
        return false;
    const auto same = [](const std::optional<Rect> &a, const std::optional<Rect> &b) {
        return a.has_value() == b.has_value()
            && (!a || (std::abs(a->minX() - b->minX()) < 0.01 && std::abs(a->maxX() - b->maxX()) < 0.01
                       && std::abs(a->minY() - b->minY()) < 0.01 && std::abs(a->maxY() - b->maxY()) < 0.01));
    };
    for (qsizetype i = 0; i < was.size(); ++i) {
        if (!indices.contains(int(i)) && !same(was[i], now[i]))
            return false;
    }
    for (const int k : indices) {
        if (k >= now.size() || !now[k] || same(was[k], now[k]))
            continue;
        const Rect grown = now[k]->insetBy(kNegligibleMove, kNegligibleMove);
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (i == k || !now[i] || !now[i]->intersects(grown))
                continue;
            if (!was[k] || !was[i] || !was[i]->intersects(was[k]->insetBy(kNegligibleMove, kNegligibleMove)))
                return false;
        }
    }
    return true;
}

// The edited page when the engine's boxes find nothing the edits' measures missed.
std::optional<QByteArray> checkedEdit(const std::optional<QByteArray> &edited, const QList<std::optional<Rect>> &was,
                                      int pageIndex, const QList<int> &indices, const QList<Rect> &shownOver,
                                      int glyphsOverBefore)
{
    const std::optional<LoadedPage> loaded = edited ? loadPage(*edited, pageIndex) : std::nullopt;
    if (!loaded || !overlapsNothingNew(was, boxesInTheWay(*loaded, shownOver), indices)
        || glyphsOverGlyphs(*loaded) > glyphsOverBefore)
        return std::nullopt;
    return edited;
}

// Replace All's rewrite: only the operations holding a match are written. Each match is
// edited in place, one match of each operation per round (so the glyphs between two matches
// stay as written); an operation that can't take a match so is set again on its own from
// where it starts, when its glyphs stood as its font sets them (no kerning or gaps to lose),
// its font has every new letter and what it moves lands on nothing. Nothing when a match
// reaches across two operations or can't be replaced so, or when more glyphs would lie over
// others than the `glyphsOver` of `bytes`. `boxes` are the boxes of the page's objects in
// `bytes`, then the matches' `shownOver`.
std::optional<QByteArray> replaceMatchesInPlace(const QByteArray &bytes, const QList<std::optional<Rect>> &boxes,
                                                int glyphsOver, const QList<int> &indices,
                                                const PDFiumEditRequest &request,
                                                const QList<TextObjectBox> &pageObjects, PDFiumEditRefusal &why,
                                                bool &setAsProduced)
{
    const PDFiumEditRequest::Matches &m = *request.onlyMatches;
    why = PDFiumEditRefusal::doesNotFit;
    setAsProduced = false;
    if (m.find.isEmpty())
        return std::nullopt;
    // The line as its producer set it takes the new words in its own gaps (the caller checks
    // what it draws over); only a line that can't be read so is edited match by match below.
    LinesOutcome outcome = LinesOutcome::unreadable;
    LineAlignment alignment = singleLineAlignment(request.alignment);
    if (std::optional<QByteArray> set =
            setChangedLinesAsProduced(bytes, indices, request, pageObjects, outcome, &alignment)) {
        setAsProduced = true;
        return set;
    }
    // Replace All changes no line but the match's: a line that can't take the new words is
    // left, and so are letters its font lacks (another font would show them apart).
    if (outcome == LinesOutcome::doesNotFit)
        return std::nullopt;
    if (outcome == LinesOutcome::fontLacks) {
        why = PDFiumEditRefusal::fontLacks;
        return std::nullopt;
    }
    // Every match must lie inside one operation: the operations' texts with their matches
    // replaced read as the new lines.
    QString replacedPieces;
    for (const PDFiumTextRef &ref : request.refs)
        replacedPieces += withMatchesReplaced(ref.text, m, ref.text.size());
    if (withoutSpace(replacedPieces) != withoutSpace(request.lines.join(QString())))
        return std::nullopt;
    QByteArray current = bytes;
    QList<std::optional<Rect>> currentBoxes = boxes;
    const qsizetype pieces = request.refs.size();
    const qsizetype lengthChange = m.replacement.size() - m.find.size();
    QList<qsizetype> done(pieces, 0);
    QList<bool> stuck(pieces, false);
    for (bool more = true; more;) {
        more = false;
        std::unique_ptr<ContentWriter> writer = ContentWriter::open(current, request.pageIndex);
        if (!writer)
            return std::nullopt;
        bool edited = false;
        for (qsizetype r = 0; r < pieces; ++r) {
            const QString &old = request.refs[r].text;
            const QList<qsizetype> starts = matchStarts(old, m);
            if (stuck[r] || done[r] >= starts.size())
                continue;
            const int drawing = indices[r];
            const QString was = withMatchesReplaced(old, m, done[r]);
            const QString now = withMatchesReplaced(old, m, done[r] + 1);
            const std::optional<double> wasWidth = writer->widthInOwnFont(drawing, old.mid(starts[done[r]], m.find.size()));
            const std::optional<double> nowWidth = writer->widthInOwnFont(drawing, m.replacement);
            const Rect box =
                drawing < currentBoxes.size() && currentBoxes[drawing] ? *currentBoxes[drawing] : request.refs[r].bounds;
            // Where the match starts: its own width and that of the rest of the drawing back
            // from the drawing's end (its start when they can't be measured).
            const std::optional<double> fromMatch =
                writer->widthInOwnFont(drawing, was.mid(starts[done[r]] + done[r] * lengthChange));
            const double from = fromMatch ? box.maxX() - *fromMatch : box.minX();
            if (wasWidth && nowWidth
                && editMatchInPlace(*writer, currentBoxes, drawing, box, was, now, from, *nowWidth - *wasWidth,
                                    request.rightX, m.page)) {
                ++done[r];
                edited = true;
                more = more || done[r] < starts.size();
            } else {
                stuck[r] = true;
            }
        }
        if (edited) {
            const std::optional<QByteArray> written = writer->write();
            std::optional<QList<std::optional<Rect>>> writtenBoxes =
                written ? boxesInTheWay(*written, request.pageIndex, m.shownOver) : std::nullopt;
            if (!writtenBoxes)
                return std::nullopt;
            current = *written;
            currentBoxes = std::move(*writtenBoxes);
        }
    }
    if (std::none_of(stuck.begin(), stuck.end(), [](bool s) { return s; }))
        return checkedEdit(current, boxes, request.pageIndex, indices, m.shownOver, glyphsOver);

    std::unique_ptr<ContentWriter> writer = ContentWriter::open(current, request.pageIndex);
    if (!writer)
        return std::nullopt;
    QList<ChangedLine> setAgain;
    for (qsizetype r = 0; r < pieces; ++r) {
        if (!stuck[r])
            continue;
        const int drawing = indices[r];
        const QString &old = request.refs[r].text;
        const QString was = withMatchesReplaced(old, m, done[r]);
        const QString now = trimmedLine(withMatchesReplaced(old, m, old.size()));
        const ContentDrawing &d = writer->page().drawings[drawing];
        const std::optional<std::pair<double, double>> start = writer->textOrigin(drawing);
        const std::optional<double> asSet = writer->widthInOwnFont(drawing, was);
        const ContentMatrix tm = d.textMatrix * d.ctm;
        if (!start || !asSet || std::abs(*asSet - d.advance * std::hypot(tm.a, tm.b)) > 0.1)
            return std::nullopt;
        const Rect box =
            drawing < currentBoxes.size() && currentBoxes[drawing] ? *currentBoxes[drawing] : request.refs[r].bounds;
        QList<ContentWriter::Line> own, lacking;
        const std::optional<double> end =
            splitByFont(*writer, drawing, now, start->first, start->second, request, own, lacking);
        // Letters its font lacks would go to another font: the match is left instead. The
        // whole drawing is written again, so nothing may lie over any of it.
        if (!end || !lacking.isEmpty() || !mayMove(currentBoxes, d, drawing, box, box.minX(), *end - box.maxX(), m.page))
            return std::nullopt;
        ChangedLine change;
        change.drawings = {drawing};
        change.texts = {was};
        change.line = now;
        change.spaced = was;
        change.x = start->first;
        change.y = start->second;
        change.oldEnd = box.maxX();
        setAgain.append(change);
    }
    for (const ChangedLine &change : setAgain) {
        const std::optional<QByteArray> written =
            writer->textInOwnFont(change.drawings.front(), {{change.line, change.x, change.y}});
        if (!written || !writer->removeText(change.drawings.front()))
            return std::nullopt;
        writer->insertAfter(change.drawings.front(), *written, ContentMatrix());
    }
    return checkedEdit(writer->write(), boxes, request.pageIndex, indices, m.shownOver, glyphsOver);
}

// The boxes of the page's text objects, and how many of its glyphs lie over others.
struct PageText {
    QList<Rect> boxes;
    int glyphsOver = 0;
};

QList<TextObjectBox> textObjects(const LoadedPage &loaded)
{
    const PDFiumLibrary::Functions &fn = loaded.document->fn();
    QList<TextObjectBox> objects;
    for (int i = 0, count = std::max(fn.countObjects(loaded.page.get()), 0); i < count; ++i) {
        EnginePageObject object = fn.getObject(loaded.page.get(), i);
        if (!object || fn.objGetType(object) != kEngineObjectText)
            continue;
        if (const std::optional<Rect> box = objectBounds(fn, object))
            objects.append({i, *box});
    }
    return objects;
}

QList<Rect> textBoxes(const LoadedPage &loaded)
{
    return boxesOf(textObjects(loaded));
}

PageText pageText(const LoadedPage &loaded)
{
    return PageText{textBoxes(loaded), glyphsOverGlyphs(loaded)};
}

// The share of a text box's height at its top and bottom that may touch another line's box.
constexpr double kGrazingShare = 0.15;

// True when the text a rewrite drew (boxes the page didn't have) reaches into no text it left
// as it was, unless text it took away reached into that too, and no more glyphs lie over
// others than before: new words are never drawn over other words, whichever way the edit was
// set, nor new letters over their neighbours.
bool drawsOverNoText(const LoadedPage &original, const LoadedPage &now, const QList<Rect> &shownOver = {})
{
    const PageText wasText = pageText(original), drawnText = pageText(now);
    if (drawnText.glyphsOver > wasText.glyphsOver)
        return false;
    QList<Rect> drawn = drawnText.boxes;
    const auto same = [](const Rect &a, const Rect &b) {
        return std::abs(a.minX() - b.minX()) < 0.01 && std::abs(a.maxX() - b.maxX()) < 0.01
            && std::abs(a.minY() - b.minY()) < 0.01 && std::abs(a.maxY() - b.maxY()) < 0.01;
    };
    QList<Rect> kept, removed;
    for (const Rect &box : wasText.boxes) {
        const auto at = std::find_if(drawn.begin(), drawn.end(), [&](const Rect &d) { return same(box, d); });
        if (at == drawn.end()) {
            removed.append(box);
        } else {
            kept.append(box);
            drawn.erase(at);
        }
    }
    // What the page shows over its content is in the way as text left in place is.
    kept += shownOver;
    for (const Rect &box : drawn) {
        // Boxes of stacked lines may graze (a descender's room, an accent's); words drawn
        // over words overlap far more than that.
        const Rect inner = box.insetBy(0.25, kGrazingShare * box.height());
        for (const Rect &other : kept) {
            if (!other.intersects(inner))
                continue;
            const bool before = std::any_of(removed.begin(), removed.end(), [&](const Rect &r) {
                return other.intersects(r.insetBy(0.25, 0.25));
            });
            if (!before)
                return false;
        }
    }
    return true;
}

// How far the page's letters reach past the sides of `page`, each to the end of its advance
// (as readers box it); 0 where the engine can't box letters.
double farthestPast(const LoadedPage &loaded, const Rect &page)
{
    const PDFiumLibrary::Functions &fn = loaded.document->fn();
    if (!fn.chars || !fn.chars->looseBox)
        return 0;
    const EngineTextPageOwner textPage = makeTextPageOwner(fn, fn.textLoadPage(loaded.page.get()));
    if (!textPage)
        return 0;
    const PDFiumLibrary::CharFunctions &c = *fn.chars;
    double past = 0;
    for (int i = 0, count = std::max(c.countChars(textPage.get()), 0); i < count; ++i) {
        EngineRectF box;
        if (!c.textObject(textPage.get(), i) || QChar::isSpace(c.unicode(textPage.get(), i))
            || !c.looseBox(textPage.get(), i, &box) || box.right <= box.left)
            continue;
        past = std::max({past, page.minX() - double(box.left), double(box.right) - page.maxX()});
    }
    return past;
}

// True when the rewrite's letters reach no further past the page's sides than the page's own
// did (a producer's text may stand off the page; new words may not).
bool staysOnPage(const LoadedPage &original, const LoadedPage &now, const Rect &page)
{
    return page.isEmpty() || farthestPast(now, page) <= std::max(0.0, farthestPast(original, page)) + 0.5;
}

// The block's words set again as the request asks, not yet checked against the page.
std::optional<QByteArray> rewrite(const QByteArray &bytes, const PDFiumEditRequest &request,
                                  const QList<int> &indices, const QList<TextObjectBox> &pageObjects,
                                  PDFiumEditRefusal &why)
{
    const int first = *std::min_element(indices.begin(), indices.end());
    why = PDFiumEditRefusal::failed;
    // More lines than the block has are breaks the user typed: those lines are set as given.
    const QList<QList<int>> lines = referenceLines(request.refs);
    if (request.keepOwnFont && hasText(request.lines) && request.lines.size() <= lines.size()) {
        LinesOutcome outcome = LinesOutcome::unreadable;
        // A paragraph's words come as one text: those the user left go back on their own lines.
        PDFiumEditRequest own = request;
        bool overLineEnds = false;
        std::unique_ptr<ContentWriter> reader = ContentWriter::open(bytes, request.pageIndex);
        const std::optional<QList<TextLine>> produced =
            reader && request.lines.size() != lines.size() ? producedLines(*reader, lines, indices) : std::nullopt;
        if (produced) {
            QList<QStringList> ownWords;
            for (const TextLine &line : *produced)
                ownWords.append(wordsOfText(line.text()));
            if (const std::optional<QStringList> onOwn = onOwnLines(ownWords, wordsOfText(request.lines.join(QLatin1Char(' ')))))
                own.lines = *onOwn;
            else
                overLineEnds = true;
        }
        if (std::optional<QByteArray> set = setChangedLinesAsProduced(bytes, indices, own, pageObjects, outcome))
            return set;
        // A line whose gaps can't take the change, or a change over a line's end: the
        // paragraph is set again from there. A line read as its producer set it that can't
        // take the words isn't then edited in a way that breaks its setting.
        if (outcome == LinesOutcome::doesNotFit || (outcome == LinesOutcome::unreadable && overLineEnds)) {
            const bool read = outcome == LinesOutcome::doesNotFit;
            if (std::optional<QByteArray> set = setParagraphAgain(bytes, indices, request, pageObjects, outcome))
                return set;
            if (outcome == LinesOutcome::doesNotFit || read) {
                why = PDFiumEditRefusal::doesNotFit;
                return std::nullopt;
            }
        }
    }

    if (request.keepOwnFont && hasText(request.lines)) {
        if (std::optional<QByteArray> edited = rewriteChangedLines(bytes, indices, request))
            return edited;
    }
    std::unique_ptr<ContentWriter> writer = ContentWriter::open(bytes, request.pageIndex);
    if (!writer)
        return std::nullopt;
    // A block whose lines are in fonts of their own would have them all set in one font
    // below; rather, the lines the user left stay as they are and the changed ones alone go
    // to the new-text font.
    const QByteArray leadFont = writer->fontName(indices.front());
    const bool ownFonts = std::any_of(indices.begin(), indices.end(),
                                      [&](int index) { return writer->fontName(index) != leadFont; });
    if (request.keepOwnFont && hasText(request.lines) && ownFonts) {
        if (std::optional<QByteArray> edited = rewriteChangedLines(bytes, indices, request, true))
            return edited;
    }
    std::optional<QByteArray> content;
    ContentMatrix contentCtm;
    if (hasText(request.lines) && request.keepOwnFont) {
        // The words take the font and state of the block's first text in reading order.
        const int lead = indices.front();
        if (const std::optional<QList<ContentWriter::Line>> lines = ownFontLines(*writer, lead, request))
            content = writer->textInOwnFont(lead, *lines);
    }
    if (hasText(request.lines) && !content) {
        const std::optional<QByteArray> composed = composeInNewFont(bytes, request);
        if (!composed)
            return std::nullopt;
        writer = ContentWriter::open(*composed, request.pageIndex, writer->streamCount());
        if (!writer)
            return std::nullopt;
        content = writer->composedContent();
        contentCtm = writer->page().finalCtm;
    }
    for (const int index : indices) {
        if (!writer->removeText(index))
            return std::nullopt;
    }
    if (content)
        writer->insertAfter(first, *content, contentCtm);
    return writer->write();
}

} // namespace

std::optional<QByteArray> apply(const QByteArray &bytes, const PDFiumEditRequest &asked, PDFiumEditRefusal *why)
{
    PDFiumEditRequest request = asked;
    const auto refuse = [why](PDFiumEditRefusal reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (why)
        *why = PDFiumEditRefusal::none;
    // A control code in the words stands for a glyph whose text couldn't be read: no font
    // draws it as the page did, so such lines are left as they are.
    const auto readable = [](const QString &line) {
        return std::none_of(line.begin(), line.end(),
                            [](QChar c) { return c.category() == QChar::Other_Control && c != QLatin1Char('\t'); });
    };
    if (!std::all_of(request.lines.begin(), request.lines.end(), readable))
        return refuse(PDFiumEditRefusal::unreadable);
    // Letters written downward would come back as one line across the page; they can still go.
    bool vertical = false;
    std::optional<LoadedPage> loaded = takeRead(bytes, request.pageIndex);
    if (!loaded)
        loaded = loadPage(bytes, request.pageIndex);
    std::unique_ptr<ContentWriter> reader;
    const std::optional<QList<int>> indices =
        loaded ? matchedDrawings(*loaded, bytes, request.pageIndex, request.refs, &vertical, &reader) : std::nullopt;
    if (!indices || indices->isEmpty())
        return refuse(PDFiumEditRefusal::unavailable);
    const QList<TextObjectBox> pageObjects = textObjects(*loaded);
    const QList<Rect> pageText = boxesOf(pageObjects);
    if (request.blockLines.size() <= 1 && !request.refs.isEmpty()) {
        Rect line = request.refs.front().bounds;
        for (const PDFiumTextRef &ref : request.refs)
            line = line.unionWith(ref.bounds);
        if (referenceLines(request.refs).size() == 1)
            request.blockLines = withNeighbourRows(line, pageText);
    }
    if (vertical && hasText(request.lines))
        return refuse(PDFiumEditRefusal::unreadable);
    if (request.onlyMatches) {
        PDFiumEditRefusal reason = PDFiumEditRefusal::none;
        bool setAsProduced = false;
        std::optional<QByteArray> replaced =
            replaceMatchesInPlace(bytes, boxesInTheWay(*loaded, request.onlyMatches->shownOver),
                                  glyphsOverGlyphs(*loaded), *indices, request, pageObjects, reason, setAsProduced);
        if (!replaced || !setAsProduced)
            return replaced ? replaced : refuse(reason);
        std::optional<LoadedPage> now = loadPage(*replaced, request.pageIndex);
        if (!now || !drawsOverNoText(*loaded, *now, request.onlyMatches->shownOver))
            return refuse(PDFiumEditRefusal::landsOnOther);
        if (!staysOnPage(*loaded, *now, request.onlyMatches->page))
            return refuse(PDFiumEditRefusal::offPage);
        keepRead(*replaced, request.pageIndex, std::move(now));
        return replaced;
    }
    if (hasText(request.lines)) {
        // A font set by a graphics state is drawn by readers in different fonts and sizes:
        // where the words stand can't be told, so they aren't set again (they can still go).
        if (!reader || std::any_of(indices->begin(), indices->end(), [&](int index) {
                return reader->page().drawings[index].text.fontFromGraphicsState;
            }))
            return refuse(PDFiumEditRefusal::unreadable);
    }
    PDFiumEditRefusal reason = PDFiumEditRefusal::failed;
    const std::optional<QByteArray> edited = rewrite(bytes, request, *indices, pageObjects, reason);
    if (!edited)
        return refuse(reason);
    std::optional<LoadedPage> now = loadPage(*edited, request.pageIndex);
    if (!now)
        return refuse(PDFiumEditRefusal::failed);
    // What the block lies on (a box holding all of it) is its backdrop, not content in the way.
    Rect block = request.refs.front().bounds;
    for (const PDFiumTextRef &ref : request.refs)
        block = block.unionWith(ref.bounds);
    QList<Rect> inTheWay;
    for (const Rect &other : request.keepClear) {
        if (!other.contains(block))
            inTheWay.append(other);
    }
    if (!drawsOverNoText(*loaded, *now, inTheWay))
        return refuse(PDFiumEditRefusal::landsOnOther);
    if (!staysOnPage(*loaded, *now, request.page))
        return refuse(PDFiumEditRefusal::offPage);
    keepRead(*edited, request.pageIndex, std::move(now));
    return edited;
}

} // namespace qmd::PDFiumTextEngine
