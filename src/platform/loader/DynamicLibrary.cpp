/*
 * Owns one dlopen handle at a time: open() makes the object, symbol() looks names up through the
 * handle, and unload() or a move leaves handle_ null, which later lookups report as not loaded.
 * Failures come back as values, their text taken from the loader's single pending error.
 */
#include "platform/loader/DynamicLibrary.h"

#include <QFile>
#include <dlfcn.h>
#include <utility>

namespace qmd {

namespace {

QString takeLoaderError()
{
    // dlerror hands a message over once and clears it, so calling this before an operation
    // discards an older failure that would otherwise be taken for the new one.
    const char *message = dlerror();
    return message ? QString::fromLocal8Bit(message) : QString();
}

} // namespace

DynamicLibrary::OpenResult DynamicLibrary::open(const QString &path, UnloadPolicy policy)
{
    takeLoaderError();
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        QString error = takeLoaderError();
        return {std::nullopt, error.isEmpty() ? QStringLiteral("Could not load ") + path : error};
    }
    return {DynamicLibrary(handle, path, policy), QString()};
}

DynamicLibrary::DynamicLibrary(void *handle, QString path, UnloadPolicy policy)
    : handle_(handle), path_(std::move(path)), policy_(policy)
{
}

DynamicLibrary::DynamicLibrary(DynamicLibrary &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)), policy_(other.policy_)
{
}

DynamicLibrary &DynamicLibrary::operator=(DynamicLibrary &&other) noexcept
{
    if (this != &other) {
        // The old policy decides about the old handle, so this must run before policy_ is
        // overwritten.
        if (policy_ == UnloadPolicy::onDestruction)
            unload();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        policy_ = other.policy_;
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary()
{
    if (policy_ == UnloadPolicy::onDestruction)
        unload();
}

DynamicLibrary::SymbolResult DynamicLibrary::symbol(const char *name) const
{
    if (!handle_)
        return {nullptr, QStringLiteral("The library is not loaded")};
    // A symbol may legitimately be null, so only the loader's error tells a miss.
    takeLoaderError();
    void *address = dlsym(handle_, name);
    const QString error = takeLoaderError();
    if (!error.isEmpty())
        return {nullptr, error};
    return {address, QString()};
}

bool DynamicLibrary::unload()
{
    if (!handle_)
        return false;
    takeLoaderError();
    const bool closed = dlclose(handle_) == 0;
    // Cleared even when dlclose fails, so the destructor does not close the handle a second time.
    handle_ = nullptr;
    return closed;
}

} // namespace qmd
