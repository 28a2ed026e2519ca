#pragma once
// How the canvas lays out pages.

namespace qmd {

enum class PageDisplayMode { singlePage, singlePageContinuous, twoUp, twoUpContinuous };

} // namespace qmd
