// Page text: extraction from a snapshot's content display list into plain characters in
// page space, and the queries and selections built on them.

#include "platform/pdf/PdfInternal.h"
#include "platform/pdf/PdfTextPage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace qmd {

namespace {

// All four corners are transformed and their extremes taken, because slanted or turned text has
// corners in any order; the result is the upright box around them.
Rect quadBounds(fz_quad q, fz_matrix toPage)
{
    const fz_point pts[4] = {fz_transform_point(q.ul, toPage), fz_transform_point(q.ur, toPage),
                             fz_transform_point(q.ll, toPage), fz_transform_point(q.lr, toPage)};
    double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const fz_point &p : pts) {
        x0 = std::min<double>(x0, p.x);
        x1 = std::max<double>(x1, p.x);
        y0 = std::min<double>(y0, p.y);
        y1 = std::max<double>(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Units are judged one at a time, so either half of a surrogate pair counts as part of a word;
// otherwise a word could be cut inside a character. The straight and curly apostrophes keep
// "don't" whole.
bool isWordUnit(char16_t unit)
{
    const QChar c(unit);
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate() || unit == u'_' || unit == u'\''
        || unit == 0x2019;
}

// One non-zero side is enough, so a box with height but no width still counts. Inserted line
// breaks have neither and are left out of hit tests and bounds.
bool hasArea(const Rect &r) { return r.width() > 0 || r.height() > 0; }

// Zero inside the box, otherwise the straight distance to its nearest edge or corner: for a box
// from (0, 0) to (10, 10) and the point (13, 14), dx is 3, dy is 4 and the result 5.
double distanceTo(const Rect &r, Point p)
{
    const double dx = std::max({r.minX() - p.x, 0.0, p.x - r.maxX()});
    const double dy = std::max({r.minY() - p.y, 0.0, p.y - r.maxY()});
    return std::hypot(dx, dy);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Extraction

std::shared_ptr<const PdfTextPage> PdfPageSnapshot::textPage() const
{
    PdfPageSnapshotData &d = *data_;
    // Held through the whole extraction, so a second thread asking for the same text waits and
    // then gets the cached object instead of extracting again.
    std::lock_guard lock(d.textMutex);
    if (d.text)
        return d.text;
    fz_context *ctx = pdfContext();
    std::vector<PdfTextChar> chars;
    auto fonts = std::make_shared<std::vector<PdfTextFont>>();
    fz_stext_page *stext = nullptr;
    if (ctx && d.contents) {
        fz_display_list *list = d.contents;
        pdfTry(ctx, [&] {
            fz_stext_options options{};
            stext = fz_new_stext_page_from_display_list(ctx, list, &options);
        });
    }
    if (stext) {
        // Extracted quads are in the display list's coordinates; the inverse of pageCtm brings
        // them to page space.
        const fz_matrix toPage = fz_invert_matrix(d.pageCtm);
        // Gives each font its place in `fonts` at first use. The keys are bare pointers, good only
        // while `stext` lives, which is why name and style are copied out.
        std::unordered_map<fz_font *, int> fontIndex;
        // Runs on across blocks, so a line number is unique within the page and equal numbers are
        // always neighbours in `chars`.
        int line = 0;
        for (fz_stext_block *block = stext->first_block; block; block = block->next) {
            // Only text blocks use the `u.t` member of the union, so other kinds must be skipped
            // before it is read.
            if (block->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (fz_stext_line *ln = block->u.t.first_line; ln; ln = ln->next) {
                bool any = false;
                Rect last;
                for (fz_stext_char *ch = ln->first_char; ch; ch = ch->next) {
                    PdfTextChar c;
                    c.rect = quadBounds(ch->quad, toPage);
                    c.line = line;
                    c.size = ch->size;
                    // Only the low 24 bits of the colour are taken; the alpha is set to opaque.
                    c.color = 0xff000000u | QRgb(ch->color & 0xffffff);
                    if (ch->font) {
                        auto found = fontIndex.find(ch->font);
                        if (found == fontIndex.end()) {
                            PdfTextFont f;
                            f.name = QString::fromUtf8(fz_font_name(ctx, ch->font));
                            f.bold = fz_font_is_bold(ctx, ch->font);
                            f.italic = fz_font_is_italic(ctx, ch->font);
                            found = fontIndex.emplace(ch->font, int(fonts->size())).first;
                            fonts->push_back(f);
                        }
                        c.font = found->second;
                    }
                    // Values that are no valid code point become U+FFFD, so the character keeps
                    // its place in the text.
                    const char32_t code = ch->c > 0 && ch->c <= 0x10ffff ? char32_t(ch->c) : 0xfffd;
                    // A character beyond the BMP becomes two entries with the same box, font and
                    // line: U+1F600 is stored as D83D then DE00. That keeps one entry for each
                    // UTF-16 unit of string().
                    if (QChar::requiresSurrogates(code)) {
                        c.unit = QChar::highSurrogate(code);
                        chars.push_back(c);
                        c.unit = QChar::lowSurrogate(code);
                        chars.push_back(c);
                    } else {
                        c.unit = char16_t(code);
                        chars.push_back(c);
                    }
                    last = c.rect;
                    any = true;
                }
                // A line without characters gets neither a break nor a number, so every numbered
                // line has at least one character before its break.
                if (any) {
                    // The inserted line break sits, without area, at the end of its line.
                    PdfTextChar brk;
                    brk.unit = u'\n';
                    brk.line = line;
                    brk.rect = Rect(last.maxX(), last.minY(), 0, 0);
                    chars.push_back(brk);
                    ++line;
                }
            }
        }
        fz_drop_stext_page(ctx, stext);
    }
    // The result is cached even when extraction gave nothing, so such a page has an empty text and
    // later calls don't try again.
    d.text = std::make_shared<PdfTextPage>(d.page, std::move(chars), std::move(fonts));
    return d.text;
}

// ---------------------------------------------------------------------------------------
// PdfTextPage

PdfTextPage::PdfTextPage(std::weak_ptr<PdfPage> page, std::vector<PdfTextChar> chars,
                         std::shared_ptr<const std::vector<PdfTextFont>> fonts)
    : page_(std::move(page)), chars_(std::move(chars)), fonts_(std::move(fonts))
{
    // One unit per entry, in the same order, so an offset in string_ is also an index into chars_.
    string_.reserve(qsizetype(chars_.size()));
    for (const PdfTextChar &c : chars_)
        string_.append(QChar(c.unit));
    // Groups neighbouring entries by line number. For "Hi", break, "Yo", break, the lines are [0,
    // 3) and [3, 6), each range including its break.
    for (size_t i = 0; i < chars_.size(); ++i) {
        const PdfTextChar &c = chars_[i];
        if (lines_.empty() || lines_.back().line != c.line)
            lines_.push_back({c.line, int(i), int(i), Rect::null()});
        Line &l = lines_.back();
        l.end = int(i) + 1;
        // Boxes without area are left out, so a break doesn't affect the bounds, and a line with
        // no such box keeps null bounds and is never hit.
        if (hasArea(c.rect))
            l.bounds = l.bounds.isNull() ? c.rect : l.bounds.unionWith(c.rect);
    }
}

// Line bounds rule out whole lines before single characters are tested. Where boxes overlap, the
// first in reading order wins; a point in the gap between two characters gives -1.
int PdfTextPage::characterIndex(Point p) const
{
    for (const Line &l : lines_) {
        if (l.bounds.isNull() || !l.bounds.contains(p))
            continue;
        for (int i = l.start; i < l.end; ++i) {
            if (hasArea(chars_[size_t(i)].rect) && chars_[size_t(i)].rect.contains(p))
                return i;
        }
    }
    return -1;
}

// An exact hit is tried first, then every box with area is measured. The strict comparison gives
// ties to the earlier character, and -1 comes back only when no character has area.
int PdfTextPage::nearestCharacter(Point p) const
{
    const int hit = characterIndex(p);
    if (hit >= 0)
        return hit;
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < chars_.size(); ++i) {
        if (!hasArea(chars_[i].rect))
            continue;
        const double dist = distanceTo(chars_[i].rect, p);
        if (dist < bestDistance) {
            bestDistance = dist;
            best = int(i);
        }
    }
    return best;
}

// Grows from the index in both directions while the neighbours are word units on the same line. In
// "Hi, you" index 5 gives [4, 7), and the comma at index 2 gives just [2, 3). An index out of
// range gives the empty range {0, 0}. A word broken over two lines is not joined.
std::pair<int, int> PdfTextPage::wordRange(int index) const
{
    if (index < 0 || index >= count())
        return {0, 0};
    if (!isWordUnit(chars_[size_t(index)].unit))
        return {index, index + 1};
    const int line = chars_[size_t(index)].line;
    int start = index;
    while (start > 0 && chars_[size_t(start - 1)].line == line && isWordUnit(chars_[size_t(start - 1)].unit))
        --start;
    int end = index + 1;
    while (end < count() && chars_[size_t(end)].line == line && isWordUnit(chars_[size_t(end)].unit))
        ++end;
    return {start, end};
}

// The range includes the inserted break at the line's end; selectionForLine takes it off again.
std::pair<int, int> PdfTextPage::lineRange(int index) const
{
    if (index < 0 || index >= count())
        return {0, 0};
    const int line = chars_[size_t(index)].line;
    for (const Line &l : lines_) {
        if (l.line == line)
            return {l.start, l.end};
    }
    return {index, index + 1};
}

// The other selection overloads end here. Sorting and removing duplicates gives the ascending,
// unique entries that PdfSelection::add relies on when it merges; indices out of range are
// dropped.
PdfSelection PdfTextPage::selection(const std::vector<int> &indices) const
{
    PdfSelection::PageSpan span;
    // The text holds its page only weakly, so once the page is gone the result is an empty
    // selection. While a selection exists, its span keeps the page alive.
    span.page = page_.lock();
    span.fonts = fonts_;
    std::vector<int> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int i : sorted) {
        if (i >= 0 && i < count())
            span.chars.push_back({i, chars_[size_t(i)]});
    }
    if (!span.page || span.chars.empty())
        return {};
    return PdfSelection::fromSpan(std::move(span));
}

std::vector<int> PdfTextPage::find(const QString &needle, Qt::CaseSensitivity cs) const
{
    std::vector<int> offsets;
    // An empty needle must leave here, since the search below moves on by the needle's length and
    // would never advance.
    if (needle.isEmpty())
        return offsets;
    QString pattern = needle;
    // One unit replaces one unit, so offsets in the changed copy still fit string_. In "to be",
    // break, "or", the needle "be or" is found at 3.
    pattern.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString haystack = string_;
    haystack.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Going on after the end of each match means matches don't overlap: "aa" in "aaaa" is found at
    // 0 and 2, not at 1.
    for (qsizetype at = haystack.indexOf(pattern, 0, cs); at >= 0; at = haystack.indexOf(pattern, at + pattern.size(), cs))
        offsets.push_back(int(at));
    return offsets;
}

PdfSelection PdfTextPage::selection(int start, int length) const
{
    // The end is counted from the start as given, not from the clamped one: start -2 with length 5
    // selects [0, 3). A negative length selects nothing.
    const int from = std::max(0, start);
    const int to = std::min(count(), start + std::max(0, length));
    std::vector<int> indices;
    for (int i = from; i < to; ++i)
        indices.push_back(i);
    return selection(indices);
}

PdfSelection PdfTextPage::selection(const Rect &rect) const
{
    // A rectangle dragged up or to the left may have negative sides, so it is put in order before
    // the containment test.
    const Rect r = rect.standardized();
    std::vector<int> indices;
    for (size_t i = 0; i < chars_.size(); ++i) {
        const Rect &c = chars_[i].rect;
        if (hasArea(c) && r.contains(c.center()))
            indices.push_back(int(i));
    }
    return selection(indices);
}

// Either point may come first in the text. Both end characters are included, hence the + 1:
// characters 4 and 7 give a length of 4.
PdfSelection PdfTextPage::selection(Point from, Point to) const
{
    int a = nearestCharacter(from);
    int b = nearestCharacter(to);
    if (a < 0 || b < 0)
        return {};
    if (a > b)
        std::swap(a, b);
    return selection(a, b - a + 1);
}

// Needs a direct hit, unlike the selection between two points: a click beside the text selects
// nothing. On a space or punctuation mark, just that character is selected.
PdfSelection PdfTextPage::selectionForWord(Point p) const
{
    const int i = characterIndex(p);
    if (i < 0)
        return {};
    const auto [start, end] = wordRange(i);
    return selection(start, end - start);
}

PdfSelection PdfTextPage::selectionForLine(Point p) const
{
    int i = characterIndex(p);
    if (i < 0) {
        // Beside the text of a line (between words, past its end) still picks that line.
        for (const Line &l : lines_) {
            // Only the height is compared, so where columns stand side by side the first line in
            // reading order at that height is taken, however far away it is.
            if (!l.bounds.isNull() && p.y >= l.bounds.minY() && p.y <= l.bounds.maxY()) {
                i = l.start;
                break;
            }
        }
    }
    if (i < 0)
        return {};
    auto [start, end] = lineRange(i);
    // The inserted break is left out, so the selected text doesn't end in a newline.
    if (end > start && chars_[size_t(end - 1)].unit == u'\n')
        --end;
    return selection(start, end - start);
}

// ---------------------------------------------------------------------------------------
// PdfSelection

PdfSelection PdfSelection::fromSpan(PageSpan span)
{
    PdfSelection s;
    if (span.page && !span.chars.empty())
        s.spans_.push_back(std::move(span));
    return s;
}

bool PdfSelection::isEmpty() const
{
    return spans_.empty();
}

std::vector<std::shared_ptr<PdfPage>> PdfSelection::pages() const
{
    std::vector<std::shared_ptr<PdfPage>> result;
    for (const PageSpan &span : spans_)
        result.push_back(span.page);
    return result;
}

QString PdfSelection::string() const
{
    QString text;
    for (size_t s = 0; s < spans_.size(); ++s) {
        // Pages are parted by one line break, unless the text so far already ends with one.
        if (s > 0 && !text.endsWith(QLatin1Char('\n')))
            text.append(QLatin1Char('\n'));
        const Entry *prev = nullptr;
        for (const Entry &e : spans_[s].chars) {
            // Fills a gap in the selected indices: a space within a line, a newline between lines.
            // Entries 0-2 and 6-8 of "one or two" on one line become "one r t". Next to a selected
            // line break nothing is added, as the text is already parted there.
            if (prev && e.index != prev->index + 1 && prev->ch.unit != u'\n' && e.ch.unit != u'\n')
                text.append(e.ch.line != prev->ch.line ? QLatin1Char('\n') : QLatin1Char(' '));
            text.append(QChar(e.ch.unit));
            prev = &e;
        }
    }
    return text;
}

Rect PdfSelection::bounds(const PdfPage &page) const
{
    Rect result = Rect::null();
    for (const PageSpan &span : spans_) {
        // Pages are compared by address, so another object for the same page finds nothing here.
        if (span.page.get() != &page)
            continue;
        for (const Entry &e : span.chars) {
            if (!hasArea(e.ch.rect))
                continue;
            result = result.isNull() ? e.ch.rect : result.unionWith(e.ch.rect);
        }
    }
    return result;
}

std::vector<PdfSelection> PdfSelection::selectionsByLine() const
{
    std::vector<PdfSelection> lines;
    for (const PageSpan &span : spans_) {
        size_t i = 0;
        while (i < span.chars.size()) {
            PageSpan line;
            line.page = span.page;
            line.fonts = span.fonts;
            const int number = span.chars[i].ch.line;
            bool visible = false;
            // Entries are in index order, so all those of one line are neighbours and a single
            // pass splits the span. Gaps within a line stay in one selection.
            while (i < span.chars.size() && span.chars[i].ch.line == number) {
                visible = visible || span.chars[i].ch.unit != u'\n';
                line.chars.push_back(span.chars[i]);
                ++i;
            }
            // A line of which only the inserted break was selected has nothing to show and is
            // skipped.
            if (!visible)
                continue;
            PdfSelection s = fromSpan(std::move(line));
            s.color_ = color_;
            lines.push_back(std::move(s));
        }
    }
    return lines;
}

std::vector<PdfTextRun> PdfSelection::runs() const
{
    std::vector<PdfTextRun> result;
    // -1 is a real value, used for entries without a font, so the start value lies below it.
    int lastFont = -2;
    float lastSize = -1;
    QRgb lastColor = 0;
    const std::vector<PdfTextFont> *lastFonts = nullptr;
    for (size_t s = 0; s < spans_.size(); ++s) {
        const PageSpan &span = spans_[s];
        // The break between two pages goes to the last run of the earlier page, so runs don't
        // begin with it.
        if (s > 0 && !result.empty())
            result.back().text.append(QLatin1Char('\n'));
        for (const Entry &e : span.chars) {
            const PdfTextChar &c = e.ch;
            // Inserted line breaks belong to the run they end.
            if (c.font < 0 && !result.empty()) {
                result.back().text.append(QChar(c.unit));
                continue;
            }
            // Font indices mean something only within their own table: index 0 on two pages may be
            // two fonts. Comparing the table pointers as well ends the run when the table changes.
            if (result.empty() || c.font != lastFont || c.size != lastSize || c.color != lastColor
                || span.fonts.get() != lastFonts) {
                PdfTextRun run;
                if (span.fonts && c.font >= 0 && c.font < int(span.fonts->size())) {
                    const PdfTextFont &f = (*span.fonts)[size_t(c.font)];
                    run.fontName = f.name;
                    run.bold = f.bold;
                    run.italic = f.italic;
                }
                run.fontSize = c.size;
                run.color = QColor::fromRgba(c.color);
                result.push_back(run);
                lastFont = c.font;
                lastSize = c.size;
                lastColor = c.color;
                lastFonts = span.fonts.get();
            }
            result.back().text.append(QChar(c.unit));
        }
    }
    return result;
}

std::vector<int> PdfSelection::characterIndices(const PdfPage &page) const
{
    std::vector<int> result;
    for (const PageSpan &span : spans_) {
        if (span.page.get() != &page)
            continue;
        for (const Entry &e : span.chars)
            result.push_back(e.index);
    }
    return result;
}

// Merges page by page: a page not yet present is appended, and one already present gets the new
// characters in place, so each page keeps its position. This selection's own colour stays if it is
// valid.
void PdfSelection::add(const PdfSelection &other)
{
    if (!color_.isValid())
        color_ = other.color_;
    for (const PageSpan &incoming : other.spans_) {
        auto mine = std::find_if(spans_.begin(), spans_.end(),
                                 [&](const PageSpan &s) { return s.page == incoming.page; });
        if (mine == spans_.end()) {
            spans_.push_back(incoming);
            continue;
        }
        std::vector<Entry> extra = incoming.chars;
        // Tables are compared by pointer. The same table needs no change to the incoming font
        // indices, which is the usual case for two selections from one PdfTextPage.
        if (mine->fonts != incoming.fonts) {
            // Text read at different moments: keep both font tables.
            auto merged = std::make_shared<std::vector<PdfTextFont>>(mine->fonts ? *mine->fonts
                                                                                 : std::vector<PdfTextFont>());
            const int offset = int(merged->size());
            if (incoming.fonts)
                merged->insert(merged->end(), incoming.fonts->begin(), incoming.fonts->end());
            // Incoming fonts now stand after the existing ones, so their indices move up: with 3
            // fonts already there, 1 becomes 4. The -1 of entries without a font must stay as it
            // is.
            for (Entry &e : extra) {
                if (e.ch.font >= 0)
                    e.ch.font += offset;
            }
            // A new table is put in place rather than the old one extended, because other
            // selections and the page text may share the old one.
            mine->fonts = std::move(merged);
        }
        std::vector<Entry> combined;
        combined.reserve(mine->chars.size() + extra.size());
        // Both inputs must be ascending by index. For equal indices std::merge puts this
        // selection's entry first and std::unique keeps the first, so its own copy wins: {1, 3}
        // with {2, 3} gives {1, 2, 3}.
        std::merge(mine->chars.begin(), mine->chars.end(), extra.begin(), extra.end(), std::back_inserter(combined),
                   [](const Entry &a, const Entry &b) { return a.index < b.index; });
        combined.erase(std::unique(combined.begin(), combined.end(),
                                   [](const Entry &a, const Entry &b) { return a.index == b.index; }),
                       combined.end());
        mine->chars = std::move(combined);
    }
}

// ---------------------------------------------------------------------------------------
// Page conveniences (main thread)

std::shared_ptr<const PdfTextPage> PdfPage::textPage() const
{
    // Without a snapshot there is no text, and the methods below then return an empty value, 0 or
    // -1. Each call asks for the snapshot anew, so an index from an earlier call fits only while
    // the page's content is unchanged.
    std::shared_ptr<const PdfPageSnapshot> snap = snapshot();
    return snap ? snap->textPage() : nullptr;
}

QString PdfPage::string() const
{
    auto text = textPage();
    return text ? text->string() : QString();
}

int PdfPage::numberOfCharacters() const
{
    auto text = textPage();
    return text ? text->count() : 0;
}

Rect PdfPage::characterBounds(int index) const
{
    auto text = textPage();
    // An index out of range gives a null rectangle, whereas an inserted line break gives a box
    // without area at its line's end.
    if (!text || index < 0 || index >= text->count())
        return Rect::null();
    return text->characters()[size_t(index)].rect;
}

int PdfPage::characterIndex(Point point) const
{
    auto text = textPage();
    return text ? text->characterIndex(point) : -1;
}

PdfSelection PdfPage::selection(int start, int length) const
{
    auto text = textPage();
    return text ? text->selection(start, length) : PdfSelection();
}

PdfSelection PdfPage::selection(const Rect &rect) const
{
    auto text = textPage();
    return text ? text->selection(rect) : PdfSelection();
}

PdfSelection PdfPage::selection(Point from, Point to) const
{
    auto text = textPage();
    return text ? text->selection(from, to) : PdfSelection();
}

PdfSelection PdfPage::selectionForWord(Point point) const
{
    auto text = textPage();
    return text ? text->selectionForWord(point) : PdfSelection();
}

PdfSelection PdfPage::selectionForLine(Point point) const
{
    auto text = textPage();
    return text ? text->selectionForLine(point) : PdfSelection();
}

} // namespace qmd
