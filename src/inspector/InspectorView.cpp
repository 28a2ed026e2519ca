#include "inspector/InspectorView.h"

#include "inspector/AnnotationInspector.h"
#include "inspector/GeneralInspector.h"
#include "inspector/MultiSelectionInspector.h"
#include "inspector/ShapeInspector.h"
#include "theme/Compat.h"
#include "theme/Theme.h"
#include "workspace/AppState.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qmd {

namespace {

constexpr int kUnderline = 2;
constexpr int kTitleToUnderline = 10;

QFont tabFont()
{
    return Theme::systemFont(14, QFont::DemiBold);
}

// The controls that change a value when the wheel turns over them.
bool turnsWithTheWheel(const QObject *object)
{
    return qobject_cast<const QAbstractSpinBox *>(object) || qobject_cast<const QComboBox *>(object)
           || qobject_cast<const QAbstractSlider *>(object);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Tab button

InspectorTabButton::InspectorTabButton(InspectorTab tab, QWidget *parent) : QAbstractButton(parent), tab_(tab)
{
    setText(rawValue(tab));
    setAccessibleName(text());
    setFont(tabFont());
    // Checked is the current tab, which assistive tools read as selected.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize InspectorTabButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()), metrics.height() + kTitleToUnderline + kUnderline};
}

void InspectorTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Theme::Appearance appearance = Theme::appearanceOf(this);
    const QColor accent = Theme::accent.resolve(appearance);
    const QFontMetrics metrics(font());
    painter.setFont(font());
    painter.setPen(isChecked() ? accent : Theme::textSecondary.resolve(appearance));
    painter.drawText(QRect(0, 0, width(), metrics.height()), Qt::AlignCenter, text());
    if (isChecked())
        painter.fillRect(QRect(0, height() - kUnderline, width(), kUnderline), accent);
    if (hasFocus()) {
        painter.setPen(QPen(accent, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1 - kUnderline));
    }
}

// ---------------------------------------------------------------------------------------
// Panel

InspectorView::InspectorView(std::shared_ptr<AppState> appState, SearchPanelFactory searchPanel, QWidget *parent)
    : QWidget(parent), appState_(std::move(appState)), searchPanel_(std::move(searchPanel))
{
    stack_ = new QVBoxLayout(this);
    // The leading rule between canvas and panel is painted in the first point.
    stack_->setContentsMargins(1, 0, 0, 0);
    stack_->setSpacing(0);

    auto *bar = new QWidget;
    auto *tabs = new QHBoxLayout(bar);
    // The bar's bottom rule is painted under the tabs' underlines.
    tabs->setContentsMargins(20, 16, 20, 0);
    tabs->setSpacing(26);
    for (InspectorTab tab : allInspectorTabs) {
        auto *button = tabs_[int(tab)] = new InspectorTabButton(tab);
        tabs->addWidget(button, 0, Qt::AlignVCenter);
        const std::shared_ptr<AppState> state = appState_;
        connect(button, &QAbstractButton::clicked, this, [state, tab] {
            if (tab == InspectorTab::search)
                state->setShowSearchBar(true);
            state->setInspectorTab(tab);
        });
    }
    tabs->addStretch(1);
    stack_->addWidget(bar);

    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    hiddenScrollBackground(scroll_);
    stack_->addWidget(scroll_, 1);

    for (auto signal : {&AppState::inspectorTabChanged, &AppState::multiSelectionCountChanged,
                        &AppState::pageShapeChanged, &AppState::hasSelectedAnnotationChanged,
                        &AppState::selectedObjectKindChanged})
        connect(appState_.get(), signal, this, &InspectorView::follow);
    // Another document: its inspector starts afresh, whatever the selection reports say.
    connect(appState_.get(), &AppState::activeTabIDChanged, this, [this] {
        if (shown_ && shown_->kind != Choice::search)
            shown_.reset();
        follow();
    });
    connect(appState_.get(), &AppState::layoutModeChanged, this, &InspectorView::followWidth);
    // Scrolling over the panel scrolls it: a value control takes the wheel only once it has
    // keyboard focus. The filter sits on the application so that controls a section adds
    // later are covered too; it acts only on controls of the inspector this panel shows.
    qApp->installEventFilter(this);
    followWidth();
    follow();
}

bool InspectorView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Wheel && type != QEvent::Polish) || !turnsWithTheWheel(watched))
        return false;
    // Only the controls of the shown inspector: the panel's own scroll bar takes the wheel.
    auto *control = static_cast<QWidget *>(watched);
    if (!scroll_->widget() || !scroll_->widget()->isAncestorOf(control))
        return false;
    if (type == QEvent::Polish) {
        // The wheel gives no focus, or the next turn would edit after all.
        if (control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (control->hasFocus())
        return false;
    const auto *wheel = static_cast<QWheelEvent *>(event);
    QWidget *viewport = scroll_->viewport();
    QWheelEvent forwarded(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                          wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                          wheel->phase(), wheel->inverted());
    QCoreApplication::sendEvent(viewport, &forwarded);
    return true;
}

InspectorTabButton *InspectorView::tabButton(InspectorTab tab) const
{
    return tabs_[int(tab)];
}

InspectorView::Choice InspectorView::choose() const
{
    const AppState &state = *appState_;
    if (state.inspectorTab() == InspectorTab::search)
        return {Choice::search};
    if (state.multiSelectionCount() > 1)
        return {Choice::multiSelection};
    if (state.pageShape())
        return {Choice::shape};
    if (state.hasSelectedAnnotation() && state.selectedObjectKind())
        return {Choice::annotation, int(*state.selectedObjectKind())};
    return {Choice::general};
}

void InspectorView::follow()
{
    for (InspectorTab tab : allInspectorTabs)
        tabs_[int(tab)]->setChecked(appState_->inspectorTab() == tab);
    const Choice choice = choose();
    if (shown_ == choice) {
        if (auto *multi = qobject_cast<MultiSelectionInspector *>(current_))
            multi->setCount(appState_->multiSelectionCount());
        return;
    }
    shown_ = choice;
    // The inspector left goes with its transient state.
    if (current_ && scroll_->widget() == current_)
        scroll_->takeWidget();
    delete current_;
    current_ = nullptr;
    switch (choice.kind) {
    case Choice::search:
        // Not in the scroll view: the search panel scrolls its own list.
        current_ = searchPanel_ ? searchPanel_(this) : nullptr;
        if (current_) {
            stack_->insertWidget(stack_->indexOf(scroll_), current_, 1);
            current_->show();
        }
        scroll_->hide();
        return;
    case Choice::multiSelection:
        current_ = new MultiSelectionInspector(appState_, appState_->multiSelectionCount());
        break;
    case Choice::shape:
        current_ = new ShapeInspector(appState_, *appState_->pageShape());
        break;
    case Choice::annotation:
        current_ = new AnnotationInspector(appState_, EditorObjectKind(choice.detail));
        break;
    case Choice::general:
        current_ = new GeneralInspector(appState_);
        break;
    }
    scroll_->setWidget(current_);
    // Controls polished before they joined the panel (the filter handles later ones).
    for (QWidget *control : current_->findChildren<QWidget *>())
        if (turnsWithTheWheel(control) && control->focusPolicy() == Qt::WheelFocus)
            control->setFocusPolicy(Qt::StrongFocus);
    // The scroll area fills what it holds; the panel's surface shows through instead.
    current_->setAutoFillBackground(false);
    scroll_->show();
}

void InspectorView::followWidth()
{
    setFixedWidth(appState_->layoutMode() == EditorLayoutMode::large ? 340 : 300);
}

void InspectorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Theme::Appearance appearance = Theme::appearanceOf(this);
    painter.fillRect(rect(), Theme::surface.resolve(appearance));
    const QColor divider = Theme::divider.resolve(appearance);
    painter.fillRect(QRect(0, 0, 1, height()), divider);
    const QWidget *bar = stack_->itemAt(0)->widget();
    painter.fillRect(QRect(0, bar->geometry().bottom(), width(), 1), divider);
}

} // namespace qmd
