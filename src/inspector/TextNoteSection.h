#pragma once
// The "Text" section for a text box selected on the canvas: its words, font family, style,
// size, text colour and alignment, and shrinking the box to its text. Every control shows the
// window's selection mirror in AppState; every edit replaces the box (TextBoxFormat.h). Colour
// picks wait 0.5 seconds for the next one and then land on the box they were picked for, even
// when the section has gone meanwhile. Typed words reach their box when the editor loses focus
// or the window's document is about to be read.

#include "inspector/TextBoxFormat.h"
#include "theme/UxSection.h"

#include <QString>

#include <memory>
#include <optional>

class QComboBox;
class QPlainTextEdit;
class QSpinBox;

namespace qmd {

class AppState;
class ColorWellButton;
class FormatButton;
class UxDebouncer;
class UxSecondaryButtonStyle;

class TextNoteSection : public UxSection {
    Q_OBJECT
public:
    enum class Style { regular, bold, italic, boldItalic };
    static QString rawValue(Style style);
    static std::optional<Style> styleFromRawValue(const QString &raw);

    explicit TextNoteSection(std::shared_ptr<AppState> state, QWidget *parent = nullptr);

    QString draft() const;
    QPlainTextEdit *textEditor() const { return editor_; }
    QComboBox *familyMenu() const { return family_; }
    QComboBox *styleMenu() const { return style_; }
    QSpinBox *sizeBox() const { return size_; }
    ColorWellButton *colorWell() const { return color_; }
    FormatButton *alignmentButton(Qt::Alignment alignment) const;
    FormatButton *boldButton() const { return bold_; }
    FormatButton *italicButton() const { return italic_; }
    UxSecondaryButtonStyle *fitButton() const { return fit_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void syncDraft();
    void commitDraft();
    void edit(const TextBoxChange &change);

    std::shared_ptr<AppState> state_;
    UxDebouncer *debounce_;
    QPlainTextEdit *editor_;
    // The box the words in the editor were typed for.
    std::optional<TextBoxTarget> draftTarget_;
    bool syncing_ = false;
    QComboBox *family_;
    QComboBox *style_;
    QSpinBox *size_;
    ColorWellButton *color_;
    FormatButton *alignments_[3];
    FormatButton *bold_;
    FormatButton *italic_;
    UxSecondaryButtonStyle *fit_;
};

} // namespace qmd
