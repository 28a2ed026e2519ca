#pragma once
// What the floating style bars over the canvas share: their small fonts, the glyphs they
// paint themselves in the palette's colours (the canvas sits below the theme), the dividers
// and toggles of their rows, their rounded background, and the keys of the text field
// under them.

#include <QFont>
#include <QIcon>

#include <functional>

class QButtonGroup;
class QColor;
class QColorDialog;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QTextEdit;
class QToolButton;
class QWidget;

namespace qmd {

enum class StyleBarGlyph { alignLeft, alignCenter, alignRight, discard, done };

// `base` at 11 pixels in the face asked for.
QFont styleBarFont(const QFont &base, bool bold = false, bool italic = false);
// The glyph in `color` on a transparent 16-point square, sharp at the device's pixel ratio.
QIcon styleBarGlyphIcon(StyleBarGlyph glyph, const QColor &color, qreal ratio);
// A 14-point vertical line in the palette's mid colour.
QFrame *styleBarDivider(QWidget *parent);
// A checkable button with the text, named and explained by `name`.
QToolButton *styleBarToggle(const QString &text, const QString &name, const QFont &font, QWidget *parent);
// A plain button that runs `action` when clicked.
QToolButton *styleBarActionButton(const QString &help, const QString &name, std::function<void()> action,
                                  QWidget *parent);
// The three alignment segments (left, centre, right; ids 0 to 2) added to the row.
QButtonGroup *addStyleBarAlignmentSegments(QHBoxLayout &row, QWidget *parent);
// The colour well's picture: the colour over white (a see-through colour shows lighter)
// inside a frame line.
QIcon styleBarSwatch(const QColor &color, const QColor &frame);
// Opens the colour panel (opacity allowed) over the bar; each colour shown goes to `apply`.
QColorDialog *openStyleBarColorPanel(QWidget *parent, const QColor &color, std::function<void(const QColor &)> apply);
// The bar's rounded background in the window colour.
void paintStyleBarBackground(QWidget &bar);

// Esc cancels; Return or Enter commits, or with Shift or Alt adds a line break. True when the
// key was one of these (a missing callback still counts as handled).
bool handleStyleFieldKey(const QKeyEvent &key, QTextEdit &field, const std::function<void()> &commit,
                         const std::function<void()> &cancel);

} // namespace qmd
