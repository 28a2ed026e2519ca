// A file stream for MuPDF that keeps the last 16 KiB it read. MuPDF seeks before every object
// it loads, and its own file stream forgets what it read at each seek, so laying out a long
// document (its page dictionaries one after another) cost system calls for every page.

#include "platform/pdf/PdfInternal.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmd {

namespace {

constexpr size_t kWindowBytes = 16 * 1024;

struct FileWindow {
    int fd = -1;
    int64_t start = 0;    // file offset of window[0]
    size_t length = 0;    // bytes held
    unsigned char window[kWindowBytes];
};

// Makes the bytes from stm->pos on available, from the window when it holds them.
int nextFromWindow(fz_context *ctx, fz_stream *stm, size_t)
{
    auto *state = static_cast<FileWindow *>(stm->state);
    const int64_t pos = stm->pos;
    if (pos < state->start || pos >= state->start + int64_t(state->length)) {
        ssize_t n = 0;
        do {
            n = pread(state->fd, state->window, kWindowBytes, off_t(pos));
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read: %s", strerror(errno));
        state->start = pos;
        state->length = size_t(n);
    }
    stm->rp = state->window + (pos - state->start);
    stm->wp = state->window + state->length;
    stm->pos = state->start + int64_t(state->length);
    if (stm->rp == stm->wp)
        return EOF;
    return *stm->rp++;
}

void seekInWindow(fz_context *ctx, fz_stream *stm, int64_t offset, int whence)
{
    auto *state = static_cast<FileWindow *>(stm->state);
    int64_t target = offset;
    if (whence == SEEK_CUR) {
        target += stm->pos - (stm->wp - stm->rp);
    } else if (whence == SEEK_END) {
        struct stat info;
        if (fstat(state->fd, &info) != 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek: %s", strerror(errno));
        target += info.st_size;
    }
    if (target < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek before the start of the file");
    // Nothing buffered at the new place: the next read serves it, from the window if it can.
    stm->pos = target;
    stm->rp = stm->wp = state->window;
}

void dropWindow(fz_context *, void *opaque)
{
    auto *state = static_cast<FileWindow *>(opaque);
    if (state->fd >= 0)
        close(state->fd);
    delete state;
}

} // namespace

fz_stream *openFileStream(fz_context *ctx, const char *path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open %s: %s", path, strerror(errno));
    return openDescriptorStream(ctx, fd);
}

fz_stream *openDescriptorStream(fz_context *ctx, int fd)
{
    auto *state = new FileWindow;
    state->fd = fd;
    // fz_new_stream drops the state itself when it fails.
    fz_stream *stream = fz_new_stream(ctx, state, nextFromWindow, dropWindow);
    stream->seek = seekInWindow;
    return stream;
}

int duplicateFileDescriptor(fz_stream *stream)
{
    if (!stream || stream->next != nextFromWindow)
        return -1;
    return fcntl(static_cast<FileWindow *>(stream->state)->fd, F_DUPFD_CLOEXEC, 0);
}

} // namespace qmd
