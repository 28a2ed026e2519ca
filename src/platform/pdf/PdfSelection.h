#pragma once
// A text selection: characters on one or more pages, in page order of addition and
// character order within a page. A value; it keeps a copy of what it needs of each page's
// text, so it stays readable after the page changes and holds no text cache alive.

#include "platform/pdf/PdfTypes.h"

#include <QColor>
#include <QString>

#include <memory>
#include <vector>

namespace qmd {

class PdfPage;
class PdfTextPage;

// One selected character as the page's text reports it.
struct PdfTextChar {
    char16_t unit = 0;   // one UTF-16 unit; a character beyond the BMP takes two entries
    Rect rect;           // page space; empty for the line breaks the text inserts
    int line = 0;        // line number within the page's text
    int font = -1;       // index into the page's fonts, -1 for inserted line breaks
    float size = 0;      // font size in points
    QRgb color = 0xff000000;
};

struct PdfTextFont {
    QString name;        // as stored, subset tag included
    bool bold = false;
    bool italic = false;
};

// A stretch of the selection in one font, size and colour (what an attributed string gives).
struct PdfTextRun {
    QString text;
    QString fontName;
    double fontSize = 0;
    QColor color;
    bool bold = false;
    bool italic = false;
};

class PdfSelection {
public:
    PdfSelection() = default;

    bool isEmpty() const;
    // Pages touched, in the order they were added.
    std::vector<std::shared_ptr<PdfPage>> pages() const;
    QString string() const;
    // Union of the selected characters' boxes on the page; Rect::null() when none there.
    Rect bounds(const PdfPage &page) const;
    // One selection per text line, in order.
    std::vector<PdfSelection> selectionsByLine() const;
    std::vector<PdfTextRun> runs() const;
    // Character indices selected on the page, ascending.
    std::vector<int> characterIndices(const PdfPage &page) const;

    // Union with another selection.
    void add(const PdfSelection &other);

    // Colour used when the selection is shown as a highlight.
    QColor color() const { return color_; }
    void setColor(const QColor &color) { color_ = color; }

    // Built by PdfTextPage from characters of one page.
    struct Entry {
        int index = 0;
        PdfTextChar ch;
    };
    struct PageSpan {
        std::shared_ptr<PdfPage> page;
        std::shared_ptr<const std::vector<PdfTextFont>> fonts;
        std::vector<Entry> chars; // ascending index, unique
    };
    static PdfSelection fromSpan(PageSpan span);
    const std::vector<PageSpan> &spans() const { return spans_; }

private:
    std::vector<PageSpan> spans_;
    QColor color_;
};

} // namespace qmd
