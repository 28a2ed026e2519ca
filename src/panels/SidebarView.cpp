/*
 * Turns the row tables into widgets and keeps them in step with AppState. rebuildRows makes either
 * a wide form, whose sub-groups open in place, or a narrow one, whose sub-groups are pull-down
 * menus, and runs again when the layout mode switches between them. While rows are made, labels
 * with a selection test are collected in selectable_, which refreshSelection goes through whenever
 * the state reports a change. Clicks run the callbacks of the tables, some of which lead back to
 * the routines here, such as movePage. The password form follows a flag in AppState, which is
 * lowered again when the form closes.
 */
#include "panels/SidebarView.h"

#include "canvas/MarkupPDFView.h"
#include "panels/NavRow.h"
#include "panels/PasswordForm.h"
#include "panels/SidebarSections.h"
#include "panels/ThemedText.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/ui/Beep.h"
#include "theme/BrandLogoView.h"
#include "theme/Compat.h"
#include "theme/Theme.h"
#include "tools/Stamps.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "theme/UxButtons.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qmd {

namespace {

constexpr int kLogoSide = 42;
constexpr int kGroupInfoTrailing = 30;
constexpr int kRowInfoTrailing = 10;
constexpr int kRevealMilliseconds = 150;

// The compact section header: a 1-point rule with 8 points above and below.
class SectionRule : public QWidget {
public:
    explicit SectionRule(QWidget *parent = nullptr) : QWidget(parent) { setFixedHeight(8 + 1 + 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 8, width(), 1), Theme::divider.resolve(this));
    }
};

// A compact sub-group: its label, and a pull-down menu of its entries on a press.
class SubGroupMenuButton : public QToolButton {
public:
    SubGroupMenuButton(NavRowLabel *label, QWidget *parent) : QToolButton(parent), label_(label)
    {
        // The label arrives without a parent; as a child it is deleted with the button.
        label_->setParent(this);
        setPopupMode(QToolButton::InstantPopup);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAutoRaise(true);
    }
    // The button has no text or icon of its own, so its default hints would leave no room for the
    // label.
    QSize sizeHint() const override { return label_->sizeHint(); }
    QSize minimumSizeHint() const override { return label_->minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Borderless: the label is all there is to see.
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QToolButton::resizeEvent(event);
        // No layout holds the label, so each new size must be passed on by hand.
        label_->setGeometry(rect());
    }

private:
    NavRowLabel *label_;
};

// The open part of a regular sub-group, revealed and hidden by easing its height.
class SubGroupEntries : public QWidget {
public:
    explicit SubGroupEntries(QWidget *parent) : QWidget(parent)
    {
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(kRevealMilliseconds);
        animation_->setEasingCurve(QEasingCurve::InOutQuad);
        // Easing the maximum height, and not the geometry, lets the layout around it move the rows
        // below along.
        connect(animation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setMaximumHeight(value.toInt()); });
        connect(animation_, &QVariantAnimation::finished, this, [this] {
            // The entries stay visible while they shrink and are hidden only at the end of
            // closing.
            if (!opening_)
                hide();
            // Lifted after opening and closing alike, so the layout can again give the entries
            // their full height.
            setMaximumHeight(QWIDGETSIZE_MAX);
        });
    }
    void reveal(bool open, bool animated)
    {
        // Set before the animation starts, because the finished handler reads it. Stopping an
        // animation midway does not emit finished, so a reversed opening or closing does not run
        // that handler for the old direction.
        opening_ = open;
        animation_->stop();
        const int full = sizeHint().height();
        // Used while rows are built: the entries take their state at once, with no cap on the
        // height.
        if (!animated) {
            setVisible(open);
            setMaximumHeight(QWIDGETSIZE_MAX);
            return;
        }
        show();
        // Closing starts from the height reached so far. If an opening towards 140 is cut short at
        // 60, it runs from 60 to 0 without a jump.
        animation_->setStartValue(open ? 0 : height());
        animation_->setEndValue(open ? full : 0);
        animation_->start();
    }

private:
    QVariantAnimation *animation_;
    bool opening_ = false;
};

} // namespace

// Runs an operation that is a member of AppState; the overload below takes a free function, so the
// row tables can start both in the same way.
void withEnvironmentAppState(AppState &appState, void (AppState::*operation)())
{
    (appState.*operation)();
}

void withEnvironmentAppState(AppState &appState, void (*operation)(AppState &))
{
    operation(appState);
}

SidebarView::SidebarView(std::shared_ptr<AppState> appState, QWidget *parent)
    : QWidget(parent), appState_(std::move(appState))
{
    setAccessibleName(QStringLiteral("Sidebar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 1, 0); // the trailing rule
    stack->setSpacing(0);
    buildHeader();
    stack->addWidget(header_);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hiddenScrollBackground(scroll_);
    stack->addWidget(scroll_, 1);

    // Comes after the header and the scroll area are made, as it uses both, the latter through
    // rebuildRows.
    applyLayoutMode();
    connect(appState_.get(), &AppState::layoutModeChanged, this, &SidebarView::applyLayoutMode);
    connect(appState_.get(), &AppState::changed, this, &SidebarView::refreshSelection);
    connect(appState_.get(), &AppState::showPasswordSheetChanged, this, &SidebarView::syncPasswordSheet);
    // The flag may already be raised when the sidebar is made, and then no signal would follow.
    syncPasswordSheet();
}

SidebarView::~SidebarView()
{
    // The form has the window as its parent and was given a reference to this sidebar, so it must
    // not be left to live on after it.
    if (passwordForm_)
        delete passwordForm_.data();
}

bool SidebarView::isCompact() const
{
    return appState_->layoutMode() == EditorLayoutMode::compact;
}

void SidebarView::buildHeader()
{
    header_ = new QWidget(this);
    header_->setAccessibleName(QStringLiteral("Quill Mark Desk"));
    auto *row = new QHBoxLayout(header_);
    row->setSpacing(12);
    auto *logo = new BrandLogoView(kLogoSide, header_);
    row->addWidget(logo, 0, Qt::AlignVCenter);
    // Both title lines sit in one widget, so applyLayoutMode can hide them together and leave the
    // logo alone.
    headerTitles_ = new QWidget(header_);
    auto *titles = new QVBoxLayout(headerTitles_);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(1);
    titles->addWidget(new ThemedText(QStringLiteral("Quill Mark Desk"), Theme::systemFont(15, QFont::Bold),
                                     Theme::textPrimary, false, headerTitles_));
    titles->addWidget(new ThemedText(QStringLiteral("Edit. Organize. Simplify."), Theme::captionFont(),
                                     Theme::textSecondary, false, headerTitles_));
    row->addWidget(headerTitles_, 1, Qt::AlignVCenter);
}

void SidebarView::applyLayoutMode()
{
    const bool compact = isCompact();
    setFixedWidth(compact ? kCompactWidth : kRegularWidth);
    // The cast relies on buildHeader giving the header a QHBoxLayout.
    auto *headerRow = static_cast<QHBoxLayout *>(header_->layout());
    headerRow->setContentsMargins(compact ? 0 : 16, 14, compact ? 0 : 16, 8);
    headerRow->setAlignment(compact ? Qt::AlignHCenter : Qt::AlignLeft);
    headerTitles_->setVisible(!compact);
    // The two forms are made of different widgets, so a switch builds all rows anew; a signal
    // without a switch keeps them.
    if (builtCompact_ != compact)
        rebuildRows();
}

void SidebarView::rebuildRows()
{
    const bool compact = isCompact();
    builtCompact_ = compact;
    // The old labels are dropped before the new rows add theirs. The old widgets themselves live
    // on until setWidget below replaces them.
    selectable_.clear();
    rows_ = new QWidget;
    auto *stack = new QVBoxLayout(rows_);
    stack->setSpacing(4);
    stack->setContentsMargins(compact ? 8 : 14, 4, compact ? 8 : 14, 16);

    // Home belongs to no section table. It starts unmarked, and the refreshSelection at the end
    // sets its true state.
    auto *home = new NavRow(QStringLiteral("house"), QStringLiteral("Home"),
                            QStringLiteral("Back to the default tool. Drag any text, picture or shape on the page "
                                           "to move it."),
                            false, compact, [this] { setTool(AnnotationTool::select); }, rows_);
    selectable_.push_back({home->label(), [this] { return appState_->selectedTool() == AnnotationTool::select; }});
    stack->addWidget(home);
    for (const SidebarSection &section : sidebarSections()) {
        const std::vector<SidebarRow> rows = section.rows(*this);
        // A section whose rows all wait for operations not built yet stays out.
        if (!rows.empty())
            stack->addWidget(makeSection(section.title, rows));
    }
    stack->addStretch(1);
    scroll_->setWidget(rows_); // deletes the previous rows
    rows_->setAutoFillBackground(false); // the sidebar's surface shows through
    refreshSelection();
}

QWidget *SidebarView::makeSection(const QString &title, const std::vector<SidebarRow> &rows)
{
    auto *section = new QWidget(rows_);
    section->setAccessibleName(title);
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    // In the narrow form a rule takes the heading's place, and the title remains only as the
    // section's accessible name.
    if (isCompact()) {
        stack->addWidget(new SectionRule(section));
    } else {
        QFont font = Theme::badgeFont();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        auto *heading = new ThemedText(title.toUpper(), font, Theme::textSecondary, false, section);
        heading->setContentsMargins(12, 18, 12, 6);
        stack->addWidget(heading);
    }
    for (const SidebarRow &row : rows)
        stack->addWidget(makeRow(row));
    return section;
}

QWidget *SidebarView::makeRow(const SidebarRow &row)
{
    if (row.group)
        return isCompact() ? makeCompactSubGroup(row) : makeRegularSubGroup(row);
    // A row may have no test, and calling an empty std::function throws, so its presence is
    // checked first.
    const bool selected = row.isSelected && row.isSelected();
    const QString title = selected && !row.selectedTitle.isEmpty() ? row.selectedTitle : row.title;
    auto *navRow = new NavRow(row.icon, title, row.info, selected, isCompact(), row.action);
    // refreshSelection calls isSelected without checking it, so only rows that have a test may be
    // entered.
    if (row.isSelected)
        selectable_.push_back({navRow->label(), row.isSelected, row.title, row.selectedTitle});
    return navRow;
}

QWidget *SidebarView::makeRegularSubGroup(const SidebarRow &row)
{
    // Copied out because the callbacks below outlive the row, which belongs to a list that
    // rebuildRows drops after each section.
    const SidebarGroup group = *row.group;
    auto *box = new QWidget;
    box->setAccessibleName(row.title);
    auto *stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto chevron = [this, group] {
        return QString::fromLatin1(isExpanded(group) ? "chevron.down" : "chevron.right");
    };
    auto *label = new NavRowLabel(row.icon, row.title, row.isSelected && row.isSelected(), false, chevron());
    auto *header = new RowButton(label, row.title, box);
    header->addInfoIcon(row.title, row.info, kGroupInfoTrailing);
    stack->addWidget(header);
    if (row.isSelected)
        selectable_.push_back({label, row.isSelected});

    auto *entries = new SubGroupEntries(box);
    auto *list = new QVBoxLayout(entries);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (const SidebarAction &entry : row.entries) {
        auto *title = new ThemedText(entry.title, Theme::systemFont(13, QFont::Normal), Theme::textPrimary);
        title->setContentsMargins(44, 7, 36, 7);
        title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *subRow = new RowButton(title, entry.title, entries);
        subRow->addInfoIcon(entry.title, entry.info, kRowInfoTrailing);
        // The action is copied as well, for the entry is gone by the time of the click.
        connect(subRow, &QAbstractButton::clicked, this, [action = entry.action] { action(); });
        list->addWidget(subRow);
    }
    stack->addWidget(entries);
    // No easing here: after a rebuild the group simply appears as it was left, since the open
    // state is kept in the view and not in its widgets.
    entries->reveal(isExpanded(group), false);

    connect(header, &QAbstractButton::clicked, this, [this, group] { toggleExpanded(group); });
    // A click changes only the stored state, and this signal brings the widgets in line. With the
    // box as its context the connection ends when a rebuild deletes the box, so the captured label
    // and entries are not used after they are gone.
    connect(this, &SidebarView::expandedChanged, box, [this, group, label, entries, chevron](SidebarGroup changed) {
        if (changed != group)
            return;
        label->setTrailingChevron(chevron());
        entries->reveal(isExpanded(group), true);
    });
    return box;
}

QWidget *SidebarView::makeCompactSubGroup(const SidebarRow &row)
{
    auto *label = new NavRowLabel(row.icon, row.title, row.isSelected && row.isSelected(), true);
    auto *button = new SubGroupMenuButton(label, nullptr);
    button->setAccessibleName(row.title);
    // This form has no info icon, so the help text goes into the tool tip.
    button->setToolTip(compactToolTip(row.title, row.info));
    // setMenu does not take ownership, so the button is made the menu's parent.
    auto *menu = new QMenu(button);
    menu->setTitle(row.title);
    // A single ampersand in a menu text marks a shortcut letter and is not shown, which matters
    // for a title such as "Header & Footer".
    for (const SidebarAction &entry : row.entries)
        menu->addAction(literalMenuText(entry.title), this, [action = entry.action] { action(); });
    button->setMenu(menu);
    if (row.isSelected)
        selectable_.push_back({label, row.isSelected});
    return button;
}

void SidebarView::toggleExpanded(SidebarGroup group)
{
    // Changed before the signal goes out, as the receivers ask isExpanded for the new state.
    expanded_[size_t(group)] = !expanded_[size_t(group)];
    emit expandedChanged(group);
}

void SidebarView::refreshSelection()
{
    for (const SelectableLabel &entry : selectable_) {
        if (!entry.label)
            continue;
        const bool selected = entry.isSelected();
        entry.label->setSelected(selected);
        if (!entry.selectedTitle.isEmpty()) {
            const QString title = selected ? entry.selectedTitle : entry.title;
            entry.label->setTitle(title);
            // The accessible name belongs to the button around the label, so it has to change
            // along with the title, for example from "Read Aloud" to "Stop Reading".
            if (auto *button = qobject_cast<QAbstractButton *>(entry.label->parentWidget()))
                button->setAccessibleName(title);
        }
    }
}

void SidebarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface.resolve(this));
    // The rule lies in the one-point right margin of the layout, where no child covers it.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), Theme::divider.resolve(this));
}

// ---------------------------------------------------------------------------------------
// Routines

void SidebarView::setTool(AnnotationTool tool)
{
    appState_->setSelectedTool(tool);
}

void SidebarView::setToolAndRun(AnnotationTool tool, const std::function<void(MarkupPDFView &)> &operation)
{
    setTool(tool);
    // Without a canvas the cast gives null: the operation is skipped, but the tool stays set.
    if (auto *canvas = qobject_cast<MarkupPDFView *>(appState_->activePDFView()))
        operation(*canvas);
}

void SidebarView::beginNotePlacement()
{
    auto *canvas = qobject_cast<MarkupPDFView *>(appState_->activePDFView());
    // Checked before anything is changed, so without a document or canvas the tool in use stays as
    // it is.
    if (!appState_->activeTab() || !canvas)
        return;
    setTool(AnnotationTool::select);
    canvas->setPendingPlacement(MarkupPDFView::PendingPlacement::note());
    canvas->pendingPlacementDidChange();
}

void SidebarView::setFlag(void (AppState::*setter)(bool), bool value)
{
    (appState_.get()->*setter)(value);
}

void SidebarView::movePageUp()
{
    movePage(-1);
}

void SidebarView::movePageDown()
{
    movePage(+1);
}

void SidebarView::movePage(int step)
{
    const auto tab = appState_->activeTab();
    if (!tab || !tab->pdfDocument())
        return;
    const int current = tab->currentPageIndex();
    // Indexes count from 0. In a document of 5 pages, moving index 4 down gives 5 and moving index
    // 0 up gives -1; both are out of range and only beep.
    const int target = current + step;
    if (target < 0 || target >= tab->pdfDocument()->pageCount()) {
        beep();
        return;
    }
    appState_->reorderPage(current, target);
    // Comes after the move, since only then does the target index belong to the moved page, which
    // thus stays the current one.
    appState_->goToPage(target);
}

void SidebarView::highlightSelection()
{
    setTool(AnnotationTool::highlight);
    appState_->markupSelection(AnnotationTool::highlight);
}

void SidebarView::placeStampPreset(StampPreset preset)
{
    placeStampImage(*appState_, makeImage(preset));
}

// ---------------------------------------------------------------------------------------
// The protected copy form

PasswordForm *SidebarView::passwordForm() const
{
    return passwordForm_;
}

void SidebarView::syncPasswordSheet()
{
    // Each branch looks at the flag and at the form, so a repeated signal neither opens a second
    // form nor closes one twice.
    const bool wanted = appState_->showPasswordSheet();
    if (wanted && !passwordForm_) {
        auto *form = new PasswordForm(*this, window());
        passwordForm_ = form;
        connect(form, &QDialog::finished, this, &SidebarView::passwordFormClosed);
        // open returns at once, so the outcome arrives through the finished signal and not here.
        form->open();
    } else if (!wanted && passwordForm_) {
        passwordForm_->reject();
    }
}

void SidebarView::passwordFormClosed()
{
    // Typed passwords never stay behind for the next person at the desk.
    userPassword_.clear();
    ownerPassword_.clear();
    if (PasswordForm *form = passwordForm_) {
        // Cleared before the flag is lowered below: that change can run syncPasswordSheet again,
        // which must find no form left to reject.
        passwordForm_ = nullptr;
        form->clearFields();
        // This runs inside the form's own finished signal, so the form is deleted only once
        // control is back in the event loop.
        form->deleteLater();
    }
    // The flag is still raised when the user closed the form, and already lowered when
    // syncPasswordSheet rejected it.
    if (appState_->showPasswordSheet())
        appState_->setShowPasswordSheet(false);
}

} // namespace qmd
