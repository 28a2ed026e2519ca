#include "tools/Search.h"

#include "platform/dispatch/BackgroundQueue.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfTextPage.h"
#include "platform/pdf/PdfView.h"
#include "workspace/AppState.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace qmd {

namespace {

// Main-thread time one turn may spend taking page snapshots before it lets events through.
constexpr qint64 kSnapshotBudgetNs = 2'000'000;
// After the first matches, the list and the canvas's highlights are brought up to date at
// most this often: each update repaints the canvas.
constexpr qint64 kPublishIntervalMs = 100;
// The first batch is small so the first matches come back at once; later ones grow to this.
constexpr int kFirstBatchPages = 2;
constexpr int kLargestBatchPages = 32;

// Where the needle stands in one page's text.
struct PageMatches {
    std::shared_ptr<const PdfTextPage> text;
    std::vector<int> offsets;
};

// Runs on a background thread.
std::vector<PageMatches> findInSnapshots(const std::vector<std::shared_ptr<const PdfPageSnapshot>> &snapshots,
                                         const QString &needle, const std::atomic<bool> &cancelled)
{
    std::vector<PageMatches> found;
    for (const auto &snapshot : snapshots) {
        if (cancelled.load())
            break;
        std::shared_ptr<const PdfTextPage> text = snapshot->textPage();
        if (!text || text->count() == 0)
            continue;
        if (std::vector<int> offsets = text->find(needle, Qt::CaseInsensitive); !offsets.empty())
            found.push_back({std::move(text), std::move(offsets)});
    }
    return found;
}

// Batches read by background threads, waiting for the main thread: they come back in any
// order, keyed by their number.
struct SearchInbox {
    std::mutex mutex;
    std::map<int, std::vector<PageMatches>> batches;
};

// One search of one document for one text.
struct SearchRun {
    std::shared_ptr<PdfDocument> document;
    QString needle;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<SearchInbox> inbox = std::make_shared<SearchInbox>();
    int nextPage = 0;
    int batchPages = kFirstBatchPages;
    int dispatched = 0;
    int delivered = 0;
    std::map<int, std::vector<PageMatches>> arrived;
    std::vector<PdfSelection> results;
    size_t published = 0;
    QElapsedTimer sincePublished;
};

// The window's search in progress, kept as a child of its workspace so it ends with it. All
// its main-thread work happens in the turns of one timer, each within a small budget, so
// events (typing above all) are handled between them; while only background work remains
// the timer rests until a batch comes back.
class DocumentSearch : public QObject {
public:
    explicit DocumentSearch(AppState &state) : QObject(&state), state_(state)
    {
        setObjectName(QStringLiteral("qmd.documentSearch"));
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, &DocumentSearch::turn);
        // A new text or another document makes the running search stale.
        connect(&state, &AppState::searchTextChanged, this, &DocumentSearch::cancel);
        connect(&state, &AppState::activeTabIDChanged, this, &DocumentSearch::cancel);
        connect(&state, &AppState::openTabsChanged, this, &DocumentSearch::cancel);
    }

    static DocumentSearch &of(AppState &state)
    {
        if (auto *existing = state.findChild<DocumentSearch *>(QStringLiteral("qmd.documentSearch"),
                                                               Qt::FindDirectChildrenOnly))
            return *existing;
        return *new DocumentSearch(state);
    }

    bool isRunning() const { return run_ != nullptr; }

    void start(std::shared_ptr<PdfDocument> document, QString needle)
    {
        cancel();
        run_ = std::make_shared<SearchRun>();
        run_->document = std::move(document);
        run_->needle = std::move(needle);
        settlePending();
        turn();
    }

    void cancel()
    {
        timer_.stop();
        if (run_) {
            run_->cancelled->store(true);
            run_.reset();
        }
        settlePending();
    }

    // Pending while a search waits for its delay or reads pages.
    void settlePending()
    {
        const std::optional<DispatchWorkItem> &waiting = state_.searchDebounce();
        state_.setSearchPending(run_ != nullptr || (waiting && !waiting->isCancelled()));
    }

private:
    static int maxInFlight() { return std::max(2, QThread::idealThreadCount() / 2); }

    void turn()
    {
        if (!run_)
            return;
        QElapsedTimer clock;
        clock.start();
        SearchRun &run = *run_;
        collect(run);
        const bool finished = run.results.size() >= size_t(kSearchResultLimit) || isComplete(run);
        if (run.results.size() != run.published
            && (finished || run.published == 0 || run.sincePublished.elapsed() >= kPublishIntervalMs))
            publish(run);
        if (finished) {
            cancel();
            return;
        }
        pump(run, clock);
        if (run.nextPage < run.document->pageCount() && run.dispatched - run.delivered < maxInFlight())
            timer_.start();
        else
            timer_.stop();
    }

    // Takes snapshots of the next pages within the turn's budget and hands them to
    // background threads.
    void pump(SearchRun &run, const QElapsedTimer &clock)
    {
        const int count = run.document->pageCount();
        while (run.nextPage < count && run.dispatched - run.delivered < maxInFlight()
               && clock.nsecsElapsed() < kSnapshotBudgetNs) {
            std::vector<std::shared_ptr<const PdfPageSnapshot>> batch;
            while (run.nextPage < count && int(batch.size()) < run.batchPages
                   && clock.nsecsElapsed() < kSnapshotBudgetNs) {
                if (const auto page = run.document->page(run.nextPage))
                    if (auto snapshot = page->snapshot())
                        batch.push_back(std::move(snapshot));
                ++run.nextPage;
            }
            run.batchPages = std::min(run.batchPages * 2, kLargestBatchPages);
            dispatch(run, std::move(batch));
        }
    }

    void dispatch(SearchRun &run, std::vector<std::shared_ptr<const PdfPageSnapshot>> batch)
    {
        const int number = run.dispatched++;
        const std::weak_ptr<SearchRun> weakRun = run_;
        BackgroundQueue::async([batch = std::move(batch), needle = run.needle, cancelled = run.cancelled,
                                inbox = run.inbox, number, self = QPointer<DocumentSearch>(this), weakRun] {
            std::vector<PageMatches> found = findInSnapshots(batch, needle, *cancelled);
            if (cancelled->load())
                return;
            {
                std::lock_guard lock(inbox->mutex);
                inbox->batches[number] = std::move(found);
            }
            // Only wakes the timer: the work itself waits for its turn.
            MainQueue::async([self, weakRun] {
                if (self && self->run_ && self->run_ == weakRun.lock() && !self->timer_.isActive())
                    self->timer_.start();
            });
        });
    }

    // Takes the batches that are next in page order.
    void collect(SearchRun &run)
    {
        {
            std::lock_guard lock(run.inbox->mutex);
            run.arrived.merge(run.inbox->batches);
        }
        for (auto next = run.arrived.find(run.delivered); next != run.arrived.end();
             next = run.arrived.find(run.delivered)) {
            for (const PageMatches &page : next->second) {
                for (int offset : page.offsets) {
                    if (run.results.size() >= size_t(kSearchResultLimit))
                        break;
                    PdfSelection selection = page.text->selection(offset, int(run.needle.size()));
                    selection.setColor(kSearchHighlightColor);
                    run.results.push_back(std::move(selection));
                }
            }
            run.arrived.erase(next);
            ++run.delivered;
        }
    }

    void publish(SearchRun &run)
    {
        const bool first = run.published == 0;
        run.published = run.results.size();
        run.sincePublished.start();
        state_.setSearchResults(run.results);
        if (PdfView *view = state_.activePDFView())
            view->setHighlightedSelections(run.results);
        if (first) {
            state_.setSearchIndex(0);
            showCurrentSearchResult(state_);
        }
    }

    static bool isComplete(const SearchRun &run)
    {
        return run.nextPage >= run.document->pageCount() && run.delivered == run.dispatched;
    }

    AppState &state_;
    QTimer timer_;
    std::shared_ptr<SearchRun> run_;
};

QString trimmedSearchText(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

void showFind(AppState &state)
{
    if (!state.activeTab())
        return;
    state.setShowSearchBar(true);
    state.setInspectorTab(InspectorTab::search);
    if (!state.showInspectorPanel())
        state.toggleInspectorPanel();
}

void closeSearch(AppState &state)
{
    state.clearSearch();
    state.setInspectorTab(InspectorTab::inspector);
    if (PdfView *view = state.activePDFView())
        view->clearSelection();
}

void scheduleSearch(AppState &state)
{
    if (state.searchDebounce())
        state.searchDebounce()->cancel();
    const QPointer<AppState> weakState(&state);
    DispatchWorkItem item([weakState] {
        if (weakState)
            performSearch(*weakState);
    });
    state.setSearchDebounce(item);
    state.setSearchPending(true);
    MainQueue::asyncAfter(kSearchDelayMs, item);
}

void performSearch(AppState &state)
{
    if (state.searchDebounce())
        state.searchDebounce()->cancel();
    DocumentSearch &search = DocumentSearch::of(state);
    search.cancel();
    const auto tab = state.activeTab();
    PdfView *view = state.activePDFView();
    if (!tab || !view || !tab->pdfDocument())
        return;
    const QString needle = trimmedSearchText(state.searchText());
    state.setSearchResults({});
    state.setSearchIndex(0);
    view->setHighlightedSelections({});
    if (needle.isEmpty())
        return;
    search.start(tab->pdfDocument(), needle);
}

void showCurrentSearchResult(AppState &state)
{
    PdfView *view = state.activePDFView();
    if (!view)
        return;
    const std::vector<PdfSelection> &results = state.searchResults();
    const int index = state.searchIndex();
    if (index < 0 || index >= int(results.size()))
        return;
    view->setCurrentSelection(results[size_t(index)]);
    view->goToSelection(results[size_t(index)]);
}

void selectSearchResult(AppState &state, int index)
{
    if (index < 0 || index >= int(state.searchResults().size()))
        return;
    state.setSearchIndex(index);
    showCurrentSearchResult(state);
}

void stepSearchResult(AppState &state, int step)
{
    const int count = int(state.searchResults().size());
    if (count == 0)
        return;
    state.setSearchIndex(((state.searchIndex() + step) % count + count) % count);
    showCurrentSearchResult(state);
}

bool isSearching(const AppState &state)
{
    auto *search = state.findChild<DocumentSearch *>(QStringLiteral("qmd.documentSearch"), Qt::FindDirectChildrenOnly);
    return search && search->isRunning();
}

} // namespace qmd
