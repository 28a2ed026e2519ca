#pragma once
// The errors of every file write of the workspace, the "Save Failed" alert that reports
// them, and the seam through which tests make a step of the safe write fail.
//
// The safe write itself is AppState::writeSafely: the document's bytes go into a new file
// beside the destination (mode 0600, written, flushed to disk), that file is opened again
// and checked, and only then renamed over the destination, which keeps its permissions and
// owner. On any failure the destination is exactly as it was and the new file is removed.

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace qmd {

enum class PDFSaveError { writeFailed, validationFailed, mergeProducedNoPages };

// The text the user sees for the error.
QString errorDescription(PDFSaveError error);

// A failed write: one of our own errors, or the file system's error number for the
// destination file when placing the file there failed.
class SaveError {
public:
    // Implicit, so that an error of ours is returned as it is.
    SaveError(PDFSaveError error) : saveError_(error) {}
    static SaveError fileSystem(int errorNumber, const QString &fileName);

    std::optional<PDFSaveError> saveError() const { return saveError_; }
    int systemError() const { return systemError_; }
    QString localizedDescription() const;

    friend bool operator==(const SaveError &, const SaveError &) = default;

private:
    SaveError() = default;
    std::optional<PDFSaveError> saveError_;
    int systemError_ = 0;
    QString fileName_;
};

// "Save Failed" with the error's description and "OK", warning style; returns when dismissed.
void showSaveFailedAlert(const SaveError &error);

// Writes all of `bytes` to the open file `fd`, going on after interruptions: 0 or the error
// number.
int writeAllBytes(int fd, const QByteArray &bytes);

// The steps of the safe write that can fail on a file system.
enum class SafeWriteStep { createTemporary, writeTemporary, setPermissions, syncTemporary, replaceDestination };

// Test seam. `failStep` is asked before each step with the temporary file's path; a non-zero
// error number makes that step fail with it. `alterWrittenBytes` changes the bytes on their
// way into the temporary file (a writer that produces something else). `produceNoBytes`
// makes the document writer fail.
struct SafeWriteFaults {
    std::function<int(SafeWriteStep, const QString &temporaryPath)> failStep;
    std::function<void(QByteArray &)> alterWrittenBytes;
    bool produceNoBytes = false;
};
void setSafeWriteFaultsForTesting(std::optional<SafeWriteFaults> faults);

} // namespace qmd
