#pragma once
// Page tools of the active document: cropping pages by fixed trims, replacing the current
// page with a page of another file and moving the current page up or down. Each change is
// one undo step. Main thread only; alerts and panels are modal.

#include <QString>

#include <optional>

namespace qmd {

class AppState;

// Pages never become narrower or lower than this (half an inch), in points.
inline constexpr double kSmallestCroppedSide = 36;

// Trims in points, each side as the user sees the page (its rotation applied).
struct PageTrims {
    double top = 0;
    double bottom = 0;
    double left = 0;
    double right = 0;
};

// Trims the crop box of every page (`allPages`) or of the current page, as "Crop Pages".
// Returns the text to show when nothing was cropped, nothing on success.
std::optional<QString> cropPages(AppState &state, bool allPages, const PageTrims &trims);

// Asks for a PDF file (and a page of it when it has several) and puts that page, with its
// own annotations, in place of the current page as "Replace Page". Outline entries and
// links of the document that led to the old page lead to the new one.
void replacePage(AppState &state);

// Moves the current page by `offset` places (-1 up, +1 down) and follows it; beeps when it
// would leave the document.
void moveCurrentPage(AppState &state, int offset);

// Asks for a whole number from `minimum` to `maximum`; beeps and asks again when the answer
// is anything else. Nothing when cancelled.
std::optional<int> askPageNumber(const QString &message, const QString &informative, int initial, int minimum,
                                 int maximum);

} // namespace qmd
