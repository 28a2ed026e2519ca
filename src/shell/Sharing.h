#pragma once
// Sharing the window's document without touching it: the desktop has no sharing picker, so
// the file is offered to the file manager, to the mail program as an attachment, or to the
// clipboard as a file. A saved, unchanged document shares its own file; an edited or
// never-saved one shares a copy of its current state written into a private folder (mode
// 0700) of the window, removed with the window. The document's file and its unsaved mark
// stay as they were. Main thread only.

#include "tools/PrivateFiles.h"

#include <QString>

#include <optional>

namespace qmd {

class AppState;

class ShareFiles {
public:
    // The file to share; nothing without a document, or (after the "Save Failed" alert)
    // when the copy could not be written.
    std::optional<QString> fileToShare(AppState &state);
    // The private folder of the copies, once one was made.
    std::optional<QString> copiesFolder() const;

private:
    std::optional<PrivateFolder> folder_;
};

// What the share menu offers for the file.
void openContainingFolder(const QString &path);
void sendByEmail(const QString &path);
void copyFileToClipboard(const QString &path);

} // namespace qmd
