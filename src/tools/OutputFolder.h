#pragma once
// Where the panels that choose a place for files made from the document start.

#include <QString>

namespace qmd {

class PDFTabDocument;

// The folder of the document's file; the home folder for a document that has no file yet.
QString outputFolderFor(const PDFTabDocument &tab);

} // namespace qmd
