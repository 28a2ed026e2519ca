/*
 * Draws each note as a clickable row and fills the list a slice of pages at a time. Showing the
 * section for the first time, or a change of the comments version, leads to readNotes, which
 * clears the rows and starts again at page 0; readOn then adds rows and restarts the single-shot
 * timer until the pages or the row limit run out. The rows and readTo_ are the state these turns
 * share, so they must be reset together. A row's height and its painting both come from the same
 * wrapping of its text.
 */
#include "inspector/CommentsSection.h"

#include "inspector/RoleLabel.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/pdf/PdfDocument.h"
#include "theme/Compat.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "tools/Stamps.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace qmd {

namespace {

constexpr int kShownLines = 3;
constexpr int kLabelSpacing = 2;
// Notes are read this many pages at a time: the first pages when the list is read, then more
// while a turn of reading stays within its time.
constexpr int kPagesPerRead = 200;
constexpr int kLaterReadMs = 8;

QFont pageFont()
{
    return Theme::systemFont(11, QFont::DemiBold);
}

QFont noteFont()
{
    return Theme::systemFont(12, QFont::Normal);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Row

NoteRowButton::NoteRowButton(int pageIndex, const QString &text, QWidget *parent)
    : QAbstractButton(parent), pageLabel_(QStringLiteral("Page ") + QString::number(pageIndex + 1))
{
    // Page indexes count from 0 and labels from 1, so index 0 reads "Page 1".
    setText(text.isEmpty() ? QStringLiteral("(empty note)") : text);
    setAccessibleName(pageLabel_ + QStringLiteral(": ") + text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Vertically fixed but dependent on width: a layout gives the row exactly what heightForWidth
    // returns, so a narrower panel makes a wrapping note taller.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The text wrapped at `width`; the last of three lines takes the rest, elided.
QStringList NoteRowButton::lines(int width) const
{
    // The layout breaks lines only at line separators, not at newlines.
    const QChar separator = QChar::LineSeparator;
    // One character replaces one character, so the positions the layout reports are also positions
    // in `whole`.
    const QString whole = QString(text()).replace(QLatin1Char('\n'), separator);
    QStringList result;
    const QFontMetrics metrics(noteFont());
    QTextLayout layout(whole, noteFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        // Two lines are already taken, so this is the last one. It starts from everything left,
        // not just what the layout would fit, so that the cut can be seen.
        if (result.size() == kShownLines - 1) {
            QString rest = whole.mid(line.textStart());
            // A single line break at the very end is no further text and must not cause an
            // ellipsis.
            if (rest.endsWith(separator))
                rest.chop(1);
            const bool more = rest.contains(separator) || metrics.horizontalAdvance(rest) > width;
            rest.replace(separator, QLatin1Char(' '));
            // The ellipsis is appended before eliding so that it also shows when the rest would
            // fit: "a", "b", "c", "d" on four lines end in "c d…" as the third.
            result << (more ? metrics.elidedText(rest + QChar(0x2026), Qt::ElideRight, width) : rest);
            break;
        }
        result << whole.mid(line.textStart(), line.textLength()).remove(separator);
    }
    layout.endLayout();
    return result;
}

QString NoteRowButton::shownText() const
{
    return lines(width() > 0 ? width() : sizeHint().width()).join(QLatin1Char('\n'));
}

QSize NoteRowButton::sizeHint() const
{
    return {200, heightForWidth(200)};
}

QSize NoteRowButton::minimumSizeHint() const
{
    return {40, QFontMetrics(pageFont()).height()};
}

int NoteRowButton::heightForWidth(int width) const
{
    // A note that wraps to five lines still counts three here, because lines() stops at
    // kShownLines.
    return QFontMetrics(pageFont()).height() + kLabelSpacing
        + int(lines(width).size()) * QFontMetrics(noteFont()).lineSpacing();
}

void NoteRowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Theme::Appearance appearance = Theme::appearanceOf(this);
    if (hasFocus())
        painter.fillRect(rect(), Theme::accentSoft.resolve(appearance));
    const QFontMetrics top(pageFont());
    painter.setFont(pageFont());
    painter.setPen(Theme::textSecondary.resolve(appearance));
    painter.drawText(QRect(0, 0, width(), top.height()), Qt::AlignLeft | Qt::AlignVCenter, pageLabel_);
    painter.setFont(noteFont());
    painter.setPen(Theme::textPrimary.resolve(appearance));
    const QFontMetrics body(noteFont());
    int y = top.height() + kLabelSpacing;
    // Wrapped at the same width as in heightForWidth and advanced by the same line spacing, so the
    // lines fill the height reserved for them. A change to one needs the other changed too.
    for (const QString &line : lines(width())) {
        painter.drawText(QRect(0, y, width(), body.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += body.lineSpacing();
    }
}

// ---------------------------------------------------------------------------------------
// Section

CommentsSection::CommentsSection(std::shared_ptr<AppState> appState, QWidget *parent)
    : QWidget(parent), appState_(std::move(appState))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    list_ = new QVBoxLayout;
    list_->setSpacing(8);
    stack->addLayout(list_);
    auto *empty = new RoleLabel(QStringLiteral("No comments yet. Choose Sticky Note, then click on the page."),
                                Theme::captionFont(), Theme::textSecondary);
    empty->setWraps(true);
    empty_ = empty;
    // The empty text stays in the list's layout for good, ahead of the rows, and is only hidden
    // while there are some.
    list_->addWidget(empty_);
    add_ = new UxSecondaryButtonStyle(QStringLiteral("Add Sticky Note"), Theme::textPrimary);
    add_->setSymbol(QStringLiteral("note.text"));
    add_->setAccessibleName(add_->text());
    stack->addWidget(add_);
    const std::shared_ptr<AppState> state = appState_;
    connect(add_, &QAbstractButton::clicked, this, [state] { addStickyNote(*state); });
    onChangeCompat(appState_.get(), &AppState::commentsVersionChanged, this,
                   [state] { return state->commentsVersion(); }, [this](int) { readNotes(); });
    readOnTimer_.setSingleShot(true);
    connect(&readOnTimer_, &QTimer::timeout, this, [this] { readOn(kLaterReadMs); });
}

void CommentsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A section that is never shown costs no reading, and showing it again keeps the rows it has.
    if (!read_)
        readNotes();
}

void CommentsSection::readNotes()
{
    read_ = true;
    qDeleteAll(rows_);
    rows_.clear();
    readTo_ = 0;
    // With no time budget the loop in readOn still runs once, so the first slice of pages is
    // listed before this returns.
    readOn(0);
}

void CommentsSection::readOn(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    const std::shared_ptr<AppState> state = appState_;
    const std::shared_ptr<PDFTabDocument> tab = state->activeTab();
    // Asked anew each turn, since the tab or its document may have changed since the last; without
    // either there are 0 pages and the empty text shows.
    const int pages = tab && tab->pdfDocument() ? tab->pdfDocument()->statedPageCount() : 0;
    do {
        if (readTo_ >= pages || rows_.size() >= kListedNotes)
            break;
        const int to = std::min(pages, readTo_ + kPagesPerRead);
        // Only the room left is asked for: with 480 rows listed, at most 20 more. A document of
        // 450 pages is read as 0 to 200, 200 to 400 and 400 to 450.
        for (const NoteRow &note : noteRows(*state, kListedNotes - int(rows_.size()), readTo_, to)) {
            auto *row = new NoteRowButton(note.pageIndex, note.text);
            connect(row, &QAbstractButton::clicked, this, [state, page = note.pageIndex] { state->goToPage(page); });
            list_->addWidget(row);
            rows_.append(row);
        }
        // Moved on only after the slice's rows are in, and the clock is looked at only between
        // slices, so a slow slice can overrun the budget but is never split.
        readTo_ = to;
    } while (clock.elapsed() < budgetMs);
    empty_->setVisible(rows_.isEmpty());
    // The rest waits until the document's first pages are likely drawn: reading notes
    // allocates under MuPDF's one lock, as drawing does.
    if (readTo_ < pages && rows_.size() < kListedNotes)
        readOnTimer_.start(budgetMs == 0 ? kAfterFirstPagesMs : 0);
}

} // namespace qmd
