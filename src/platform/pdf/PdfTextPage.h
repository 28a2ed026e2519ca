#pragma once
// The text of one page content as extracted at one moment: characters in reading order,
// with a line break inserted after every line, so that the indices of string() and of
// characters() agree. Immutable and safe to read from any thread.

#include "platform/pdf/PdfSelection.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace qmd {

class PdfPage;

class PdfTextPage {
public:
    PdfTextPage(std::weak_ptr<PdfPage> page, std::vector<PdfTextChar> chars,
                std::shared_ptr<const std::vector<PdfTextFont>> fonts);

    const QString &string() const { return string_; }
    int count() const { return int(chars_.size()); }
    const std::vector<PdfTextChar> &characters() const { return chars_; }
    const std::vector<PdfTextFont> &fonts() const { return *fonts_; }

    // Index of the character whose box holds the point, -1 when none.
    int characterIndex(Point p) const;
    // Index of the character closest to the point (for drags that start beside the text).
    int nearestCharacter(Point p) const;
    // [start, end) of the word or line holding the character.
    std::pair<int, int> wordRange(int index) const;
    std::pair<int, int> lineRange(int index) const;

    PdfSelection selection(int start, int length) const;
    PdfSelection selection(const std::vector<int> &indices) const;
    // Where `needle` starts in string(), in order; a match resumes the search after its end.
    // The line breaks the text inserts match a space (in the needle too), so a phrase may
    // run across lines.
    std::vector<int> find(const QString &needle, Qt::CaseSensitivity cs) const;
    // Characters whose box centre lies in the rect.
    PdfSelection selection(const Rect &rect) const;
    // From the character at (or nearest to) one point to the one at the other, in text order.
    PdfSelection selection(Point from, Point to) const;
    PdfSelection selectionForWord(Point p) const;
    PdfSelection selectionForLine(Point p) const;

private:
    std::weak_ptr<PdfPage> page_;
    std::vector<PdfTextChar> chars_;
    std::shared_ptr<const std::vector<PdfTextFont>> fonts_;
    QString string_;
    struct Line {
        int line;
        int start, end;   // [start, end) in chars_
        Rect bounds;      // union of the boxes with area; null when none
    };
    std::vector<Line> lines_;
};

} // namespace qmd
