#pragma once
// Links over selected text: one link annotation per selected line (and optionally a blue
// underline), or a new address for the links already there, or their removal; each change
// one undo step. Addresses are limited to web and mail addresses. Main thread only.

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

namespace qmd {

class AppState;

// Shown as the address field's placeholder and in the refusal text.
inline const QString kExampleLinkAddress = QStringLiteral("https://www.example.com");
inline const QColor kLinkUnderlineColor = QColor(0x00, 0x7A, 0xFF);

// The menu and sidebar command on the canvas's current selection.
void addOrEditLink(AppState &state);

// The address typed, made a web or mail address: "https://" in front when there is no
// scheme, a bare "name@host" made a mail address. Nothing for empty text, text with a space,
// any other scheme, or a web address whose host has no dot.
std::optional<QUrl> normalizedLinkURL(const QString &typed);

} // namespace qmd
