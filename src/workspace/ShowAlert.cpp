/*
 * Forwards title, text and style unchanged to the platform's Alert.
 */
#include "workspace/ShowAlert.h"

namespace qmd {

void showAlert(const QString &title, const QString &text, AlertStyle style)
{
    Alert::showMessage(title, text, style);
}

} // namespace qmd
