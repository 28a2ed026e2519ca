#pragma once
// Find and Replace of the words really stored in the pages: every text block holding the
// search text is rewritten by the text engine, each rewritten page is compared by rendering
// with the old one so no other text on it is damaged, and the pages that pass are swapped in
// as one undo step "Replace All". Reports by alerts. Main thread only (the engine is).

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

// A run that lasts longer than this shows its progress sheet; shorter ones show none.
inline constexpr int kReplaceProgressDelayMs = 500;

// Replaces `find` by `replacement` in the tab's document; `options` is Literal (match case)
// or CaseInsensitive. Returns at once: the work is done in small pieces between the window's
// events, a run that goes on past kReplaceProgressDelayMs shows its progress on a sheet whose
// "Cancel" stops it, and the report alerts come when it is done. Nothing happens while the
// window's workspace has a run going.
void startReplaceAll(AppState &state, const std::shared_ptr<PDFTabDocument> &tab, const QString &find,
                     const QString &replacement, PdfFindOption options);

// True while a run started by startReplaceAll for this workspace goes on.
bool isReplaceRunning(const AppState &state);
// Stops the workspace's run: the document stays exactly as it was, with no undo step and no
// alert.
void cancelReplace(AppState &state);

// The same run done to its end before returning, without progress or a way to stop it.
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
