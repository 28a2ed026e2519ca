#pragma once
// Keeps a window's title bar in step with its content: the title, the edited marker and the
// represented file. Values are copied in at once and applied to the window on the next
// main-queue turn, after the content has finished updating. Main thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace qmd {

class PDFTabDocument;

class WindowConfigurator {
public:
    static inline const QString kStartTitle = QStringLiteral("Quill Mark Desk");

    explicit WindowConfigurator(QWidget *window) : window_(window) {}

    // The document's title, dirty flag and file; the start screen's title without either.
    void showDocument(const PDFTabDocument &tab);
    void showStartScreen();
    void update(const QString &title, bool isEdited, std::optional<QString> fileURL);

    // Applies the values now. The edited marker is the title's "*" on this desktop; the
    // represented file has no title-bar icon here but is kept for the desktop's use.
    void applyToWindow();

    const QString &title() const { return title_; }
    bool isEdited() const { return isEdited_; }
    const std::optional<QString> &fileURL() const { return fileURL_; }

private:
    QPointer<QWidget> window_;
    QString title_;
    bool isEdited_ = false;
    std::optional<QString> fileURL_;
};

} // namespace qmd
