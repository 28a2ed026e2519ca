#pragma once
// The modal Open panel: choose one or several existing files.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace qmd {

struct OpenPanelRequest {
    QStringList allowedExtensions; // without dots, any case matches; empty allows all
    bool allowsMultipleSelection = false;
    QString message; // shown as the panel's title
    QString prompt;  // the confirm button; empty keeps the toolkit's
    QString directory;
};

class OpenPanel {
public:
    // The chosen files as absolute paths, in the order chosen; empty when cancelled.
    // Files of other types are never returned, and at most one without multiple
    // selection.
    static QStringList run(const OpenPanelRequest &request, QWidget *parent = nullptr);

    // When set, answers every Open panel instead of a person; nothing is shown. Its
    // answer passes the same type and count rules. Pass {} to clear.
    using Responder = std::function<QStringList(const OpenPanelRequest &)>;
    static void setResponderForTesting(Responder responder);
};

} // namespace qmd
