#pragma once
// The raw side of a page's content for the engine's content writer: the decoded bytes of each
// content stream of one page, what each character code of one of its fonts shows, and a way
// to give the page new content streams while every other object of the file stays as it was.
// Works on a private copy of a document opened from bytes; main thread only.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qmd {

// One character code of a font: the bytes written in a string, the text its ToUnicode (or
// encoding) gives for it, its advance in thousandths of the text size, and whether the font
// has a glyph for it (a subset may lack the glyph although the code is mapped).
struct PdfFontCode {
    QByteArray code;
    QString text;
    double width = 0;
    bool drawable = false;
};

// Codes from `low` to `high` (their bytes read as one number) take `bytes` bytes.
struct PdfCodeRange {
    int bytes = 1;
    unsigned low = 0, high = 0;
};

struct PdfPageFont {
    bool composite = false; // two-byte codes (a composite font's CMap); else one byte a code
    bool glyphProcedures = false; // a Type 3 font: readers don't agree on what its glyph names say
    // A composite font's CMap whose codes take one byte or two (as a Shift-JIS one's do, or
    // one that keeps four-byte codes for pairs of surrogates): the ranges that tell how many.
    // Empty where every code takes the same number of bytes.
    std::vector<PdfCodeRange> codespace;
    QList<PdfFontCode> codes;     // the codes that show text
    std::vector<float> widths;   // every code's advance in thousandths, by pdfCodeIndex
};

// How many bytes the code at the start of `bytes` takes in the font.
int pdfCodeLength(const PdfPageFont &font, QByteArrayView bytes);

// Where the font's `widths` keep the code's advance: its value, after every two-byte code for
// a one-byte code of a CMap of both; −1 for a code of more bytes.
qsizetype pdfCodeIndex(const PdfPageFont &font, QByteArrayView code);

// A stream of the page's new content: either an existing one, kept as the same object, or new
// bytes written as a new stream object for this page.
struct PdfContentStreamEdit {
    int keptIndex = -1;  // index into the page's current streams, or −1 for `bytes`
    QByteArray bytes;
};

// A resource of a page by its kind (the /Resources key: "ExtGState", "Font", …) and name.
struct PdfResourceName {
    QByteArray kind, name;
};

class PdfPageContent final {
public:
    // Nothing when the bytes don't open (or need a password) or the page is out of range.
    static std::unique_ptr<PdfPageContent> open(const QByteArray &pdf, int pageIndex);
    ~PdfPageContent();
    PdfPageContent(const PdfPageContent &) = delete;
    PdfPageContent &operator=(const PdfPageContent &) = delete;

    // The decoded bytes of each content stream, in /Contents order; nothing when one can't be
    // decoded.
    std::optional<QList<QByteArray>> streams() const;
    // Whether stream `index` is also drawn by another page of the document.
    bool isStreamShared(int index) const;
    // The codes of the page's font resource `name` (without the slash), or of the stand-in
    // readers draw in when the page has no such font; nothing when the font is of a kind not
    // written into here (a CMap of only three- or four-byte codes) or can't be loaded.
    std::optional<PdfPageFont> font(const QByteArray &name) const;

    // The names of the page's font resources; nothing when they can't be read.
    std::optional<QList<QByteArray>> fontNames() const;

    // Whether the page's graphics state resource `name` sets a font (or can't be read).
    bool graphicsStateSetsFont(const QByteArray &name) const;

    // Makes the font resources `names` of page `fromPage` usable under the same names on this
    // page (the font objects themselves stay shared); false when this page already has another
    // font under one of the names, or `fromPage` lacks one.
    bool shareFonts(int fromPage, const QList<QByteArray> &names);

    // Takes the resources `names` of page `from` (in a copy of this document changed elsewhere)
    // into this page under the same names, their objects copied into this document; false when
    // this page already has a resource under one of the names, or `from` lacks one.
    bool adoptResources(const PdfPageContent &from, const QList<PdfResourceName> &names);

    // The document's bytes with the page's /Contents replaced by `streams`; nothing on failure.
    std::optional<QByteArray> writeWithStreams(const QList<PdfContentStreamEdit> &streams) const;

private:
    std::optional<PdfPageFont> loadFont(const QByteArray &name) const;

    struct Data;
    explicit PdfPageContent(std::unique_ptr<Data> data);
    std::unique_ptr<Data> d_;
};

} // namespace qmd
