/*
 * Opens libraries by file name after a lookup in a process-wide, mutex-guarded table of
 * replacements; a name without an entry is opened as given.
 */
#include "platform/loader/OnDemandLibrary.h"

#include <QHash>

#include <mutex>

namespace qmd {

namespace {

struct Redirects {
    std::mutex mutex;
    QHash<QString, QString> replacements;
};

Redirects &redirects()
{
    static Redirects shared;
    return shared;
}

} // namespace

DynamicLibrary::OpenResult openOnDemandLibrary(const QString &fileName)
{
    QString path = fileName;
    {
        // The lock covers just the lookup and is released before the library's own start-up code
        // runs inside dlopen.
        Redirects &all = redirects();
        const std::lock_guard lock(all.mutex);
        path = all.replacements.value(fileName, fileName);
    }
    return DynamicLibrary::open(path);
}

void redirectOnDemandLibraryForTesting(const QString &fileName, const QString &replacement)
{
    Redirects &all = redirects();
    const std::lock_guard lock(all.mutex);
    all.replacements.insert(fileName, replacement);
}

} // namespace qmd
