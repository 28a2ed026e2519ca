#include "platform/pdf/PdfInternal.h"

namespace qmd {

PdfDocument::PdfDocument() : data_(std::make_unique<PdfDocumentData>()) { data_->self = this; }
PdfDocument::~PdfDocument() = default;

} // namespace qmd
