/*
 * Opens one page of a PDF held in memory, reads its content streams and fonts through MuPDF, and
 * writes the document out again with other content streams. open() yields an object that owns the
 * parsed document, and the other methods work on that one copy. Fonts become tables of code, text
 * and width, kept in a cache for the whole process under a hash of the font's objects.
 * shareFonts() and adoptResources() change the page's resources in the same copy, so they must run
 * before writeWithStreams() for its bytes to include them.
 */
#include "platform/pdf/PdfPageContent.h"

#include "platform/pdf/PdfInternal.h"

#include <QCryptographicHash>

#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

namespace qmd {

// Member order matters: members are destroyed in reverse, so the document, which reads from bytes
// without a copy, goes before the buffer does.
struct PdfPageContent::Data {
    QByteArray bytes; // what the document reads, shared and not copied: outlives it
    PdfOwned<pdf_document> doc;
    pdf_obj *page = nullptr; // borrowed from the document
    int pageIndex = 0;
};

namespace {

// The /Contents entries of a page: one stream, an array of them, or none.
QList<pdf_obj *> contentEntries(fz_context *ctx, pdf_obj *page)
{
    // The entries are borrowed and left as the references the file holds, not resolved. Callers
    // depend on that: pdf_to_num() on an entry gives the stream's object number.
    QList<pdf_obj *> entries;
    pdfTry(ctx, [&] {
        pdf_obj *contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        // pdf_is_array() looks through a reference, so a /Contents that points to an array object
        // is listed entry by entry. Otherwise the reference itself is the single entry.
        if (pdf_is_array(ctx, contents)) {
            for (int i = 0, n = pdf_array_len(ctx, contents); i < n; ++i)
                entries.append(pdf_array_get(ctx, contents, i));
        } else if (contents) {
            entries.append(contents);
        }
    });
    return entries;
}

// Ligature code points read as their letters, which is how new words are spelled.
QString spelledOut(const QString &text)
{
    // Only a lone character from U+FB00 to U+FB06 is changed, so U+FB01 becomes the two letters
    // "fi". Other compatibility characters, which NFKC would also rewrite, stay as they are.
    if (text.size() == 1 && text.at(0).unicode() >= 0xFB00 && text.at(0).unicode() <= 0xFB06)
        return text.normalized(QString::NormalizationForm_KC);
    return text;
}

// The text a CID stands for: the font's ToUnicode map is asked first, then the table MuPDF built
// from the encoding. An empty string means the font gives no text, and loadFont() then records a
// width for the code but no entry to write with.
QString unicodeOf(fz_context *ctx, pdf_font_desc *desc, int cid)
{
    int out[8];
    int count = 0;
    if (desc->to_unicode)
        pdfTry(ctx, [&] { count = pdf_lookup_cmap_full(desc->to_unicode, unsigned(cid), out); });
    if (count > 0 && count <= 8) {
        QString text;
        // One code may stand for several characters, and one above U+FFFF becomes a surrogate
        // pair, so the text can be longer than count.
        for (int i = 0; i < count; ++i)
            text.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&out[i]), 1));
        return text;
    }
    if (desc->cid_to_ucs && size_t(cid) < desc->cid_to_ucs_len) {
        const unsigned short u = desc->cid_to_ucs[cid];
        // Zero and U+FFFD both mean that no character is known, so neither is passed on as text.
        if (u != 0 && u != 0xFFFD)
            return QString(QChar(u));
    }
    return {};
}

constexpr int kMaxFingerprintDepth = 64;

// Feeds everything `obj` holds into `hash`: every value it reaches, streams by their stored
// bytes, references by the order they were first met. Throws (MuPDF) on failure.
void fingerprint(fz_context *ctx, pdf_document *doc, pdf_obj *obj, QCryptographicHash &hash,
                 std::unordered_map<int, int> &met, int depth)
{
    // Nested direct objects count towards the depth as well as references. Going past the limit
    // only costs the caching: font() then loads the font without a key.
    if (depth > kMaxFingerprintDepth)
        fz_throw(ctx, FZ_ERROR_GENERIC, "font objects nested too deeply");
    // Feeds the raw memory of the value, so hashes compare only within one build and machine. That
    // is enough for a cache that lives in the process.
    const auto feed = [&hash](const auto &value) {
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&value), sizeof value));
    };
    if (pdf_is_indirect(ctx, obj)) {
        const int num = pdf_to_num(ctx, obj);
        if (const auto seen = met.find(num); seen != met.end()) {
            hash.addData("R");
            feed(seen->second);
            return;
        }
        // The number is recorded before the object is entered, so a font whose objects point back
        // to one another ends at the "R" branch. Counting from 0 in the order met keeps file
        // numbering out of the hash: objects 12 and 40 in one file and 7 and 9 in another both
        // become 0 and 1.
        met.emplace(num, int(met.size()));
        hash.addData("O");
        fingerprint(ctx, doc, pdf_resolve_indirect(ctx, obj), hash, met, depth + 1);
        if (pdf_obj_num_is_stream(ctx, doc, num)) {
            fz_buffer *raw = pdf_load_raw_stream_number(ctx, doc, num);
            unsigned char *data = nullptr;
            const size_t size = fz_buffer_storage(ctx, raw, &data);
            hash.addData("S");
            feed(size);
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
            fz_drop_buffer(ctx, raw);
        }
    } else if (pdf_is_dict(ctx, obj)) {
        const int n = pdf_dict_len(ctx, obj);
        // Each kind of value starts with its own letter, and containers, strings and streams also
        // give their length. Without these, different structures could feed the same bytes, such
        // as an array of two arrays and one flat array.
        hash.addData("D");
        feed(n);
        for (int i = 0; i < n; ++i) {
            fingerprint(ctx, doc, pdf_dict_get_key(ctx, obj, i), hash, met, depth + 1);
            fingerprint(ctx, doc, pdf_dict_get_val(ctx, obj, i), hash, met, depth + 1);
        }
    } else if (pdf_is_array(ctx, obj)) {
        const int n = pdf_array_len(ctx, obj);
        hash.addData("A");
        feed(n);
        for (int i = 0; i < n; ++i)
            fingerprint(ctx, doc, pdf_array_get(ctx, obj, i), hash, met, depth + 1);
    } else if (pdf_is_name(ctx, obj)) {
        hash.addData("N");
        hash.addData(pdf_to_name(ctx, obj));
        // Names carry no length, so a zero byte ends them. Otherwise the name AB followed by more
        // data could read like a longer name.
        hash.addData(QByteArrayView("\0", 1));
    } else if (pdf_is_string(ctx, obj)) {
        const size_t size = pdf_to_str_len(ctx, obj);
        hash.addData("T");
        feed(size);
        hash.addData(QByteArrayView(pdf_to_str_buf(ctx, obj), qsizetype(size)));
    } else if (pdf_is_int(ctx, obj)) {
        hash.addData("I");
        feed(pdf_to_int64(ctx, obj));
    } else if (pdf_is_real(ctx, obj)) {
        hash.addData("F");
        feed(pdf_to_real(ctx, obj));
    } else if (pdf_is_bool(ctx, obj)) {
        hash.addData(pdf_to_bool(ctx, obj) ? "t" : "f");
    } else {
        hash.addData("n");
    }
}

// Fonts read before, by the fingerprint of their objects: a page edited again, or any page
// that uses the same font, is written with codes read once.
class FontCodesCache {
public:
    // A hit moves to the front, which keeps the list ordered by last use. The returned pointer
    // shares ownership, so the font stays valid even if another thread pushes it out of the cache
    // right after the lock is released.
    std::shared_ptr<const PdfPageFont> find(const QByteArray &key)
    {
        const std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == key) {
                entries_.splice(entries_.begin(), entries_, it);
                return entries_.front().second;
            }
        }
        return nullptr;
    }
    void add(const QByteArray &key, std::shared_ptr<const PdfPageFont> font)
    {
        const std::lock_guard lock(mutex_);
        entries_.emplace_front(key, std::move(font));
        // New fonts enter at the front, so the one dropped at the back is the one unused for
        // longest. Adding a 17th font drops one.
        if (entries_.size() > kEntries)
            entries_.pop_back();
    }

private:
    // A composite font's codes take about a megabyte.
    static constexpr std::size_t kEntries = 16;
    std::mutex mutex_;
    std::list<std::pair<QByteArray, std::shared_ptr<const PdfPageFont>>> entries_;
};

FontCodesCache &fontCodesCache()
{
    // Built on first use, which C++ makes thread safe, and shared by every PdfPageContent in the
    // process.
    static FontCodesCache cache;
    return cache;
}

// A resource name as content writes it, #xx escapes and all, as the key the resource
// dictionary holds: MuPDF's lexer decodes the escapes as it reads the dictionary, and keeps
// the first 127 bytes of a longer name.
QByteArray resourceKey(const QByteArray &name)
{
    constexpr qsizetype readLength = 127;
    // Without a # there is nothing to decode, only the length to cut.
    if (!name.contains('#'))
        return name.left(readLength);
    QByteArray key;
    for (qsizetype i = 0; i < name.size(); ++i) {
        bool hex = false;
        // An escape needs two hex digits after the #, and #00 is not decoded. F#31 becomes F1,
        // while F#3 and F#zz keep their # as an ordinary byte.
        const int value = i + 2 < name.size() && name.at(i) == '#' ? name.mid(i + 1, 2).toInt(&hex, 16) : 0;
        if (hex && value > 0) {
            key.append(char(value));
            i += 2;
        } else {
            key.append(name.at(i));
        }
    }
    // The cut comes after decoding, so an escape counts as one byte towards the 127, not three.
    return key.left(readLength);
}

// The code ranges of a composite font's CMap, when its codes are written across and each
// takes one to four bytes; nothing for a vertical CMap or one without ranges.
std::optional<std::vector<PdfCodeRange>> codespaceOf(const pdf_cmap *cmap)
{
    // wmode is nonzero for vertical writing. The empty result makes loadFont() refuse the font.
    if (!cmap || cmap->wmode != 0 || cmap->codespace_len <= 0)
        return std::nullopt;
    std::vector<PdfCodeRange> ranges;
    for (int i = 0; i < cmap->codespace_len; ++i) {
        const int bytes = cmap->codespace[i].n;
        // One range of an unsupported length refuses the whole CMap, as the codes could not be cut
        // apart reliably without it.
        if (bytes < 1 || bytes > 4)
            return std::nullopt;
        ranges.push_back({bytes, cmap->codespace[i].low, cmap->codespace[i].high});
    }
    return ranges;
}

// Reads the bytes high first: 81 40 gives 0x8140. The code may be at most four bytes long, or the
// leading ones are shifted out.
unsigned valueOf(QByteArrayView code)
{
    unsigned value = 0;
    for (const char byte : code)
        value = (value << 8) | uchar(byte);
    return value;
}

} // namespace

// Tells how many bytes the next code takes at the start of bytes. The result can be larger than
// bytes.size(): a composite font without ranges gives 2 even when one byte is left, so callers
// must check before cutting.
int pdfCodeLength(const PdfPageFont &font, QByteArrayView bytes)
{
    if (font.codespace.empty())
        return font.composite ? 2 : 1;
    // The shortest code a range holds, as readers take it; one byte where none does.
    for (int n = 1; n <= 4 && n <= bytes.size(); ++n) {
        // With a one-byte range 00 to 80 and a two-byte range 8140 to 9FFC, the bytes 81 40 fail
        // at n = 1, since 0x81 is above 0x80, and match at n = 2.
        const unsigned value = valueOf(bytes.first(n));
        for (const PdfCodeRange &range : font.codespace) {
            if (range.bytes == n && value >= range.low && value <= range.high)
                return n;
        }
    }
    return 1;
}

// The place of a code in PdfPageFont::widths, or -1 when its length does not fit the font or is
// over two bytes.
qsizetype pdfCodeIndex(const PdfPageFont &font, QByteArrayView code)
{
    const qsizetype length = font.codespace.empty() ? (font.composite ? 2 : 1) : code.size();
    if (code.size() != length || length > 2)
        return -1;
    const qsizetype value = valueOf(code);
    // In a font of mixed lengths the one-byte codes sit behind all the two-byte ones, so that 41
    // (0x10041) and 00 41 (0x41) do not share a slot.
    return !font.codespace.empty() && length == 1 ? 0x10000 + value : value;
}

PdfPageContent::PdfPageContent(std::unique_ptr<Data> data) : d_(std::move(data)) {}
// Defined here because destroying d_ needs the full definition of Data, which only this source
// has.
PdfPageContent::~PdfPageContent() = default;

// Returns null for empty input, a negative or too large index, a document that needs a password,
// or any failure in MuPDF.
std::unique_ptr<PdfPageContent> PdfPageContent::open(const QByteArray &pdf, int pageIndex)
{
    fz_context *ctx = pdfContext();
    if (!ctx || pdf.isEmpty() || pageIndex < 0)
        return nullptr;
    auto data = std::make_unique<Data>();
    data->bytes = pdf;
    PdfOwned<fz_buffer> buffer;
    PdfOwned<fz_stream> stream;
    pdf_document *doc = nullptr;
    pdf_obj *page = nullptr;
    const bool ok = pdfTry(ctx, [&] {
        buffer.reset(fz_new_buffer_from_shared_data(
            ctx, reinterpret_cast<const unsigned char *>(data->bytes.constData()), size_t(data->bytes.size())));
        stream.reset(fz_open_buffer(ctx, buffer.get()));
        doc = pdf_open_document_with_stream(ctx, stream.get());
        if (pdf_needs_password(ctx, doc) || pageIndex >= pdf_count_pages(ctx, doc))
            fz_throw(ctx, FZ_ERROR_GENERIC, "page out of range");
        page = pdf_lookup_page_obj(ctx, doc, pageIndex);
    });
    // Takes ownership before the result is checked, so a document that opened but then failed the
    // password or page test is dropped on the early return.
    PdfOwned<pdf_document> owned(doc);
    if (!ok || !page)
        return nullptr;
    // The local stream and buffer handles can go at return, since the document keeps its own
    // reference to the stream and the stream to the buffer.
    data->doc = std::move(owned);
    data->page = page;
    data->pageIndex = pageIndex;
    return std::unique_ptr<PdfPageContent>(new PdfPageContent(std::move(data)));
}

// The decoded bytes of each stream, in /Contents order, so positions here are the indexes
// isStreamShared() takes. It is all or nothing: one unreadable stream gives no result, while a
// page without /Contents gives an empty list.
std::optional<QList<QByteArray>> PdfPageContent::streams() const
{
    fz_context *ctx = pdfContext();
    QList<QByteArray> result;
    for (pdf_obj *entry : contentEntries(ctx, d_->page)) {
        PdfOwned<fz_buffer> buffer;
        if (!pdfTry(ctx, [&] { buffer.reset(pdf_load_stream(ctx, entry)); }) || !buffer)
            return std::nullopt;
        result.append(toByteArray(ctx, buffer.get()));
    }
    return result;
}

// Compares object numbers with every other page's entries, so the cost grows with the page count.
// A stream listed twice on this page alone does not count as shared.
bool PdfPageContent::isStreamShared(int index) const
{
    fz_context *ctx = pdfContext();
    const QList<pdf_obj *> own = contentEntries(ctx, d_->page);
    if (index < 0 || index >= own.size())
        return false;
    const int number = pdf_to_num(ctx, own[index]);
    // An object number of 0 means the entry is not a reference, so there is no number to match on
    // another page.
    if (number <= 0)
        return false;
    int pages = 0;
    pdfTry(ctx, [&] { pages = pdf_count_pages(ctx, d_->doc.get()); });
    for (int p = 0; p < pages; ++p) {
        if (p == d_->pageIndex)
            continue;
        pdf_obj *other = nullptr;
        pdfTry(ctx, [&] { other = pdf_lookup_page_obj(ctx, d_->doc.get(), p); });
        for (pdf_obj *entry : other ? contentEntries(ctx, other) : QList<pdf_obj *>()) {
            if (pdf_to_num(ctx, entry) == number)
                return true;
        }
    }
    return false;
}

std::optional<PdfPageFont> PdfPageContent::font(const QByteArray &name) const
{
    fz_context *ctx = pdfContext();
    // What a font's codes show depends on its objects only: a font met before in any
    // document is not loaded again.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::unordered_map<int, int> met;
    // known stays false when the font is missing, is nested too deeply or can't be read.
    // loadFont() still runs then, but its result is not cached because there is no key for it.
    const bool known = pdfTry(ctx, [&] {
        pdf_obj *resources = pdf_dict_get_inheritable(ctx, d_->page, PDF_NAME(Resources));
        pdf_obj *dict = pdf_dict_gets(ctx, pdf_dict_get(ctx, resources, PDF_NAME(Font)), resourceKey(name).constData());
        if (!pdf_is_dict(ctx, dict))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no font");
        fingerprint(ctx, d_->doc.get(), dict, hash, met, 0);
    });
    const QByteArray key = known ? hash.result() : QByteArray();
    if (known) {
        // The caller gets a copy, made outside the cache's lock; the cached font itself is const
        // and never changes.
        if (const std::shared_ptr<const PdfPageFont> cached = fontCodesCache().find(key))
            return *cached;
    }
    std::optional<PdfPageFont> loaded = loadFont(name);
    if (loaded && known)
        fontCodesCache().add(key, std::make_shared<const PdfPageFont>(*loaded));
    return loaded;
}

// Builds the code tables from MuPDF's font. Nothing is returned for a font that can't be loaded, a
// composite font whose CMap codespaceOf() refuses, or one whose codes are all three or all four
// bytes long.
std::optional<PdfPageFont> PdfPageContent::loadFont(const QByteArray &name) const
{
    fz_context *ctx = pdfContext();
    pdf_font_desc *desc = nullptr;
    bool type0 = false;
    const bool ok = pdfTry(ctx, [&] {
        pdf_obj *resources = pdf_dict_get_inheritable(ctx, d_->page, PDF_NAME(Resources));
        pdf_obj *dict = pdf_dict_gets(ctx, pdf_dict_get(ctx, resources, PDF_NAME(Font)), resourceKey(name).constData());
        // A font the page doesn't have is drawn in the renderer's stand-in; text written in
        // it under the same name is drawn as the page's other text in it is.
        if (!dict) {
            desc = pdf_load_hail_mary_font(ctx, d_->doc.get());
            return;
        }
        if (!pdf_is_dict(ctx, dict))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no font to write into");
        type0 = pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)), PDF_NAME(Type0));
        desc = pdf_load_font(ctx, d_->doc.get(), resources, dict);
    });
    // A simple font gets an empty list, not an empty optional, so the test below refuses only
    // composite fonts with an unusable CMap.
    const std::optional<std::vector<PdfCodeRange>> ranges =
        ok && desc && type0 ? codespaceOf(desc->encoding) : std::vector<PdfCodeRange>{};
    if (!ok || !desc || !ranges) {
        if (desc)
            pdf_drop_font(ctx, desc);
        return std::nullopt;
    }
    const auto takes = [&](int bytes) {
        return std::any_of(ranges->begin(), ranges->end(), [&](const PdfCodeRange &r) { return r.bytes == bytes; });
    };
    // The sum counts the different code lengths in use; more than one makes the font mixed.
    const bool mixed = takes(1) + takes(2) + takes(3) + takes(4) > 1;
    // Codes of three or four bytes alone can't be kept in this layer's tables.
    if (!mixed && (takes(3) || takes(4))) {
        pdf_drop_font(ctx, desc);
        return std::nullopt;
    }
    PdfPageFont result;
    // composite here means that every code is two bytes. A Type 0 font with only one-byte codes
    // leaves it false and is cut like a simple font.
    result.composite = takes(2) && !mixed;
    // Must be set before the loop below, which calls pdfCodeLength() and pdfCodeIndex() on result.
    // Codes of three or four bytes in a mixed font are still cut correctly through these ranges,
    // though they get no entry in the tables.
    if (mixed)
        result.codespace = *ranges;
    result.glyphProcedures = desc->font && desc->font->t3procs;
    // The sizes match what pdfCodeIndex() returns: 0x10100 is 65536 two-byte slots plus 256 for
    // the one-byte codes behind them.
    result.widths.resize(mixed ? 0x10100 : result.composite ? 0x10000 : 0x100);
    // The codes of one byte and of two (a simple font's are all of one). Neither look-up below
    // throws.
    for (const int length : {1, 2}) {
        if (type0 ? !takes(length) : length != 1)
            continue;
        for (unsigned value = 0; value <= (length == 1 ? 0xFFu : 0xFFFFu); ++value) {
            // Bytes high first.
            const char raw[2] = {char(length == 2 ? value >> 8 : value & 0xFF), char(value & 0xFF)};
            const QByteArrayView bytes(raw, length);
            // Keeps only codes a reader would cut at this length. If 00 is itself a one-byte code,
            // 00 41 would be read as 00 and then 41, so it must not be offered as one code.
            if (mixed && pdfCodeLength(result, bytes) != length)
                continue;
            // A composite font's CMap (Identity-H or a stream of its own) gives each code its
            // CID; a simple font's codes are its CIDs.
            const int cid = type0 ? pdf_lookup_cmap(desc->encoding, value) : int(value);
            if (cid < 0)
                continue;
            const size_t index = size_t(pdfCodeIndex(result, bytes));
            // Stored before the text is looked up, so text already on the page can be measured
            // even in codes that have no known characters.
            result.widths[index] = float(pdf_lookup_hmtx(ctx, desc, cid).w);
            const QString text = unicodeOf(ctx, desc, cid);
            if (text.isEmpty())
                continue;
            PdfFontCode code;
            code.code = bytes.toByteArray();
            code.text = spelledOut(text);
            code.width = result.widths[index];
            const int gid = pdf_font_cid_to_gid(ctx, desc, cid);
            // A Type 3 font draws only the codes its encoding gives a procedure.
            fz_buffer **procs = desc->font ? desc->font->t3procs : nullptr;
            // Glyph 0 is the missing-glyph shape, so it does not count as drawable. The 256 limit
            // keeps the index inside the Type 3 procedure table.
            code.drawable = gid > 0 && (!procs || (gid < 256 && procs[gid]));
            result.codes.append(code);
        }
    }
    pdf_drop_font(ctx, desc);
    return result;
}

// The names are the dictionary's keys with escapes already decoded. A page without fonts gives an
// empty list; no value means that reading failed.
std::optional<QList<QByteArray>> PdfPageContent::fontNames() const
{
    fz_context *ctx = pdfContext();
    QList<QByteArray> names;
    const bool ok = pdfTry(ctx, [&] {
        pdf_obj *fonts = pdf_dict_get(ctx, pdf_dict_get_inheritable(ctx, d_->page, PDF_NAME(Resources)), PDF_NAME(Font));
        for (int i = 0, count = pdf_dict_len(ctx, fonts); i < count; ++i) {
            if (const char *name = pdf_to_name(ctx, pdf_dict_get_key(ctx, fonts, i)); name && *name)
                names.append(QByteArray(name));
        }
    });
    return ok ? std::optional<QList<QByteArray>>(names) : std::nullopt;
}

bool PdfPageContent::graphicsStateSetsFont(const QByteArray &name) const
{
    fz_context *ctx = pdfContext();
    // Starts as true, so a graphics state that is missing or can't be read is reported as setting
    // a font. Only a dictionary seen to lack /Font gives false.
    bool sets = true;
    pdfTry(ctx, [&] {
        pdf_obj *resources = pdf_dict_get_inheritable(ctx, d_->page, PDF_NAME(Resources));
        pdf_obj *state = pdf_dict_gets(ctx, pdf_dict_get(ctx, resources, PDF_NAME(ExtGState)), resourceKey(name).constData());
        sets = !pdf_is_dict(ctx, state) || pdf_dict_get(ctx, state, PDF_NAME(Font)) != nullptr;
    });
    return sets;
}

// Makes fonts of another page of the same document usable here under the same names. The names are
// looked up as given, without resourceKey(), so they must be decoded keys like those from
// fontNames().
bool PdfPageContent::shareFonts(int fromPage, const QList<QByteArray> &names)
{
    fz_context *ctx = pdfContext();
    pdf_document *doc = d_->doc.get();
    pdf_obj *source = nullptr;
    if (!pdfTry(ctx, [&] { source = pdf_lookup_page_obj(ctx, doc, fromPage); }) || !source)
        return false;
    // Found first, so a refusal changes nothing.
    std::vector<pdf_obj *> fonts;
    bool ok = pdfTry(ctx, [&] {
        pdf_obj *from = pdf_dict_get(ctx, pdf_dict_get_inheritable(ctx, source, PDF_NAME(Resources)), PDF_NAME(Font));
        pdf_obj *here = pdf_dict_get(ctx, pdf_dict_get_inheritable(ctx, d_->page, PDF_NAME(Resources)), PDF_NAME(Font));
        for (const QByteArray &name : names) {
            pdf_obj *font = pdf_dict_gets(ctx, from, name.constData());
            pdf_obj *present = pdf_dict_gets(ctx, here, name.constData());
            // A name already in use here is accepted if it means the same font: the same object
            // number when it is a reference, equal contents when it is written in place.
            const bool same = present
                && (pdf_to_num(ctx, present) ? pdf_to_num(ctx, present) == pdf_to_num(ctx, font)
                                             : pdf_objcmp(ctx, present, font) == 0);
            if (!font || (present && !same))
                fz_throw(ctx, FZ_ERROR_GENERIC, "font name taken");
            fonts.push_back(font);
        }
    });
    if (!ok)
        return false;
    // The page gets resource and font dictionaries of its own, so no other page changes.
    return pdfTry(ctx, [&] {
        // The resources may be inherited from a parent node or be an object several pages refer
        // to. Writing into them directly would change those pages too. The copy is shallow, so its
        // entries still point to the same objects.
        pdf_obj *resources = pdf_dict_get_inheritable(ctx, d_->page, PDF_NAME(Resources));
        pdf_obj *own = resources ? pdf_copy_dict(ctx, resources) : pdf_new_dict(ctx, doc, 2);
        // The page takes over the reference, and own stays usable below because the page now holds
        // it.
        pdf_dict_put_drop(ctx, d_->page, PDF_NAME(Resources), own);
        pdf_obj *fontDict = pdf_dict_get(ctx, own, PDF_NAME(Font));
        pdf_obj *ownFonts = fontDict ? pdf_copy_dict(ctx, fontDict) : pdf_new_dict(ctx, doc, int(names.size()));
        pdf_dict_put_drop(ctx, own, PDF_NAME(Font), ownFonts);
        for (qsizetype i = 0; i < names.size(); ++i)
            pdf_dict_puts(ctx, ownFonts, names[i].constData(), fonts[size_t(i)]);
    });
}

// Copies resources from another document into this one under their old names. Any name already
// taken here is a refusal, even for an equal object, unlike in shareFonts(), where object numbers
// of one document can be compared.
bool PdfPageContent::adoptResources(const PdfPageContent &from, const QList<PdfResourceName> &names)
{
    fz_context *ctx = pdfContext();
    pdf_document *doc = d_->doc.get();
    // Found first, so a refusal changes nothing.
    std::vector<pdf_obj *> found;
    const bool ok = pdfTry(ctx, [&] {
        pdf_obj *theirs = pdf_dict_get_inheritable(ctx, from.d_->page, PDF_NAME(Resources));
        pdf_obj *ours = pdf_dict_get_inheritable(ctx, d_->page, PDF_NAME(Resources));
        for (const PdfResourceName &entry : names) {
            pdf_obj *object = pdf_dict_gets(ctx, pdf_dict_gets(ctx, theirs, entry.kind.constData()), entry.name.constData());
            if (!object || pdf_dict_gets(ctx, pdf_dict_gets(ctx, ours, entry.kind.constData()), entry.name.constData()))
                fz_throw(ctx, FZ_ERROR_GENERIC, "resource missing or name taken");
            found.push_back(object);
        }
    });
    if (!ok)
        return false;
    // The page gets a resource dictionary of its own, so no other page changes.
    pdf_graft_map *map = nullptr;
    const bool adopted = pdfTry(ctx, [&] {
        // One map serves all the names, so an object that several of them reach, such as a common
        // font file, is copied into this document once.
        map = pdf_new_graft_map(ctx, doc);
        pdf_obj *resources = pdf_dict_get_inheritable(ctx, d_->page, PDF_NAME(Resources));
        pdf_obj *own = resources ? pdf_copy_dict(ctx, resources) : pdf_new_dict(ctx, doc, 2);
        pdf_dict_put_drop(ctx, d_->page, PDF_NAME(Resources), own);
        for (qsizetype i = 0; i < names.size(); ++i) {
            pdf_obj *kind = pdf_dict_gets(ctx, own, names[i].kind.constData());
            // The dictionary of the kind may also be shared with other pages, so it is copied
            // before the name goes in. For a second name of the same kind this copies the page's
            // own dictionary again, and the earlier name stays in it.
            pdf_obj *ownKind = kind ? pdf_copy_dict(ctx, kind) : pdf_new_dict(ctx, doc, 1);
            pdf_dict_puts_drop(ctx, own, names[i].kind.constData(), ownKind);
            pdf_dict_puts_drop(ctx, ownKind, names[i].name.constData(),
                               pdf_graft_mapped_object(ctx, map, found[size_t(i)]));
        }
    });
    // Runs after success and failure alike; MuPDF accepts null here if the map was never made.
    pdf_drop_graft_map(ctx, map);
    return adopted;
}

// Although const, this changes the document behind d_: once /Contents is replaced, streams() and
// isStreamShared() read the new list.
std::optional<QByteArray> PdfPageContent::writeWithStreams(const QList<PdfContentStreamEdit> &streams) const
{
    fz_context *ctx = pdfContext();
    pdf_document *doc = d_->doc.get();
    const QList<pdf_obj *> old = contentEntries(ctx, d_->page);
    const bool ok = pdfTry(ctx, [&] {
        pdf_obj *array = pdf_new_array(ctx, doc, int(streams.size()));
        pdf_dict_put_drop(ctx, d_->page, PDF_NAME(Contents), array);
        for (const PdfContentStreamEdit &edit : streams) {
            // Zero or more names an existing entry by its position; a negative index means that
            // edit.bytes becomes a new stream.
            if (edit.keptIndex >= 0) {
                if (edit.keptIndex >= old.size())
                    fz_throw(ctx, FZ_ERROR_GENERIC, "no such stream");
                pdf_array_push(ctx, array, old[edit.keptIndex]);
                continue;
            }
            // New content goes into an object of its own and no existing stream is overwritten, so
            // another page that shares the old stream still draws the same.
            fz_buffer *bytes = fz_new_buffer_from_copied_data(
                ctx, reinterpret_cast<const unsigned char *>(edit.bytes.constData()), size_t(edit.bytes.size()));
            pdf_obj *volatile stream = nullptr; // set inside fz_try
            // The buffer has to be dropped on both paths. The rethrow then carries a failure to
            // the enclosing pdfTry(), which makes the whole call return nothing.
            fz_try(ctx) { stream = pdf_add_stream(ctx, doc, bytes, nullptr, 0); }
            fz_always(ctx) { fz_drop_buffer(ctx, bytes); }
            fz_catch(ctx) { fz_rethrow(ctx); }
            pdf_array_push_drop(ctx, array, stream);
        }
    });
    if (!ok)
        return std::nullopt;
    return editedBytes(ctx, doc);
}

} // namespace qmd
