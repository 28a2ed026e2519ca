#include "workspace/SafeWrite.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Alert.h"
#include "workspace/AppState.h"
#include "workspace/DocumentPasswords.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmd {

QString errorDescription(PDFSaveError error)
{
    switch (error) {
    case PDFSaveError::writeFailed:
        return QStringLiteral("Unable to save this PDF.");
    case PDFSaveError::validationFailed:
        return QStringLiteral("The saved file could not be verified, so the original was left untouched.");
    case PDFSaveError::mergeProducedNoPages:
        return QStringLiteral("None of the selected files could be read as valid PDFs \u2014 nothing was merged.");
    }
    return {};
}

SaveError SaveError::fileSystem(int errorNumber, const QString &fileName)
{
    SaveError error;
    error.systemError_ = errorNumber;
    error.fileName_ = fileName;
    return error;
}

QString SaveError::localizedDescription() const
{
    if (saveError_)
        return errorDescription(*saveError_);
    return QStringLiteral("The file \"%1\" couldn't be saved: %2.")
        .arg(fileName_, QString::fromLocal8Bit(std::strerror(systemError_)));
}

void showSaveFailedAlert(const SaveError &error)
{
    Alert::showMessage(QStringLiteral("Save Failed"), error.localizedDescription(), AlertStyle::warning);
}

int writeAllBytes(int fd, const QByteArray &bytes)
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

namespace {

std::optional<SafeWriteFaults> &faults()
{
    static std::optional<SafeWriteFaults> instance;
    return instance;
}

int injectedError(SafeWriteStep step, const QString &temporaryPath)
{
    return faults() && faults()->failStep ? faults()->failStep(step, temporaryPath) : 0;
}

// The new file beside the destination. Removed on every way out except a successful
// rename into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const QString &path) : path_(path), name_(QFile::encodeName(path)) {}
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (created_)
            ::unlink(name_.constData());
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const QString &path() const { return path_; }
    const QByteArray &name() const { return name_; }

    // Each returns 0 or the error number.
    int create()
    {
        if (const int error = injectedError(SafeWriteStep::createTemporary, path_))
            return error;
        // Readable by nobody else while it holds a half-written document.
        fd_ = ::open(name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return errno;
        created_ = true;
        return 0;
    }

    int write(const QByteArray &bytes)
    {
        if (const int error = injectedError(SafeWriteStep::writeTemporary, path_))
            return error;
        return writeAllBytes(fd_, bytes);
    }

    // The destination's permissions and owner; the owner only where the system lets us give
    // the file away (otherwise it is ours, as with any newly written file).
    int adoptAttributes(mode_t mode, std::optional<std::pair<uid_t, gid_t>> owner)
    {
        if (const int error = injectedError(SafeWriteStep::setPermissions, path_))
            return error;
        if (owner)
            (void)::fchown(fd_, owner->first, owner->second);
        return ::fchmod(fd_, mode) == 0 ? 0 : errno;
    }

    int syncAndClose()
    {
        if (const int error = injectedError(SafeWriteStep::syncTemporary, path_))
            return error;
        if (::fsync(fd_) != 0)
            return errno;
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

    int renameOver(const QByteArray &target)
    {
        if (const int error = injectedError(SafeWriteStep::replaceDestination, path_))
            return error;
        if (::rename(name_.constData(), target.constData()) != 0)
            return errno;
        created_ = false;
        return 0;
    }

private:
    QString path_;
    QByteArray name_;
    int fd_ = -1;
    bool created_ = false;
};

// The file that is really replaced: a symbolic link stays a link and its target is written.
QString resolvedDestination(const QString &destination)
{
    const QFileInfo info(destination);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// The mode a newly created file gets. Main thread only, like every caller: the mask is read
// by setting it.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Reads the written file back and opens it again as a reader would. A damaged file may
// still open by repair, so the bytes on disk must be the ones written. A protected copy is
// opened with the password that protects it: one it was given, or the one that unlocked its
// source.
bool verifyWritten(const QString &path, const QByteArray &written, const PdfDocument &source,
                   int expectedPageCount, const PdfWriteOptions &options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != written)
        return false;
    file.close();
    const PdfOpenResult reopened = PdfDocument::open(path);
    if (!reopened)
        return false;
    PdfDocument &copy = *reopened.document;
    const bool newProtection = options.setsPasswords();
    const bool keptProtection = !newProtection && source.isEncrypted();
    if ((newProtection || keptProtection) && !copy.isEncrypted())
        return false;
    if (newProtection && !options.userPassword.isEmpty()) {
        // Without the password it must stay shut; with it, it must open.
        if (!copy.isLocked() || !copy.unlock(options.userPassword))
            return false;
    } else if (copy.isLocked()) {
        const std::optional<QString> password = keptProtection ? unlockPassword(source) : std::nullopt;
        if (!password || !copy.unlock(*password))
            return false;
    }
    return copy.pageCount() == expectedPageCount;
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The rename is done either way; this only hastens it to the disk.
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

void setSafeWriteFaultsForTesting(std::optional<SafeWriteFaults> value)
{
    faults() = std::move(value);
}

std::optional<SaveError> AppState::writeSafely(const PdfDocument &document, const QString &destination,
                                               int expectedPageCount, const PdfWriteOptions &options)
{
    const QString target = resolvedDestination(destination);
    const QByteArray targetName = QFile::encodeName(target);
    const QString fileName = QFileInfo(destination).fileName();

    std::optional<QByteArray> bytes;
    if (!(faults() && faults()->produceNoBytes))
        bytes = document.dataRepresentation(options);
    if (!bytes)
        return PDFSaveError::writeFailed;
    if (faults() && faults()->alterWrittenBytes)
        faults()->alterWrittenBytes(*bytes);

    struct stat existing {};
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return SaveError::fileSystem(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL, fileName);

    // Beside the destination, so that the final rename stays on one file system and is atomic.
    const QString folder = QFileInfo(target).absolutePath();
    TemporaryFile temporary(folder + QStringLiteral("/.")
                            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".pdf"));
    if (const int error = temporary.create())
        return SaveError::fileSystem(error, fileName);
    if (temporary.write(*bytes) != 0)
        return PDFSaveError::writeFailed;
    const mode_t mode = exists ? existing.st_mode & 07777 : newFileMode();
    std::optional<std::pair<uid_t, gid_t>> owner;
    if (exists)
        owner = std::make_pair(existing.st_uid, existing.st_gid);
    if (const int error = temporary.adoptAttributes(mode, owner))
        return SaveError::fileSystem(error, fileName);
    if (temporary.syncAndClose() != 0)
        return PDFSaveError::writeFailed;

    if (!verifyWritten(temporary.path(), *bytes, document, expectedPageCount, options))
        return PDFSaveError::validationFailed;

    if (const int error = temporary.renameOver(targetName))
        return SaveError::fileSystem(error, fileName);
    syncFolder(folder);
    return std::nullopt;
}

} // namespace qmd
