#pragma once
// Where the Help menu's items lead: settings (user defaults) that are empty until the
// product's site and support address are filled in. An empty privacy address disables
// "Privacy Policy"; empty support page and mail address disable "Contact Support…".

#include <QString>

namespace qmd {

inline const QString kPrivacyPolicyURLKey = QStringLiteral("quillmarkdesk.help.privacyPolicyURL");
inline const QString kTermsOfUseURLKey = QStringLiteral("quillmarkdesk.help.termsOfUseURL");
inline const QString kSupportPageURLKey = QStringLiteral("quillmarkdesk.help.supportPageURL");
inline const QString kSupportEmailAddressKey = QStringLiteral("quillmarkdesk.help.supportEmailAddress");

// The setting's text, empty when it is not set.
QString helpAddress(const QString &key);
// The support page when one is set, else a new mail message to the support address.
void contactSupport();

} // namespace qmd
