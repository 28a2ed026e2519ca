/*
 * Creates private temporary folders and files, and replaces a destination file in one step. The
 * two move-only classes own a path on disk and delete it in their destructors; an empty path means
 * nothing is owned, so a move or a commit clears it. Errors travel as errno values: stage keeps
 * the first one it meets in the object, and commit returns it without touching the destination.
 */
#include "tools/PrivateFiles.h"

#include "workspace/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmd {

namespace {

// The mode a newly created file gets from this process.
mode_t newFileMode()
{
    // umask hands back the old mask only by setting a new one, so the second call restores it at
    // once. A mask of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

std::optional<PrivateFolder> PrivateFolder::create()
{
    QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/qmd-XXXXXX"));
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(name.data()))
        return std::nullopt;
    return PrivateFolder(QFile::decodeName(name));
}

PrivateFolder::~PrivateFolder()
{
    // An empty path marks a folder that was moved away. The test matters: QDir takes an empty path
    // as the current directory, which would be deleted instead.
    if (!path_.isEmpty())
        QDir(path_).removeRecursively();
}

PrivateFolder::PrivateFolder(PrivateFolder &&other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

PrivateFolder &PrivateFolder::operator=(PrivateFolder &&other) noexcept
{
    // Without this test a self-move would delete the folder that is still in use.
    if (this != &other) {
        if (!path_.isEmpty())
            QDir(path_).removeRecursively();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

QString PrivateFolder::filePath(const QString &name) const { return QDir(path_).filePath(name); }

int writePrivateFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = writeAllBytes(fd, bytes);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error)
        ::unlink(name.constData());
    return error;
}

StagedFile StagedFile::stage(const QString &destination, const QByteArray &bytes)
{
    StagedFile staged;
    const QFileInfo target(destination);
    staged.destination_ = QFile::encodeName(target.absoluteFilePath());
    // rename cannot cross file systems, so the temporary file sits in the destination's own
    // folder: /docs/a.pdf is staged as /docs/.a.pdf. followed by six characters that mkostemp
    // fills in.
    QByteArray temporary = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                             QStringLiteral(".XXXXXX"));
    // mkostemp makes the file with mode 0600; it gets its final mode once it is complete.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        staged.error_ = errno;
        return staged;
    }
    staged.temporary_ = temporary;
    struct stat existing {};
    const mode_t mode =
        ::stat(staged.destination_.constData(), &existing) == 0 ? (existing.st_mode & 07777) : newFileMode();
    int error = writeAllBytes(fd, bytes);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    // fchmod is not narrowed by the umask, which is why newFileMode applies the mask itself.
    if (!error && ::fchmod(fd, mode) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    staged.error_ = error;
    return staged;
}

StagedFile::~StagedFile()
{
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
}

StagedFile::StagedFile(StagedFile &&other) noexcept
    : temporary_(std::move(other.temporary_)), destination_(std::move(other.destination_)), error_(other.error_)
{
    other.temporary_.clear();
}

int StagedFile::commit()
{
    if (error_)
        return error_;
    if (temporary_.isEmpty())
        return ENOENT;
    if (::rename(temporary_.constData(), destination_.constData()) != 0)
        return errno;
    // The temporary name is gone after the rename. Clearing it keeps the destructor from unlinking
    // that name and makes a second commit return ENOENT.
    temporary_.clear();
    return 0;
}

int writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    StagedFile staged = StagedFile::stage(path, bytes);
    return staged.commit();
}

} // namespace qmd
