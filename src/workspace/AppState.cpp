#include "workspace/AppState.h"

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/MainThreadDeleter.h"

namespace qmd {

std::shared_ptr<AppState> AppState::create()
{
    return std::shared_ptr<AppState>(new AppState(), MainThreadDeleter<AppState>{});
}

AppState::AppState()
{
    // A stored value of another type reads as the default; the next assignment replaces it.
    auto &defaults = UserDefaults::standard();
    const QVariant screen = defaults.objectForKey(kProtectionScreenKey);
    protectionOverlay_ = screen.typeId() == QMetaType::Bool && screen.toBool();
    const QVariant prints = defaults.objectForKey(kProtectionPrintsKey);
    protectPrints_ = prints.typeId() == QMetaType::Bool && prints.toBool();
    protectionText_ = defaults.stringForKey(kProtectionTextKey).value_or(kDefaultProtectionText);
}

AppState::~AppState()
{
    QObject::disconnect(historyCancellable_);
}

std::shared_ptr<PDFTabDocument> AppState::activeTab() const
{
    if (!activeTabID_)
        return nullptr;
    for (const auto &tab : openTabs_) {
        if (tab && tab->id() == *activeTabID_)
            return tab;
    }
    return nullptr;
}

void AppState::observeHistory(const PDFTabDocument &tab)
{
    QObject::disconnect(historyCancellable_);
    historyCancellable_ = connect(&tab.history(), &PDFHistoryController::changed, this, [this] {
        // After the history's own update has finished; the state may be gone by then.
        MainQueue::async([self = QPointer<AppState>(this)] {
            if (self)
                emit self->changed();
        });
    });
}

void AppState::undo()
{
    if (const auto tab = activeTab()) {
        tab->history().undo();
        tab->setIsDirty(tab->history().changeIndex() != tab->history().savedChangeIndex());
        // The step may have added or removed a note: the comment lists read them again.
        setCommentsVersion(commentsVersion() + 1);
    }
}

void AppState::redo()
{
    if (const auto tab = activeTab()) {
        tab->history().redo();
        tab->setIsDirty(tab->history().changeIndex() != tab->history().savedChangeIndex());
        // The step may have added or removed a note: the comment lists read them again.
        setCommentsVersion(commentsVersion() + 1);
    }
}

void AppState::setProtectionOverlay(bool value)
{
    publish(protectionOverlay_, value, &AppState::protectionOverlayChanged);
    UserDefaults::standard().setBool(kProtectionScreenKey, value);
}

void AppState::setProtectPrints(bool value)
{
    publish(protectPrints_, value, &AppState::protectPrintsChanged);
    UserDefaults::standard().setBool(kProtectionPrintsKey, value);
}

void AppState::setProtectionText(QString value)
{
    publish(protectionText_, value, &AppState::protectionTextChanged);
    UserDefaults::standard().setString(kProtectionTextKey, protectionText_);
}

} // namespace qmd
