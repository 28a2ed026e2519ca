/*
 * Exports a compressed, searchable or flattened copy of the active document while the window stays
 * usable. exportCopy asks for the destination and takes a snapshot of the document's bytes on the
 * main thread, writeCopy turns the snapshot into a checked and staged file in the background, and
 * finishCopy commits it and reports. A CopyJob ties these steps together: its entry in
 * runningCopies marks the window as busy, and its flag carries a cancel to the background thread.
 * A job must be registered before its work is queued, since progress reports from an unregistered
 * job are dropped.
 */
#include "tools/OutputCopies.h"

#include "platform/dispatch/BackgroundQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/ui/SavePanel.h"
#include "tools/OutputFolder.h"
#include "tools/PrivateFiles.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"
#include "workspace/FileSizeText.h"
#include "workspace/SafeWrite.h"
#include "workspace/ShowAlert.h"

#include <QFileInfo>
#include <QPointer>

#include <atomic>
#include <map>
#include <memory>

namespace qmd {

namespace {

// One running copy. The cancel flag is read by the background thread before every page.
struct CopyJob {
    // Set by cancelCopy or when the window is destroyed, and not cleared again; each run gets a
    // new job, so an old cancel cannot stop a later copy.
    std::atomic<bool> cancelled{false};
};

// The running copy of each window; main thread only.
std::map<const AppState *, std::shared_ptr<CopyJob>> &runningCopies()
{
    static std::map<const AppState *, std::shared_ptr<CopyJob>> jobs;
    return jobs;
}

// Compares the job itself and not just the window, because a window may have started another copy
// after cancelling this one.
bool isCurrentJob(const AppState &state, const std::shared_ptr<CopyJob> &job)
{
    const auto &jobs = runningCopies();
    const auto found = jobs.find(&state);
    return found != jobs.end() && found->second == job;
}

// Erases by job, so the late end of a cancelled copy leaves the entry of the window's next copy in
// place. Does nothing when the job is already gone.
void forgetJob(const std::shared_ptr<CopyJob> &job)
{
    std::erase_if(runningCopies(), [&](const auto &entry) { return entry.second == job; });
}

// What the background thread hands back: the private folder holding the written copy, the
// copy staged beside the destination once it was verified, and what the writer reported.
// Whatever is not used is removed when the outcome goes.
struct CopyOutcome {
    std::optional<PrivateFolder> folder;
    bool written = false;
    // True only when the written file opened again with the expected number of pages; without it
    // nothing is staged.
    bool verified = false;
    std::optional<StagedFile> staged;
    bool cancelled = false;
    // The two counts differ when recognition ran on a page but found no text there; copyReport
    // words its message by them.
    int pagesRecognized = 0;
    int pagesWithRecognizedText = 0;
};

// Everything slow happens here, off the main thread: writing the copy into a private folder,
// opening it again to check it, and copying it beside the destination. The main thread only
// renames it into place.
CopyOutcome writeCopy(const QByteArray &snapshot, CopyKind kind, int pageCount, const QString &destination,
                      const std::shared_ptr<CopyJob> &job, const std::function<void(int, int)> &progress)
{
    CopyOutcome outcome;
    PdfCopyRequest request;
    request.option = copyKindRow(kind).option;
    // Called before each page with a 0-based index; returning false asks the writer to stop. The
    // closure refers to this call's arguments, so the request must not be kept beyond it.
    request.beforePage = [&](int page, int count) {
        if (job->cancelled.load())
            return false;
        progress(page, count);
        return true;
    };
    PdfCopyResult result = writeDerivedCopy(snapshot, request);
    // The second writer is tried only when the first gave no bytes for a reason other than a
    // cancel; otherwise cancelling would start the work over.
    if (!result.bytes && !result.cancelled && !job->cancelled.load())
        result = LegacyExport::write(copyKindRow(kind).legacyMode, snapshot, request);
    // The job's flag counts as well, since a cancel may come after the last page, when the writer
    // no longer asks.
    outcome.cancelled = result.cancelled || job->cancelled.load();
    outcome.pagesRecognized = result.pagesRecognized;
    outcome.pagesWithRecognizedText = result.pagesWithRecognizedText;
    if (!result.bytes || outcome.cancelled)
        return outcome;
    outcome.folder = PrivateFolder::create();
    if (!outcome.folder)
        return outcome;
    const QString copyPath =
        outcome.folder->filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf"));
    outcome.written = writePrivateFile(copyPath, *result.bytes) == 0;
    // The check reads the file back from disk and compares its page count with the document's, so
    // a truncated or unreadable copy does not reach the destination.
    outcome.verified = outcome.written && pdfFilePageCount(copyPath) == pageCount;
    // Writing and checking take time, so the flag is read once more before anything is placed
    // beside the destination.
    outcome.cancelled = job->cancelled.load();
    if (!outcome.verified || outcome.cancelled)
        return outcome;
    // Staged from the same bytes that were written and checked; the destination itself stays
    // untouched until finishCopy commits.
    outcome.staged.emplace(StagedFile::stage(destination, *result.bytes));
    return outcome;
}

void finishCopy(AppState &state, CopyKind kind, CopyOutcome outcome, const QString &destination, qint64 snapshotSize)
{
    // The busy card goes first, so that no alert below opens on top of it.
    state.setBusyMessage(std::nullopt);
    if (!outcome.verified || !outcome.staged) {
        // The staged file and the private folder are released before the alert, which would
        // otherwise keep them on disk until it is closed.
        outcome.staged.reset();
        outcome.folder.reset();
        showAlert(QStringLiteral("Export Failed"),
                  QStringLiteral("The copy could not be created. Your document was not changed."));
        return;
    }
    // commit gives 0 on success, or an error number that the alert turns into a message with the
    // file's name.
    if (const int error = outcome.staged->commit()) {
        outcome.staged.reset();
        outcome.folder.reset();
        showSaveFailedAlert(SaveError::fileSystem(error, QFileInfo(destination).fileName()));
        return;
    }
    // Nothing of the copy is left in the temporary folder while the alert is up.
    outcome.folder.reset();
    const QFileInfo written(destination);
    // The new size is read from the file now at the destination, not from the bytes in memory.
    const CopyReport report = copyReport(kind, snapshotSize, written.exists() ? written.size() : 0,
                                         outcome.pagesRecognized, outcome.pagesWithRecognizedText);
    showAlert(report.title, report.text, AlertStyle::informational);
}

} // namespace

CopyKind copyKindFromCommand(int kind)
{
    switch (kind) {
    case 0:
        return CopyKind::compressed;
    case 1:
        return CopyKind::searchable;
    // Any number other than 0 and 1 means flattened, so an unknown command still gives a valid
    // kind.
    default:
        return CopyKind::flattened;
    }
}

// The one place that ties a kind to its file name suffix, busy text and the options of both
// writers; a new kind needs a row here, a command number and a report.
CopyKindRow copyKindRow(CopyKind kind)
{
    switch (kind) {
    case CopyKind::compressed:
        return {QStringLiteral("compressed"), QStringLiteral("Compressing\u2026"), PdfCopyOption::compressImages,
                LegacyExport::Mode::compressed};
    case CopyKind::searchable:
        return {QStringLiteral("searchable"),
                QStringLiteral("Recognizing text\u2026 this can take a while for long scans."),
                PdfCopyOption::addRecognizedText, LegacyExport::Mode::searchable};
    case CopyKind::flattened:
        break;
    }
    return {QStringLiteral("flattened"), QStringLiteral("Flattening annotations\u2026"), PdfCopyOption::burnInAnnotations,
            LegacyExport::Mode::flattened};
}

QString suggestedCopyName(const QString &title, CopyKind kind)
{
    // Only the last extension is dropped: "Report.v2.pdf" suggests "Report.v2 (compressed).pdf".
    return QFileInfo(title).completeBaseName() + QStringLiteral(" (") + copyKindRow(kind).suffix + QStringLiteral(").pdf");
}

QString copyProgressMessage(CopyKind kind, int page, int pageCount)
{
    // The page index counts from 0, so the first of 12 pages reads "Page 1 of 12".
    return copyKindRow(kind).busyMessage + QStringLiteral("\nPage %1 of %2").arg(page + 1).arg(pageCount);
}

CopyReport copyReport(CopyKind kind, qint64 snapshotSize, qint64 newSize, int pagesRecognized,
                      int pagesWithRecognizedText)
{
    const QString oldText = fileSizeText(snapshotSize);
    const QString newText = fileSizeText(newSize);
    switch (kind) {
    case CopyKind::compressed:
        // An equal size counts as not shrunk and gets the second message.
        if (newSize < snapshotSize)
            return {QStringLiteral("Compressed Copy Saved"),
                    QStringLiteral("Reduced from %1 to %2. Images were downsampled, so keep your original if you need "
                                   "full quality.")
                        .arg(oldText, newText)};
        return {QStringLiteral("Copy Saved"),
                QStringLiteral("This document didn't shrink (%1 \u2192 %2); it probably has few large images.")
                    .arg(oldText, newText)};
    case CopyKind::searchable:
        // Three outcomes are told apart: with 3 pages recognized and text found on 2, the message
        // names 2; with text on none, it names the 3 that were tried; with no page tried, it says
        // that every page already has text.
        if (pagesWithRecognizedText > 0)
            return {QStringLiteral("Searchable Copy Saved"),
                    QStringLiteral("Text recognized on %1 scanned page(s) was added to the copy (%2). Open it and press "
                                   "Ctrl+F to search.")
                        .arg(pagesWithRecognizedText)
                        .arg(newText)};
        if (pagesRecognized > 0)
            return {QStringLiteral("Searchable Copy Saved"),
                    QStringLiteral("No text was recognized on the %1 scanned page(s), so none was added to the copy (%2).")
                        .arg(pagesRecognized)
                        .arg(newText)};
        return {QStringLiteral("Searchable Copy Saved"),
                QStringLiteral("Every page already has text, so none was added to the copy (%1).").arg(newText)};
    case CopyKind::flattened:
        break;
    }
    return {QStringLiteral("Flattened Copy Saved"),
            QStringLiteral("Highlights, text, shapes and images are now part of the page (%1), so every PDF viewer shows "
                           "them the same way.")
                .arg(newText)};
}

void exportCopy(AppState &state, int commandKind)
{
    // Comes before the tab is read and the snapshot taken, so that edits still open in the window
    // are ended first.
    endLiveEdits(state);
    const std::shared_ptr<PDFTabDocument> tab = state.activeTab();
    if (!tab || isCopyRunning(state))
        return;
    const CopyKind kind = copyKindFromCommand(commandKind);
    SavePanelRequest panel;
    panel.suggestedName = suggestedCopyName(tab->title(), kind);
    panel.allowedExtension = QStringLiteral("pdf");
    panel.directory = outputFolderFor(*tab);
    const std::optional<QString> destination = SavePanel::run(panel);
    if (!destination)
        return;
    // The background work uses these bytes alone, so edits made while it runs do not reach the
    // copy.
    const std::optional<QByteArray> snapshot = tab->pdfDocument()->dataRepresentation();
    if (!snapshot) {
        showAlert(QStringLiteral("Export Failed"), QStringLiteral("The document could not be read."));
        return;
    }
    // Taken right after the snapshot on the same thread, so the count matches the bytes it is
    // later checked against.
    const int pageCount = tab->pdfDocument()->pageCount();
    const qint64 snapshotSize = snapshot->size();
    auto job = std::make_shared<CopyJob>();
    // Running before the busy card shows, so the card offers to stop it from the start.
    runningCopies()[&state] = job;
    state.setBusyMessage(copyKindRow(kind).busyMessage);
    // A window that goes away stops its copy: nobody is left to receive it.
    QObject::connect(&state, &QObject::destroyed, [job] {
        job->cancelled.store(true);
        forgetJob(job);
    });
    // A guarded pointer, because the window may be destroyed while the copy runs; it is looked at
    // only in the callbacks that return to the window.
    const QPointer<AppState> window(&state);
    // Progress reaches the window on the main queue; a report that arrives after the job
    // ended (or from a job that was replaced) is dropped.
    const auto progress = [window, job, kind](int page, int count) {
        MainQueue::async([window, job, kind, page, count] {
            if (window && isCurrentJob(*window, job) && !job->cancelled.load())
                window->setBusyMessage(copyProgressMessage(kind, page, count));
        });
    };
    BackgroundQueue::async(
        [snapshot = *snapshot, kind, pageCount, destination = *destination, job, progress] {
            return std::make_shared<CopyOutcome>(writeCopy(snapshot, kind, pageCount, destination, job, progress));
        },
        [window, job, kind, destination = *destination, snapshotSize](std::shared_ptr<CopyOutcome> outcome) {
            // The outcome's private folder goes with it, whatever happens here: a window that
            // is gone or a cancelled copy leaves nothing behind.
            forgetJob(job);
            // After a cancel the busy message is already cleared and may by now belong to the
            // window's next copy, so it is left alone here.
            if (!window || job->cancelled.load())
                return;
            finishCopy(*window, kind, std::move(*outcome), destination, snapshotSize);
        });
}

bool isCopyRunning(const AppState &state)
{
    const auto &jobs = runningCopies();
    const auto found = jobs.find(&state);
    return found != jobs.end() && found->second;
}

// Returns at once without waiting for the background thread, which sees the flag before its next
// page. Removing the entry here lets the window start another copy right away. Does nothing when
// no copy is running.
void cancelCopy(AppState &state)
{
    auto &jobs = runningCopies();
    const auto found = jobs.find(&state);
    if (found == jobs.end() || !found->second)
        return;
    // The flag is set before the entry is erased, as erasing makes the iterator invalid.
    found->second->cancelled.store(true);
    jobs.erase(found);
    state.setBusyMessage(std::nullopt);
}

} // namespace qmd
