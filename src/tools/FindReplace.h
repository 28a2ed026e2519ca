#pragma once
// Find and Replace of the words really stored in the pages: every text block holding the
// search text is rewritten by the text engine, each rewritten page is compared by rendering
// with the old one so no other text on it is damaged, and the pages that pass are swapped in
// as one undo step "Replace All". Reports by alerts. Main thread only.

#include "platform/pdf/PdfTypes.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace qmd {

class AppState;
class EditableComponent;
class PDFTabDocument;

// Jobs are no longer collected after the page on which their number first passes this.
inline constexpr int kMaxReplaceJobs = 800;

// The menu and sidebar command: asks for the texts, then replaces in the active document.
void findAndReplace(AppState &state);

// Replaces `find` by `replacement` in the tab's document; `options` is Literal (match case)
// or CaseInsensitive.
void runReplaceJobs(AppState &state, const std::shared_ptr<PDFTabDocument> &tab, const QString &find,
                    const QString &replacement, PdfFindOption options);

// A text block's lines with every match replaced, and how many matches there were; nothing
// when the block does not hold the text or is a paragraph wrapped across lines (its text
// has another number of lines than the block has line rectangles).
struct ReplacedLines {
    QStringList lines;
    int occurrences = 0;
};
std::optional<ReplacedLines> replacedLines(const EditableComponent &block, const QString &find,
                                           const QString &replacement, Qt::CaseSensitivity sensitivity);

// Non-overlapping matches of `find` in `line`, left to right; 0 for an empty find text.
int countOccurrences(const QString &line, const QString &find, Qt::CaseSensitivity sensitivity);

} // namespace qmd
