/*
 * Passes page count and a document factory on; the lambda owns a configuration copy.
 */
#include "workspace/AppState.h"
#include "workspace/NewPDFConfiguration.h"

namespace qmd {

void AppState::createNewDocument(const NewPDFConfiguration &configuration)
{
    createNewDocument(configuration.pageCount, [configuration] { return configuration.makeDocument(); });
}

} // namespace qmd
