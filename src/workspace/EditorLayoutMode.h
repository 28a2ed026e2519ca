#pragma once
// How much room the window gives the editor; chosen from the window width.

namespace qmd {

enum class EditorLayoutMode { large, medium, compact };

} // namespace qmd
