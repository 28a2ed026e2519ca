#include "platform/pdf/PdfInternal.h"
#if __has_include("platform/pdf/PdfPageAnnotations.h")
#include "platform/pdf/PdfPageAnnotations.h"
#else
namespace qmd { class PdfPageAnnotations {}; }
#endif

namespace qmd {

PdfPage::PdfPage(std::unique_ptr<PdfPageData> data) : data_(std::move(data)) {}
PdfPage::~PdfPage() = default;

} // namespace qmd
