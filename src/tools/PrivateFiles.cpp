#include "tools/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmd {

namespace {

int writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        left -= written;
    }
    return 0;
}

// The mode a newly created file gets from this process.
mode_t newFileMode()
{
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
    if (!path_.isEmpty())
        QDir(path_).removeRecursively();
}

PrivateFolder::PrivateFolder(PrivateFolder &&other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

PrivateFolder &PrivateFolder::operator=(PrivateFolder &&other) noexcept
{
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
    int error = writeAll(fd, bytes);
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error)
        ::unlink(name.constData());
    return error;
}

int writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    const QByteArray finalName = QFile::encodeName(target.absoluteFilePath());
    QByteArray temporary = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                             QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat existing {};
    const mode_t mode = ::stat(finalName.constData(), &existing) == 0 ? (existing.st_mode & 07777) : newFileMode();
    int error = writeAll(fd, bytes);
    if (!error && ::fchmod(fd, mode) != 0)
        error = errno;
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temporary.constData(), finalName.constData()) != 0)
        error = errno;
    if (error)
        ::unlink(temporary.constData());
    return error;
}

int replaceFileWith(const QString &path, const QString &source)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return EIO;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return EIO;
    return writeFileAtomically(path, bytes);
}

} // namespace qmd
