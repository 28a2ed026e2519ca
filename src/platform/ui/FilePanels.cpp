// The three file panels share one dialog class and the extension rules.
#include "platform/ui/FolderPanel.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/SavePanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>

namespace qmd {

namespace {

// Each panel kind has its own responder slot like this one; while a slot is empty it tests false
// and run() shows the dialog.
OpenPanel::Responder &openResponder()
{
    static OpenPanel::Responder instance;
    return instance;
}

SavePanel::Responder &saveResponder()
{
    static SavePanel::Responder instance;
    return instance;
}

FolderPanel::Responder &folderResponder()
{
    static FolderPanel::Responder instance;
    return instance;
}

// Compares the end of the whole file name, so "tar.gz" matches "a.tar.gz", and the added dot keeps
// "notpdf" from passing as "pdf".
bool hasExtension(const QString &path, const QString &extension)
{
    return QFileInfo(path).fileName().endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive);
}

// "PDF files (*.pdf *.PDF)": the toolkit's filter is case-sensitive on Linux.
QString nameFilter(const QStringList &extensions)
{
    QStringList patterns;
    QStringList names;
    for (const QString &extension : extensions) {
        // Both spellings go into the pattern: {"png", "jpg"} gives "PNG, JPG files (*.png *.PNG
        // *.jpg *.JPG)".
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
        names << extension.toUpper();
    }
    return names.join(QStringLiteral(", ")) + QStringLiteral(" files (") + patterns.join(QLatin1Char(' ')) +
           QLatin1Char(')');
}

void prepare(QFileDialog &dialog, const QString &message, const QString &prompt)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!message.isEmpty())
        dialog.setWindowTitle(message);
    if (!prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, prompt);
}

QWidget *parentOr(QWidget *parent)
{
    // Still null when no window of the program is active; the dialog then has no parent.
    return parent ? parent : QApplication::activeWindow();
}

// Applies the request's type and count rules to paths from the dialog and from a responder alike,
// as a responder never meets the name filter. When nothing passes, the list is empty, which
// callers cannot tell from a cancel.
QStringList keepAllowed(const OpenPanelRequest &request, const QStringList &chosen)
{
    QStringList kept;
    for (const QString &path : chosen) {
        const bool allowed = request.allowedExtensions.isEmpty() ||
                             std::any_of(request.allowedExtensions.begin(), request.allowedExtensions.end(),
                                         [&](const QString &extension) { return hasExtension(path, extension); });
        if (allowed)
            kept << QFileInfo(path).absoluteFilePath();
        // Stops at the first path kept, not the first one seen: for "pdf" with single selection,
        // a.txt, b.pdf, c.pdf gives b.pdf alone.
        if (!request.allowsMultipleSelection && !kept.isEmpty())
            break;
    }
    return kept;
}

std::optional<QString> withExtension(const SavePanelRequest &request, const std::optional<QString> &chosen)
{
    // An empty path counts as a cancel and must not reach the steps below, which would add an
    // extension to it.
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    QString path = QFileInfo(*chosen).absoluteFilePath();
    // With "pdf", "report" becomes "report.pdf" and "report.PDF" stays, while "report.txt" becomes
    // "report.txt.pdf", since an existing extension is not replaced.
    if (!request.allowedExtension.isEmpty() && !hasExtension(path, request.allowedExtension))
        path += QLatin1Char('.') + request.allowedExtension;
    return path;
}

} // namespace

QStringList OpenPanel::run(const OpenPanelRequest &request, QWidget *parent)
{
    if (openResponder())
        return keepAllowed(request, openResponder()(request));

    QFileDialog dialog(parentOr(parent), QString(), request.directory);
    prepare(dialog, request.message, request.prompt);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.allowedExtensions.isEmpty())
        dialog.setNameFilter(nameFilter(request.allowedExtensions));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return keepAllowed(request, dialog.selectedFiles());
}

void OpenPanel::setResponderForTesting(Responder responder)
{
    openResponder() = std::move(responder);
}

std::optional<QString> SavePanel::run(const SavePanelRequest &request, QWidget *parent)
{
    if (saveResponder())
        return withExtension(request, saveResponder()(request));

    QFileDialog dialog(parentOr(parent), QString(), request.directory);
    prepare(dialog, request.message, request.prompt);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.allowedExtension.isEmpty()) {
        dialog.setNameFilter(nameFilter({request.allowedExtension}));
        // The dialog adds this only to a name that has no extension at all; withExtension() covers
        // the others, such as "notes.txt".
        dialog.setDefaultSuffix(request.allowedExtension);
    }
    dialog.selectFile(request.suggestedName);
    // The emptiness check protects first() below, which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return withExtension(request, dialog.selectedFiles().first());
}

void SavePanel::setResponderForTesting(Responder responder)
{
    saveResponder() = std::move(responder);
}

std::optional<QString> FolderPanel::run(const FolderPanelRequest &request, QWidget *parent)
{
    // Filled by the responder or by the dialog. A cancel leaves it unset, and both sources then
    // share the empty check and the absolute path at the end.
    std::optional<QString> chosen;
    if (folderResponder()) {
        chosen = folderResponder()(request);
    } else {
        QFileDialog dialog(parentOr(parent), QString(), request.directory);
        prepare(dialog, request.message, request.prompt);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // Creating folders is ruled out through the dialog's read-only mode, which also stops
        // renaming and deleting there.
        dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return QFileInfo(*chosen).absoluteFilePath();
}

void FolderPanel::setResponderForTesting(Responder responder)
{
    folderResponder() = std::move(responder);
}

} // namespace qmd
