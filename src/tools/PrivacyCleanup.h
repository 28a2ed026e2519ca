#pragma once
// Privacy clean-up before sharing: one dialog to choose what to take out of the open
// document (its information entries, sticky notes, text markup and the personal details
// found in its text), each chosen kind removed as its own undo step, and a report of what was
// done. Personal details are blacked out by redaction, so their pages become flat pictures.
// Main thread only; nothing leaves the computer.

#include <QStringList>

namespace qmd {

class AppState;
class PdfDocument;

inline const QStringList kNoteAnnotationTypes = {QStringLiteral("Text"), QStringLiteral("Popup")};
inline const QStringList kMarkupAnnotationTypes = {QStringLiteral("Highlight"), QStringLiteral("Underline"),
                                                   QStringLiteral("StrikeOut"), QStringLiteral("Squiggly")};

// The menu and sidebar command.
void privacyCleanup(AppState &state);

// Annotations on all pages whose type is one of `types`.
int countAnnotations(const PdfDocument &document, const QStringList &types);

} // namespace qmd
