#pragma once
// The modal Save panel: choose where a new file goes.

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qmd {

struct SavePanelRequest {
    QString suggestedName;    // the name field's initial text, unchanged
    QString allowedExtension; // without the dot; empty allows any name
    QString message;          // shown as the panel's title
    QString prompt;           // the confirm button; empty keeps the toolkit's
    QString directory;
};

class SavePanel {
public:
    // The chosen path, ending in the allowed extension (added when the name lacks it,
    // in any case); nothing when cancelled.
    static std::optional<QString> run(const SavePanelRequest &request, QWidget *parent = nullptr);

    // When set, answers every Save panel instead of a person; nothing is shown. Its
    // answer gets the same extension rule. Pass {} to clear.
    using Responder = std::function<std::optional<QString>(const SavePanelRequest &)>;
    static void setResponderForTesting(Responder responder);
};

} // namespace qmd
