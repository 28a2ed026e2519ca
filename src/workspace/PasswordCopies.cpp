// A copy of the active document that needs a password to open. The open document is left
// exactly as it was.

#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Beep.h"
#include "platform/ui/SavePanel.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"

#include <QFileInfo>

namespace qmd {

void AppState::saveWithPassword(const QString &userPassword, const QString &ownerPassword)
{
    endLiveEdits(*this);
    const auto tab = activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    // The form only offers the copy once a user password is typed; without one the copy
    // would open for anyone.
    if (userPassword.isEmpty()) {
        beep();
        return;
    }
    PdfWriteOptions options;
    options.userPassword = userPassword;
    options.ownerPassword = ownerPassword.isEmpty() ? userPassword : ownerPassword;

    SavePanelRequest request;
    request.suggestedName = tab->title();
    request.allowedExtension = QStringLiteral("pdf");
    const std::optional<QString> chosen = SavePanel::run(request);
    if (!chosen)
        return;
    const PdfDocument &document = *tab->pdfDocument();
    if (const auto error =
            writeSafely(document, QFileInfo(*chosen).absoluteFilePath(), document.pageCount(), options))
        showSaveFailedAlert(*error);
}

} // namespace qmd
