#pragma once
// Text search in the window's active document, shown in the search panel: the workspace
// keeps the search text, the matches and the current match; every match is highlighted in
// the canvas and the current one is selected and scrolled into view.
//
// Typing searches after 0.35 seconds of quiet. The pages' text is read on background
// threads from page snapshots, so typing stays fluid in long documents: snapshots are taken
// on the main thread a few pages per turn, matches come back in page order a slice at a
// time, and a search superseded by a newer one, a change of the search text or of the
// document drops whatever of it is still to come. Case is ignored; at most 2000 matches are
// kept, in document order. Everything here is called on the main thread.

#include <QColor>

namespace qmd {

class AppState;

inline constexpr int kSearchResultLimit = 2000;
inline constexpr int kSearchDelayMs = 350;
// How a match is shown among the highlighted selections.
inline const QColor kSearchHighlightColor = QColor::fromRgbF(1.0f, 0.8f, 0.0f, 0.55f);

// Opens the search panel in the inspector, showing the inspector when it is hidden.
void showFind(AppState &state);
// Clears the search, shows the inspector's own tab and clears the canvas's text selection.
void closeSearch(AppState &state);
// Searches 0.35 seconds from now, replacing any search still waiting.
void scheduleSearch(AppState &state);
// Searches now for the trimmed search text; an empty text empties the results.
void performSearch(AppState &state);
// Makes the match at `index` current; an index outside the matches is ignored.
void selectSearchResult(AppState &state, int index);
// Moves the current match by `step` (+1 next, -1 previous), wrapping around.
void stepSearchResult(AppState &state, int step);
// Selects the current match in the canvas and scrolls to it.
void showCurrentSearchResult(AppState &state);
// True while a search still reads pages.
bool isSearching(const AppState &state);

} // namespace qmd
