/*
 * Builds the bar once and then keeps it in step through follow(), which runs at construction and
 * on each change signal of the workspace. The tab widget is replaced only when the active document
 * becomes another object; within one document the tab listens to that document itself and
 * refreshes its title and dot. Clicks go the other way: buttons and menu items call the workspace
 * or the find, share and recent-file functions and leave the tab and the button states to
 * follow().
 */
#include "shell/DocumentBarView.h"

#include "shell/BarButtons.h"
#include "shell/HomeView.h"
#include "theme/CardStyles.h"
#include "theme/UxButtons.h"
#include "tools/Search.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

namespace qmd {

namespace {

// The red "PDF" badge of the tab.
class FileBadge : public QWidget {
public:
    explicit FileBadge(QWidget *parent) : QWidget(parent) { setFixedSize(24, 26); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedShape(rect(), 4), Theme::danger.resolve(this));
        painter.setPen(Qt::white);
        painter.setFont(Theme::systemFont(8, QFont::Black));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("PDF"));
    }
};

// Only draws itself; DocumentTab::follow() decides when it is visible.
class UnsavedDot : public QWidget {
public:
    explicit UnsavedDot(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(7, 7);
        setToolTip(QStringLiteral("Unsaved changes"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::warning.resolve(this));
        painter.drawEllipse(rect());
    }
};

} // namespace

// ---------------------------------------------------------------------------------------
// The tab

DocumentTab::DocumentTab(std::shared_ptr<PDFTabDocument> tab, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), tab_(std::move(tab))
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    row->addWidget(new FileBadge(content));
    title_ = new MiddleElidedLabel(content);
    title_->setFont(Theme::systemFont(14, QFont::DemiBold));
    // The only item with a stretch factor, so the title gives or takes the width while the badge,
    // dot and close button keep theirs.
    row->addWidget(title_, 1);
    dot_ = new UnsavedDot(content);
    row->addWidget(dot_);
    row->addSpacing(6);
    close_ = new GlyphButton(QStringLiteral("xmark"), 11, 22, Theme::textSecondary, QStringLiteral("Close document"), content);
    connect(close_, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
    row->addWidget(close_);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(roundedCardModifier(content, 12, 0, this));
    setMinimumWidth(120);
    setMaximumWidth(300);
    setFixedHeight(40);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The document is shared and may outlive this widget, so the connection is kept for the
    // destructor to cut.
    connection_ = connect(tab_.get(), &PDFTabDocument::changed, this, &DocumentTab::follow);
    follow();
}

DocumentTab::~DocumentTab()
{
    // Cut here because QObject's own destructor would drop the connection only after tab_ and the
    // other members are gone.
    QObject::disconnect(connection_);
}

void DocumentTab::follow()
{
    title_->setText(tab_->title());
    dot_->setVisible(tab_->isDirty());
}

// ---------------------------------------------------------------------------------------
// The bar

DocumentBarView::DocumentBarView(std::shared_ptr<AppState> appState, QWidget *parent)
    : QWidget(parent), appState_(std::move(appState))
{
    setFixedHeight(58);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);

    // Holds the tab, when there is one, and the New/Open button after it; follow() relies on this
    // widget having a QHBoxLayout.
    left_ = new QWidget(this);
    auto *leftRow = new QHBoxLayout(left_);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(8);
    newOrOpen_ = new GlyphButton(QStringLiteral("plus"), 15, 40, Theme::textSecondary, QStringLiteral("New or open"));
    newOrOpenMenu_ = new QMenu(this);
    connect(newOrOpenMenu_, &QMenu::aboutToShow, this, &DocumentBarView::fillNewOrOpenMenu);
    // Opens at the button's lower left corner. The menu announces itself with aboutToShow before
    // it appears, which is when its entries are filled in.
    connect(newOrOpen_, &QAbstractButton::clicked, this,
            [this] { newOrOpenMenu_->popup(newOrOpen_->mapToGlobal(QPoint(0, newOrOpen_->height()))); });
    CardFrame *newOrOpenCard = roundedCardModifier(newOrOpen_, 12, 0, left_);
    newOrOpenCard->setFixedSize(40, 40);
    leftRow->addWidget(newOrOpenCard, 0, Qt::AlignVCenter);
    row->addWidget(left_);
    row->addStretch(1);
    row->addSpacing(8);

    auto *right = new QHBoxLayout;
    right->setSpacing(4);
    find_ = new UxIconButton(QStringLiteral("magnifyingglass"), false, false, QStringLiteral("Find in document (Ctrl+F)"),
                             [this] { showFind(*appState_); }, this);
    right->addWidget(find_);
    share_ = new GlyphButton(QStringLiteral("square.and.arrow.up"), 15, 36, Theme::textPrimary, QStringLiteral("Share"), this);
    share_->setDisabledOpacity(0.4);
    shareMenu_ = new QMenu(this);
    // Each item hands share() a plain function that takes a path, so a new share command needs
    // only such a function and a line here.
    shareMenu_->addAction(QStringLiteral("Open Containing Folder"), this, [this] { share(&openContainingFolder); });
    shareMenu_->addAction(QStringLiteral("Send by E-mail\u2026"), this, [this] { share(&sendByEmail); });
    shareMenu_->addAction(QStringLiteral("Copy File"), this, [this] { share(&copyFileToClipboard); });
    connect(share_, &QAbstractButton::clicked, this,
            [this] { shareMenu_->popup(share_->mapToGlobal(QPoint(0, share_->height()))); });
    right->addWidget(share_);
    save_ = new GlyphButton(QStringLiteral("square.and.arrow.down"), 15, 36, Theme::textPrimary, QStringLiteral("Save (Ctrl+S)"), this);
    save_->setAccessibleName(QStringLiteral("Save"));
    save_->setDisabledOpacity(0.4);
    connect(save_, &QAbstractButton::clicked, this, [this] { appState_->save(); });
    right->addWidget(save_);
    row->addLayout(right);

    // With the bar as context the connection ends when the bar is destroyed, even if others still
    // hold the workspace.
    connect(appState_.get(), &AppState::changed, this, &DocumentBarView::follow);
    follow();
}

void DocumentBarView::follow()
{
    const auto tab = appState_->activeTab();
    // Compares the objects, not their titles. Since shownTab_ keeps the last document alive until
    // it is replaced, a new document cannot turn up at the same address and be taken for the old
    // one.
    if (tab != shownTab_) {
        shownTab_ = tab;
        // The tab's own close button may be what removed the document: it goes later.
        if (tab_) {
            // Hidden at once, or the old tab would stand beside its successor until the event loop
            // deletes it.
            tab_->hide();
            tab_->deleteLater();
        }
        tab_ = nullptr;
        if (tab) {
            tab_ = new DocumentTab(tab, [this] { closeActiveDocument(); }, left_);
            // Position 0 keeps the tab to the left of the New/Open button, which was added first.
            static_cast<QHBoxLayout *>(left_->layout())->insertWidget(0, tab_);
        }
    }
    const bool withDocument = tab != nullptr;
    find_->setEnabled(withDocument);
    // Lit only when both hold: the search is showing and the inspector stands on its Search tab.
    // With another inspector tab in front the button is off.
    find_->setOn(appState_->showSearchBar() && appState_->inspectorTab() == InspectorTab::search);
    share_->setEnabled(withDocument);
    save_->setEnabled(withDocument);
    share_->update();
    save_->update();
}

void DocumentBarView::closeActiveDocument()
{
    // This shared pointer keeps the document alive through closeTab(), even when the workspace and
    // the bar let go of it there.
    const auto tab = appState_->activeTab();
    // The prompt comes before any change, so a false answer leaves the search, the notices and the
    // document as they were.
    if (!tab || !appState_->confirmSaveChanges(QStringLiteral("close it")))
        return;
    appState_->clearSearch();
    appState_->setCoverModeNotice(false);
    appState_->setRewriteNotice(false);
    appState_->closeTab(*tab);
}

void DocumentBarView::fillNewOrOpenMenu()
{
    // Deletes the entries of the last opening; without it they would pile up each time the menu is
    // shown.
    newOrOpenMenu_->clear();
    newOrOpenMenu_->addAction(QStringLiteral("New PDF\u2026"), this, [this] { appState_->setIsShowingNewPDFSheet(true); });
    newOrOpenMenu_->addAction(QStringLiteral("Open\u2026"), this, [this] { appState_->openDocumentPanel(); });
    const QStringList recents = appState_->recentURLs();
    if (recents.isEmpty())
        return;
    // Added only when recent files follow, so the menu never ends in a separator.
    newOrOpenMenu_->addSeparator();
    // Shows the file name alone but captures the whole path by value: two files called report.pdf
    // in different folders read alike, yet each entry opens its own.
    for (const QString &path : recents)
        newOrOpenMenu_->addAction(literalMenuText(QFileInfo(path).fileName()), this,
                                  [this, path] { HomeView::openRecentDocument(*appState_, path); });
}

void DocumentBarView::share(void (*command)(const QString &path))
{
    // The file is asked for when a command is chosen, not when the menu opens, so it belongs to
    // the workspace's state at that moment.
    if (const auto file = shareFiles_.fileToShare(*appState_))
        command(*file);
}

void DocumentBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::panelBackground.resolve(this));
}

} // namespace qmd
