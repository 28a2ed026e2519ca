/*
 * Alternates between a password alert and an unlock attempt, handing the password that works to
 * rememberUnlockPassword so that a later save can use it to check the protected file.
 */
#include "workspace/PasswordPrompt.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Alert.h"
#include "workspace/DocumentPasswords.h"
#include "workspace/ShowAlert.h"

namespace qmd {

bool promptForPassword(PdfDocument &document)
{
    if (!document.isLocked())
        return true;
    for (;;) {
        AlertRequest request;
        request.messageText = QStringLiteral("Password Required");
        request.informativeText = QStringLiteral("This PDF is password-protected.");
        request.buttons = {QStringLiteral("Unlock"), QStringLiteral("Cancel")};
        request.accessories = {AlertAccessory::secureTextField({}, 260)};
        const AlertResponse response = Alert::run(request);
        // Button 0 is Unlock, the first in the list; any other result leaves the document locked.
        if (response.button != 0)
            return false;
        const QString password = response.text(0);
        if (document.unlock(password)) {
            rememberUnlockPassword(document, password);
            return true;
        }
        showAlert(QStringLiteral("Incorrect Password"), QStringLiteral("Try again."), AlertStyle::warning);
        // The state is read again after the alert: a document unlocked in the meantime needs no
        // further prompt, and no password is remembered on this path.
        if (!document.isLocked())
            return true;
    }
}

} // namespace qmd
