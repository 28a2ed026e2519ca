/*
 * Edits a private copy of the decoration options through widgets whose change signals write into
 * it, then gives that copy to applyDecoration(). The constructor builds the sections for one kind,
 * adds the page scope section that all kinds share, and sets the initial visibility of the
 * dependent rows. Members for controls of the other kinds stay null, so code that runs for every
 * kind must check them. Pickers work by index into the arrays of enum cases, which gives their
 * titles and their handlers the same order.
 */
#include "sheets/DecorationSheetView.h"

#include "panels/ThemedText.h"
#include "sheets/FormControls.h"
#include "theme/UxButtons.h"
#include "tools/Decorations.h"
#include "workspace/AppState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

using Kind = DecorationOptions::Kind;
using Format = DecorationOptions::NumberFormat;
using Position = DecorationOptions::NumberPosition;
using Scope = DecorationOptions::PageScope;

// The sheet less its padding, the rows' own and room for the scroll bar.
constexpr int kNoteWidth = DecorationSheetView::kWidth - 2 * 20 - 2 * 10 - 16;

// The opacity slider moves in thousandths.
constexpr int kOpacitySteps = 1000;

// Covers each format without a default label, so a compiler can warn when a new one lacks a title;
// the return after the switch serves values outside the enum. The two functions below follow the
// same pattern.
QString formatTitle(Format format)
{
    switch (format) {
    case Format::plain: return QStringLiteral("1");
    case Format::pageOfTotal: return QStringLiteral("Page 1 of N");
    case Format::dashed: return QStringLiteral("\u2013 1 \u2013");
    case Format::bates: return QStringLiteral("Bates (ABC-000001)");
    }
    return {};
}

QString positionTitle(Position position)
{
    switch (position) {
    case Position::bottomCenter: return QStringLiteral("Bottom center");
    case Position::bottomRight: return QStringLiteral("Bottom right");
    case Position::bottomLeft: return QStringLiteral("Bottom left");
    case Position::topCenter: return QStringLiteral("Top center");
    case Position::topRight: return QStringLiteral("Top right");
    case Position::topLeft: return QStringLiteral("Top left");
    }
    return {};
}

QString scopeTitle(Scope scope)
{
    switch (scope) {
    case Scope::all: return QStringLiteral("All pages");
    case Scope::current: return QStringLiteral("Current page");
    case Scope::range: return QStringLiteral("Page range");
    }
    return {};
}

// Keeps the order of the cases, so a picker index can be used directly as an index into the same
// array.
template <typename E, size_t N>
QStringList titles(const std::array<E, N> &cases, QString (*title)(E))
{
    QStringList list;
    for (E value : cases)
        list << title(value);
    return list;
}

// Gives the picker its starting index. A value that is not in the array yields N, one past the
// last valid index, so every value an option can hold should be listed in its array.
template <typename E, size_t N>
int indexOf(const std::array<E, N> &cases, E value)
{
    return int(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

// The returned function outlives this call, so it captures both strings by value. An empty suffix
// leaves the prefix and the number.
Stepper::Label sizeLabel(const QString &prefix, const QString &suffix)
{
    return [prefix, suffix](double value) { return prefix + wholeNumber(value) + suffix; };
}

} // namespace

QString DecorationSheetView::title(Kind kind)
{
    switch (kind) {
    case Kind::watermark: return QStringLiteral("Add Watermark");
    case Kind::headerFooter: return QStringLiteral("Header & Footer");
    case Kind::pageNumbers: return QStringLiteral("Page Numbers");
    }
    return {};
}

// The step name handed to applyDecoration(). It is separate from the sheet title because two of
// them differ: the sheet headed "Page Numbers" is recorded as "Add Page Numbers".
QString DecorationSheetView::actionName(Kind kind)
{
    switch (kind) {
    case Kind::watermark: return QStringLiteral("Add Watermark");
    case Kind::headerFooter: return QStringLiteral("Add Header & Footer");
    case Kind::pageNumbers: return QStringLiteral("Add Page Numbers");
    }
    return {};
}

int DecorationSheetView::sheetHeight(Kind kind)
{
    return kind == Kind::pageNumbers ? 500 : 560;
}

// Takes the options by value and moves them into the member, so edits here never reach the
// caller's object. For page numbers the text size is replaced even when the caller passed one.
DecorationSheetView::DecorationSheetView(AppState &appState, Kind kind, DecorationOptions options, QWidget *parent)
    : SheetDialog(parent), appState_(appState), kind_(kind), options_(std::move(options))
{
    // Page numbers read best a little larger than header and footer text.
    if (kind_ == Kind::pageNumbers)
        options_.textSize = 11;
    setFixedSize(kWidth, sheetHeight(kind_));
    addTitle(title(kind_));

    // Created without a parent because QScrollArea::setWidget() takes ownership below. It must
    // exist before the build functions run, as they add their sections to it.
    form_ = new GroupedForm;
    switch (kind_) {
    case Kind::watermark: buildWatermarkSection(); break;
    case Kind::headerFooter: buildHeaderFooterSections(); break;
    case Kind::pageNumbers: buildPageNumberSection(); break;
    }
    // Built for every kind and placed last in the form. It also creates rangeRow_, which
    // refreshVisibility() uses without a null check.
    buildScopeSection();
    // The form scrolls inside the fixed sheet when its sections are taller than the room.
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(form_);
    // Lets the form follow the width of the scroll area; with the horizontal bar switched off,
    // content that is too wide could not be scrolled into view.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    stack()->addWidget(scroll, 1);
    addErrorLine();
    add_ = addButtonRow(QStringLiteral("Add to Document"), QStringLiteral("Cancel"));
    connect(add_, &QAbstractButton::clicked, this, &DecorationSheetView::add);
    // Nothing has hidden the dependent rows yet, so this brings them in line with the options the
    // sheet was opened with.
    refreshVisibility();
}

// Binds a line edit to the option named by a member pointer, which lets one function serve the
// watermark text and all six header and footer fields. The initial text is set before the
// connection, so building the row does not write to the options.
QLineEdit *DecorationSheetView::addTextField(QWidget *section, const QString &label,
                                             QString DecorationOptions::*field)
{
    auto *edit = new QLineEdit(options_.*field);
    edit->setPlaceholderText(label);
    edit->setMinimumWidth(220);
    // textChanged also fires for setText(), unlike textEdited, so text set by
    // applyProtectionPreset() reaches the options as well.
    connect(edit, &QLineEdit::textChanged, this, [this, field](const QString &text) { options_.*field = text; });
    QWidget *row = labeledRow(label, edit);
    form_->addRow(section, row);
    return edit;
}

void DecorationSheetView::buildWatermarkSection()
{
    QWidget *section = form_->addSection(QStringLiteral("Watermark"));
    watermarkText_ = addTextField(section, QStringLiteral("Text"), &DecorationOptions::watermarkText);

    watermarkSize_ = new Stepper(sizeLabel(QStringLiteral("Size: "), QStringLiteral(" pt")), options_.watermarkSize,
                                 20, 220, 4);
    connect(watermarkSize_, &Stepper::valueChanged, this, [this](double v) { options_.watermarkSize = v; });
    form_->addRow(section, watermarkSize_);

    auto *opacityRow = new QWidget;
    auto *opacityStack = new QVBoxLayout(opacityRow);
    opacityStack->setContentsMargins(0, 0, 0, 0);
    opacityText_ = new QLabel;
    opacityStack->addWidget(opacityText_);
    opacity_ = new QSlider(Qt::Horizontal);
    // The range runs from 50 to 1000, that is 5% to 100%, so the slider cannot make the watermark
    // fully invisible.
    opacity_->setRange(int(0.05 * kOpacitySteps), kOpacitySteps);
    // Set before valueChanged is connected, so a starting opacity that the slider rounds or clamps
    // stays unchanged in the options until the slider moves.
    opacity_->setValue(int(std::lround(options_.watermarkOpacity * kOpacitySteps)));
    opacity_->setAccessibleName(QStringLiteral("Opacity"));
    opacityStack->addWidget(opacity_);
    const auto showOpacity = [this] {
        opacityText_->setText(QStringLiteral("Opacity: ") + wholeNumber(options_.watermarkOpacity * 100) + '%');
    };
    // A slider value of 180 becomes 0.18 and is shown as 18%. The option is stored first because
    // showOpacity() reads it back.
    connect(opacity_, &QSlider::valueChanged, this, [this, showOpacity](int value) {
        options_.watermarkOpacity = double(value) / kOpacitySteps;
        showOpacity();
    });
    // The slider's starting value was set before the connection, so the label needs this first
    // fill.
    showOpacity();
    form_->addRow(section, opacityRow);

    angle_ = new Stepper(sizeLabel(QStringLiteral("Angle: "), QStringLiteral("\u00B0")), options_.watermarkAngle, -90,
                         90, 5);
    connect(angle_, &Stepper::valueChanged, this, [this](double v) { options_.watermarkAngle = v; });
    form_->addRow(section, angle_);

    watermarkColor_ = new ColorWell(QStringLiteral("Color"), options_.watermarkColor);
    connect(watermarkColor_, &ColorWell::colorChanged, this, [this](const QColor &c) { options_.watermarkColor = c; });
    form_->addRow(section, watermarkColor_);

    repeats_ = new QCheckBox(QStringLiteral("Repeat across the whole page"));
    repeats_->setChecked(options_.watermarkRepeats);
    connect(repeats_, &QCheckBox::toggled, this, [this](bool on) { options_.watermarkRepeats = on; });
    form_->addRow(section, repeats_);

    preset_ = new QPushButton(QStringLiteral("Use protection preset (") + appState_.protectionText() +
                              QStringLiteral(", repeated)"));
    // In a dialog a push button is auto-default unless told otherwise, and Enter could then
    // trigger the preset instead of the main button.
    preset_->setAutoDefault(false);
    preset_->setToolTip(QStringLiteral("Writes the watermark many times across every page, so it shows in "
                                       "screenshots and prints from any PDF viewer"));
    connect(preset_, &QPushButton::clicked, this, &DecorationSheetView::applyProtectionPreset);
    // The trailing stretch keeps the button at its natural width instead of letting it fill the
    // row.
    auto *presetRow = new QWidget;
    auto *presetLine = new QHBoxLayout(presetRow);
    presetLine->setContentsMargins(0, 0, 0, 0);
    presetLine->addWidget(preset_);
    presetLine->addStretch(1);
    form_->addRow(section, presetRow);
}

void DecorationSheetView::buildHeaderFooterSections()
{
    using O = DecorationOptions;
    // The order matches headerFooter_ and its accessor: header left, center, right, then footer.
    // With half = 1 and i = 2 the index is 1 * 3 + 2 = 5, the right footer.
    QString O::*const fields[6] = {&O::headerLeft, &O::headerCenter, &O::headerRight,
                                   &O::footerLeft, &O::footerCenter, &O::footerRight};
    const QString labels[3] = {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")};
    for (int half = 0; half < 2; ++half) {
        QWidget *section = form_->addSection(half == 0 ? QStringLiteral("Header") : QStringLiteral("Footer"));
        for (int i = 0; i < 3; ++i)
            headerFooter_[half * 3 + i] = addTextField(section, labels[i], fields[half * 3 + i]);
    }
    QWidget *style = form_->addSection(QStringLiteral("Style"));
    buildStyleRows(style);
    form_->addRow(style, captionNote(QStringLiteral("Use {page}, {pages}, {date} and {title} to insert the page "
                                                    "number, page count, today's date and the file name."),
                                         kNoteWidth));
}

// Size, distance from the edge, bold and colour: shared by header and footer and by numbers.
void DecorationSheetView::buildStyleRows(QWidget *section)
{
    textSize_ = new Stepper(sizeLabel(QStringLiteral("Size: "), QStringLiteral(" pt")), options_.textSize, 6, 24, 1);
    connect(textSize_, &Stepper::valueChanged, this, [this](double v) { options_.textSize = v; });
    form_->addRow(section, textSize_);
    margin_ = new Stepper(sizeLabel(QStringLiteral("Distance from edge: "), QStringLiteral(" pt")), options_.margin,
                          12, 120, 2);
    connect(margin_, &Stepper::valueChanged, this, [this](double v) { options_.margin = v; });
    form_->addRow(section, margin_);
    // The checkbox and the color well are kept in locals, as no other method needs them; their
    // handlers write to the options, and the form holds the widgets.
    auto *bold = new QCheckBox(QStringLiteral("Bold"));
    bold->setChecked(options_.bold);
    connect(bold, &QCheckBox::toggled, this, [this](bool on) { options_.bold = on; });
    form_->addRow(section, bold);
    auto *color = new ColorWell(QStringLiteral("Color"), options_.textColor);
    connect(color, &ColorWell::colorChanged, this, [this](const QColor &c) { options_.textColor = c; });
    form_->addRow(section, color);
}

void DecorationSheetView::buildPageNumberSection()
{
    QWidget *section = form_->addSection(QStringLiteral("Page Numbers"));
    format_ = popupPicker(QStringLiteral("Format"), titles(allNumberFormats, formatTitle),
                          indexOf(allNumberFormats, options_.numberFormat));
    // Besides storing the format, this shows or hides the Bates rows, which apply to one format
    // alone. An index of -1, meaning no selection, falls back to the first format.
    connect(format_, &QComboBox::currentIndexChanged, this, [this](int index) {
        options_.numberFormat = allNumberFormats[size_t(std::max(0, index))];
        refreshVisibility();
    });
    form_->addRow(section, labeledRow(QStringLiteral("Format"), format_));

    batesPrefix_ = new QLineEdit(options_.batesPrefix);
    batesPrefix_->setMinimumWidth(220);
    batesPrefix_->setPlaceholderText(QStringLiteral("Prefix, e.g. ABC-"));
    connect(batesPrefix_, &QLineEdit::textChanged, this, [this](const QString &t) { options_.batesPrefix = t; });
    // The whole labelled row is kept, not just the edit, so that hiding it takes the label away
    // too.
    batesPrefixRow_ = labeledRow(QStringLiteral("Prefix, e.g. ABC-"), batesPrefix_);
    form_->addRow(section, batesPrefixRow_);
    batesDigits_ = new Stepper(sizeLabel(QStringLiteral("Digits: "), QString()), double(options_.batesDigits), 3, 10, 1);
    // The stepper works in doubles while the option is a 64-bit integer; the cast drops any
    // fraction, which whole steps do not produce.
    connect(batesDigits_, &Stepper::valueChanged, this, [this](double v) { options_.batesDigits = std::int64_t(v); });
    form_->addRow(section, batesDigits_);

    position_ = popupPicker(QStringLiteral("Position"), titles(allNumberPositions, positionTitle),
                            indexOf(allNumberPositions, options_.numberPosition));
    connect(position_, &QComboBox::currentIndexChanged, this, [this](int index) {
        options_.numberPosition = allNumberPositions[size_t(std::max(0, index))];
    });
    form_->addRow(section, labeledRow(QStringLiteral("Position"), position_));
    start_ = new Stepper(sizeLabel(QStringLiteral("Start at: "), QString()), double(options_.startNumber), -99, 9999, 1);
    connect(start_, &Stepper::valueChanged, this, [this](double v) { options_.startNumber = std::int64_t(v); });
    form_->addRow(section, start_);
    buildStyleRows(section);
}

void DecorationSheetView::buildScopeSection()
{
    QWidget *section = form_->addSection(QStringLiteral("Pages"));
    scope_ = new SegmentedPicker(QStringLiteral("Apply to"), titles(allPageScopes, scopeTitle),
                                 indexOf(allPageScopes, options_.scope));
    // Choosing "Page range" reveals the range field. The text typed there stays in the options
    // when another scope is picked, so it is back when the user returns.
    connect(scope_, &SegmentedPicker::selectedChanged, this, [this](int index) {
        options_.scope = allPageScopes[size_t(std::max(0, index))];
        refreshVisibility();
    });
    form_->addRow(section, labeledRow(QStringLiteral("Apply to"), scope_));
    range_ = new QLineEdit(options_.rangeText);
    range_->setPlaceholderText(QStringLiteral("Pages, e.g. 1-3, 5"));
    range_->setMinimumWidth(220);
    connect(range_, &QLineEdit::textChanged, this, [this](const QString &t) { options_.rangeText = t; });
    rangeRow_ = labeledRow(QStringLiteral("Pages, e.g. 1-3, 5"), range_);
    form_->addRow(section, rangeRow_);
}

void DecorationSheetView::refreshVisibility()
{
    // Called once at the end of construction and again whenever the format or the scope changes.
    const bool bates = options_.numberFormat == Format::bates;
    // Null unless the sheet is for page numbers. batesDigits_ is created together with this row,
    // so one check covers both.
    if (batesPrefixRow_) {
        batesPrefixRow_->setVisible(bates);
        batesDigits_->setVisible(bates);
    }
    rangeRow_->setVisible(options_.scope == Scope::range);
}

QString DecorationSheetView::opacityLabel() const
{
    // The label exists for watermarks alone; other kinds get an empty string.
    return opacityText_ ? opacityText_->text() : QString();
}

// Sets the controls so the user sees the preset, and leaves the page scope as chosen. Nothing is
// applied to the document until add() runs.
void DecorationSheetView::applyProtectionPreset()
{
    // The watermark controls are created together, so this one check covers all those used below.
    if (!watermarkText_)
        return;
    watermarkText_->setText(appState_.protectionText());
    repeats_->setChecked(true);
    watermarkSize_->setValue(30);
    // Written directly after the control is set, so the options hold exactly 30 whatever the
    // stepper's own handler stored. Opacity and angle are treated the same way.
    options_.watermarkSize = 30;
    // 0.18 * 1000 puts the slider at 180; rounding guards against a product that falls just under
    // the whole number.
    opacity_->setValue(int(std::lround(0.18 * kOpacitySteps)));
    options_.watermarkOpacity = 0.18;
    angle_->setValue(30);
    options_.watermarkAngle = 30;
    watermarkColor_->setColor(QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1.0f));
}

void DecorationSheetView::add()
{
    // The options go in as they stand, including those of hidden controls, and kind_ says which
    // decoration to apply. A returned message means it was refused, and the sheet stays open for
    // another try.
    const std::optional<QString> message = applyDecoration(appState_, options_, kind_, actionName(kind_));
    if (message)
        showError(*message);
    else
        dismiss();
}

} // namespace qmd
