#pragma once
// Derived copies of the active document (compressed, searchable, flattened) written to a
// file the user names. The copy is made on a background thread from a snapshot of the
// document's bytes; the open document never changes. While it runs the window's busy
// message tells the page being worked on, and cancelCopy stops it within one page. The copy
// goes into a private temporary folder (mode 0700, file 0600), is verified by opening it and
// only then written over the destination; the temporary folder is removed on every way out.

#include "platform/pdf/LegacyExport.h"
#include "platform/pdf/PdfDerivedCopy.h"

#include <QString>

#include <optional>

namespace qmd {

class AppState;

enum class CopyKind { compressed, searchable, flattened };

// The commands pass 0, 1 or 2; any other value is a flattened copy.
CopyKind copyKindFromCommand(int kind);

// Each kind is written as an option of the document itself; when that gives no copy (a
// document the option cannot be written for), the pages are drawn into a new document in the
// legacy mode instead.
struct CopyKindRow {
    QString suffix;      // in the suggested file name
    QString busyMessage; // shown while the copy is made
    PdfCopyOption option;
    LegacyExport::Mode legacyMode;
};
CopyKindRow copyKindRow(CopyKind kind);

// "Report (compressed).pdf" for a document titled Report.pdf.
QString suggestedCopyName(const QString &title, CopyKind kind);

// The busy message while page `page` (from 0) of `pageCount` is worked on.
QString copyProgressMessage(CopyKind kind, int page, int pageCount);

// The closing alert's title and text for a copy that was saved.
struct CopyReport {
    QString title;
    QString text;
};
CopyReport copyReport(CopyKind kind, qint64 snapshotSize, qint64 newSize, int pagesRecognized,
                      int pagesWithRecognizedText);

// Asks where the copy goes and starts it; nothing without an active document. Returns at
// once; the closing alert comes when the copy is done.
void exportCopy(AppState &state, int kind);

// True while a copy of this window is being made.
bool isCopyRunning(const AppState &state);
// Stops the window's running copy before its next page; nothing is written and no alert
// follows.
void cancelCopy(AppState &state);

} // namespace qmd
