/*
 * Lets the user set up a new document and hands the finished configuration to the workspace. All
 * choices live in one configuration: a control's handler writes its field there and calls refresh,
 * which sets checks, visibility, the preview and the create button from it. The option cards are
 * built from the current configuration and can be rebuilt as a whole, which is how a reset works;
 * the header, preview and footer are built once. Building the cards must not call refresh, because
 * in the constructor they are made before the preview and the create button exist. Colours that
 * depend on the appearance are registered as functions and run again when the palette changes.
 */
#include "sheets/NewPDFSheetView.h"

#include "panels/ThemedText.h"
#include "sheets/FormControls.h"
#include "sheets/NewPDFPreview.h"
#include "theme/CardStyles.h"
#include "theme/SymbolImage.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "workspace/AppState.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QConicalGradient>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

using Config = NewPDFConfiguration;

// The two columns with their 16 pixel gap and the 24 pixel margins take 490 + 16 + 340 + 48 = 894
// pixels of the sheet's width.
constexpr int kOptionWidth = 490;
constexpr int kPreviewWidth = 340;
constexpr int kMenuWidth = 230;
// The comparison in refresh is strict, so the note about large counts appears from 101 pages on.
constexpr int kLargePageCount = 100;

// The pointer to member names the configuration field a spacing belongs to, so one loop can build
// the steppers and write their values back. Title and field are null for plain and must not be
// used there.
struct SpacingRule {
    const char *title;
    double Config::*field;
    double minimum;
};
// By style, in case order; plain has no spacing.
constexpr SpacingRule kSpacings[] = {
    {nullptr, nullptr, 0},
    {"Grid spacing: ", &Config::gridSpacing, 8},
    {"Line spacing: ", &Config::ruleSpacing, 12},
    {"Dot spacing: ", &Config::dotSpacing, 8},
};

QString styleTitle(Config::BackgroundStyle style)
{
    // There is no default case, so compilers that check switches over enums can point out a style
    // added later without a title.
    switch (style) {
    case Config::BackgroundStyle::plain: return QStringLiteral("Plain");
    case Config::BackgroundStyle::grid: return QStringLiteral("Grid");
    case Config::BackgroundStyle::ruled: return QStringLiteral("Ruled");
    case Config::BackgroundStyle::dotted: return QStringLiteral("Dotted");
    }
    return {};
}

// A custom size as the field shows it: at most two decimals in the user's locale; the stored
// number keeps its full precision, so converting back and forth returns the same value.
QString sizeText(double value)
{
    // Rounding comes first, so 595.276 reads 595.28, and the format drops trailing zeros, so 8.5
    // stays 8.5.
    return QLocale().toString(std::round(value * 100) / 100, 'g', 12);
}

QLabel *iconTile(const QString &symbol, const QColor &colour, int side, int radius, int symbolSize, QWidget *parent)
{
    auto *tile = new QLabel(parent);
    tile->setFixedSize(side, side);
    tile->setAlignment(Qt::AlignCenter);
    // The symbol is drawn at the parent's pixel density so that it stays sharp; without a parent
    // the density is taken as 1.
    tile->setPixmap(symbolPixmap(symbol, symbolSize, colour, parent ? parent->devicePixelRatioF() : 1.0));
    QColor soft = colour;
    soft.setAlphaF(0.14f);
    // The colour is written with its alpha part. The plain name would drop it and fill the tile
    // with the full colour instead of a 14 per cent tint.
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(soft.name(QColor::HexArgb)).arg(radius));
    return tile;
}

// One option card: the icon tile, title and subtitle, then the header control; `rows` gets
// the further rows.
QWidget *optionSection(const QString &title, const QString &subtitle, const QString &symbol, const QColor &colour,
                       QWidget *headerControl, QVBoxLayout **rows)
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(iconTile(symbol, colour, 42, 12, 20, content));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new ThemedText(title, Theme::systemFont(15, QFont::DemiBold), Theme::textPrimary, false, content));
    titles->addWidget(roleText(subtitle, Theme::systemFont(12, QFont::Normal), Theme::textSecondary, true, content));
    header->addLayout(titles);
    header->addSpacing(8);
    header->addStretch(1);
    if (headerControl)
        header->addWidget(headerControl);
    stack->addLayout(header);
    // The caller gets the card's own stack, which already holds the header, so what it adds
    // appears below. A card without further rows passes null.
    if (rows)
        *rows = stack;
    return roundedCardModifier(content, 16, 14);
}

QToolButton *tileButton(const QString &title, const QIcon &icon, QSize iconSize, QSize size, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(title);
    button->setIcon(icon);
    button->setIconSize(iconSize);
    // A click on a checkable button flips its check by itself, even when the option was already
    // chosen. The click handlers therefore have to end in refresh, which sets the checks from the
    // configuration again.
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFont(Theme::systemFont(11, QFont::DemiBold));
    button->setFixedSize(size);
    return button;
}

QIcon swatchIcon(int choice)
{
    // 52 pixels at a ratio of 2 make a 26 point icon. The circle is inset by half a point, which
    // leaves room for the outer half of the one point outline.
    QPixmap pixmap(52, 52);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0.5, 0.5, 25, 25);
    if (choice == 0) {
        painter.setBrush(Qt::white);
        // The white swatch has an outline so that it stands out from a light card. It uses the
        // light appearance's colour in both appearances, because the swatch itself is white in
        // both.
        painter.setPen(QPen(Theme::border.resolve(Theme::Appearance::light), 1));
    } else if (choice == 1) {
        painter.setBrush(QColor::fromRgbF(0.08f, 0.09f, 0.12f));
        painter.setPen(Qt::NoPen);
    } else {
        QConicalGradient wheel(circle.center(), 0);
        const QColor stops[] = {Qt::red, QColor(255, 149, 0), Qt::yellow, Qt::green, Qt::blue, QColor(175, 82, 222), Qt::red};
        // Seven stops sit at sixths of the turn, from 0 to 1. The first and last are both red, so
        // the wheel closes without a visible seam.
        for (int i = 0; i < 7; ++i)
            wheel.setColorAt(i / 6.0, stops[i]);
        painter.setBrush(wheel);
        painter.setPen(Qt::NoPen);
    }
    painter.drawEllipse(circle);
    return QIcon(pixmap);
}

// The miniature of a style: the same marks at fixed spacings, whatever the configuration's.
QIcon styleThumbnail(Config::BackgroundStyle style)
{
    // Sizes are in points; the pixmap has twice as many pixels each way and the painter scales to
    // match.
    const int width = 34, height = 44;
    QPixmap pixmap(width * 2, height * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath page;
    // The inset of 0.4 is half the outline's width of 0.8, so the outline drawn at the end stays
    // inside the pixmap.
    page.addRoundedRect(QRectF(0.4, 0.4, width - 0.8, height - 0.8), 3, 3);
    // The clip cuts the white fill and the marks to the rounded corners.
    painter.setClipPath(page);
    painter.fillRect(QRectF(0, 0, width, height), Qt::white);
    QColor mark = Qt::gray;
    mark.setAlphaF(0.55f);
    switch (style) {
    case Config::BackgroundStyle::plain: break;
    case Config::BackgroundStyle::grid:
        painter.setPen(QPen(mark, 0.6));
        // Starting at 8 keeps lines off the page's edge: they fall at 8, 16, 24 and 32 across and
        // from 8 to 40 down.
        for (int x = 8; x < width; x += 8)
            painter.drawLine(QPointF(x, 0), QPointF(x, height));
        for (int y = 8; y < height; y += 8)
            painter.drawLine(QPointF(0, y), QPointF(width, y));
        break;
    case Config::BackgroundStyle::ruled:
        painter.setPen(QPen(mark, 0.7));
        for (int y = 8; y < height; y += 7)
            painter.drawLine(QPointF(3, y), QPointF(width - 3, y));
        break;
    case Config::BackgroundStyle::dotted:
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark);
        // Dots are centred at 6, 13, 20 and 27 across and from 6 to 41 down, each 1.6 points wide.
        for (int x = 6; x < width; x += 7)
            for (int y = 6; y < height; y += 7)
                painter.drawEllipse(QRectF(x - 0.8, y - 0.8, 1.6, 1.6));
        break;
    }
    // The clip runs along the middle of the outline, so it would cut away the outer half of the
    // stroke if it were still on.
    painter.setClipping(false);
    QColor outline = Qt::gray;
    outline.setAlphaF(0.45f);
    painter.setPen(QPen(outline, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(page);
    return QIcon(pixmap);
}

QComboBox *optionMenu(const QString &label, const QStringList &titles, int selected)
{
    QComboBox *menu = popupPicker(label, titles, selected);
    menu->setFixedSize(kMenuWidth, 38);
    return menu;
}

QLineEdit *sizeField(const QString &title, double value)
{
    auto *field = new QLineEdit;
    field->setPlaceholderText(title);
    field->setAccessibleName(title);
    field->setFixedSize(84, 34);
    // Setting the text in code does not emit textEdited, so filling a field never writes back to
    // the configuration.
    field->setText(sizeText(value));
    return field;
}

} // namespace

Config NewPDFSheetView::defaultConfiguration()
{
    Config c;
    c.pageSizePreset = Config::PageSizePreset::a4;
    // The custom size starts at the dimensions of an A4 sheet in points, so choosing the custom
    // preset opens on a usable page.
    c.customWidth = 595.28;
    c.customHeight = 841.89;
    c.customUnit = Config::SizeUnit::points;
    c.orientation = Config::Orientation::portrait;
    c.pageCount = 1;
    c.background = Config::BackgroundKind::white();
    c.backgroundStyle = Config::BackgroundStyle::plain;
    c.gridSpacing = 20;
    c.ruleSpacing = 24;
    c.dotSpacing = 18;
    c.marginPreset = Config::MarginPreset::normal;
    c.customMarginTop = c.customMarginBottom = c.customMarginLeft = c.customMarginRight = 72;
    return c;
}

QString NewPDFSheetView::pageSizeTitle(Config::PageSizePreset preset)
{
    if (preset == Config::PageSizePreset::custom)
        return QStringLiteral("Custom size");
    // A fresh configuration is used so that the title does not depend on the orientation chosen in
    // the sheet. The shorter side is named first, as in "8.27 × 11.69 in".
    Config portrait;
    portrait.pageSizePreset = preset;
    portrait.orientation = Config::Orientation::portrait;
    const Size size = portrait.pageSize();
    return QStringLiteral("%1 (%2 \u00d7 %3 in)")
        .arg(rawValue(preset), formatInches(std::min(size.width, size.height)),
             formatInches(std::max(size.width, size.height)));
}

QString NewPDFSheetView::marginTitle(Config::MarginPreset preset)
{
    // The inch figures are fixed text and not worked out from the presets, so a change to a
    // preset's margins has to be repeated here.
    switch (preset) {
    case Config::MarginPreset::none: return QStringLiteral("None (0 in)");
    case Config::MarginPreset::normal: return QStringLiteral("Normal (1 in)");
    case Config::MarginPreset::narrow: return QStringLiteral("Narrow (0.5 in)");
    case Config::MarginPreset::custom: return QStringLiteral("Custom");
    }
    return {};
}

void NewPDFSheetView::followAppearance(QWidget *owner, std::function<void()> apply)
{
    // Running the function at once gives the widget its first colours, so callers need no separate
    // call. It is then kept with its owner for later palette changes.
    apply();
    appearance_.push_back({owner, std::move(apply)});
}

void NewPDFSheetView::changeEvent(QEvent *event)
{
    // The base class handles the event first, whatever its type; only a palette change needs more
    // work here.
    SheetDialog::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    // "Reset to Default" rebuilds the options: what followed their old widgets goes with them.
    std::erase_if(appearance_, [](const Appearance &entry) { return !entry.owner; });
    // The entries without an owner have to be gone by now, because the functions use plain
    // pointers to the widgets they colour. They change icons and the palettes of child widgets,
    // not the sheet's own palette, so they do not start this handler again.
    for (const Appearance &entry : appearance_)
        entry.apply();
    // Role texts carry their colours with them and need no entry in the list.
    recolourRoleTexts(this);
}

NewPDFSheetView::NewPDFSheetView(AppState &appState, QWidget *parent) : SheetDialog(parent), appState_(appState)
{
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("Create PDF"));
    setStackMetrics(0, 0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 20, 24, 14);
    header->setSpacing(14);
    header->addWidget(iconTile(QStringLiteral("doc.badge.plus"), Theme::accent.resolve(this), 54, 15, 26, this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(roleText(QStringLiteral("Create PDF"), Theme::systemFont(24, QFont::Bold), Theme::textPrimary, false, this));
    titles->addWidget(roleText(QStringLiteral("Customize your page settings and preview in real time."),
                               Theme::systemFont(13, QFont::Normal), Theme::textSecondary, false, this));
    header->addLayout(titles);
    header->addStretch(1);
    close_ = new QToolButton(this);
    close_->setAccessibleName(QStringLiteral("Close"));
    close_->setToolTip(QStringLiteral("Close"));
    close_->setAutoRaise(true);
    close_->setFixedSize(32, 32);
    // The icon is a finished picture in one colour, so it has to be drawn again when the
    // appearance changes; a palette change alone would not recolour it.
    followAppearance(close_, [this] {
        close_->setIcon(QIcon(symbolPixmap(QStringLiteral("xmark"), 14, Theme::textSecondary.resolve(this), devicePixelRatioF())));
    });
    connect(close_, &QAbstractButton::clicked, this, &SheetDialog::dismiss);
    header->addWidget(close_);
    stack()->addLayout(header);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(24, 0, 24, 14);
    row->setSpacing(16);
    optionScroll_ = new QScrollArea(this);
    optionScroll_->setFixedWidth(kOptionWidth);
    optionScroll_->setWidgetResizable(true);
    optionScroll_->setFrameShape(QFrame::NoFrame);
    optionScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    optionScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    optionScroll_->viewport()->setAutoFillBackground(false);
    // The handlers connected in here reach the preview and the create button, which are made
    // further down. They run only on later changes, so building the options this early is fine as
    // long as no section calls refresh.
    showOptions();
    row->addWidget(optionScroll_);
    preview_ = new NewPDFPreview;
    CardFrame *previewCard = roundedCardModifier(preview_, 18, 0, this);
    previewCard->setFixedWidth(kPreviewWidth);
    row->addWidget(previewCard);
    stack()->addLayout(row, 1);

    auto *rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    // The divider is painted through the window colour of its palette, which is why it fills its
    // background and has that colour set again on each palette change.
    followAppearance(rule, [this, rule] {
        QPalette rulePalette = rule->palette();
        rulePalette.setColor(QPalette::Window, Theme::divider.resolve(this));
        rule->setPalette(rulePalette);
    });
    stack()->addWidget(rule);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 14);
    footer->setSpacing(10);
    reset_ = new UxSecondaryButtonStyle(QStringLiteral("Reset to Default"), Theme::textSecondary, this);
    reset_->setSymbol(QStringLiteral("arrow.counterclockwise"));
    reset_->setAccessibleName(QStringLiteral("Reset to Default"));
    reset_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(reset_, &QAbstractButton::clicked, this, &NewPDFSheetView::reset);
    footer->addWidget(reset_);
    footer->addStretch(1);
    stack()->addLayout(footer);
    // "Cancel" and "Create PDF" at the end of the footer; Return runs "Create PDF".
    create_ = addButtonRow(QStringLiteral("Create PDF"), QStringLiteral("Cancel"));
    create_->setSymbol(QStringLiteral("doc.badge.plus"));
    // Taking the item releases the row from the stack, which lets the footer adopt its layout.
    QLayoutItem *buttons = stack()->takeAt(stack()->count() - 1);
    footer->addLayout(buttons->layout());
    connect(create_, &QAbstractButton::clicked, this, &NewPDFSheetView::create);
    // Until this call the checks, the optional rows and the preview do not reflect the
    // configuration. It needs the widgets made above and so comes last.
    refresh();
}

// The option cards sit on the sheet's own background, not on a filled scroll area.
void NewPDFSheetView::showOptions()
{
    // The new options are built before the scroll area deletes the old ones, so the member
    // pointers already refer to the new widgets when the old ones go.
    optionScroll_->setWidget(buildOptions());
    // Setting a scroll area's widget turns its background fill on, so it can be turned off only
    // afterwards.
    optionScroll_->widget()->setAutoFillBackground(false);
}

QWidget *NewPDFSheetView::buildOptions()
{
    auto *column = new QWidget;
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 4);
    stack->setSpacing(10);
    // The braces fix the order: sections are built and stacked as written. Each builder also
    // stores its controls in members that refresh uses, so none of them can be left out.
    for (QWidget *section : {pageSizeSection(), orientationSection(), pagesSection(), backgroundSection(),
                             styleSection(), marginsSection()})
        stack->addWidget(section);
    // The stretch takes up spare height, so the cards stay together at the top.
    stack->addStretch(1);
    return column;
}

QWidget *NewPDFSheetView::pageSizeSection()
{
    QStringList titles;
    for (Config::PageSizePreset preset : Config::allPageSizePresets)
        titles << pageSizeTitle(preset);
    // The preset's number doubles as the menu index, here and in refresh, so the list of presets
    // must be in the order of the enum.
    pageSizeMenu_ = optionMenu(QStringLiteral("Page Size"), titles, int(configuration_.pageSizePreset));
    // This signal comes from a choice by the user and not from setCurrentIndex, so refresh can set
    // the menu without coming back here.
    connect(pageSizeMenu_, &QComboBox::activated, this, [this](int index) {
        // The lower bound keeps an index of -1 from becoming a huge unsigned number.
        configuration_.pageSizePreset = Config::allPageSizePresets[size_t(std::max(0, index))];
        refresh();
    });

    customSizeRow_ = new QWidget;
    auto *row = new QHBoxLayout(customSizeRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    widthField_ = sizeField(QStringLiteral("Width"), configuration_.customWidth);
    heightField_ = sizeField(QStringLiteral("Height"), configuration_.customHeight);
    // Each field is paired with a pointer to the member it edits, so the same two handlers serve
    // width and height.
    for (auto [field, value] : {std::pair{widthField_, &Config::customWidth}, std::pair{heightField_, &Config::customHeight}}) {
        connect(field, &QLineEdit::textEdited, this, [this, value = value](const QString &text) {
            bool ok = false;
            const double read = QLocale().toDouble(text.trimmed(), &ok);
            // While a number is half typed, for example an empty field or a lone minus sign, the
            // last size stays in use and the preview does not change. A finite number is stored
            // whatever its sign.
            if (!ok || !std::isfinite(read))
                return;
            configuration_.*value = read;
            refresh();
        });
        // Text that reads as no number leaves the last number in use; leaving the field
        // shows that number, as the page count does, so the field says what is used.
        connect(field, &QLineEdit::editingFinished, this, [this, field = field, value = value] {
            bool ok = false;
            const double read = QLocale().toDouble(field->text().trimmed(), &ok);
            // Text that reads as the stored number is left as typed, so "8.50" stays. A stored
            // 8.2677 shows as "8.27", which reads as a different number; the field is then
            // rewritten with the same text, and the stored precision is not lost.
            if (!ok || read != configuration_.*value)
                field->setText(sizeText(configuration_.*value));
        });
    }
    row->addWidget(widthField_);
    row->addWidget(new ThemedText(QStringLiteral("\u00d7"), Theme::systemFont(13, QFont::Normal), Theme::textSecondary,
                                  false, customSizeRow_));
    row->addWidget(heightField_);
    QStringList units;
    for (Config::SizeUnit unit : Config::allSizeUnits)
        units << rawValue(unit);
    unitPicker_ = popupPicker(QStringLiteral("Unit"), units, int(configuration_.customUnit));
    unitPicker_->setFixedWidth(150);
    connect(unitPicker_, &QComboBox::activated, this,
            [this](int index) { setUnit(Config::allSizeUnits[size_t(std::max(0, index))]); });
    row->addWidget(unitPicker_);
    row->addStretch(1);

    QVBoxLayout *rows = nullptr;
    QWidget *section = optionSection(QStringLiteral("Page Size"), QStringLiteral("Choose the paper size for your PDF."),
                                     QStringLiteral("doc"), QColor::fromRgbF(0.16f, 0.45f, 0.92f), pageSizeMenu_, &rows);
    // The row goes below the header and stays in place; refresh shows it for the custom preset
    // only.
    rows->addWidget(customSizeRow_);
    return section;
}

QWidget *NewPDFSheetView::orientationSection()
{
    auto *buttons = new QWidget;
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The order has to match the orientations' numbers, because the loop index picks both the face
    // and the orientation, and refresh compares it with the chosen one.
    const std::pair<const char *, const char *> faces[] = {{"doc", "Portrait"}, {"rectangle", "Landscape"}};
    for (int i = 0; i < 2; ++i) {
        auto *button = new QToolButton(buttons);
        button->setText(QString::fromLatin1(faces[i].second));
        button->setAccessibleName(button->text());
        // The symbol's name is copied into the function, which outlives this loop.
        followAppearance(button, [this, button, symbol = QString::fromLatin1(faces[i].first)] {
            button->setIcon(QIcon(symbolPixmap(symbol, 14, Theme::textPrimary.resolve(this), devicePixelRatioF())));
        });
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setFixedHeight(38);
        button->setFont(Theme::systemFont(13, QFont::DemiBold));
        const Config::Orientation orientation = Config::allOrientations[size_t(i)];
        connect(button, &QAbstractButton::clicked, this, [this, orientation] { setOrientation(orientation); });
        orientationButtons_[i] = button;
        row->addWidget(button);
    }
    return optionSection(QStringLiteral("Orientation"), QStringLiteral("Set the page layout."),
                         QStringLiteral("arrow.triangle.2.circlepath"), QColor::fromRgbF(0.5f, 0.3f, 0.88f), buttons,
                         nullptr);
}

QWidget *NewPDFSheetView::pagesSection()
{
    auto *stepper = new QWidget;
    auto *row = new QHBoxLayout(stepper);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    const auto stepButton = [this, stepper](const QString &symbol, int delta) {
        auto *button = new QToolButton(stepper);
        button->setAccessibleName(symbol == QStringLiteral("plus") ? QStringLiteral("More pages")
                                                                   : QStringLiteral("Fewer pages"));
        followAppearance(button, [this, button, symbol] {
            button->setIcon(QIcon(symbolPixmap(symbol, 14, Theme::textPrimary.resolve(this), devicePixelRatioF())));
        });
        button->setAutoRaise(true);
        button->setFixedSize(34, 34);
        // The count is read when the button is clicked, not when it is built, so repeated clicks
        // add up. Going past either end is left to setPageCount.
        connect(button, &QAbstractButton::clicked, this, [this, delta] { setPageCount(configuration_.pageCount + delta); });
        return button;
    };
    fewerPages_ = stepButton(QStringLiteral("minus"), -1);
    pageCountField_ = new QLineEdit(stepper);
    pageCountField_->setAccessibleName(QStringLiteral("Number of pages"));
    pageCountField_->setAlignment(Qt::AlignCenter);
    pageCountField_->setFont(Theme::systemFont(17, QFont::DemiBold));
    pageCountField_->setFixedWidth(56);
    pageCountField_->setFrame(false);
    pageCountField_->setText(QLocale().toString(configuration_.pageCount));
    connect(pageCountField_, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const qlonglong read = QLocale().toLongLong(text.trimmed(), &ok);
        // An empty field while typing leaves the count as it was.
        if (!ok)
            return;
        // The number is limited while still 64 bits wide, so 5000000000 becomes the maximum;
        // narrowing it to int first would give an unrelated count. The text is not touched here,
        // as rewriting it would disturb the typing: "0" stays visible while 1 is stored.
        configuration_.pageCount = int(std::clamp<qlonglong>(read, 1, Config::kMaximumPageCount));
        refresh();
    });
    // A typed count out of range shows as the count kept once the field is left.
    connect(pageCountField_, &QLineEdit::editingFinished, this,
            [this] { pageCountField_->setText(QLocale().toString(configuration_.pageCount)); });
    morePages_ = stepButton(QStringLiteral("plus"), 1);
    row->addWidget(fewerPages_);
    row->addWidget(pageCountField_);
    row->addWidget(morePages_);

    QVBoxLayout *rows = nullptr;
    QWidget *section = optionSection(QStringLiteral("Pages"), QStringLiteral("Set number of pages."),
                                     QStringLiteral("doc.on.doc"), QColor::fromRgbF(0.1f, 0.62f, 0.4f),
                                     cardBackground(stepper, 12), &rows);
    pageCountNote_ = new ThemedText(QStringLiteral("Large page counts may take a moment to generate."),
                                    Theme::systemFont(11, QFont::Normal), Theme::textSecondary, false);
    rows->addWidget(pageCountNote_);
    return section;
}

QWidget *NewPDFSheetView::backgroundSection()
{
    auto *tiles = new QWidget;
    auto *row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const char *titles[] = {"White", "Black", "Custom"};
    // 0 is white, 1 black and 2 custom. swatchIcon, setBackgroundChoice and refresh use the same
    // numbers.
    for (int choice = 0; choice < 3; ++choice) {
        QToolButton *button = tileButton(QString::fromLatin1(titles[choice]), swatchIcon(choice), QSize(26, 26),
                                         QSize(60, 60), tiles);
        // The visible title alone would be read out as just "White" or "Custom", without saying
        // what it applies to.
        button->setAccessibleName(QStringLiteral("%1 background").arg(QString::fromLatin1(titles[choice])));
        connect(button, &QAbstractButton::clicked, this, [this, choice] { setBackgroundChoice(choice); });
        backgroundButtons_[choice] = button;
        row->addWidget(button);
    }

    customColorRow_ = new QWidget;
    auto *colorRow = new QHBoxLayout(customColorRow_);
    colorRow->setContentsMargins(0, 0, 0, 0);
    colorRow->addWidget(new ThemedText(QStringLiteral("Custom color"), Theme::systemFont(13, QFont::Normal),
                                       Theme::textSecondary, false, customColorRow_));
    colorRow->addStretch(1);
    // The well emits its colour once while it is being constructed. The connection is made after
    // that, so building the section does not switch the background to custom.
    colorWell_ = new ColorWell(QStringLiteral("Custom color"), customBackgroundColor_, customColorRow_);
    colorWell_->hideLabel();
    connect(colorWell_, &ColorWell::colorChanged, this, [this](const QColor &color) {
        // The colour is remembered apart from the configuration, so going to white or black and
        // back to custom brings it back.
        customBackgroundColor_ = color;
        configuration_.background = Config::BackgroundKind::custom(color);
        refresh();
    });
    colorRow->addWidget(colorWell_);

    QVBoxLayout *rows = nullptr;
    QWidget *section = optionSection(QStringLiteral("Background"), QStringLiteral("Set the page background color."),
                                     QStringLiteral("paintpalette"), QColor::fromRgbF(0.96f, 0.58f, 0.1f), tiles, &rows);
    rows->addWidget(customColorRow_);
    return section;
}

QWidget *NewPDFSheetView::styleSection()
{
    auto *tiles = new QWidget;
    auto *row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (Config::BackgroundStyle style : Config::allBackgroundStyles) {
        QToolButton *button = tileButton(styleTitle(style), styleThumbnail(style), QSize(34, 44), QSize(58, 66), tiles);
        connect(button, &QAbstractButton::clicked, this, [this, style] {
            configuration_.backgroundStyle = style;
            refresh();
        });
        // Buttons are stored by the style's number, which styleButton and refresh use to find
        // them.
        styleButtons_[int(style)] = button;
        row->addWidget(button);
    }

    QVBoxLayout *rows = nullptr;
    QWidget *section = optionSection(QStringLiteral("Style"), QStringLiteral("Choose the page style."),
                                     QStringLiteral("square.dashed"), QColor::fromRgbF(0.92f, 0.22f, 0.4f), tiles, &rows);
    // Plain is number 0 and has no spacing, so the loop starts at 1. Its slot gets no stepper,
    // which is why refresh tests the pointer first.
    for (int style = 1; style < 4; ++style) {
        const SpacingRule rule = kSpacings[style];
        const QString title = QString::fromLatin1(rule.title);
        // With a grid spacing of 20 the label reads "Grid spacing: 20 pt", and one step up gives
        // 22. The lower end depends on the style; the upper end is 80 for all three.
        auto *stepper = new Stepper([title](double value) { return title + wholeNumber(value) + QStringLiteral(" pt"); },
                                    configuration_.*rule.field, rule.minimum, 80, 2);
        // The member pointer is copied because the rule exists only for this turn of the loop.
        connect(stepper, &Stepper::valueChanged, this, [this, field = rule.field](double value) {
            configuration_.*field = value;
            refresh();
        });
        spacingSteppers_[style] = stepper;
        rows->addWidget(stepper);
    }
    // The note starts empty; refresh gives it its text and colour and decides whether it shows.
    densityNote_ = new QLabel;
    densityNote_->setWordWrap(true);
    densityNote_->setFont(Theme::captionFont());
    rows->addWidget(densityNote_);
    return section;
}

QWidget *NewPDFSheetView::marginsSection()
{
    QStringList titles;
    for (Config::MarginPreset preset : Config::allMarginPresets)
        titles << marginTitle(preset);
    marginMenu_ = optionMenu(QStringLiteral("Margins"), titles, int(configuration_.marginPreset));
    connect(marginMenu_, &QComboBox::activated, this, [this](int index) {
        // As with page sizes, the menu index is the preset's place in the list and must match its
        // number in the enum.
        configuration_.marginPreset = Config::allMarginPresets[size_t(std::max(0, index))];
        refresh();
    });

    customMarginFields_ = new QWidget;
    auto *grid = new QVBoxLayout(customMarginFields_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const std::pair<const char *, double Config::*> edges[] = {
        {"Top", &Config::customMarginTop},
        {"Bottom", &Config::customMarginBottom},
        {"Left", &Config::customMarginLeft},
        {"Right", &Config::customMarginRight},
    };
    QHBoxLayout *pair = nullptr;
    for (int i = 0; i < 4; ++i) {
        // A new line starts at every even index, which puts top and bottom on the first line and
        // left and right on the second.
        if (i % 2 == 0) {
            pair = new QHBoxLayout;
            pair->setSpacing(10);
            grid->addLayout(pair);
        }
        const auto field = edges[i].second;
        marginFields_[i] = new DecimalField(QString::fromLatin1(edges[i].first), configuration_.*field, 70);
        connect(marginFields_[i], &DecimalField::valueChanged, this, [this, field](double value) {
            // Unlike the page size fields, which keep the last number, a margin field passes on
            // not-a-number when its text cannot be read, and that is what is stored.
            configuration_.*field = value;
            refresh();
        });
        pair->addWidget(marginFields_[i]);
        pair->addWidget(new ThemedText(QStringLiteral("pt"), Theme::systemFont(11, QFont::Normal), Theme::textTertiary,
                                       false, customMarginFields_));
    }

    QVBoxLayout *rows = nullptr;
    QWidget *section = optionSection(QStringLiteral("Margins"), QStringLiteral("Set page margins."),
                                     QStringLiteral("crop"), QColor::fromRgbF(0.16f, 0.45f, 0.92f), marginMenu_, &rows);
    rows->addWidget(customMarginFields_);
    return section;
}

QToolButton *NewPDFSheetView::orientationButton(Config::Orientation orientation) const
{
    return orientationButtons_[int(orientation)];
}

QToolButton *NewPDFSheetView::styleButton(Config::BackgroundStyle style) const
{
    return styleButtons_[int(style)];
}

Stepper *NewPDFSheetView::spacingStepper() const
{
    // For the plain style this is the slot that styleSection leaves unfilled, so callers must test
    // the result before using it.
    return spacingSteppers_[int(configuration_.backgroundStyle)];
}

// A custom size is never turned by the orientation itself: it is swapped when the
// orientation changes, so the page turns with the choice.
void NewPDFSheetView::setOrientation(Config::Orientation orientation)
{
    // Nothing changes in the configuration, but the click has already flipped the button's check,
    // and refresh puts it back.
    if (orientation == configuration_.orientation)
        return refresh();
    configuration_.orientation = orientation;
    if (configuration_.pageSizePreset == Config::PageSizePreset::custom) {
        // A custom 595 × 842 page becomes 842 × 595, and both fields are rewritten to match. Their
        // texts are set in code, so the edit handlers do not run.
        std::swap(configuration_.customWidth, configuration_.customHeight);
        widthField_->setText(sizeText(configuration_.customWidth));
        heightField_->setText(sizeText(configuration_.customHeight));
    }
    refresh();
}

// The numbers follow the unit, so the page keeps its size: 595 points become 8.26 inches.
void NewPDFSheetView::setUnit(Config::SizeUnit unit)
{
    if (unit == configuration_.customUnit)
        return;
    // The factor needs the old unit, so it is worked out before the unit is replaced; afterwards
    // it would be 1. From inches to points it is 72, which turns 8.5 into 612.
    const double factor = Config::pointsPerUnit(configuration_.customUnit) / Config::pointsPerUnit(unit);
    configuration_.customUnit = unit;
    // The stored numbers are converted, not the rounded ones in the fields, so switching units
    // repeatedly does not add up display rounding.
    configuration_.customWidth *= factor;
    configuration_.customHeight *= factor;
    widthField_->setText(sizeText(configuration_.customWidth));
    heightField_->setText(sizeText(configuration_.customHeight));
    refresh();
}

void NewPDFSheetView::setPageCount(int count)
{
    configuration_.pageCount = std::clamp(count, 1, Config::kMaximumPageCount);
    // The buttons bypass the field, so its text is set here. Typing takes the other path, which
    // leaves the text alone until the field is left.
    pageCountField_->setText(QLocale().toString(configuration_.pageCount));
    refresh();
}

void NewPDFSheetView::setBackgroundChoice(int choice)
{
    if (choice == 0)
        configuration_.background = Config::BackgroundKind::white();
    else if (choice == 1)
        configuration_.background = Config::BackgroundKind::black();
    else
        configuration_.background = Config::BackgroundKind::custom(customBackgroundColor_);
    refresh();
}

void NewPDFSheetView::refresh()
{
    // Everything below is derived from the configuration and nothing is written back to it, so the
    // call can be repeated freely. The setters used on menus and buttons do not emit the signals
    // the handlers listen to, which keeps this from calling itself.
    const Config &c = configuration_;
    pageSizeMenu_->setCurrentIndex(int(c.pageSizePreset));
    customSizeRow_->setVisible(c.pageSizePreset == Config::PageSizePreset::custom);
    unitPicker_->setCurrentIndex(int(c.customUnit));
    for (int i = 0; i < 2; ++i)
        orientationButtons_[i]->setChecked(int(c.orientation) == i);
    // The buttons are disabled at the ends of the range that setPageCount enforces, so a click on
    // an enabled one changes the count.
    fewerPages_->setEnabled(c.pageCount > 1);
    morePages_->setEnabled(c.pageCount < Config::kMaximumPageCount);
    pageCountNote_->setVisible(c.pageCount > kLargePageCount);
    // A background that is neither white nor black counts as custom, so the colour row shows for
    // it.
    const int choice = c.background.kind() == Config::BackgroundKind::Case::white   ? 0
                       : c.background.kind() == Config::BackgroundKind::Case::black ? 1
                                                                                     : 2;
    for (int i = 0; i < 3; ++i)
        backgroundButtons_[i]->setChecked(i == choice);
    customColorRow_->setVisible(choice == 2);
    for (int style = 0; style < 4; ++style) {
        styleButtons_[style]->setChecked(int(c.backgroundStyle) == style);
        // At most one stepper is visible, the one for the chosen style. The others keep their
        // values, so returning to a style brings back its spacing.
        if (spacingSteppers_[style])
            spacingSteppers_[style]->setVisible(int(c.backgroundStyle) == style);
    }
    marginMenu_->setCurrentIndex(int(c.marginPreset));
    customMarginFields_->setVisible(c.marginPreset == Config::MarginPreset::custom);

    // The preview draws the page anew on each call, so every refresh of the sheet costs one
    // rendering.
    preview_->setConfiguration(c);
    // Too dense a pattern makes no pages: say so beside the spacing rather than after
    // "Create PDF".
    const bool tooDense = c.isPatternTooDense();
    densityNote_->setText(tooDense ? missingPageText(c) : QString());
    QPalette note = densityNote_->palette();
    // The warning colour is resolved here and not registered with followAppearance, so it is
    // renewed with each refresh.
    note.setColor(QPalette::WindowText, Theme::danger.resolve(this));
    densityNote_->setPalette(note);
    densityNote_->setVisible(tooDense);
    // The same test governs the note and the button, so whenever density disables the button the
    // reason is visible beside the spacing.
    create_->setEnabled(!tooDense);
}

void NewPDFSheetView::reset()
{
    // The configuration and the remembered colour are set before the options are rebuilt, because
    // the new controls take their starting texts and values from them.
    configuration_ = defaultConfiguration();
    customBackgroundColor_ = Qt::white;
    // The preview is not rebuilt with the options, so its mode has to be put back separately.
    preview_->setShowActualSize(false);
    showOptions();
    // New option widgets start without checks and with their optional rows not yet hidden, so the
    // rebuild has to be followed by a refresh.
    refresh();
}

// The workspace runs its own prompts and reports its own failures; the sheet closes whatever
// it decided.
void NewPDFSheetView::create()
{
    // The copy holds the settings as they were at the click, whatever happens to the sheet's own
    // while the workspace runs its prompts.
    const Config configuration = configuration_;
    appState_.createNewDocument(configuration);
    dismiss();
}

} // namespace qmd
