/*
 * Builds the start screen as one centred column and reads the files to list from the shared
 * workspace object. The constructor makes the fixed part once, then colours it and adds the recent
 * card below; after that, a change of the workspace's list throws the card away and builds a new
 * one. Clicks on the buttons and rows go straight back to the workspace. Colours are stored in the
 * labels' palettes as resolved values, so the greeting has to be coloured again when the palette
 * changes. The workspace must not be null, since the list is read during construction.
 */
#include "shell/HomeView.h"

#include "theme/BrandLogoView.h"
#include "theme/CardStyles.h"
#include "theme/SymbolImage.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "workspace/AppState.h"

#include <QEvent>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qmd {

namespace {

// Edits a copy of the widget's palette and sets it back, leaving the other roles alone. The roles
// set here no longer follow the application's palette, so callers must set them again after a
// theme change.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Recent rows

RecentRow::RecentRow(const QString &path, QWidget *parent) : QAbstractButton(parent), path_(path)
{
    setText(QFileInfo(path).fileName());
    setToolTip(path);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::systemFont(13, QFont::Normal));
    // The row takes the width it is offered, while its height stays at what sizeHint asks for.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Margin, icon, gap, text, margin across; padding around the taller of icon and text down. A name
// 100 wide in a font 15 high gives 12 + 16 + 10 + 100 + 12 = 150 by 8 + 16 + 8 = 32. paintEvent
// repeats these numbers, so change both together.
QSize RecentRow::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(12 + 16 + 10 + metrics.horizontalAdvance(text()) + 12, 8 + std::max(16, metrics.height()) + 8);
}

void RecentRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() || underMouse())
        painter.fillRect(rect(), Theme::surfacePressed.resolve(this));
    // Dividing by 2.0 keeps the half pixel: a row 35 high puts the icon at 9.5, not 9.
    const QRectF icon(12, (height() - 16) / 2.0, 16, 16);
    paintSymbol(painter, icon, u"doc.text", Theme::textSecondary.resolve(this));
    painter.setPen(Theme::textPrimary.resolve(this));
    painter.setFont(font());
    // The text starts at 38, after the icon and its gap, and stops 12 before the right edge; a row
    // 360 wide leaves 310 for the name.
    const QRect textRect(12 + 16 + 10, 0, width() - (12 + 16 + 10) - 12, height());
    // One line: a long name is cut at the end rather than wrapped.
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

// ---------------------------------------------------------------------------------------
// Start screen

HomeView::HomeView(std::shared_ptr<AppState> appState, QWidget *parent)
    : QWidget(parent), appState_(std::move(appState))
{
    layout_ = new QVBoxLayout(this);
    layout_->setSpacing(22);
    layout_->setContentsMargins(30, 30, 30, 30);
    layout_->setAlignment(Qt::AlignCenter);

    auto *logo = new BrandLogoView(112, this);
    auto *shadow = new QGraphicsDropShadowEffect(logo);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.15f));
    shadow->setBlurRadius(12 * 2);
    shadow->setOffset(0, 5);
    // The logo takes ownership of the effect.
    logo->setGraphicsEffect(shadow);
    layout_->addWidget(logo, 0, Qt::AlignHCenter);

    auto *headingBox = new QVBoxLayout;
    headingBox->setSpacing(6);
    heading_ = new QLabel(QStringLiteral("Welcome to Quill Mark Desk"), this);
    heading_->setFont(Theme::systemFont(24, QFont::Bold));
    heading_->setAlignment(Qt::AlignCenter);
    subheading_ = new QLabel(QStringLiteral("Open a PDF to edit it, or start a new one."), this);
    subheading_->setFont(Theme::systemFont(14, QFont::Normal));
    subheading_->setAlignment(Qt::AlignCenter);
    headingBox->addWidget(heading_);
    headingBox->addWidget(subheading_);
    layout_->addLayout(headingBox);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    actions->setAlignment(Qt::AlignCenter);
    auto *open = new UxPrimaryButtonStyle(QStringLiteral("Open a PDF\u2026"), this);
    // The local copy of the pointer keeps the workspace alive until the call returns, even if this
    // view is destroyed during it.
    connect(open, &QAbstractButton::clicked, this, [this] {
        if (const auto state = appState_)
            state->openDocumentPanel();
    });
    openButton_ = open;
    actions->addWidget(open);
    auto *newPDF = new UxSecondaryButtonStyle(QStringLiteral("New PDF\u2026"), Theme::textPrimary, this);
    newPDF->setFixedWidth(120);
    connect(newPDF, &QAbstractButton::clicked, this, [this] {
        if (const auto state = appState_)
            state->setIsShowingNewPDFSheet(true);
    });
    newPDFButton_ = newPDF;
    actions->addWidget(newPDF);
    layout_->addLayout(actions);

    // Needs both labels to exist. The card comes after it and is appended to the column, so it
    // ends up below the buttons.
    applyColors();
    rebuildRecents();
    connect(appState_.get(), &AppState::recentURLsChanged, this, &HomeView::rebuildRecents);
}

void HomeView::openRecentDocument(AppState &state, const QString &path)
{
    state.openChosenFile(path);
}

// The search goes through all levels below the card, so it finds the rows inside the content
// widget. No card means no rows.
QList<RecentRow *> HomeView::recentRows() const
{
    return recentCard_ ? recentCard_->findChildren<RecentRow *>() : QList<RecentRow *>();
}

void HomeView::rebuildRecents()
{
    if (recentCard_) {
        // Taken out of the layout at once but deleted later, because the change of the list may
        // come from a click on one of this card's rows, whose handler is still running. Clearing
        // the pointer keeps recentRows from returning rows about to die.
        layout_->removeWidget(recentCard_);
        recentCard_->deleteLater();
        recentCard_ = nullptr;
    }
    const QStringList recents = appState_->recentURLs();
    if (recents.isEmpty())
        return;
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setSpacing(4);
    list->setContentsMargins(0, 12, 0, 12);
    auto *title = new QLabel(QStringLiteral("RECENT"), content);
    QFont badge = Theme::badgeFont();
    badge.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title->setFont(badge);
    setTextColor(title, Theme::textSecondary.resolve(this));
    title->setContentsMargins(12, 0, 12, 4);
    list->addWidget(title);
    // A shorter list is taken whole: 3 files give 3 rows, 9 give the first 6.
    for (const QString &path : recents.mid(0, kRecentRows)) {
        auto *row = new RecentRow(path, content);
        connect(row, &QAbstractButton::clicked, this, [this, path] {
            if (const auto state = appState_)
                openRecentDocument(*state, path);
        });
        list->addWidget(row);
    }
    recentCard_ = roundedCardModifier(content, 14, 0, this);
    recentCard_->setFixedWidth(360);
    layout_->addWidget(recentCard_, 0, Qt::AlignHCenter);
}

void HomeView::applyColors()
{
    setTextColor(heading_, Theme::textPrimary.resolve(this));
    setTextColor(subheading_, Theme::textSecondary.resolve(this));
}

// The constructor can trigger change events before the labels are made, hence the test of
// heading_. Colouring sets the labels' palettes, not this widget's, so it doesn't lead back here.
void HomeView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The desktop switched between light and dark.
    if (event->type() == QEvent::PaletteChange && heading_)
        applyColors();
}

} // namespace qmd
