#pragma once
// What each of the sidebar's four sections holds, in order. A row appears once the
// operation it starts exists; each table is the one place to add a row.

#include "panels/SidebarView.h"

#include <QString>

#include <vector>

namespace qmd {

struct SidebarSection {
    QString title;
    std::vector<SidebarRow> (*rows)(SidebarView &sidebar);
};

std::vector<SidebarRow> editSectionRows(SidebarView &sidebar);
std::vector<SidebarRow> organizeSectionRows(SidebarView &sidebar);
std::vector<SidebarRow> convertSectionRows(SidebarView &sidebar);
std::vector<SidebarRow> moreSectionRows(SidebarView &sidebar);

// "Edit", "Organize", "Convert", "More", top to bottom.
const std::vector<SidebarSection> &sidebarSections();

} // namespace qmd
