#include "panels/OutlineList.h"

#include "platform/pdf/PdfView.h"
#include "theme/Compat.h"
#include "theme/Theme.h"
#include "workspace/AppState.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace qmd {

namespace {

constexpr int kMaxLines = 2;
constexpr int kRowPadding = 4;

QFont rowFont()
{
    return Theme::systemFont(12, QFont::Normal);
}

// The label within the row less its indent, cut to two lines with an ellipsis.
QString shownLabel(const QString &label, int width)
{
    const QFontMetrics metrics(rowFont());
    const QRect all = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, label);
    if (all.height() <= metrics.lineSpacing() * kMaxLines)
        return label;
    QString cut = label;
    while (!cut.isEmpty()
           && metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, cut + QChar(0x2026)).height()
                  > metrics.lineSpacing() * kMaxLines)
        cut.chop(std::max<qsizetype>(1, cut.size() / 16));
    return cut + QChar(0x2026);
}

class OutlineRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect area = textArea(option.rect, index);
        painter->save();
        painter->setFont(rowFont());
        painter->setPen(Theme::textPrimary.resolve(option.widget));
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                          shownLabel(index.data().toString(), area.width()));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int width = option.widget ? option.widget->width() - 4 : 160;
        const QRect area = textArea(QRect(0, 0, width, 0), index);
        const QFontMetrics metrics(rowFont());
        const QRect needed = metrics.boundingRect(QRect(0, 0, std::max(1, area.width()), 100000), Qt::TextWordWrap,
                                                  shownLabel(index.data().toString(), std::max(1, area.width())));
        return {width, std::max(metrics.height(), needed.height()) + 2 * kRowPadding};
    }

private:
    static QRect textArea(const QRect &row, const QModelIndex &index)
    {
        const int indent = int(index.data(Qt::UserRole).toLongLong()) * OutlineList::kIndentPerLevel;
        return row.adjusted(8 + indent, kRowPadding, -8, -kRowPadding);
    }
};

} // namespace

OutlineList::OutlineList(std::shared_ptr<AppState> appState, QWidget *parent)
    : QListWidget(parent), appState_(std::move(appState))
{
    setFrameShape(QFrame::NoFrame);
    hiddenScrollBackground(this);
    setItemDelegate(new OutlineRowDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAccessibleName(QStringLiteral("Outline"));
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { activate(row(item)); });
}

void OutlineList::setRows(std::vector<OutlineRow> rows)
{
    rows_ = std::move(rows);
    clear();
    for (const OutlineRow &r : rows_) {
        auto *item = new QListWidgetItem(r.label, this);
        item->setData(Qt::UserRole, r.depth);
        item->setData(Qt::AccessibleTextRole, r.label);
    }
}

void OutlineList::activate(int row)
{
    if (row < 0 || row >= int(rows_.size()) || !rows_[size_t(row)].destination)
        return;
    if (PdfView *view = appState_->activePDFView())
        view->goToDestination(*rows_[size_t(row)].destination);
}

} // namespace qmd
