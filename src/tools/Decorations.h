#pragma once
// Writes a watermark, a header and footer, or page numbers into the pages of the window's
// active document as real page text, all selected pages stamped in one engine pass and
// installed as one undo step. Main thread only.

#include "tools/DecorationOptions.h"

#include <QString>

#include <optional>

namespace qmd {

class AppState;

// Nothing when the pages were changed; otherwise the text to show the user, with the
// document, its history and the notices untouched. `stepName` names the undo step.
std::optional<QString> applyDecoration(AppState &state, const DecorationOptions &options,
                                       DecorationOptions::Kind kind, const QString &stepName);

} // namespace qmd
