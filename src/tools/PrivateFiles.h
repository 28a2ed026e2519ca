#pragma once
// Files the tools write: a private temporary folder for work in progress, files in it that
// only the user can read, and the atomic write that puts a finished file in place, so that an
// interrupted write never leaves a half file under the final name.

#include <QByteArray>
#include <QString>

#include <optional>

namespace qmd {

// A new folder (mode 0700) in the system's temporary folder, removed with everything in it
// when the object goes.
class PrivateFolder {
public:
    static std::optional<PrivateFolder> create();
    ~PrivateFolder();
    PrivateFolder(PrivateFolder &&other) noexcept;
    PrivateFolder &operator=(PrivateFolder &&other) noexcept;
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    const QString &path() const { return path_; }
    QString filePath(const QString &name) const;

private:
    explicit PrivateFolder(QString path) : path_(std::move(path)) {}
    QString path_;
};

// Writes a new file (mode 0600) and flushes it to disk; 0 or the error number. An existing
// file of that name is left alone and reported as EEXIST.
int writePrivateFile(const QString &path, const QByteArray &bytes);

// A finished file waiting beside its destination: written to a new file in the destination's
// folder (an existing destination's permissions, or the usual ones for a new file) and
// flushed to disk. `commit` renames it over the destination at once; a staged file that is
// not committed is removed when the object goes.
class StagedFile {
public:
    static StagedFile stage(const QString &destination, const QByteArray &bytes);
    ~StagedFile();
    StagedFile(StagedFile &&other) noexcept;
    StagedFile &operator=(StagedFile &&) = delete;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // 0, or the error number of staging.
    int error() const { return error_; }
    // 0 or the error number; on failure the destination is as it was.
    int commit();

private:
    StagedFile() = default;
    QByteArray temporary_;
    QByteArray destination_;
    int error_ = 0;
};

// Stages `bytes` for `path` and commits them: 0 or the error number; on failure `path` is as
// it was and nothing is left beside it.
int writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace qmd
