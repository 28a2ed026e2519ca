#include "shell/WindowChrome.h"

#include "platform/dispatch/MainQueue.h"
#include "workspace/PDFTabDocument.h"

namespace qmd {

void WindowConfigurator::showDocument(const PDFTabDocument &tab)
{
    update(tab.title(), tab.isDirty(), tab.fileURL());
}

void WindowConfigurator::showStartScreen()
{
    update(kStartTitle, false, std::nullopt);
}

void WindowConfigurator::update(const QString &title, bool isEdited, std::optional<QString> fileURL)
{
    title_ = title;
    isEdited_ = isEdited;
    fileURL_ = std::move(fileURL);
    MainQueue::async([window = window_, title = title_, isEdited = isEdited_, fileURL = fileURL_] {
        if (!window)
            return;
        WindowConfigurator applied(window);
        applied.title_ = title;
        applied.isEdited_ = isEdited;
        applied.fileURL_ = fileURL;
        applied.applyToWindow();
    });
}

void WindowConfigurator::applyToWindow()
{
    if (!window_)
        return;
    // "[*]" is where the toolkit shows the edited marker; a literal one in a file name is
    // doubled so it shows as written.
    QString title = title_;
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    window_->setWindowTitle(title + QStringLiteral("[*]"));
    window_->setWindowModified(isEdited_);
    window_->setWindowFilePath(fileURL_.value_or(QString()));
    // Windows here move only by their title bar already; nothing to switch off.
}

} // namespace qmd
