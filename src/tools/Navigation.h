#pragma once
// Moving the window's canvas to a page and setting its zoom, on top of the workspace's own
// goToPage and syncZoomPercent. The active document keeps the page index and the zoom
// percentage that the toolbar and the menus show; the canvas scrolls and scales. Main
// thread only.

#include <QString>

#include <optional>

namespace qmd {

class AppState;

// Zoom percentages set through these operations stay within this range.
inline constexpr int kMinZoomPercent = 25;
inline constexpr int kMaxZoomPercent = 400;

// Goes one page on, staying on (and showing again) the last page.
void nextPage(AppState &state);

// Asks for a page number and goes there; a number that does not read or is outside the
// document beeps.
void showGoToPageDialog(AppState &state);

// Clamps the percentage to 25...400, stores it in the active document and zooms the canvas
// about the middle of its bounds.
void setZoomPercent(AppState &state, int percent);

// Lets the canvas fit whole pages and stores the percentage it reached.
void fitPage(AppState &state);

// Zooms so that the width of the current page (of two pages side by side in the two-up
// modes) fills the canvas less a margin of 40.
void fitWidth(AppState &state);

// The whole number typed in a number field: spaces and tabs around it are ignored, a
// leading "+" or "-" is allowed; nothing when the text is anything else.
std::optional<int> readWholeNumber(const QString &text);

} // namespace qmd
