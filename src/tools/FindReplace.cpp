/*
 * Replaces text throughout a document by stepping a ReplaceAllRun to its end, then installing the
 * pages that passed and reporting what was left. The menu command asks for the words and starts a
 * driver that steps the run in timer turns, while runReplaceJobs steps it in a plain loop; both
 * finish in finishRun. A driver is a named child of the workspace, and that name is how the code
 * sees that a run is in progress and how it cancels one. A new run is refused while a driver is
 * still attached.
 */
#include "tools/FindReplace.h"

#include "engine/EditableComponent.h"
#include "engine/PDFiumLibrary.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfView.h"
#include "platform/ui/Alert.h"
#include "tools/DecorationOptions.h"
#include "tools/PageSwap.h"
#include "tools/ReplaceAllRun.h"
#include "tools/ReplaceProgressSheet.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/ShowAlert.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace qmd {

namespace {

const QString kNothingReplaced = QStringLiteral("Nothing Replaced");

// The suffix goes with every count but 1, so 0 reads as a plural.
QString plural(int count, const QString &suffix)
{
    return count == 1 ? QString() : suffix;
}

// "1 match was" / "3 matches were".
QString matchesWere(int count)
{
    return QStringLiteral("%1 match%2 %3").arg(count).arg(plural(count, QStringLiteral("es")),
                                                         count == 1 ? QStringLiteral("was") : QStringLiteral("were"));
}

// "its" / "their", for the line of one match or of several.
QString its(int count)
{
    return count == 1 ? QStringLiteral("its") : QStringLiteral("their");
}

// What the report says beyond the count of what was replaced: the matches left, each kind in
// a paragraph of its own, each match under the one reason it was left for.
QStringList leftParagraphs(const LeftMatches &left)
{
    // Counts of zero add nothing, so the list may be empty. Callers that have a leading sentence
    // of their own put it in front.
    QStringList paragraphs;
    if (left.other > 0)
        paragraphs << QStringLiteral("%1 other match%2 could not be replaced automatically (scanned or rotated pages, "
                                     "paragraphs that wrap across lines, or pages where replacing would have damaged "
                                     "other text). Use the Edit Text tool for those.")
                          .arg(left.other)
                          .arg(plural(left.other, QStringLiteral("es")));
    // The helpers keep number and verb in step: 1 gives "1 match was not replaced ... on its
    // line", 3 gives "3 matches were not replaced ... on their line".
    if (left.notFitting > 0)
        paragraphs << QStringLiteral("%1 not replaced because the new text would not fit on %2 line without moving "
                                     "other words onto other content or changing them. Use the Edit Text tool for "
                                     "those.")
                          .arg(matchesWere(left.notFitting), its(left.notFitting));
    if (left.drawnOver > 0)
        paragraphs << QStringLiteral("%1 not replaced because the new text would have been drawn over other words or "
                                     "content. Use the Edit Text tool for those.")
                          .arg(matchesWere(left.drawnOver));
    if (left.fontLacks > 0)
        paragraphs << QStringLiteral("%1 not replaced because the new text has letters the document's font doesn't "
                                     "have. Use the Edit Text tool for those.")
                          .arg(matchesWere(left.fontLacks));
    if (left.notReadOrWritten > 0)
        paragraphs << QStringLiteral("%1 not replaced because %2 line couldn't be read or written. Use the Edit Text "
                                     "tool for those.")
                          .arg(matchesWere(left.notReadOrWritten), its(left.notReadOrWritten));
    if (left.damaging > 0)
        paragraphs << QStringLiteral("%1 not replaced because replacing %2 would have damaged other text on the page. "
                                     "Use the Edit Text tool for those.")
                          .arg(matchesWere(left.damaging),
                               left.damaging == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    if (left.secondRun > 0)
        paragraphs << QStringLiteral("Replace All stopped early, after more than %1 blocks of text. %2 match%3 on "
                                     "later pages %4 left for a second run: choose Replace All again to replace them.")
                          .arg(kMaxReplaceJobs)
                          .arg(left.secondRun)
                          .arg(plural(left.secondRun, QStringLiteral("es")))
                          .arg(left.secondRun == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    return paragraphs;
}

// The report of a run that is done; installs the pages that passed as one undo step.
void finishRun(AppState &state, const std::shared_ptr<PDFTabDocument> &tab, const QString &find,
               const ReplaceAllRun::Outcome &outcome)
{
    // Outcomes that change nothing are handled first and return, so just a run with passing pages
    // reaches installPages. Here `total` tells text that was found but can't be replaced from text
    // that isn't there at all.
    if (outcome.noJobs) {
        const int total = outcome.total;
        const QString text =
            total > 0 ? QStringLiteral("\"%1\" appears %2 time%3, but not in text that can be replaced automatically "
                                       "(scanned pages, rotated pages, or paragraphs that wrap across lines). Use the "
                                       "Edit Text tool on those.")
                            .arg(find)
                            .arg(total)
                            .arg(plural(total, QStringLiteral("s")))
                      : QStringLiteral("\"%1\" was not found in this document.").arg(find);
        showAlert(kNothingReplaced, text, AlertStyle::informational);
        return;
    }
    if (outcome.noneApplied) {
        // Every match was left where it was: the report says why, as it does for some.
        showAlert(kNothingReplaced, leftParagraphs(outcome.left).join(QStringLiteral("\n\n")),
                  AlertStyle::informational);
        return;
    }
    if (outcome.unreadable) {
        showAlert(kNothingReplaced,
                  QStringLiteral("PDFium couldn't rewrite the text in this document, so nothing was changed."));
        return;
    }
    if (outcome.passing.empty()) {
        // The damage said first, as ever; matches left for other reasons follow.
        LeftMatches others = outcome.left;
        // The leading sentence below already speaks of the damage, so its count is cleared in the
        // copy to keep it from being reported twice.
        others.damaging = 0;
        QStringList paragraphs = leftParagraphs(others);
        paragraphs.prepend(QStringLiteral("Replacing the text would have damaged other text on the page (empty boxes "
                                          "or missing letters), so the document was left exactly as it was."));
        showAlert(kNothingReplaced, paragraphs.join(QStringLiteral("\n\n")));
        return;
    }

    const int pagesPassed = int(outcome.passing.size());
    std::vector<PageSwap> swaps = installPages(state, *tab, outcome.passing, true);
    // Nothing was installed, so no undo step is registered and no success is reported.
    if (swaps.empty())
        return;
    registerPageSwaps(state, tab, QStringLiteral("Replace All"), std::move(swaps), true);
    QStringList paragraphs = leftParagraphs(outcome.left);
    paragraphs.prepend(QStringLiteral("Replaced %1 occurrence%2 on %3 page%4.")
                           .arg(outcome.replaced)
                           .arg(plural(outcome.replaced, QStringLiteral("s")))
                           .arg(pagesPassed)
                           .arg(plural(pagesPassed, QStringLiteral("s"))));
    showAlert(QStringLiteral("Find and Replace"), paragraphs.join(QStringLiteral("\n\n")), AlertStyle::informational);
    if (PdfView *view = state.activePDFView())
        view->cancelPendingRequests();
}

// Nothing, with the alert that says so, when the document can't be read for replacing.
std::unique_ptr<ReplaceAllRun> openRun(const std::shared_ptr<PDFTabDocument> &tab, const QString &find,
                                       const QString &replacement, PdfFindOption options)
{
    // A missing tab is passed on as a null document. Any option other than CaseInsensitive means
    // an exact match of case.
    std::unique_ptr<ReplaceAllRun> run =
        ReplaceAllRun::open(tab ? tab->pdfDocument() : nullptr, find, replacement,
                            options == PdfFindOption::CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    if (!run)
        showAlert(QStringLiteral("Couldn't Read the Document"),
                  QStringLiteral("The document could not be prepared for replacing text. Nothing was changed."));
    return run;
}

// Each turn of the event loop does pieces of the run for about this long, so the window
// draws and takes events between turns.
constexpr qint64 kTurnBudgetNs = 16'000'000;

// How far the run has come, for the sheet: where it is in words, and the bar over the whole
// run, of which reading the pages and checking them take a tenth each.
struct Progress {
    // Empty once the run is done.
    QString detail;
    // Counted in units of kProgressScale, from 0 to 1000.
    int value = 0;
};
// A full bar. Reading covers 0 to 100, replacing 100 to 900 and checking 900 to 1000.
constexpr int kProgressScale = 1000;

Progress progressOf(const ReplaceAllRun &run)
{
    // An empty stage counts as one item, which avoids dividing by zero. `current` is the 1-based
    // item being worked on, capped so that a finished stage of 5 reads "5 of 5" and not "6 of 5".
    const int total = std::max(1, run.totalInStage());
    const int done = std::min(run.doneInStage(), total);
    const int current = std::min(done + 1, total);
    switch (run.stage()) {
    case ReplaceAllRun::Stage::reading:
        // With 3 of 12 pages read, this says page 4 of 12 and the value is 3 * 1000 / 10 / 12 =
        // 25. Multiplying before dividing keeps the integer arithmetic from rounding small steps
        // to 0.
        return {QStringLiteral("Looking for the text on page %1 of %2\u2026").arg(current).arg(total),
                done * kProgressScale / 10 / total};
    case ReplaceAllRun::Stage::replacing:
        // With 50 of 200 lines done, the value is 100 + 50 * 1000 * 8 / 10 / 200 = 300.
        return {QStringLiteral("Replacing line %1 of %2\u2026").arg(current).arg(total),
                kProgressScale / 10 + done * kProgressScale * 8 / 10 / total};
    case ReplaceAllRun::Stage::checking:
        // With 5 of 10 pages checked, the value is 900 + 50 = 950.
        return {QStringLiteral("Checking page %1 of %2\u2026").arg(current).arg(total),
                kProgressScale * 9 / 10 + done * kProgressScale / 10 / total};
    case ReplaceAllRun::Stage::done:
        break;
    }
    return {QString(), kProgressScale};
}

const QString kRunName = QStringLiteral("qmd.replaceAll");

// The workspace's Replace All in progress, kept as a child of the workspace so it ends with
// it. Its pieces run in the turns of one timer, a budget's worth a turn. Nothing of the
// document changes until the last piece is done, so stopping at any point leaves it as it was.
class ReplaceAllDriver : public QObject {
public:
    // `tab` must not be null. The document and revision are read through tab_, because the
    // parameter has been moved from by then; this relies on tab_ being declared before document_
    // and revision_, as members are initialised in declaration order.
    ReplaceAllDriver(AppState &state, std::shared_ptr<PDFTabDocument> tab, QString find,
                     std::unique_ptr<ReplaceAllRun> run)
        : QObject(&state), state_(state), tab_(std::move(tab)), find_(std::move(find)), run_(std::move(run)),
          document_(tab_->pdfDocument()), revision_(tab_->history().contentRevision())
    {
        setObjectName(kRunName);
        // An interval of 0 gives a turn whenever the event loop has dealt with its waiting events.
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, &ReplaceAllDriver::turn);
        // Another document in the window makes the run pointless.
        connect(&state, &AppState::activeTabIDChanged, this, &ReplaceAllDriver::cancel);
        // Opening or closing tabs ends the run too, even if the active one stays the same.
        connect(&state, &AppState::openTabsChanged, this, &ReplaceAllDriver::cancel);
        // The sheet appears after a delay, so a run that finishes sooner never flashes one up.
        QTimer::singleShot(kReplaceProgressDelayMs, this, &ReplaceAllDriver::showSheet);
        timer_.start();
    }

    // Matters when the workspace is destroyed during a run. After end() the pointer is already
    // null, and deleting null does nothing.
    ~ReplaceAllDriver() override { delete sheet_; }

    // Ends the run with nothing changed and nothing said.
    void cancel() { end(); }

private:
    void turn()
    {
        // Pages built from other bytes than the document's now would undo the change made
        // in between: the run gives up.
        if (tab_->pdfDocument() != document_ || tab_->history().contentRevision() != revision_) {
            // Ended before the alert is shown, so no further turn can start while the message is
            // up.
            end();
            showAlert(kNothingReplaced, QStringLiteral("The document changed while the text was being replaced, so "
                                                       "nothing was replaced. Choose Replace All again."));
            return;
        }
        QElapsedTimer clock;
        clock.start();
        bool more = true;
        // At least one piece is done each turn, however long it takes. The clock is read between
        // pieces, so a slow piece can overrun the budget but can't stall the run.
        do
            more = run_->step();
        while (more && clock.nsecsElapsed() < kTurnBudgetNs);
        if (more) {
            showProgress();
            return;
        }
        // What the report needs is moved or copied out first, because end() resets run_ and
        // schedules this object for deletion. Ending before the report also means the sheet is
        // gone and the workspace no longer counts as busy when the alert appears.
        const std::unique_ptr<ReplaceAllRun> run = std::move(run_);
        const std::shared_ptr<PDFTabDocument> tab = tab_;
        const QString find = find_;
        AppState &state = state_;
        end();
        finishRun(state, tab, find, run->outcome());
    }

    void showSheet()
    {
        // The delayed call can arrive between end() and the actual deletion; the missing run tells
        // it to do nothing.
        if (!run_ || sheet_)
            return;
        PdfView *view = state_.activePDFView();
        // Without a view to take the window from, the sheet goes to whichever window is active.
        QWidget *window = view ? view->window() : QApplication::activeWindow();
        sheet_ = new ReplaceProgressSheet(QStringLiteral("Replacing Text"), [this] { cancel(); }, window);
        showProgress();
        sheet_->show();
    }

    void showProgress()
    {
        if (!sheet_ || !run_)
            return;
        const Progress progress = progressOf(*run_);
        sheet_->setProgress(progress.detail, progress.value, kProgressScale);
    }

    // Stops the timer, takes the sheet away and leaves the workspace; gone on a later turn.
    void end()
    {
        // Can be reached twice, for example when closing a tab changes both the active tab and the
        // list of tabs. The second pass finds the timer stopped and the sheet and run gone, and
        // does no harm.
        timer_.stop();
        if (sheet_) {
            sheet_->hide();
            // Deleted later because the call may come from the sheet's own cancel callback, which
            // is still running inside it.
            sheet_->deleteLater();
            sheet_ = nullptr;
        }
        run_.reset();
        // Detaching takes the driver out of runningDriver's search at once, so a new run can start
        // before this object is really deleted. The deletion is deferred because end() is called
        // from the driver's own slots.
        setParent(nullptr);
        deleteLater();
    }

    AppState &state_;
    std::shared_ptr<PDFTabDocument> tab_;
    QString find_;
    // Null once the run has ended or been handed to the report.
    std::unique_ptr<ReplaceAllRun> run_;
    // The document and its content revision as they were at the start; turn() compares both with
    // the tab's present ones before each batch of work.
    std::shared_ptr<PdfDocument> document_;
    qint64 revision_ = 0;
    QTimer timer_;
    // A guarded pointer, as the window that owns the sheet may destroy it first.
    QPointer<ReplaceProgressSheet> sheet_;
};

ReplaceAllDriver *runningDriver(const AppState &state)
{
    // The class has no Q_OBJECT macro, so the search by type would accept any QObject child. The
    // name is what picks out the driver, and no other direct child of the workspace may use it.
    return state.findChild<ReplaceAllDriver *>(kRunName, Qt::FindDirectChildrenOnly);
}

} // namespace

std::optional<ReplacedLines> replacedLines(const EditableComponent &block, const QString &find,
                                           const QString &replacement, Qt::CaseSensitivity sensitivity)
{
    // An empty search text is turned away here, before it could match everywhere.
    if (find.isEmpty() || !block.text.contains(find, sensitivity))
        return std::nullopt;
    // The lines in the text are compared with the lines the block has on the page. Text without a
    // line break that is laid out on 3 lines gives 1 against 3 and is refused; a block with one
    // line or none passes.
    const QStringList lines = block.text.split(QLatin1Char('\n'));
    // A paragraph wrapped across lines cannot be rewritten line for line.
    if (block.lines.size() >= 2 && block.lines.size() != lines.size())
        return std::nullopt;
    ReplacedLines replaced;
    for (QString line : lines) {
        // Counted before the replacement, which changes `line` in place.
        replaced.occurrences += countOccurrences(line, find, sensitivity);
        replaced.lines << line.replace(find, replacement, sensitivity);
    }
    return replaced;
}

int countOccurrences(const QString &line, const QString &find, Qt::CaseSensitivity sensitivity)
{
    // An empty search text would be found at the same place again and again, and the loop below
    // would never end.
    if (find.isEmpty())
        return 0;
    int count = 0;
    // The search resumes after the whole match, so matches don't overlap: "aa" in "aaaa" is found
    // at 0 and 2, which makes 2. QString::replace steps the same way, so the count agrees with
    // what is replaced.
    for (qsizetype from = line.indexOf(find, 0, sensitivity); from >= 0;
         from = line.indexOf(find, from + find.size(), sensitivity))
        ++count;
    return count;
}

void findAndReplace(AppState &state)
{
    const std::shared_ptr<PDFTabDocument> tab = state.activeTab();
    // Checked before asking, so the user isn't shown a form that leads nowhere. startReplaceAll
    // checks again after the answer.
    if (!tab || isReplaceRunning(state))
        return;
    if (!PDFiumLibrary::shared().functions()) {
        showAlert(QStringLiteral("PDFium Engine Not Available"),
                  QStringLiteral("Find and Replace changes the real text inside the PDF, which needs the PDFium "
                                 "engine. Run scripts/bootstrap to install it and try again."));
        return;
    }
    AlertRequest request;
    request.messageText = QStringLiteral("Find and Replace");
    request.informativeText = QStringLiteral(
        "Replaces the text inside the PDF on every page. The old words are removed from the file, not covered. "
        "Works on lines of real text (not scanned images). You can undo this until you save.");
    request.style = AlertStyle::informational;
    request.buttons = {QStringLiteral("Replace All"), QStringLiteral("Cancel")};
    request.accessories = {AlertAccessory::textField({}, QStringLiteral("Find"), 300),
                           AlertAccessory::textField({}, QStringLiteral("Replace with"), 300),
                           AlertAccessory::checkBox(QStringLiteral("Match case"), false)};
    const AlertResponse response = Alert::run(request);
    if (response.button != 0)
        return;
    // The numbers here and in checked(2) are positions in the accessories list above, so
    // reordering the fields means changing them too.
    const QString find = response.text(0);
    const QString replacement = response.text(1);
    // Blank input ends quietly, but the search text itself isn't trimmed: spaces around a word are
    // part of what is looked for. An empty replacement is allowed and removes the matches.
    if (trimmedSpacesAndTabs(find).isEmpty())
        return;
    // An exact comparison, so a change of case alone, such as "word" to "Word", goes ahead.
    if (find == replacement) {
        showAlert(QStringLiteral("Nothing to Change"),
                  QStringLiteral("The text to find and the replacement are the same."), AlertStyle::informational);
        return;
    }
    startReplaceAll(state, tab, find, replacement,
                    response.checked(2) ? PdfFindOption::Literal : PdfFindOption::CaseInsensitive);
}

void startReplaceAll(AppState &state, const std::shared_ptr<PDFTabDocument> &tab, const QString &find,
                     const QString &replacement, PdfFindOption options)
{
    if (isReplaceRunning(state))
        return;
    std::unique_ptr<ReplaceAllRun> run = openRun(tab, find, replacement, options);
    // A run that couldn't be opened has already been reported by openRun; an empty search text
    // ends without a message.
    if (!run || find.isEmpty())
        return;
    // Not kept here: the workspace owns the driver as its parent until end() detaches it and
    // schedules its deletion.
    new ReplaceAllDriver(state, tab, find, std::move(run));
}

bool isReplaceRunning(const AppState &state)
{
    return runningDriver(state) != nullptr;
}

void cancelReplace(AppState &state)
{
    // Without a run in progress there is nothing to do.
    if (ReplaceAllDriver *driver = runningDriver(state))
        driver->cancel();
}

void runReplaceJobs(AppState &state, const std::shared_ptr<PDFTabDocument> &tab, const QString &find,
                    const QString &replacement, PdfFindOption options)
{
    const std::unique_ptr<ReplaceAllRun> run = openRun(tab, find, replacement, options);
    if (!run || find.isEmpty())
        return;
    // Blocks until the last piece is done. No events are handled between pieces here, so there is
    // no sheet, no cancelling and no comparison of revisions as in the driver.
    while (run->step()) {
    }
    finishRun(state, tab, find, run->outcome());
}

} // namespace qmd
