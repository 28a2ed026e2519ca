/*
 * Pairs windows with workspaces through weak pointers and decides where an incoming file goes: a
 * window already showing it, an empty window, or the waiting queue. Closed windows are filtered
 * out on reading, while their entries are removed only at the next registration. Quitting and
 * closing use the same pairs to find the workspace that must confirm its unsaved changes.
 */
#include "shell/WindowManagement.h"

#include "platform/ui/Beep.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"

#include <QApplication>
#include <QFileInfo>

#include <algorithm>

namespace qmd {

namespace {

// A closed window may wait a moment for its deletion; it counts as gone at once.
template <typename Entry>
bool isOnScreen(const Entry &entry)
{
    // A template because Entry is a private type of the registry that a free function cannot name.
    // Minimized windows still count as visible in Qt.
    return entry.window && entry.window->isVisible();
}

// One file under its links and relative parts; empty for a file that does not exist.
QString canonicalPath(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Two missing files both have an empty canonical path, so without the first test they would pass
// for the same file.
bool isSameFile(const QString &canonical, const QString &path)
{
    return !canonical.isEmpty() && canonicalPath(path) == canonical;
}

} // namespace

WindowRegistry &WindowRegistry::shared()
{
    static WindowRegistry registry;
    // The static initializer runs once, on the first call, and lets workspaces ask for the window
    // showing a file. The closure needs no capture because the registry is static.
    static const bool finderInstalled = [] {
        AppState::setWindowShowingFile([](const QString &path) { return registry.bringForwardWindowShowing(path); });
        return true;
    }();
    (void)finderInstalled;
    return registry;
}

// Dead entries go first. A window whose old workspace has already expired therefore loses its
// place and is added at the end.
void WindowRegistry::registerWindow(QWidget *window, const std::shared_ptr<AppState> &state)
{
    std::erase_if(entries_, [](const Entry &entry) { return !entry.window || entry.state.expired(); });
    const auto existing =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry &entry) { return entry.window == window; });
    if (existing != entries_.end())
        existing->state = state;
    else
        entries_.push_back(Entry{window, state});
    lastActiveState_ = state;
}

// Returns a snapshot that keeps the workspaces alive, so callers can show dialogs or open files
// while looping even if the entries change.
std::vector<std::pair<QWidget *, std::shared_ptr<AppState>>> WindowRegistry::liveEntries() const
{
    std::vector<std::pair<QWidget *, std::shared_ptr<AppState>>> live;
    for (const Entry &entry : entries_) {
        if (auto state = entry.state.lock(); state && isOnScreen(entry))
            live.emplace_back(entry.window.data(), std::move(state));
    }
    return live;
}

std::shared_ptr<AppState> WindowRegistry::state(const QWidget *window) const
{
    // Entries of destroyed windows hold null, so a null argument would otherwise match one of
    // them.
    if (!window)
        return nullptr;
    for (const Entry &entry : entries_) {
        if (entry.window == window)
            return entry.state.lock();
    }
    return nullptr;
}

std::shared_ptr<AppState> WindowRegistry::lastActiveState() const
{
    const auto last = lastActiveState_.lock();
    if (!last)
        return nullptr;
    for (const Entry &entry : entries_) {
        if (isOnScreen(entry) && entry.state.lock() == last)
            return last;
    }
    return nullptr;
}

std::shared_ptr<AppState> WindowRegistry::targetState() const
{
    // The active window may be null or one that was never registered, such as a dialog; the last
    // active workspace then steps in.
    if (auto active = state(QApplication::activeWindow()))
        return active;
    return lastActiveState();
}

bool WindowRegistry::offerTo(AppState &target, const QString &path)
{
    target.openChosenFile(path);
    return true;
}

bool WindowRegistry::bringForwardWindowShowing(const QString &path) const
{
    const QString canonical = canonicalPath(path);
    for (const auto &[window, state] : liveEntries()) {
        const auto tab = state->activeTab();
        if (!tab || !tab->fileURL() || !isSameFile(canonical, *tab->fileURL()))
            continue;
        // Clears only the minimized bit, so a maximized window comes back maximized.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
        return true;
    }
    return false;
}

// Tries the cheapest home first. With windows A (active, showing a document) and B (empty), the
// file goes to B; if both show documents, it is queued and a new window requested.
void WindowRegistry::open(const QString &path)
{
    if (bringForwardWindowShowing(path))
        return;
    const auto live = liveEntries();
    if (const auto target = targetState(); target && !target->activeTab()) {
        offerTo(*target, path);
        return;
    }
    for (const auto &[window, state] : live) {
        if (!state->activeTab()) {
            offerTo(*state, path);
            return;
        }
    }
    // Handed over twice before a window took it (the same file twice on the command line), it
    // waits once.
    const QString canonical = canonicalPath(path);
    // A path that does not exist matches nothing, so it is queued each time it is handed over.
    if (std::none_of(pendingURLs_.begin(), pendingURLs_.end(),
                     [&canonical](const QString &waiting) { return isSameFile(canonical, waiting); }))
        pendingURLs_.append(path);
    // During start-up no window is registered yet; the first one takes the file. Once every
    // window has closed, none comes by itself: a new one is asked for.
    if (entries_.empty())
        return;
    requestNewWindow();
}

void WindowRegistry::requestNewWindow()
{
    if (!newWindowRequester_ || !newWindowRequester_())
        beep();
}

QString WindowRegistry::takePendingURL()
{
    return pendingURLs_.isEmpty() ? QString() : pendingURLs_.takeFirst();
}

bool WindowRegistry::confirmTermination()
{
    for (const auto &[window, state] : liveEntries()) {
        // Words still in an editor make a changed document too.
        endLiveEdits(*state);
        const auto tab = state->activeTab();
        if (!tab || !tab->isDirty())
            continue;
        // The window comes to the front before the question, so the user sees which document it
        // concerns.
        window->show();
        window->raise();
        window->activateWindow();
        if (!state->confirmSaveChanges(QStringLiteral("quit")))
            return false;
    }
    return true;
}

// The installed new-window requester is kept.
void WindowRegistry::clear()
{
    entries_.clear();
    pendingURLs_.clear();
    lastActiveState_.reset();
}

// A null window gives false, while a window that has no workspace gives true.
bool confirmWindowClose(QWidget *window)
{
    if (!window)
        return false;
    const auto state = WindowRegistry::shared().state(window);
    if (!state)
        return true;
    return state->confirmSaveChanges(QStringLiteral("close it"));
}

} // namespace qmd
