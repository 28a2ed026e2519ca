/*
 * Takes a panel's starting folder from the tab's file URL; a missing or empty URL gives the home
 * folder.
 */
#include "tools/OutputFolder.h"

#include "workspace/PDFTabDocument.h"

#include <QDir>
#include <QFileInfo>

namespace qmd {

QString outputFolderFor(const PDFTabDocument &tab)
{
    if (tab.fileURL() && !tab.fileURL()->isEmpty())
        return QFileInfo(*tab.fileURL()).absolutePath();
    return QDir::homePath();
}

} // namespace qmd
