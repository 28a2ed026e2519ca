#pragma once
// The workspace's one-button message: the title, the explanatory text and "OK". Returns
// when the user dismisses it.

#include "platform/ui/Alert.h"

#include <QString>

namespace qmd {

void showAlert(const QString &title, const QString &text, AlertStyle style = AlertStyle::warning);

} // namespace qmd
