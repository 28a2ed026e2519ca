#pragma once
// The modal folder chooser: folders only, no files.

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qmd {

struct FolderPanelRequest {
    QString prompt; // the confirm button, e.g. "Choose Folder"; empty keeps the toolkit's
    bool canCreateDirectories = true;
    QString message; // shown as the panel's title
    QString directory;
};

class FolderPanel {
public:
    // The chosen folder as an absolute path; nothing when cancelled.
    static std::optional<QString> run(const FolderPanelRequest &request, QWidget *parent = nullptr);

    // When set, answers every folder chooser instead of a person; nothing is shown.
    // Pass {} to clear.
    using Responder = std::function<std::optional<QString>(const FolderPanelRequest &)>;
    static void setResponderForTesting(Responder responder);
};

} // namespace qmd
