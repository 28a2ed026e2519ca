// The recent documents: our own list in the user defaults, shared by every window, since
// the desktop offers no list an application can rely on.

#include "platform/defaults/UserDefaults.h"
#include "workspace/AppState.h"

#include <QFileInfo>

namespace qmd {

namespace {

QStringList storedRecents()
{
    QStringList paths;
    if (const auto stored = UserDefaults::standard().dataArrayForKey(AppState::kRecentDocumentsKey)) {
        for (const QByteArray &path : *stored)
            paths << QString::fromUtf8(path);
    }
    return paths;
}

void storeRecents(const QStringList &paths)
{
    QList<QByteArray> stored;
    for (const QString &path : paths)
        stored << path.toUtf8();
    UserDefaults::standard().setDataArray(AppState::kRecentDocumentsKey, stored);
}

} // namespace

void AppState::noteRecentDocument(const QString &path)
{
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    QStringList paths = storedRecents();
    paths.removeAll(absolutePath);
    paths.prepend(absolutePath);
    storeRecents(paths.mid(0, kRecentDocumentsLimit));
}

void AppState::refreshRecents()
{
    const QStringList stored = storedRecents();
    // The settings file may hold any number of entries; only the shown ones are looked at.
    QStringList existing;
    for (const QString &path : stored) {
        if (existing.size() == kRecentDocumentsLimit)
            break;
        if (QFileInfo(path).isFile())
            existing << path;
    }
    // Files that are gone leave the list for good, making room for new ones.
    if (existing != stored)
        storeRecents(existing);
    setRecentURLs(existing);
}

} // namespace qmd
