/*
 * Builds the toolbar once, then keeps it current through a single refresh, follow(), which rereads
 * the workspace, the document and its history whenever one of them signals a change. Button
 * actions go the other way: they change the workspace and leave it to the resulting signals to
 * update the row. Buttons are found again by their symbol names, so the strings used at
 * construction and in the refresh must match. Resizing chooses between the full and compact
 * variants, and a palette change only recolours the texts.
 */
#include "shell/ViewerToolbarView.h"

#include "platform/pdf/PdfDocument.h"
#include "theme/CardStyles.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "tools/Navigation.h"
#include "workspace/AppState.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

namespace qmd {

namespace {

// "Undo" with "Highlight" gives "Undo Highlight"; without a step name the verb stands alone, with
// no trailing space.
QString historyLabel(const QString &verb, const QString &actionName)
{
    return actionName.isEmpty() ? verb : verb + QLatin1Char(' ') + actionName;
}

// The count the file states: checking it walks the whole page tree, which is no work for
// the first window of a long document; a count found wrong later rereads the pages.
int pageCount(const PDFTabDocument &tab)
{
    // No PDF gives 0, which the refresh treats like a document with every page deleted.
    return tab.pdfDocument() ? tab.pdfDocument()->statedPageCount() : 0;
}

// Sets both texts together so that screen readers announce what the tool tip shows.
void setLabel(UxIconButton *button, const QString &label)
{
    button->setToolTip(label);
    button->setAccessibleName(label);
}

} // namespace

// The order matters: setCompact needs the row and the Fit group, tintTexts needs the zoom button
// and the page label, and follow needs every button it looks up.
ViewerToolbarView::ViewerToolbarView(std::shared_ptr<AppState> appState, std::shared_ptr<PDFTabDocument> tab,
                                     std::vector<int> zoomPresets, QWidget *parent)
    : QWidget(parent), appState_(std::move(appState)), tab_(std::move(tab)), zoomPresets_(std::move(zoomPresets))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Records each button in buttons_, which is what button() searches. The Qt parent owns them,
    // so the list holds plain pointers.
    const auto make = [this](const char *symbol, const char *label, std::function<void()> action) {
        auto *button = new UxIconButton(QString::fromLatin1(symbol), false, true, QString::fromLatin1(label), std::move(action), this);
        buttons_.push_back(button);
        return button;
    };
    // The closures below hold a plain reference to the workspace; appState_ keeps it alive for as
    // long as this view exists.
    AppState &state = *appState_;
    auto *select = make("cursorarrow", "Select", [&state] { state.setSelectedTool(AnnotationTool::select); });
    auto *zoomOut = make("minus", "Zoom out", [this] { zoomBy(-1); });
    auto *zoomIn = make("plus", "Zoom in", [this] { zoomBy(1); });
    auto *fit = make("arrow.up.left.and.arrow.down.right", "Fit page", [&state] { fitPage(state); });
    // Neither this nor the next action clamps the index; follow() disables the button at the
    // matching end of the document.
    auto *previous = make("chevron.left", "Previous page", [this] { appState_->goToPage(tab_->currentPageIndex() - 1); });
    auto *next = make("chevron.right", "Next page", [this] { appState_->goToPage(tab_->currentPageIndex() + 1); });
    auto *undo = make("arrow.uturn.backward", "Undo", [&state] { state.undo(); });
    auto *redo = make("arrow.uturn.forward", "Redo", [&state] { state.redo(); });
    auto *pages = make("sidebar.left", "Show pages panel", [&state] { state.toggleThumbnailsPanel(); });
    auto *inspector = make("sidebar.right", "Show inspector", [&state] { state.toggleInspectorPanel(); });

    zoomMenu_ = new QToolButton(this);
    zoomMenu_->setToolTip(QStringLiteral("Zoom"));
    zoomMenu_->setAutoRaise(true);
    zoomMenu_->setPopupMode(QToolButton::InstantPopup);
    zoomMenu_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    zoomMenu_->setFont(Theme::systemFont(14, QFont::Medium));
    zoomMenu_->setMinimumWidth(52);
    auto *menu = new QMenu(zoomMenu_);
    // Each preset is captured by value, since the loop variable is gone when the menu entry is
    // chosen.
    for (int preset : zoomPresets_)
        menu->addAction(QStringLiteral("%1%").arg(preset), this, [&state, preset] { setZoomPercent(state, preset); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Fit Page"), this, [&state] { fitPage(state); });
    zoomMenu_->setMenu(menu);

    pageLabel_ = new QLabel(this);
    pageLabel_->setFont(Theme::systemFont(14, QFont::Medium));
    pageLabel_->setMinimumWidth(52);
    pageLabel_->setAlignment(Qt::AlignCenter);

    row_ = new QHBoxLayout(this);
    row_->addWidget(group({select}));
    row_->addWidget(group({zoomOut, zoomMenu_, zoomIn}));
    // Kept in a member because the compact variant hides this group.
    fitGroup_ = group({fit});
    row_->addWidget(fitGroup_);
    row_->addWidget(group({previous, pageLabel_, next}));
    row_->addWidget(group({undo, redo}));
    // The stretch takes the spare width and pushes the panel toggles to the right edge; the
    // spacing keeps a gap before them when no width is spare.
    row_->addStretch(1);
    row_->addSpacing(8);
    row_->addWidget(group({pages, inspector}));
    setCompact(false);
    tintTexts();

    // The workspace and document are shared and may outlive this view, so the connections are
    // stored for the destructor to cut.
    connections_.push_back(connect(appState_.get(), &AppState::changed, this, &ViewerToolbarView::follow));
    connections_.push_back(connect(tab_.get(), &PDFTabDocument::changed, this, &ViewerToolbarView::follow));
    connections_.push_back(connect(&tab_->history(), &PDFHistoryController::changed, this, &ViewerToolbarView::follow));
    // Fills in labels and enabled states now, as no signal has arrived yet.
    follow();
}

// Cuts the stored connections while the members still exist. QObject's own clean-up runs only
// after they are destroyed, too late for a signal sent as the shared pointers are released.
ViewerToolbarView::~ViewerToolbarView()
{
    for (const auto &connection : connections_)
        QObject::disconnect(connection);
}

// Adding an item to the inner layout moves it from the toolbar to the content widget, so the card
// shows and hides its items as one.
QWidget *ViewerToolbarView::group(const std::vector<QWidget *> &items)
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(2);
    for (QWidget *item : items)
        row->addWidget(item, 0, Qt::AlignVCenter);
    CardFrame *card = roundedCardModifier(content, 12, 0, this);
    card->setFixedHeight(44);
    return card;
}

// Returns null for an unknown symbol. follow() uses the results unchecked, so a symbol renamed in
// the constructor must be renamed there too.
UxIconButton *ViewerToolbarView::button(const QString &symbol) const
{
    for (UxIconButton *button : buttons_) {
        if (button->symbol() == symbol)
            return button;
    }
    return nullptr;
}

void ViewerToolbarView::setCompact(bool compact)
{
    compact_ = compact;
    fitGroup_->setVisible(!compact);
    row_->setSpacing(compact ? 6 : 10);
    row_->setContentsMargins(compact ? 10 : 14, 10, compact ? 10 : 14, 10);
}

// The full variant while it fits the width, else the compact one.
void ViewerToolbarView::fitVariant()
{
    // The full variant has to be applied before measuring, because a hidden group adds nothing to
    // the row's minimum. If the full row needs 500 and the compact one 440, measuring the compact
    // row at width 470 would wrongly pick the full one.
    const bool wasCompact = compact_;
    setCompact(false);
    const bool fits = row_->minimumSize().width() <= width();
    setCompact(!fits);
    // The variant is set up to twice per pass, so the result is compared with the state at entry,
    // and the parent layout is told only of a real change.
    if (wasCompact != compact_)
        updateGeometry();
}

void ViewerToolbarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitVariant();
}

void ViewerToolbarView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tintTexts();
}

// The zoom face and the page label in the primary text colour of the current appearance;
// disabled (a document without pages), in the tertiary one, as the disabled glyph buttons.
void ViewerToolbarView::tintTexts()
{
    const QColor text = Theme::textPrimary.resolve(this);
    // The zoom face has a style sheet, which takes its text colours from the sheet alone.
    zoomMenu_->setStyleSheet(QStringLiteral("QToolButton { color: %1; } QToolButton:disabled { color: %2; } "
                                            "QToolButton::menu-indicator { image: none; width: 0px; }")
                                 .arg(text.name(QColor::HexArgb), Theme::textTertiary.resolve(this).name(QColor::HexArgb)));
    QPalette tinted = pageLabel_->palette();
    tinted.setColor(QPalette::WindowText, text);
    pageLabel_->setPalette(tinted);
}

// Direction +1 at 100 asks for 110 and -1 asks for 90. Without an active tab nothing happens.
void ViewerToolbarView::zoomBy(int direction)
{
    if (const auto tab = appState_->activeTab())
        setZoomPercent(*appState_, tab->zoomPercent() + direction * kZoomStep);
}

void ViewerToolbarView::follow()
{
    const PDFHistoryController &history = tab_->history();
    // The tab's PDF can be replaced, so the reread connection moves to the new one. counted_ turns
    // null when its document is destroyed, so a new document at the same address is still noticed.
    if (PdfDocument *document = tab_->pdfDocument().get(); document != counted_) {
        disconnect(reread_);
        reread_ = document ? connect(document, &PdfDocument::pagesReread, this, &ViewerToolbarView::follow)
                           : QMetaObject::Connection();
        counted_ = document;
    }
    const int count = pageCount(*tab_);
    const int index = tab_->currentPageIndex();
    button(QStringLiteral("cursorarrow"))->setOn(appState_->selectedTool() == AnnotationTool::select);
    button(QStringLiteral("chevron.left"))->setEnabled(index > 0 && count > 0);
    // Needs no separate test for an empty document: index 0 is not below -1. With 5 pages the
    // button goes off at index 4.
    button(QStringLiteral("chevron.right"))->setEnabled(index < count - 1);
    // With every page deleted there is nothing to zoom or fit.
    for (const char *symbol : {"minus", "plus", "arrow.up.left.and.arrow.down.right"})
        button(QString::fromLatin1(symbol))->setEnabled(count > 0);
    zoomMenu_->setEnabled(count > 0);
    UxIconButton *undo = button(QStringLiteral("arrow.uturn.backward"));
    undo->setEnabled(history.canUndo());
    setLabel(undo, historyLabel(QStringLiteral("Undo"), history.undoActionName()));
    UxIconButton *redo = button(QStringLiteral("arrow.uturn.forward"));
    redo->setEnabled(history.canRedo());
    setLabel(redo, historyLabel(QStringLiteral("Redo"), history.redoActionName()));
    UxIconButton *pages = button(QStringLiteral("sidebar.left"));
    pages->setOn(appState_->showThumbnailsPanel());
    setLabel(pages, appState_->showThumbnailsPanel() ? QStringLiteral("Hide pages panel") : QStringLiteral("Show pages panel"));
    UxIconButton *inspector = button(QStringLiteral("sidebar.right"));
    inspector->setOn(appState_->showInspectorPanel());
    setLabel(inspector, appState_->showInspectorPanel() ? QStringLiteral("Hide inspector") : QStringLiteral("Show inspector"));
    // Only "%1" is a placeholder; the last percent sign stays, so 125 shows as "125%".
    zoomMenu_->setText(QStringLiteral("%1%").arg(tab_->zoomPercent()));
    // No page, no page number: "1 / 1" would name a page that is not there.
    pageLabel_->setText(count > 0 ? QStringLiteral("%1 / %2").arg(index + 1).arg(count)
                                  : QStringLiteral("\u2014 / 0"));
}

} // namespace qmd
