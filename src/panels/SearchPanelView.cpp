/*
 * Shows the workspace's search text, its matches and the current match, and turns typing, Return,
 * Escape, the buttons and row clicks into search operations. A handler changes or calls on
 * AppState, and the state's signals then run followText, followResults and followIndex, which
 * bring the widgets in line. Rows are appended in the order of the results, so a row's position in
 * rows_ is also the index of its match. A change of tab throws the rows away and connects to the
 * new document, whose inserted and removed pages only relabel the rows.
 */
#include "panels/SearchPanelView.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfSelection.h"
#include "theme/CardStyles.h"
#include "theme/Compat.h"
#include "theme/SymbolImage.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "tools/Search.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace qmd {

namespace {

constexpr int kRowSpacing = 10;
constexpr int kRowHPadding = 10;
constexpr int kRowVPadding = 8;

QFont pageLabelFont()
{
    return Theme::systemFont(11, QFont::DemiBold);
}

QFont snippetFont()
{
    return Theme::systemFont(13, QFont::Normal);
}

// At least 52 points, and wide enough for a four-digit page number.
int pageLabelWidth()
{
    // The width does not depend on the label shown, so the snippets of all rows start in one
    // column.
    return std::max(52, QFontMetrics(pageLabelFont()).horizontalAdvance(QStringLiteral("Page 8888")) + 1);
}

QString pageLabelFor(int page)
{
    // Page numbers count from 1, so the 0 that pageNumber gives for a match without a page becomes
    // a dash.
    return page >= 1 ? QStringLiteral("Page %1").arg(page) : QStringLiteral("\u2014");
}

// A symbol in a theme colour, resolved when painted.
class SymbolView : public QWidget {
public:
    SymbolView(const QString &symbol, Theme::DynamicColor role, QWidget *parent)
        : QWidget(parent), symbol_(symbol), role_(role)
    {
        setFixedSize(16, 16);
        // Clicks on the symbol go through to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintSymbol(painter, rect(), symbol_, role_.resolve(this));
    }

private:
    QString symbol_;
    Theme::DynamicColor role_;
};

// The field's clear button: the symbol alone.
class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(16, 16);
        setAccessibleName(QStringLiteral("Clear search"));
        setCursor(Qt::PointingHandCursor);
        // A click leaves the keyboard focus where it was, so typing in the field can go on.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintSymbol(painter, rect(), QStringLiteral("xmark.circle.fill"), Theme::textTertiary.resolve(this));
    }
};

// The status line, in the secondary text colour.
class StatusText : public QWidget {
public:
    explicit StatusText(QWidget *parent) : QWidget(parent)
    {
        setFont(Theme::systemFont(12, QFont::Normal));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setText(const QString &text)
    {
        text_ = text;
        // The text is painted by hand, so the accessible name is what a screen reader gets.
        setAccessibleName(text);
        update();
    }
    // The height is one line of the font; the width is a mere hint, as the Expanding policy lets
    // the line take what the two buttons leave.
    QSize sizeHint() const override { return {120, QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(Theme::textSecondary.resolve(this));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font()).elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Result rows

SearchResultRow::SearchResultRow(const QString &pageLabel, const QString &snippet, QWidget *parent)
    : QAbstractButton(parent), pageLabel_(pageLabel)
{
    // The snippet is held as the button's own text, which measuring, painting and snippet() read
    // back.
    setText(snippet);
    setAccessibleName(pageLabel + QLatin1Char(' ') + snippet);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A row stretches across the list and takes its height from heightForWidth, so short and long
    // snippets get rows of different heights.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SearchResultRow::setPageLabel(const QString &label)
{
    // relabelRows hands a label to each row whether it changed or not; an equal one costs no
    // repaint.
    if (label == pageLabel_)
        return;
    pageLabel_ = label;
    setAccessibleName(pageLabel_ + QLatin1Char(' ') + text());
    update();
}

QString SearchResultRow::shownPageLabel() const
{
    return QFontMetrics(pageLabelFont()).elidedText(pageLabel_, Qt::ElideRight, pageLabelWidth());
}

void SearchResultRow::setCurrent(bool value)
{
    if (current_ == value)
        return;
    current_ = value;
    update();
}

// The text column, shared by measuring and painting so that both wrap at the same width.
// QRect::right() is left + width - 1, hence the + 1: with a face 240 wide and a label box of 52,
// the column starts at 10 + 52 + 10 = 72 and is 239 - 10 - 72 + 1 = 158 wide, which leaves 10 free
// on the right. A face that is too narrow still gives a width of 1.
QRect SearchResultRow::snippetRect(const QRect &face) const
{
    const int left = face.left() + kRowHPadding + pageLabelWidth() + kRowSpacing;
    return QRect(left, face.top() + kRowVPadding, std::max(1, face.right() - kRowHPadding - left + 1),
                 face.height() - 2 * kRowVPadding);
}

int SearchResultRow::heightForWidth(int width) const
{
    const QFontMetrics metrics(snippetFont());
    // Only the width of this area is used, so the height of 1000 has no effect on the result.
    const QRect area = snippetRect(QRect(0, 0, width, 1000));
    const int needed = metrics.boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap, text()).height();
    // A row has room for one or two lines. If a line is 16 high with a spacing of 16, a snippet
    // that needs 48 is held to 32 and the row becomes 32 + 16 = 48 high; an empty snippet still
    // gets one line.
    return std::clamp(needed, metrics.height(), 2 * metrics.lineSpacing()) + 2 * kRowVPadding;
}

QSize SearchResultRow::sizeHint() const
{
    return {240, heightForWidth(240)};
}

void SearchResultRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (current_)
        paintCardFill(painter, rect(), 8, Theme::accentSoft.resolve(this));
    const QRect area = snippetRect(rect());
    const QFontMetrics snippetMetrics(snippetFont());
    // Both texts stand on the first baseline of the snippet.
    const int baseline = area.top() + snippetMetrics.ascent();
    painter.setFont(pageLabelFont());
    painter.setPen(Theme::textSecondary.resolve(this));
    painter.drawText(QPoint(kRowHPadding, baseline), shownPageLabel());
    painter.setFont(snippetFont());
    painter.setPen(Theme::textPrimary.resolve(this));
    // A snippet of three or more lines would run on below the two the row has room for; the clip
    // cuts it off, with one pixel to spare at the bottom.
    painter.setClipRect(area.adjusted(0, 0, 0, 1));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
}

// ---------------------------------------------------------------------------------------
// Panel

SearchPanelView::SearchPanelView(std::shared_ptr<AppState> appState, QWidget *parent)
    : QWidget(parent), appState_(std::move(appState))
{
    setAccessibleName(QStringLiteral("Search"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);

    auto *fieldRow = new QWidget;
    auto *fieldLayout = new QHBoxLayout(fieldRow);
    fieldLayout->setContentsMargins(12, 0, 12, 0);
    fieldLayout->setSpacing(8);
    fieldLayout->addWidget(new SymbolView(QStringLiteral("magnifyingglass"), Theme::textSecondary, fieldRow));
    field_ = new QLineEdit(fieldRow);
    // The card around the row takes the place of the field's own frame, focus ring and background.
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("Find in document"));
    field_->setFont(Theme::systemFont(14, QFont::Normal));
    field_->setAccessibleName(QStringLiteral("Find in document"));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    fieldLayout->addWidget(field_, 1);
    clear_ = new ClearButton(fieldRow);
    fieldLayout->addWidget(clear_);
    fieldRow->setFixedHeight(40);
    QWidget *fieldCard = cardBackground(fieldRow, 10, this);
    fieldCard->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    stack->addWidget(fieldCard);

    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    status_ = new StatusText(this);
    statusRow->addWidget(status_, 1);
    // Neither button touches the rows: the highlight moves when searchIndexChanged runs
    // followIndex.
    previous_ = new UxIconButton(QStringLiteral("chevron.up"), false, false, QStringLiteral("Previous match"),
                                 [this] { stepSearchResult(*appState_, -1); }, this);
    next_ = new UxIconButton(QStringLiteral("chevron.down"), false, false, QStringLiteral("Next match"),
                             [this] { stepSearchResult(*appState_, +1); }, this);
    statusRow->addWidget(previous_);
    statusRow->addWidget(next_);
    stack->addLayout(statusRow);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hiddenScrollBackground(scroll_);
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(4);
    // The stretch stays last and holds a short list at the top; followResults inserts its rows
    // before it.
    listLayout_->addStretch(1);
    scroll_->setWidget(list_);
    // The scroll area fills its content by default; the panel colour shows instead.
    list_->setAutoFillBackground(false);
    stack->addWidget(scroll_, 1);
    // Without matches the list hides; the field and status then stay at the top.
    stack->addStretch(0);

    // textEdited reports edits by the user only, unlike textChanged, so the setText in followText
    // does not come back here.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) { appState_->setSearchText(text); });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        // With matches at hand Return steps to the next one; without any it searches directly
        // instead of waiting for the scheduled search.
        if (!appState_->searchResults().empty())
            stepSearchResult(*appState_, +1);
        else
            performSearch(*appState_);
    });
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        appState_->setSearchText(QString());
        performSearch(*appState_);
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape closes the search only while the focus is in this panel or a child of it; elsewhere
    // in the window the key keeps its other uses.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { closeSearch(*appState_); });

    // The callbacks take a plain pointer, which stays valid as long as the panel holds appState_.
    // A shared_ptr captured in a connection on the same object would make AppState keep itself
    // alive.
    AppState *state = appState_.get();
    // Scheduling hangs on the state's signal and not on the field, so a text set from elsewhere is
    // searched for as well.
    onChangeCompat(state, &AppState::searchTextChanged, this, [state] { return state->searchText(); },
                   [state](const QString &) { scheduleSearch(*state); });
    connect(state, &AppState::searchTextChanged, this, &SearchPanelView::followText);
    connect(state, &AppState::searchResultsChanged, this, &SearchPanelView::followResults);
    connect(state, &AppState::searchIndexChanged, this, &SearchPanelView::followIndex);
    // The pending flag shows in the status text alone, which followIndex rewrites.
    connect(state, &AppState::searchPendingChanged, this, &SearchPanelView::followIndex);
    // Page numbers are those of the active document, as its pages stand now.
    connect(state, &AppState::activeTabIDChanged, this, [this] {
        // The rows must go first: followResults only adds rows beyond those present, so rows left
        // from the former tab would keep their old text and labels.
        clearRows();
        followDocument();
        followResults();
    });
    // Find asked for again while the panel is open: type over the last search.
    connect(state, &AppState::showSearchBarChanged, this, [this] {
        if (appState_->showSearchBar() && isVisible())
            focusField();
    });
    // The state may already hold a search when the panel is made, so the panel catches up once
    // without waiting for a signal.
    followDocument();
    followText();
    followResults();
}

void SearchPanelView::followDocument()
{
    // Dropping the old connections first lets this method run again at any time; otherwise a page
    // change would relabel the rows once for each earlier call.
    for (const QMetaObject::Connection &connection : documentConnections_)
        disconnect(connection);
    documentConnections_.clear();
    const std::shared_ptr<PDFTabDocument> tab = appState_->activeTab();
    if (!tab)
        return;
    PdfDocument *document = tab->pdfDocument().get();
    // The tab may take another document (a reload, a revert).
    documentConnections_.push_back(connect(tab.get(), &PDFTabDocument::changed, this, [this, tab = tab.get(), document] {
        if (tab->pdfDocument().get() == document)
            return;
        followDocument();
        relabelRows();
    }));
    // Without a document only the tab's connection stays, and through it a document set later is
    // picked up.
    if (document) {
        documentConnections_.push_back(connect(document, &PdfDocument::pageInserted, this, &SearchPanelView::relabelRows));
        documentConnections_.push_back(connect(document, &PdfDocument::pageRemoved, this, &SearchPanelView::relabelRows));
    }
}

void SearchPanelView::relabelRows()
{
    const std::vector<PdfSelection> &results = appState_->searchResults();
    // Both bounds are needed: there are more results than rows past the listing limit, and fewer
    // once a new search has emptied the results but followResults has not yet run.
    for (size_t i = 0; i < rows_.size() && i < results.size(); ++i)
        rows_[i]->setPageLabel(pageLabelFor(pageNumber(*appState_, results[i])));
}

void SearchPanelView::focusField()
{
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
}

QString SearchPanelView::statusText() const
{
    // A text of blanks alone counts as no search.
    if (appState_->searchText().trimmed().isEmpty())
        return QStringLiteral("Type to search this document");
    const size_t count = appState_->searchResults().size();
    // Until the search has read every page, no match found yet is not "no match".
    if (count == 0 && appState_->isSearchPending())
        return QStringLiteral("Searching\u2026");
    if (count == 0)
        return QStringLiteral("No matches");
    // The index counts from 0, so index 0 among 12 matches reads "1 of 12". A count that has
    // reached kSearchResultLimit gets a plus sign.
    return QStringLiteral("%1 of %2%3")
        .arg(appState_->searchIndex() + 1)
        .arg(count)
        .arg(count >= size_t(kSearchResultLimit) ? QStringLiteral("+") : QString());
}

int SearchPanelView::pageNumber(const AppState &state, const PdfSelection &match)
{
    const std::vector<std::shared_ptr<PdfPage>> pages = match.pages();
    if (pages.empty() || !pages.front())
        return 0;
    const std::shared_ptr<PDFTabDocument> tab = state.activeTab();
    if (!tab || !tab->pdfDocument())
        return 0;
    // The place is looked up on each call and not stored, so a relabel after an insertion or
    // removal gives the present number: index 4 yields 5.
    const std::optional<int> index = tab->pdfDocument()->index(*pages.front());
    return index ? *index + 1 : 0;
}

void SearchPanelView::followText()
{
    // setText moves the cursor to the end, so it is skipped when the field already shows the text,
    // as it does while the user types.
    if (field_->text() != appState_->searchText())
        field_->setText(appState_->searchText());
    clear_->setVisible(!appState_->searchText().isEmpty());
    followIndex();
}

void SearchPanelView::followResults()
{
    const std::vector<PdfSelection> &results = appState_->searchResults();
    // Rows are matched to results by count and not by content, which relies on the results getting
    // shorter before other matches take their place.
    const size_t listed = std::min(results.size(), size_t(kListedSearchResults));
    // Results arrive in slices that extend the list; a new search empties it first.
    if (listed < rows_.size())
        clearRows();
    // Starts after the rows already present: when the results grow from 40 to 55, rows 40 to 54
    // are added and the rest stay untouched.
    for (size_t i = rows_.size(); i < listed; ++i) {
        const int page = pageNumber(*appState_, results[i]);
        QString snippet = results[i].string();
        // A match may run over a line end of the page; as a space it leaves the wrapping to the
        // row's width.
        snippet.replace(QLatin1Char('\n'), QLatin1Char(' '));
        auto *row = new SearchResultRow(pageLabelFor(page), snippet, list_);
        // The captured index stays right because rows are only appended or all removed together.
        connect(row, &QAbstractButton::clicked, this, [this, i] { selectSearchResult(*appState_, int(i)); });
        listLayout_->insertWidget(int(i), row);
        rows_.push_back(row);
    }
    scroll_->setVisible(!results.empty());
    followIndex();
}

void SearchPanelView::clearRows()
{
    // Deleting a widget at once also takes it out of its layout, so the next insertion at index 0
    // is the top again. With deleteLater the old rows would still hold their places.
    for (SearchResultRow *row : rows_)
        delete row;
    rows_.clear();
}

void SearchPanelView::followIndex()
{
    // The cast holds because the constructor makes status_ a StatusText, a class local to this
    // file that the header can't name.
    static_cast<StatusText *>(status_)->setText(statusText());
    const bool any = !appState_->searchResults().empty();
    previous_->setEnabled(any);
    next_->setEnabled(any);
    const int index = appState_->searchIndex();
    // A current match past the listed ones, say index 350, equals no row's index: no row is marked
    // and the list does not scroll.
    for (size_t i = 0; i < rows_.size(); ++i)
        rows_[i]->setCurrent(int(i) == index);
    // The list follows Next and Previous as far as it goes.
    if (index >= 0 && index < int(rows_.size()))
        scroll_->ensureWidgetVisible(rows_[size_t(index)], 0, 4);
}

void SearchPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Opening the panel puts the cursor in the field with the old text selected, ready to be typed
    // over.
    focusField();
}

void SearchPanelView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::panelBackground.resolve(this));
}

} // namespace qmd
