// A copy of the active document that needs a password to open. The open document's pages,
// dirty flag and history are left exactly as they were; a copy saved over the document's own
// file makes the document carry that protection, so the next save keeps the file protected.

#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Beep.h"
#include "platform/ui/SavePanel.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"

#include <QFileInfo>

namespace qmd {

namespace {

// The same file under either name (a link, or a folder reached two ways), or the same path
// when neither exists yet.
bool sameFile(const QString &a, const QString &b)
{
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    if (!canonicalA.isEmpty() || !canonicalB.isEmpty())
        return canonicalA == canonicalB;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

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
    const QString destination = QFileInfo(*chosen).absoluteFilePath();
    const bool overOwnFile = tab->fileURL() && sameFile(*tab->fileURL(), destination);
    const PdfDocument &document = *tab->pdfDocument();
    if (const auto error = writeSafely(document, destination, document.pageCount(), options)) {
        showSaveFailedAlert(*error);
        return;
    }
    if (overOwnFile)
        tab->setProtection(options);
}

} // namespace qmd
