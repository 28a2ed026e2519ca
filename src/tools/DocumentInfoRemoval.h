#pragma once
// Clearing the descriptive document information (title, author, subject, keywords, creator)
// before a document is shared: the entries of the information dictionary are set to empty
// text and the same facts are taken out of the XML metadata stream, where they would
// otherwise stay in the file. One undo step "Remove Document Info". Main thread only.

#include <QByteArray>

#include <memory>
#include <optional>

namespace qmd {

class AppState;
class PdfDocument;
class PDFTabDocument;

// The menu command: asks first, then clears.
void removeDocumentInfo(AppState &state);

// Clears the information of the tab's document and registers the undo step (the clean-up's
// step as well); does not mark the tab edited.
void clearDocumentInfo(PDFTabDocument &tab);

// Whether clearing would take anything away: one of the five entries holds text, or the
// metadata holds one of their facts (or cannot be read).
bool holdsDocumentInfo(const PdfDocument &document);

// The metadata XML without the title, author, description, keywords and creator tool, in
// either of their written forms (elements or attributes); none when it cannot be read, so
// the caller drops a stream it cannot clean rather than keep what it holds.
std::optional<QByteArray> metadataWithoutDocumentInfo(const QByteArray &xml);

} // namespace qmd
