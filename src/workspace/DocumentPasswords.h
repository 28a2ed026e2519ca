#pragma once
// The password that unlocked a document, kept for as long as the document lives. A document
// opened with a password is written with its own protection again; the copy can only be
// verified by opening it with that password. Main thread only.

#include <QString>

#include <optional>

namespace qmd {

class PdfDocument;

void rememberUnlockPassword(const PdfDocument &document, const QString &password);
// Nothing when the document was not unlocked through rememberUnlockPassword's callers.
std::optional<QString> unlockPassword(const PdfDocument &document);

} // namespace qmd
