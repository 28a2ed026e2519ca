/*
 * Lists the shapes or the text blocks of the canvas's current page and passes a row's clicks on to
 * the in-place editor. A change in the window or the document schedules one reload for the next
 * turn of the event loop; the reload fetches the elements, counts both kinds and hands those that
 * pass the filter to the existing rows in order. A row compares its new element with what it shows
 * and redraws only on a difference. Row buttons call back into the list, which looks up the editor
 * anew for each action. The outer section swaps the whole list when the active tab changes.
 */
#include "inspector/PageElementsSection.h"

#include "canvas/MarkupPDFView.h"
#include "engine/PDFiumLibrary.h"
#include "inspector/RoleLabel.h"
#include "theme/CardStyles.h"
#include "theme/Compat.h"
#include "theme/SymbolImage.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qmd {

namespace {

using PageElement = ComponentEditingController::PageElement;

// What a row shows of its element; a row whose element shows the same is left alone.
bool showsTheSame(const PageElement &a, const PageElement &b)
{
    // The id and the payload are not compared: they can differ while the row looks the same, which
    // is why ElementRow::display stores the element even when it reports no change. isShape counts
    // because it decides whether Edit is offered.
    return a.title == b.title && a.detail == b.detail && a.symbol == b.symbol && a.swatch == b.swatch
           && a.isShape() == b.isShape();
}

// The clickable face of a row: symbol, swatch, and title over detail, drawn together.
class ElementButton : public QAbstractButton {
public:
    explicit ElementButton(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        // Stretches to the width of the row, while the height stays at the 30 of sizeHint.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, 30}; }

    void display(const PageElement &element)
    {
        symbol_ = element.symbol;
        swatch_ = element.swatch;
        detail_ = element.detail;
        setText(element.title);
        setAccessibleName(element.title);
        setToolTip(element.detail);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = Theme::textSecondary.resolve(this);
        // Left edge of the next part to draw. The text starts at 16 + 8 = 24 without a swatch and
        // at 24 + 12 + 8 = 44 with one.
        qreal x = 0;
        paintSymbol(painter, QRectF(x, (height() - 16) / 2.0, 16, 16), symbol_, secondary);
        x += 16 + 8;
        if (swatch_) {
            const QRectF box(x, (height() - 12) / 2.0, 12, 12);
            painter.setBrush(*swatch_);
            QColor outline = secondary;
            outline.setAlphaF(0.5);
            painter.setPen(QPen(outline, 0.5));
            painter.drawPath(roundedShape(box, 3));
            x += 12 + 8;
        }
        const QRectF textArea(x, 0, width() - x, height());
        QFont titleFont = Theme::systemFont(12, QFont::Normal);
        QFont detailFont = Theme::systemFont(10, QFont::Normal);
        const QFontMetricsF titleMetrics(titleFont), detailMetrics(detailFont);
        // Centres both lines and the 1-unit gap as one block: with line heights of 15 and 12 in a
        // height of 30, top is (30 - 15 - 1 - 12) / 2 = 1.
        const qreal top = (height() - titleMetrics.height() - 1 - detailMetrics.height()) / 2;
        painter.setFont(titleFont);
        painter.setPen(Theme::textPrimary.resolve(this));
        painter.drawText(QRectF(x, top, textArea.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(text(), Qt::ElideRight, textArea.width()));
        painter.setFont(detailFont);
        painter.setPen(secondary);
        painter.drawText(QRectF(x, top + titleMetrics.height() + 1, textArea.width(), detailMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         detailMetrics.elidedText(detail_, Qt::ElideRight, textArea.width()));
    }

private:
    QString symbol_;
    std::optional<QColor> swatch_;
    QString detail_;
};

// A row: the element's button, and Edit (text) and Delete under it while it is selected, on
// the accent at 0.18 opacity. Rows are kept from one reload to the next and given the
// element now in their place; the buttons act on the row's element of the moment.
class ElementRow : public QWidget {
public:
    ElementRow(PageElementsList &list, QWidget *parent) : QWidget(parent), list_(list)
    {
        stack_ = new QVBoxLayout(this);
        stack_->setContentsMargins(6, 4, 6, 4);
        stack_->setSpacing(6);
        button_ = new ElementButton(this);
        stack_->addWidget(button_);
        // A copy: what the click sets off may give the row another element.
        QObject::connect(button_, &QAbstractButton::clicked, this, [this] { list_.selectElement(PageElement(element_)); });
    }

    // Takes the element; false when the row already showed the same.
    bool display(const PageElement &element, bool selected)
    {
        // shown_ is false until the first call, so a new row counts as changed even if its element
        // looks like the default one.
        const bool same = shown_ && showsTheSame(element, element_) && selected == selected_;
        // Stored before the early return: the buttons must act on the current element even when
        // nothing visible has changed.
        element_ = element;
        if (same)
            return false;
        shown_ = true;
        button_->display(element);
        // The action bar is rebuilt when the selection flips, or when a bar is there and no longer
        // fits the kind. hasEdit_ equal to isShape means a mismatch: a shape whose bar has Edit,
        // or a text block whose bar lacks it.
        if (selected != selected_ || (actions_ && hasEdit_ == element.isShape())) {
            delete actions_;
            actions_ = selected ? makeActions(!element.isShape()) : nullptr;
        }
        selected_ = selected;
        update();
        return true;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!selected_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::accent.resolve(this);
        fill.setAlphaF(0.18);
        paintCardFill(painter, QRectF(rect()), 6, fill);
    }

private:
    QWidget *makeActions(bool withEdit)
    {
        // Remembered so that display can tell whether the bar still fits the element.
        hasEdit_ = withEdit;
        auto *actions = new QWidget(this);
        auto *row = new QHBoxLayout(actions);
        // The indent of 24 lines the buttons up with the title of a row that has no swatch.
        row->setContentsMargins(24, 0, 0, 0);
        row->setSpacing(8);
        if (withEdit) {
            auto *edit = new QPushButton(QStringLiteral("Edit"), actions);
            // Passes a copy, as the row's own click does, because a reload during the call may
            // overwrite element_.
            QObject::connect(edit, &QPushButton::clicked, this, [this] { list_.editElement(PageElement(element_)); });
            row->addWidget(edit);
        }
        auto *remove = new QPushButton(QStringLiteral("Delete"), actions);
        QPalette danger = remove->palette();
        danger.setColor(QPalette::ButtonText, Theme::danger.resolve(this));
        remove->setPalette(danger);
        QObject::connect(remove, &QPushButton::clicked, this, [this] { list_.deleteElement(PageElement(element_)); });
        row->addWidget(remove);
        row->addStretch(1);
        stack_->addWidget(actions);
        // A child added to a parent that is already visible stays hidden until it is shown, and
        // the layout leaves hidden widgets out of its size hint. Without this, reload would set
        // the scroll height too small for the selected row.
        actions->show();
        return actions;
    }

    // The list owns this row through its scroll area's content widget.
    PageElementsList &list_;
    QVBoxLayout *stack_;
    ElementButton *button_;
    QWidget *actions_ = nullptr;
    PageElement element_;
    bool shown_ = false;
    bool selected_ = false;
    bool hasEdit_ = false;
};

} // namespace

// The plain segment title; reload appends the count to it, as in "Shapes (12)".
QString PageElementsList::rawValue(Filter filter)
{
    return filter == Filter::shapes ? QStringLiteral("Shapes") : QStringLiteral("Text");
}

// Members are initialised in the order the header declares them, which matters here: rowsLayout_
// is built on rowsHost_ and needs it to exist. rowsHost_ starts without a parent, and setWidget
// below hands it to the scroll area.
PageElementsList::PageElementsList(std::shared_ptr<AppState> state, std::shared_ptr<PDFTabDocument> tab,
                                   QWidget *parent)
    : QWidget(parent), state_(std::move(state)), tab_(std::move(tab)), filterPicker_(new SegmentedPicker(QStringLiteral("Show"), {rawValue(Filter::shapes), rawValue(Filter::text)},
                                        0, this)),
      scroll_(new QScrollArea(this)), rowsHost_(new QWidget),
      rowsLayout_(new QVBoxLayout(rowsHost_)),
      empty_(new RoleLabel(QString(), Theme::systemFont(11, QFont::Normal), Theme::textSecondary, this))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto *help = new RoleLabel(QStringLiteral("Every line, box and piece of text on this page. Click one to select it, "
                                              "then drag it, use its handles, change its colors, or press Delete."),
                               Theme::systemFont(11, QFont::Normal), Theme::textSecondary, this);
    help->setWraps(true);
    stack->addWidget(help);

    connect(filterPicker_, &SegmentedPicker::selectedChanged, this, [this](int index) {
        // Index 0 is Shapes and 1 is Text, the same mapping that segment() uses.
        filter_ = index == 0 ? Filter::shapes : Filter::text;
        reload();
    });
    stack->addWidget(filterPicker_);

    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(2);
    // Keeps a short list packed at the top. The stretch is a layout item without a widget, so
    // rows() passes over it, and reload inserts new rows in front of it.
    rowsLayout_->addStretch(1);
    scroll_->setWidget(rowsHost_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hiddenScrollBackground(scroll_);
    stack->addWidget(scroll_);
    empty_->setWraps(true);
    stack->addWidget(empty_);
    stack->addStretch(1);

    connect(state_.get(), &AppState::changed, this, &PageElementsList::scheduleReload);
    // The tab may be null; the window's state is then the only source of reloads.
    if (tab_)
        connect(tab_.get(), &PDFTabDocument::changed, this, &PageElementsList::scheduleReload);
    reload();
}

// Looked up on each use, since the active view can change between calls. The casts give null
// without a view, for a view that is not a markup canvas, or for an editor of another class.
ComponentEditingController *PageElementsList::controller() const
{
    auto *canvas = qobject_cast<MarkupPDFView *>(state_->activePDFView());
    return canvas ? dynamic_cast<ComponentEditingController *>(canvas->componentEditing()) : nullptr;
}

QLabel *PageElementsList::emptyLine() const
{
    return empty_;
}

QList<QWidget *> PageElementsList::rows() const
{
    QList<QWidget *> list;
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (QWidget *row = rowsLayout_->itemAt(i)->widget())
            list.append(row);
    return list;
}

void PageElementsList::scheduleReload()
{
    // Several changes in one turn share a single reload: the first sets the flag and starts the
    // timer, the others return here.
    if (reloadScheduled_)
        return;
    reloadScheduled_ = true;
    // Waiting a turn also keeps a signal raised inside a row's click from directly rebuilding that
    // row. With this object as the timer's context, a list deleted in the meantime is not called.
    QTimer::singleShot(0, this, [this] {
        // Cleared before reloading, so that a change raised by the reload itself can schedule
        // another one.
        reloadScheduled_ = false;
        reload();
    });
}

void PageElementsList::reload()
{
    // Stays empty without a view, a page or an editor; the code below then shows counts of 0,
    // drops the rows and displays the empty line.
    QList<PageElement> elements;
    PdfView *view = state_->activePDFView();
    if (view && view->currentPage()) {
        if (ComponentEditingController *editor = controller())
            elements = editor->pageElements(view->currentPage());
    }
    // Both counts cover the whole page, whatever the filter and the row limit: with 300 shapes and
    // 40 text blocks the segments read "Shapes (300)" and "Text (40)", though at most 250 rows
    // appear.
    int shapeCount = 0;
    for (const PageElement &element : elements)
        shapeCount += element.isShape() ? 1 : 0;
    segment(Filter::shapes)->setText(QStringLiteral("%1 (%2)").arg(rawValue(Filter::shapes)).arg(shapeCount));
    segment(Filter::text)->setText(QStringLiteral("%1 (%2)").arg(rawValue(Filter::text)).arg(elements.size() - shapeCount));

    // The rows there are take the elements in order; only what differs is redrawn, and rows
    // are made or dropped only when the count changes. A zoom step changes nothing shown.
    const QList<QWidget *> rows = this->rows();
    const std::optional<QUuid> selected = state_->selectedElementID();
    bool changed = false;
    // Both the number of rows filled so far and the index of the next one. It advances only for
    // elements that pass the filter, so rows stay contiguous.
    int shown = 0;
    for (const PageElement &element : elements) {
        if (element.isShape() != (filter_ == Filter::shapes))
            continue;
        if (shown == kRowLimit)
            break;
        ElementRow *row = nullptr;
        if (shown < rows.size()) {
            // The cast holds because the widgets put into this layout are ElementRow objects and
            // nothing else.
            row = static_cast<ElementRow *>(rows[shown]);
        } else {
            row = new ElementRow(*this, rowsHost_);
            ++rowsMade_;
            // Before the closing stretch.
            rowsLayout_->insertWidget(shown, row);
            // Shown now, so the height below counts it.
            row->show();
        }
        // display has to stand on the left of the ||. With the operands swapped, the first changed
        // row would short-circuit the calls for the rest, and those would keep their old elements.
        changed = row->display(element, selected == element.id()) || changed;
        ++shown;
    }
    // Drops the rows left over. With 5 rows and 3 matching elements, rows 3 and 4 go; deleting a
    // widget also removes it from the layout. The indexes stay valid because rows is the snapshot
    // taken before the loop.
    for (qsizetype i = shown; i < rows.size(); ++i) {
        delete rows[i];
        changed = true;
    }
    if (changed) {
        // As high as its rows, up to 340 points; beyond that it scrolls.
        scroll_->setFixedHeight(std::min(rowsHost_->sizeHint().height(), 340));
    }
    scroll_->setVisible(shown > 0);
    empty_->setVisible(shown == 0);
    // The shapes filter tells a PDFium library that did not load from a page that has no shapes;
    // the text filter has a single message.
    if (filter_ == Filter::text)
        empty_->setText(QStringLiteral("No editable text was found on this page."));
    else if (!PDFiumLibrary::shared().functions())
        empty_->setText(QStringLiteral("Shapes need the PDFium engine, which could not be loaded."));
    else
        empty_->setText(QStringLiteral("No drawn shapes were found on this page."));
}

void PageElementsList::selectElement(const PageElement &element)
{
    // The text tool is made current before the editor is looked up and told to select.
    if (state_->selectedTool() != AnnotationTool::text)
        state_->setSelectedTool(AnnotationTool::text);
    if (ComponentEditingController *editor = controller())
        editor->selectElement(element);
}

void PageElementsList::editElement(const PageElement &element)
{
    if (ComponentEditingController *editor = controller())
        editor->editElement(element);
}

void PageElementsList::deleteElement(const PageElement &element)
{
    ComponentEditingController *editor = controller();
    if (!editor)
        return;
    // A text block carries its component in the payload and is deleted by it. For a shape, the
    // call below passes no element, so this method relies on the shape being the selected one;
    // rows offer Delete only while they are shown as selected.
    if (const auto *component = std::get_if<EditableComponent>(&element.payload))
        editor->deleteSelectedText(*component, element.page);
    else
        editor->applyShapeChange(ComponentEditingController::ShapeChange::remove(), std::nullopt,
                                 QStringLiteral("Delete Shape"), 3);
}

PageElementsSection::PageElementsSection(std::shared_ptr<AppState> state, QWidget *parent)
    : QWidget(parent), state_(std::move(state))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(state_.get(), &AppState::activeTabIDChanged, this, &PageElementsSection::follow);
    connect(state_.get(), &AppState::openTabsChanged, this, &PageElementsSection::follow);
    follow();
}

// Runs on changes of the active tab and of the set of open tabs. While the tab is the same, the
// early return keeps the list and with it the chosen filter and scroll position.
void PageElementsSection::follow()
{
    const std::shared_ptr<PDFTabDocument> tab = state_->activeTab();
    if (tab == shownTab_ && (list_ != nullptr) == (tab != nullptr))
        return;
    // Deleted at once, so the old list is out of the layout before a new one goes in. This also
    // ends its connections and cancels the effect of a pending reload.
    delete list_;
    list_ = nullptr;
    // Holds shared ownership of the tab until the next switch is followed here.
    shownTab_ = tab;
    if (tab) {
        list_ = new PageElementsList(state_, tab, this);
        layout()->addWidget(list_);
    }
}

} // namespace qmd
