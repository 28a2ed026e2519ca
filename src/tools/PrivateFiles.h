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

// Writes `bytes` to a new file beside `path` and renames it over `path`: an existing file
// keeps its permissions, a new one gets the usual ones. 0 or the error number; on failure
// `path` is as it was.
int writeFileAtomically(const QString &path, const QByteArray &bytes);

// writeFileAtomically with the contents of the file at `source`.
int replaceFileWith(const QString &path, const QString &source);

} // namespace qmd
