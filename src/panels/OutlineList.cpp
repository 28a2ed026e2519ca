#include "panels/OutlineList.h"

#include "platform/pdf/PdfView.h"
#include "theme/Compat.h"
#include "theme/Theme.h"
#include "workspace/AppState.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>

namespace qmd {

namespace {

constexpr int kMaxLines = 2;
constexpr int kRowPadding = 4;

QFont rowFont()
{
    return Theme::systemFont(12, QFont::Normal);
}

// The label within the row less its indent: at most kMaxLines lines, the last one ending
// in an ellipsis when the title goes on. The lines can show no more characters than they
// have pixels, so only that start of the title is laid out, once: a title of any length
// costs the same. `laidOut` counts the characters laid out.
QString shownLabel(const QString &label, int width, qint64 &laidOut)
{
    width = std::max(1, width);
    const qsizetype bound = qsizetype(kMaxLines) * width + 1;
    const bool cut = label.size() > bound;
    QString start = label.left(bound);
    // Line breaks in a title show as spaces: the row has its own two lines.
    start.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    laidOut += start.size();

    QTextLayout layout(start, rowFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    qsizetype lastStart = 0, end = 0;
    for (int i = 0; i < kMaxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lastStart = line.textStart();
        end = lastStart + line.textLength();
        lines << start.mid(lastStart, line.textLength());
    }
    layout.endLayout();
    if (!cut && end >= start.size())
        return lines.join(QLatin1Char('\n'));

    // The last line holds the rest of what was laid out, cut with an ellipsis.
    const QFontMetricsF metrics(rowFont());
    const QString rest = start.mid(lastStart);
    laidOut += rest.size();
    QString last = metrics.elidedText(rest, Qt::ElideRight, width);
    if (!last.endsWith(QChar(0x2026)))
        last = metrics.elidedText(rest + QChar(0x2026), Qt::ElideRight, width);
    lines.last() = last;
    return lines.join(QLatin1Char('\n'));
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
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          shownLabel(index.data().toString(), area.width(), laidOut_));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int width = option.widget ? option.widget->width() - 4 : 160;
        const QRect area = textArea(QRect(0, 0, width, 0), index);
        const QFontMetrics metrics(rowFont());
        const QString label = shownLabel(index.data().toString(), area.width(), laidOut_);
        const int lines = int(label.count(QLatin1Char('\n'))) + 1;
        return {width, std::max(metrics.height(), lines * metrics.lineSpacing()) + 2 * kRowPadding};
    }

    qint64 laidOut() const { return laidOut_; }

private:
    static QRect textArea(const QRect &row, const QModelIndex &index)
    {
        const int indent = int(index.data(Qt::UserRole).toLongLong()) * OutlineList::kIndentPerLevel;
        return row.adjusted(8 + indent, kRowPadding, -8, -kRowPadding);
    }

    mutable qint64 laidOut_ = 0;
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

qint64 OutlineList::laidOutCharacters() const
{
    return static_cast<const OutlineRowDelegate *>(itemDelegate())->laidOut();
}

void OutlineList::activate(int row)
{
    if (row < 0 || row >= int(rows_.size()) || !rows_[size_t(row)].destination)
        return;
    if (PdfView *view = appState_->activePDFView())
        view->goToDestination(*rows_[size_t(row)].destination);
}

} // namespace qmd
