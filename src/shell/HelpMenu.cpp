// The Help menu: the product's web pages, contacting support and the acknowledgements.

#include "platform/defaults/UserDefaults.h"
#include "shell/AcknowledgementsWindow.h"
#include "shell/DesktopPrograms.h"
#include "shell/HelpAddresses.h"
#include "shell/MenuBuilder.h"

#include <QMenu>

namespace qmd {

// A setting that was never stored and one stored as empty text read the same, so callers need just
// one isEmpty test.
QString helpAddress(const QString &key)
{
    return UserDefaults::standard().stringForKey(key).value_or(QString());
}

void contactSupport()
{
    // The page wins when both settings are present. With neither, the result would be a bare
    // "mailto:", which the menu item's enabling rule keeps out of reach.
    const QString page = helpAddress(kSupportPageURLKey);
    if (!page.isEmpty())
        openAddress(page);
    else
        openAddress(QStringLiteral("mailto:") + helpAddress(kSupportEmailAddressKey));
}

void buildHelpMenu(MenuBuilder &menus)
{
    using A = Availability;
    QMenu *help = menus.addMenu(QStringLiteral("&Help"));
    QAction *privacy = menus.addItem(help, QStringLiteral("Privacy Policy"), {}, A::always,
                                     [] { openAddress(helpAddress(kPrivacyPolicyURLKey)); });
    // Asked again at each menu refresh, so an address stored while the program runs enables the
    // item at the next one.
    menus.enableWhen(privacy, [] { return !helpAddress(kPrivacyPolicyURLKey).isEmpty(); });
    menus.addItem(help, QStringLiteral("Terms of Use"), {}, A::always, [] { openAddress(helpAddress(kTermsOfUseURLKey)); });
    QAction *support = menus.addItem(help, QStringLiteral("Contact Support\u2026"), {}, A::always, &contactSupport);
    // Must accept the same two settings contactSupport falls back through, or the item would be
    // disabled while one of them could still be used.
    menus.enableWhen(support, [] {
        return !helpAddress(kSupportPageURLKey).isEmpty() || !helpAddress(kSupportEmailAddressKey).isEmpty();
    });
    help->addSeparator();
    menus.addItem(help, QStringLiteral("Acknowledgements\u2026"), {}, A::always, &showAcknowledgementsWindow);
    QAction *about = menus.addItem(help, QStringLiteral("About Quill Mark Desk"), {}, A::always, &showAboutBox);
    about->setMenuRole(QAction::AboutRole);
}

} // namespace qmd
