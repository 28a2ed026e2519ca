/*
 * Edits the words and the type of the selected text box. The type controls set the window's state
 * and format the box straight away, except the colour well, which waits for the picks to end. The
 * words take a slower path: typing fills a draft bound to one box, and commitDraft() writes it
 * when the editor loses focus or the document is about to be read. State changes come back through
 * refresh() and syncDraft(), and syncing_ keeps the updates these make from being taken for the
 * user's edits.
 */
#include "inspector/TextNoteSection.h"

#include "canvas/MarkupPDFView.h"
#include "engine/StandardFontFamily.h"
#include "inspector/ColorWellButton.h"
#include "inspector/FormatButton.h"
#include "theme/CardStyles.h"
#include "theme/Compat.h"
#include "theme/UxButtons.h"
#include "theme/UxDebouncer.h"
#include "workspace/AppState.h"
#include "workspace/LiveEdits.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace qmd {

namespace {

// The style box is filled in this order, its handler uses the chosen row as an index here, and
// refresh() selects the row by int(style). The order must therefore stay that of the enum.
constexpr std::array<TextNoteSection::Style, 4> allStyles = {
    TextNoteSection::Style::regular, TextNoteSection::Style::bold, TextNoteSection::Style::italic,
    TextNoteSection::Style::boldItalic};

// One alignment in both its forms: Qt's for the window's state and the PDF one for the annotation.
struct AlignmentChoice {
    Qt::Alignment alignment;
    PdfTextAlignment pdf;
    const char *symbol;
    const char *label;
};
// alignments_ holds the button of each entry at the same index.
constexpr std::array<AlignmentChoice, 3> alignmentChoices = {{
    {Qt::AlignLeading, PdfTextAlignment::left, "text.alignleft", "Align left"},
    {Qt::AlignHCenter, PdfTextAlignment::center, "text.aligncenter", "Align center"},
    {Qt::AlignTrailing, PdfTextAlignment::right, "text.alignright", "Align right"},
}};

// Compares the horizontal part alone, with left read as leading and right as trailing. AlignLeft |
// AlignVCenter therefore equals AlignLeading, while centre and justify pass through as they are.
bool sameAlignment(Qt::Alignment a, Qt::Alignment b)
{
    const auto horizontal = [](Qt::Alignment value) {
        value &= Qt::AlignHorizontal_Mask;
        if (value & Qt::AlignLeft)
            return Qt::Alignment(Qt::AlignLeading);
        if (value & Qt::AlignRight)
            return Qt::Alignment(Qt::AlignTrailing);
        return value;
    };
    return horizontal(a) == horizontal(b);
}

// A widget with an empty horizontal layout, to which the caller adds the controls. With a null
// parent the caller must place it somewhere that takes ownership.
QWidget *row(QWidget *parent, int spacing)
{
    auto *widget = new QWidget(parent);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

} // namespace

// These strings are also the entries of the style box.
QString TextNoteSection::rawValue(Style style)
{
    switch (style) {
    case Style::regular: return QStringLiteral("Regular");
    case Style::bold: return QStringLiteral("Bold");
    case Style::italic: return QStringLiteral("Italic");
    case Style::boldItalic: return QStringLiteral("Bold Italic");
    }
    return {};
}

// The exact reverse of rawValue(), case included: "Bold" is found, "bold" gives nothing.
std::optional<TextNoteSection::Style> TextNoteSection::styleFromRawValue(const QString &raw)
{
    for (Style style : allStyles)
        if (rawValue(style) == raw)
            return style;
    return std::nullopt;
}

TextNoteSection::TextNoteSection(std::shared_ptr<AppState> state, QWidget *parent)
    : UxSection(QStringLiteral("Text"), new QWidget, parent), state_(std::move(state)),
      debounce_(new UxDebouncer(this, &LiveEdits::of(*state_))), editor_(new QPlainTextEdit), family_(new QComboBox), style_(new QComboBox),
      size_(new QSpinBox), color_(new ColorWellButton(QStringLiteral("Text color"), QSize(36, 36)))
{
    auto *stack = new QVBoxLayout(content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    // 1. The words.
    editor_->setAccessibleName(QStringLiteral("Text content"));
    editor_->setFont(Theme::systemFont(13, QFont::Normal));
    editor_->setFrameShape(QFrame::NoFrame);
    // Tab moves on instead of entering a tab character, and the loss of focus commits the words.
    editor_->setTabChangesFocus(true);
    hiddenScrollBackground(editor_);
    editor_->installEventFilter(this);
    auto *editorCard = cardBackground(editor_, 8);
    editorCard->setContentsMargins(6, 6, 6, 6);
    editorCard->setFixedHeight(78);
    stack->addWidget(editorCard);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        // The box the user types for is the one selected when the typing starts.
        if (!syncing_ && !draftTarget_)
            draftTarget_ = textBoxForNewChange(*state_);
    });

    // 2. The family.
    for (StandardFontFamily family : availableStandardFontFamilies())
        family_->addItem(displayName(family), int(family));
    family_->setAccessibleName(QStringLiteral("Font"));
    family_->setFixedHeight(36);
    stack->addWidget(family_);
    // activated comes from the user's choice alone, so the index set by refresh() does not return
    // here as an edit.
    connect(family_, &QComboBox::activated, this, [this](int index) {
        const auto family = StandardFontFamily(family_->itemData(index).toInt());
        state_->setSelectedTextFamily(family);
        edit({.family = family});
    });

    // 3. Style and size.
    QWidget *styleRow = row(content(), 8);
    for (Style style : allStyles)
        style_->addItem(rawValue(style));
    style_->setAccessibleName(QStringLiteral("Font style"));
    style_->setFixedHeight(36);
    styleRow->layout()->addWidget(style_);
    connect(style_, &QComboBox::activated, this, [this](int index) {
        const Style style = allStyles[std::size_t(index)];
        // Bold Italic sets both flags. Both are always sent, so choosing Regular also clears what
        // was set before.
        const bool bold = style == Style::bold || style == Style::boldItalic;
        const bool italic = style == Style::italic || style == Style::boldItalic;
        state_->setSelectedTextBold(bold);
        state_->setSelectedTextItalic(italic);
        edit({.bold = bold, .italic = italic});
    });
    // Whatever is typed is taken and clamped into 6...96 rather than refused while typing.
    size_->setRange(1, 999);
    // Without this, typing 12 would first report 1, which the handler would clamp to 6 and apply
    // to the box.
    size_->setKeyboardTracking(false);
    size_->setAccessibleName(QStringLiteral("Font size"));
    size_->setFixedHeight(36);
    size_->setMinimumWidth(34 + 40);
    styleRow->layout()->addWidget(size_);
    connect(size_, &QSpinBox::valueChanged, this, [this](int value) {
        // refresh() sets the rounded size of the selected box, which signals as well; it must not
        // be written back to the box.
        if (syncing_)
            return;
        const double size = std::clamp(double(value), 6.0, 96.0);
        state_->setSelectedTextFontSize(size);
        edit({.size = size});
        // After 200 is typed, the box gets 96 and the field still says 200; this brings the field
        // back to the size in the state.
        refresh();
    });
    stack->addWidget(styleRow);

    // 4. Colour and alignment.
    QWidget *colorRow = row(content(), 8);
    colorRow->layout()->addWidget(color_);
    connect(color_, &ColorWellButton::colorPicked, this, [this](const QColor &picked) {
        state_->setSelectedTextColor(picked);
        // Runs also when this section has gone with the selection: only the window is held.
        const std::optional<TextBoxTarget> target = textBoxForNewChange(*state_, debounce_);
        // The box is fixed at the time of the pick, so selecting another one during the wait does
        // not redirect the colour. The lookup leaves out this debouncer's own waiting change,
        // otherwise each pick in a run would land as a step of its own.
        debounce_->schedule(0.5, [window = std::weak_ptr<AppState>(state_), picked, target] {
            const auto state = window.lock();
            if (state && target)
                formatTextBox(*state, *target, {.fontColor = picked});
        });
    });
    QWidget *alignmentGroup = row(nullptr, 0);
    for (std::size_t i = 0; i < alignmentChoices.size(); ++i) {
        const AlignmentChoice &choice = alignmentChoices[i];
        alignments_[i] = new FormatButton(QString::fromLatin1(choice.symbol), QString::fromLatin1(choice.label),
                                          {{44, 30}, 6, 13, false});
        alignmentGroup->layout()->addWidget(alignments_[i]);
        // The state gets Qt's form of the alignment, the box the PDF form.
        connect(alignments_[i], &QAbstractButton::clicked, this, [this, choice] {
            state_->setSelectedTextAlignment(choice.alignment);
            edit({.alignment = choice.pdf});
        });
    }
    colorRow->layout()->addWidget(cardBackground(alignmentGroup, 8));
    static_cast<QHBoxLayout *>(colorRow->layout())->addStretch(1);
    stack->addWidget(colorRow);

    // 5. Bold, italic and the fit.
    QWidget *traitRow = row(content(), 8);
    bold_ = new FormatButton(QStringLiteral("bold"), QStringLiteral("Bold"), {{44, 34}, 8, 14, true});
    italic_ = new FormatButton(QStringLiteral("italic"), QStringLiteral("Italic"), {{44, 34}, 8, 14, true});
    traitRow->layout()->addWidget(bold_);
    traitRow->layout()->addWidget(italic_);
    // Only the clicked trait is in the change; family, size and the other trait are taken from the
    // box.
    connect(bold_, &QAbstractButton::clicked, this, [this] { edit({.bold = !state_->selectedTextBold()}); });
    connect(italic_, &QAbstractButton::clicked, this, [this] { edit({.italic = !state_->selectedTextItalic()}); });
    static_cast<QHBoxLayout *>(traitRow->layout())->addStretch(1);
    fit_ = new UxSecondaryButtonStyle(QStringLiteral("Fit box"));
    fit_->setSymbol(QStringLiteral("arrow.down.right.and.arrow.up.left"));
    fit_->setAccessibleName(QStringLiteral("Fit box"));
    fit_->setToolTip(QStringLiteral("Shrink the box to fit its text"));
    fit_->setFixedHeight(34);
    fit_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    traitRow->layout()->addWidget(fit_);
    connect(fit_, &QAbstractButton::clicked, this, [this] {
        // The canvas is looked up at the click; when another kind of view is active, the button
        // does nothing.
        if (auto *canvas = qobject_cast<MarkupPDFView *>(state_->activePDFView()))
            canvas->fitTextBoxToText();
    });
    stack->addWidget(traitRow);

    AppState *s = state_.get();
    for (auto signal : {&AppState::selectedTextFamilyChanged, &AppState::selectedTextBoldChanged,
                        &AppState::selectedTextItalicChanged, &AppState::selectedTextFontSizeChanged,
                        &AppState::selectedTextColorChanged, &AppState::selectedTextAlignmentChanged})
        connect(s, signal, this, &TextNoteSection::refresh);
    connect(s, &AppState::selectedTextContentChanged, this, [this] {
        // While the user types, the selection's words leave the draft alone.
        if (!editor_->hasFocus())
            syncDraft();
    });
    // Words typed and not yet applied (the editor keeps its focus through Ctrl+S or the close
    // button) go to their box before the document is read.
    LiveEdits::of(*state_).add(this, [this] {
        // A target exists only while typed words are waiting. Without one the editor merely
        // mirrors the selection and there is nothing to write.
        if (draftTarget_)
            commitDraft();
    });
    syncDraft();
    refresh();
}

QString TextNoteSection::draft() const
{
    return editor_->toPlainText();
}

// Null for an alignment without a button, such as justify.
FormatButton *TextNoteSection::alignmentButton(Qt::Alignment alignment) const
{
    for (std::size_t i = 0; i < alignmentChoices.size(); ++i)
        if (sameAlignment(alignmentChoices[i].alignment, alignment))
            return alignments_[i];
    return nullptr;
}

// Makes the editor show the selected box's words and forgets whom the draft was for. The flag is
// needed because setPlainText() emits textChanged, which would otherwise bind a new draft to the
// selected box.
void TextNoteSection::syncDraft()
{
    syncing_ = true;
    // Setting the text anew would reset the cursor and the undo history, so equal text is left
    // alone.
    if (editor_->toPlainText() != state_->selectedTextContent())
        editor_->setPlainText(state_->selectedTextContent());
    draftTarget_.reset();
    syncing_ = false;
}

void TextNoteSection::refresh()
{
    syncing_ = true;
    const AppState &s = *state_;
    const QSignalBlocker blockFamily(family_);
    // A family that is not in the list gives index -1, which leaves the box without a selection.
    family_->setCurrentIndex(family_->findData(int(s.selectedTextFamily())));
    const QSignalBlocker blockStyle(style_);
    const Style style = s.selectedTextBold() ? (s.selectedTextItalic() ? Style::boldItalic : Style::bold)
                                             : (s.selectedTextItalic() ? Style::italic : Style::regular);
    style_->setCurrentIndex(int(style));
    // The field holds whole points, so 12.5 shows as 13. This is display only: syncing_ makes the
    // handler ignore it and the box keeps 12.5.
    size_->setValue(int(std::lround(s.selectedTextFontSize())));
    color_->setColor(s.selectedTextColor());
    for (std::size_t i = 0; i < alignmentChoices.size(); ++i)
        alignments_[i]->setOn(sameAlignment(alignmentChoices[i].alignment, s.selectedTextAlignment()));
    bold_->setOn(s.selectedTextBold());
    italic_->setOn(s.selectedTextItalic());
    syncing_ = false;
}

// Writes the typed words to the box they were typed for. Both the loss of focus and the reading of
// the document lead here, possibly one after the other for the same words.
void TextNoteSection::commitDraft()
{
    const QString text = editor_->toPlainText();
    // Cleared before anything else happens, so a second call for the same draft, even one made
    // during the swap below, finds no target and writes nothing.
    const std::optional<TextBoxTarget> target = std::exchange(draftTarget_, std::nullopt);
    // Blank text is not applied: the editor goes back to the words of the selected box.
    if (text.trimmed().isEmpty()) {
        syncDraft();
        return;
    }
    // Compared with the words of the box it was typed for, which may no longer be selected.
    const QString current = target ? target->annotation->contents() : state_->selectedTextContent();
    if (text == current || !target)
        return;
    // Read before the swap: afterwards the box is a new annotation, and the selected one could no
    // longer be compared with the target.
    const std::optional<TextBoxTarget> selected = selectedTextBox(*state_);
    formatTextBox(*state_, *target, {.contents = text});
    // The box written to is no longer selected: the editor shows the selected one's words.
    if (!selected || selected->annotation != target->annotation)
        syncDraft();
}

// The target is looked up after the waiting changes have landed, so words still in the draft are
// in the box before its replacement is built from it.
void TextNoteSection::edit(const TextBoxChange &change)
{
    if (const std::optional<TextBoxTarget> target = textBoxForNewChange(*state_))
        formatTextBox(*state_, *target, change);
}

bool TextNoteSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor_ && event->type() == QEvent::FocusOut)
        commitDraft();
    // The event is passed on after the commit, so the section takes nothing away from the editor's
    // own handling of focus.
    return UxSection::eventFilter(watched, event);
}

} // namespace qmd
