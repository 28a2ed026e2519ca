/*
 * Shows the active tab's pages or its document outline in one stacked area, with a two-segment
 * picker that appears when there is an outline. followActiveTab() binds the panel to a tab: it
 * replaces the page list, renews the tab's connections and rebuilds the outline rows. History
 * changes and page insertions or removals can lead back to rebuildOutline(); that method and the
 * picker both end in showContent(), which chooses what the stack displays. The outline list is
 * kept across tabs, while a page list serves one tab.
 */
#include "panels/ThumbnailPanelView.h"

#include "panels/OutlineList.h"
#include "panels/PageList.h"
#include "panels/ThemedText.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfOutline.h"
#include "platform/pdf/PdfPage.h"
#include "theme/CardStyles.h"
#include "theme/Theme.h"
#include "workspace/AppState.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qmd {

namespace {

// One segment of the Pages/Outline picker; the chosen one is a raised card.
class PickerSegment : public QAbstractButton {
public:
    PickerSegment(const QString &title, QWidget *parent) : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        // Checking one segment unchecks the other, which works because both have the well as their
        // parent.
        setAutoExclusive(true);
        setFont(Theme::systemFont(12, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override { return {60, 24}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked())
            paintCard(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 6, CardKind::raised, Theme::appearanceOf(this));
        painter.setPen((isChecked() ? Theme::textPrimary : Theme::textSecondary).resolve(this));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The picker's well behind its two segments.
class PickerWell : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCard(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, CardKind::well, Theme::appearanceOf(this));
    }
};

} // namespace

ThumbnailPanelView::ThumbnailPanelView(std::shared_ptr<AppState> appState, QWidget *parent)
    : QWidget(parent), appState_(std::move(appState))
{
    setFixedWidth(kWidth);
    setAccessibleName(QStringLiteral("Pages panel"));
    auto *stack = new QVBoxLayout(this);
    // The right margin of 1 leaves the last pixel column uncovered for the divider that
    // paintEvent() draws.
    stack->setContentsMargins(0, 0, 1, 0);
    stack->setSpacing(0);

    auto *heading = new ThemedText(QStringLiteral("Pages"), Theme::systemFont(20, QFont::Bold), Theme::textPrimary,
                                   false, this);
    heading->setContentsMargins(18, 16, 18, 10);
    stack->addWidget(heading);

    picker_ = new QWidget(this);
    auto *pickerRow = new QHBoxLayout(picker_);
    pickerRow->setContentsMargins(14, 0, 14, 8);
    auto *well = new PickerWell(picker_);
    auto *segments = new QHBoxLayout(well);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(0);
    pagesSegment_ = new PickerSegment(QStringLiteral("Pages"), well);
    outlineSegment_ = new PickerSegment(QStringLiteral("Outline"), well);
    pagesSegment_->setChecked(true);
    segments->addWidget(pagesSegment_);
    segments->addWidget(outlineSegment_);
    pickerRow->addWidget(well);
    connect(pagesSegment_, &QAbstractButton::clicked, this, [this] { setShowOutline(false); });
    connect(outlineSegment_, &QAbstractButton::clicked, this, [this] { setShowOutline(true); });
    stack->addWidget(picker_);

    content_ = new QStackedWidget(this);
    empty_ = new QWidget(content_);
    content_->addWidget(empty_);
    outlineList_ = new OutlineList(appState_, content_);
    content_->addWidget(outlineList_);
    stack->addWidget(content_, 1);

    connect(appState_.get(), &AppState::activeTabIDChanged, this, &ThumbnailPanelView::followActiveTab);
    connect(appState_.get(), &AppState::openTabsChanged, this, &ThumbnailPanelView::followActiveTab);
    // Must come after the widgets are built: it fills outlineList_, shows or hides picker_ and
    // switches content_.
    followActiveTab();
}

ThumbnailPanelView::~ThumbnailPanelView()
{
    // The QObject base would drop these connections only after the members are destroyed; cutting
    // them here keeps a signal sent while tab_ is being released from reaching a half-destroyed
    // panel.
    for (const QMetaObject::Connection &c : tabConnections_)
        disconnect(c);
}

PageList *ThumbnailPanelView::pageList() const
{
    return pageList_;
}

QAbstractButton *ThumbnailPanelView::segment(bool outline) const
{
    return outline ? outlineSegment_ : pagesSegment_;
}

const std::vector<OutlineRow> &ThumbnailPanelView::outlineRows() const
{
    return outlineList_->rows();
}

void ThumbnailPanelView::setShowOutline(bool value)
{
    // setChecked() does not emit clicked, so updating the segment here cannot call back into this
    // method, and callers other than the picker get the right highlight too.
    showOutline_ = value;
    (value ? outlineSegment_ : pagesSegment_)->setChecked(true);
    showContent();
}

void ThumbnailPanelView::followActiveTab()
{
    std::shared_ptr<PDFTabDocument> tab = appState_->activeTab();
    // While the active tab stays the same its page list is kept, so opening or closing another tab
    // does not rebuild it. With no active tab the method carries on and empties the outline.
    if (tab && tab == tab_ && pageList_)
        return;
    // Without this, a previous tab that is still open would go on triggering outline checks and
    // rebuilds here.
    for (const QMetaObject::Connection &c : tabConnections_)
        disconnect(c);
    tabConnections_.clear();
    delete pageList_;
    tab_ = std::move(tab);
    if (tab_) {
        pageList_ = new PageList(appState_, tab_, content_);
        content_->addWidget(pageList_);
        tabConnections_.push_back(connect(&tab_->history(), &PDFHistoryController::changed, this,
                                          &ThumbnailPanelView::outlineMayHaveChanged));
        if (const std::shared_ptr<PdfDocument> &document = tab_->pdfDocument()) {
            tabConnections_.push_back(
                connect(document.get(), &PdfDocument::pageInserted, this, &ThumbnailPanelView::rebuildOutline));
            tabConnections_.push_back(
                connect(document.get(), &PdfDocument::pageRemoved, this, &ThumbnailPanelView::rebuildOutline));
        }
    }
    rebuildOutline();
}

void ThumbnailPanelView::outlineMayHaveChanged()
{
    const std::shared_ptr<PdfDocument> document = tab_ ? tab_->pdfDocument() : nullptr;
    // A history change walks the outline again only when the root is a different object, which
    // keeps ordinary edits cheap. Page insertions and removals skip this test and rebuild
    // directly.
    if ((document ? document->outlineRoot() : nullptr) != walkedRoot_)
        rebuildOutline();
}

void ThumbnailPanelView::rebuildOutline()
{
    std::vector<OutlineRow> rows;
    const std::shared_ptr<PdfDocument> document = tab_ ? tab_->pdfDocument() : nullptr;
    walkedRoot_ = document ? document->outlineRoot() : nullptr;
    if (walkedRoot_)
        OutlineRow::flatten(*walkedRoot_, 0, rows);
    ++outlineWalks_;
    // The rows go in first because showContent() reads them to decide whether the picker and the
    // outline can appear.
    outlineList_->setRows(std::move(rows));
    showContent();
}

void ThumbnailPanelView::showContent()
{
    const bool hasOutline = !outlineList_->rows().empty();
    picker_->setVisible(hasOutline);
    // The choice in showOutline_ outlasts a tab without an outline: pick Outline, switch to such a
    // tab and its pages show with the picker hidden; switch back and the outline returns.
    if (hasOutline && showOutline_)
        content_->setCurrentWidget(outlineList_);
    else if (pageList_)
        content_->setCurrentWidget(pageList_);
    else
        content_->setCurrentWidget(empty_);
}

void ThumbnailPanelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::panelBackground.resolve(this));
    painter.fillRect(QRect(width() - 1, 0, 1, height()), Theme::divider.resolve(this));
}

} // namespace qmd
