#pragma once
// Helpers for tests of widgets and of work queued on the main thread.

#include <QColor>
#include <QPalette>
#include <QStringList>

#include <gtest/gtest.h>

class QAction;
class QMenuBar;
class QPoint;
class QSlider;

namespace qmd::test {

// Runs a few turns of the main event loop, so that work queued for a later turn (and the
// work that work queues in turn) has run.
void drainMainQueue();

// Whether a pixel matches a colour within `tolerance` per channel (alpha not compared).
::testing::AssertionResult pixelNear(QRgb actual, const QColor &expected, int tolerance = 2);

// `top` painted at `opacity` over `under`, as the pixel comes out.
QColor blend(const QColor &top, qreal opacity, const QColor &under);

// The application's palette, or a dark one, for pictures of widgets in light and dark.
QPalette appearancePalette(bool dark);

// The item of a menu bar at the path, e.g. {"File", "Export", "Flattened Copy…"}; each
// submenu on the way is told it is about to show, as menus that fill themselves need.
// Titles that name something ("Undo Rotate Page") are found by their first word.
QAction *menuItem(const QMenuBar &bar, const QStringList &path);
// An action's text as its menu shows it: "&&" is an ampersand, a lone "&" marks the mnemonic.
QString shownMenuText(const QAction &action);

// Where the slider's handle is drawn now, in the slider's coordinates: where a person grabs it.
QPoint sliderHandleCenter(const QSlider &slider);

} // namespace qmd::test
