#pragma once
// What the floating style bars over the canvas share: the bold and italic toggles, the
// alignment segments, the colour well (opacity allowed), the Discard and Done buttons, the
// rounded shadowed background and the glyphs they paint themselves in the palette's colours
// (the canvas sits below the theme). Each bar adds its own controls in its own order and
// keeps them in step with its own style model; the shared controls write through the bar's
// four setters. Also the style and keys of the text field under a bar.

#include "platform/pdf/PdfAnnotation.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QColorDialog;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QSpinBox;
class QTextEdit;
class QToolButton;

namespace qmd {

// `base` at 11 pixels in the face asked for.
QFont styleBarFont(const QFont &base, bool bold = false, bool italic = false);
// A 14-point vertical line in the palette's mid colour.
QFrame *styleBarDivider(QWidget *parent);

// A hidden plain-text field for a style bar's text at (0, 0, 100, 20): undo, no scroll bars,
// wrapped at a width the owner sets, open to input methods so composed characters arrive.
QTextEdit *makeStyleField(QWidget *parent, const QString &name, const QString &text);
// Font, colour and alignment for the field's typing and, when it holds text, for all of it.
void applyTextFieldStyle(QTextEdit &field, const QFont &font, const QColor &color, PdfTextAlignment alignment);
// Esc cancels; Return or Enter commits, or with Shift or Alt adds a line break. True when the
// key was one of these (a missing callback still counts as handled).
bool handleStyleFieldKey(const QKeyEvent &key, QTextEdit &field, const std::function<void()> &commit,
                         const std::function<void()> &cancel);

class StyleBar : public QWidget {
    Q_OBJECT
public:
    // Run by the Done and Discard buttons; unset callbacks do nothing.
    std::function<void()> onDone;
    std::function<void()> onCancel;

    QToolButton *boldToggle() const { return bold_; }
    QToolButton *italicToggle() const { return italic_; }
    // 0 left, 1 centre, 2 right.
    QToolButton *alignmentButton(int index) const;
    QToolButton *colorWell() const { return colorWell_; }
    QToolButton *discardButton() const { return discard_; }
    QToolButton *doneButton() const { return done_; }
    // The colour panel while it is open.
    QColorDialog *colorPanel() const;

protected:
    explicit StyleBar(QWidget *parent);

    struct SharedStyle {
        bool bold = false;
        bool italic = false;
        PdfTextAlignment alignment = PdfTextAlignment::left;
        QColor color;
    };
    virtual SharedStyle sharedStyle() const = 0;
    virtual void writeBold(bool bold) = 0;
    virtual void writeItalic(bool italic) = 0;
    virtual void writeAlignment(PdfTextAlignment alignment) = 0;
    virtual void writeColor(const QColor &color) = 0;
    // Loads every control from the model; called on every change of it and of the palette.
    virtual void reflectState() = 0;

    // Each adds its controls to the row.
    QSpinBox *addSizeStepper(QHBoxLayout &row, int minimum, int maximum, std::function<void(int)> write);
    void addFaceToggles(QHBoxLayout &row);
    void addAlignmentSegments(QHBoxLayout &row);
    void addColorWell(QHBoxLayout &row, int width);
    void addActionButtons(QHBoxLayout &row, const QString &discardHelp, const QString &doneHelp,
                          const QString &doneName);
    // Called last by the derived constructor: the shadow, the glyphs and the first load.
    void finish();
    // Loads the shared controls without writing back into the model.
    void reflectSharedStyle();

    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintIcons();
    void openColorPanel();

    QToolButton *bold_ = nullptr;
    QToolButton *italic_ = nullptr;
    QButtonGroup *alignment_ = nullptr;
    QToolButton *colorWell_ = nullptr;
    QToolButton *discard_ = nullptr;
    QToolButton *done_ = nullptr;
    QPointer<QColorDialog> colorPanel_;
};

} // namespace qmd
