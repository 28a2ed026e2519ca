#include "tools/FindReplace.h"

#include "engine/EditableComponent.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumTextBlocks.h"
#include "engine/PDFiumTextRewrite.h"
#include "engine/RenderDifference.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfPageEdits.h"
#include "platform/pdf/PdfView.h"
#include "platform/ui/Alert.h"
#include "tools/DecorationOptions.h"
#include "tools/PageSwap.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/ShowAlert.h"

#include <algorithm>
#include <map>
#include <set>

namespace qmd {

namespace {

const QString kNothingReplaced = QStringLiteral("Nothing Replaced");

struct ReplaceJob {
    int pageIndex = 0;
    EditableComponent component;
    QStringList newLines;
    int occurrences = 0;
    PDFiumEditRequest::Matches matches; // only these glyphs are written
};

QString plural(int count, const QString &suffix)
{
    return count == 1 ? QString() : suffix;
}

PDFiumEditRequest editRequest(const ReplaceJob &job)
{
    const EditableComponent &item = job.component;
    PDFiumEditRequest request;
    request.pageIndex = job.pageIndex;
    request.refs = item.pdfiumRefs;
    request.lines = job.newLines;
    request.family = item.family;
    request.bold = item.isBold;
    request.italic = item.isItalic;
    request.fontSize = item.fontSize;
    request.alignment = item.alignment;
    request.originX = item.originX;
    request.color = item.color.value_or(QColor(Qt::black));
    request.leftX = item.bounds.minX();
    request.centerX = item.bounds.midX();
    request.rightX = item.bounds.maxX();
    request.firstBaselineY = item.baselineY.value_or(item.bounds.minY() + 0.2 * item.fontSize);
    request.linePitch = item.linePitch.value_or(1.2 * item.fontSize);
    request.keepOwnFont = true;
    // The block's lines tell how the changed line is aligned within the block's column.
    request.blockLines = item.lines;
    request.onlyMatches = job.matches;
    return request;
}

// The block's text objects on each of its lines (by the middle of their boxes); nothing when
// an object lies on no line or the block has no line rectangles.
std::optional<QList<QList<PDFiumTextRef>>> refsByLine(const EditableComponent &block)
{
    if (block.lines.isEmpty())
        return std::nullopt;
    QList<QList<PDFiumTextRef>> byLine(block.lines.size());
    for (const PDFiumTextRef &ref : block.pdfiumRefs) {
        const double middle = ref.bounds.midY();
        qsizetype line = 0;
        while (line < block.lines.size()
               && !(middle >= block.lines[line].minY() && middle <= block.lines[line].maxY()))
            ++line;
        if (line == block.lines.size())
            return std::nullopt;
        byLine[line].append(ref);
    }
    return byLine;
}

// The text of one line of a block from its objects: a space goes between two objects that
// stand apart by more than a sixth of the size with no space of their own at the join.
QString lineText(const QList<PDFiumTextRef> &refs, double fontSize)
{
    QString text;
    for (qsizetype i = 0; i < refs.size(); ++i) {
        if (i > 0 && refs[i].bounds.minX() - refs[i - 1].bounds.maxX() > fontSize / 6 && !text.endsWith(QLatin1Char(' '))
            && !refs[i].text.startsWith(QLatin1Char(' ')))
            text += QLatin1Char(' ');
        text += refs[i].text;
    }
    return text;
}

// One job per line that holds a match, so the block's other lines stay exactly as they were,
// also in a paragraph whose words wrap from line to line (a match across a line break stays);
// one job for the whole block when its objects can't be told apart by line.
void addJobs(std::vector<ReplaceJob> &jobs, int pageIndex, const Rect &page, const QList<Rect> &shownOver,
             const EditableComponent &block, const QString &find, const QString &replacement,
             Qt::CaseSensitivity sensitivity)
{
    const std::optional<QList<QList<PDFiumTextRef>>> byLine = refsByLine(block);
    const QStringList textLines = block.text.split(QLatin1Char('\n'));
    std::vector<ReplaceJob> lineJobs;
    bool perLine = byLine.has_value();
    for (qsizetype i = 0; perLine && i < byLine->size(); ++i) {
        QString text = textLines.size() == byLine->size() ? textLines[i] : lineText((*byLine)[i], block.fontSize);
        const int occurrences = countOccurrences(text, find, sensitivity);
        if (occurrences == 0)
            continue;
        perLine = !(*byLine)[i].isEmpty();
        EditableComponent line = block;
        line.pdfiumRefs = (*byLine)[i];
        line.bounds = block.lines[i];
        line.baselineY.reset();
        line.linePitch.reset();
        lineJobs.push_back(ReplaceJob{pageIndex, line, {text.replace(find, replacement, sensitivity)}, occurrences,
                                      {find, replacement, sensitivity, page, shownOver}});
    }
    if (perLine) {
        jobs.insert(jobs.end(), lineJobs.begin(), lineJobs.end());
    } else if (std::optional<ReplacedLines> replaced = replacedLines(block, find, replacement, sensitivity)) {
        jobs.push_back(ReplaceJob{pageIndex, block, std::move(replaced->lines), replaced->occurrences,
                                  {find, replacement, sensitivity, page, shownOver}});
    }
}

// What collecting found: the jobs, every page's text blocks, and the last page searched
// when collecting stopped at the job cap.
struct Collection {
    std::vector<ReplaceJob> jobs;
    std::map<int, QList<Rect>> blockBounds;
    std::optional<int> stoppedAfterPage;
};

Collection collectJobs(const PDFiumDocument &engine, const PdfDocument &document, const QString &find,
                       const QString &replacement, Qt::CaseSensitivity sensitivity)
{
    Collection collection;
    for (int index = 0; index < engine.pageCount(); ++index) {
        const std::shared_ptr<PdfPage> page = index < document.pageCount() ? document.page(index) : nullptr;
        if (!page || page->rotation() != 0)
            continue;
        QList<Rect> &bounds = collection.blockBounds[index];
        // Annotations that draw something lie over the text: words moved along a line must
        // not land under a form field's words or a stamp.
        QList<Rect> shownOver;
        for (const std::shared_ptr<PdfAnnotation> &annotation : page->annotations()) {
            if (annotation->kind() != PdfAnnotationKind::link && annotation->kind() != PdfAnnotationKind::popup
                && !annotation->isHidden())
                shownOver.append(annotation->bounds());
        }
        for (const EditableComponent &item : PDFiumTextEngine::components(engine, index)) {
            // Recognised text of scans has no engine objects to rewrite; pictures no text.
            if (item.kind() != EditableComponentKind::text || item.pdfiumRefs.isEmpty())
                continue;
            bounds << item.bounds;
            if (item.text.contains(find, sensitivity))
                addJobs(collection.jobs, index, page->bounds(PdfDisplayBox::Crop), shownOver, item, find, replacement,
                        sensitivity);
        }
        if (collection.jobs.size() > std::size_t(kMaxReplaceJobs)) {
            collection.stoppedAfterPage = index;
            break;
        }
    }
    return collection;
}

// The jobs applied in order to the whole document, each on the bytes the one before gave.
QByteArray applyJobsToDocument(const QByteArray &bytes, const std::vector<ReplaceJob> &jobs,
                               std::vector<const ReplaceJob *> &applied)
{
    QByteArray current = bytes;
    for (const ReplaceJob &job : jobs) {
        if (std::optional<QByteArray> rewritten = PDFiumTextEngine::apply(current, editRequest(job))) {
            current = std::move(*rewritten);
            applied.push_back(&job);
        }
    }
    return current;
}

// The same on each page alone: a page's jobs run in order on a copy of that page, and what
// they changed goes back into the document, which is written once. Nothing when a page can't
// be copied out or taken back.
std::optional<QByteArray> applyJobsByPage(const QByteArray &bytes, const std::vector<ReplaceJob> &jobs,
                                          std::vector<const ReplaceJob *> &applied)
{
    const std::unique_ptr<PdfPageEdits> edits = PdfPageEdits::open(bytes);
    if (!edits)
        return std::nullopt;
    for (auto first = jobs.begin(); first != jobs.end();) {
        const int pageIndex = first->pageIndex;
        const auto last =
            std::find_if(first, jobs.end(), [pageIndex](const ReplaceJob &job) { return job.pageIndex != pageIndex; });
        std::optional<QByteArray> page = edits->copyOut(pageIndex);
        if (!page)
            return std::nullopt;
        bool changed = false;
        for (auto job = first; job != last; ++job) {
            PDFiumEditRequest request = editRequest(*job);
            request.pageIndex = 0;
            if (std::optional<QByteArray> rewritten = PDFiumTextEngine::apply(*page, request)) {
                page = std::move(rewritten);
                applied.push_back(&*job);
                changed = true;
            }
        }
        if (changed && !edits->takeBack(pageIndex, *page))
            return std::nullopt;
        first = last;
    }
    return applied.empty() ? std::optional<QByteArray>(bytes) : edits->write();
}

// Applies the jobs in order to the bytes and returns the result, with `applied` the jobs that
// took. Each job rewrites only its block's operators, so a job that fails leaves the bytes of
// the jobs before it as they were and the run goes on. Page by page when the pages can be
// taken apart, so the cost follows the pages changed and not jobs times document.
std::optional<QByteArray> applyJobs(const QByteArray &bytes, const std::vector<ReplaceJob> &jobs,
                                    std::vector<const ReplaceJob *> &applied)
{
    if (std::optional<QByteArray> result = applyJobsByPage(bytes, jobs, applied))
        return result;
    applied.clear();
    return applyJobsToDocument(bytes, jobs, applied);
}

// The matches of the jobs that didn't take: each job changes only its matched glyphs, and is
// left when its new words can't be set without moving others onto other content.
int matchesLeftInPlace(const std::vector<ReplaceJob> &jobs, const std::vector<const ReplaceJob *> &applied)
{
    int left = 0;
    for (const ReplaceJob &job : jobs)
        if (std::find(applied.begin(), applied.end(), &job) == applied.end())
            left += job.occurrences;
    return left;
}

// What the report says beyond the count of what was replaced: the matches left, each kind in
// a paragraph of its own.
QStringList leftParagraphs(int otherMatches, int leftForSecondRun, int leftInPlace)
{
    QStringList paragraphs;
    if (otherMatches > 0)
        paragraphs << QStringLiteral("%1 other match%2 could not be replaced automatically (scanned or rotated pages, "
                                     "paragraphs that wrap across lines, or pages where replacing would have damaged "
                                     "other text). Use the Edit Text tool for those.")
                          .arg(otherMatches)
                          .arg(plural(otherMatches, QStringLiteral("es")));
    if (leftInPlace > 0)
        paragraphs << QStringLiteral("%1 match%2 %3 not replaced because the new text would not fit on %4 line "
                                     "without moving other words onto other content or changing them. Use the Edit "
                                     "Text tool for those.")
                          .arg(leftInPlace)
                          .arg(plural(leftInPlace, QStringLiteral("es")))
                          .arg(leftInPlace == 1 ? QStringLiteral("was") : QStringLiteral("were"))
                          .arg(leftInPlace == 1 ? QStringLiteral("its") : QStringLiteral("their"));
    if (leftForSecondRun > 0)
        paragraphs << QStringLiteral("Replace All stopped early, after more than %1 blocks of text. %2 match%3 on "
                                     "later pages %4 left for a second run: choose Replace All again to replace them.")
                          .arg(kMaxReplaceJobs)
                          .arg(leftForSecondRun)
                          .arg(plural(leftForSecondRun, QStringLiteral("es")))
                          .arg(leftForSecondRun == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    return paragraphs;
}

QString reportText(int replaced, int pages, int otherMatches, int leftForSecondRun, int leftInPlace)
{
    QStringList paragraphs = leftParagraphs(otherMatches, leftForSecondRun, leftInPlace);
    paragraphs.prepend(QStringLiteral("Replaced %1 occurrence%2 on %3 page%4.")
                           .arg(replaced)
                           .arg(plural(replaced, QStringLiteral("s")))
                           .arg(pages)
                           .arg(plural(pages, QStringLiteral("s"))));
    return paragraphs.join(QStringLiteral("\n\n"));
}

// Matches of the platform search on pages after `page`.
int matchesAfterPage(const std::vector<PdfSelection> &matches, int page)
{
    return int(std::count_if(matches.begin(), matches.end(), [page](const PdfSelection &match) {
        for (const std::shared_ptr<PdfPage> &matchPage : match.pages()) {
            if (const std::optional<int> index = matchPage ? matchPage->index() : std::nullopt; index && *index > page)
                return true;
        }
        return false;
    }));
}

} // namespace

std::optional<ReplacedLines> replacedLines(const EditableComponent &block, const QString &find,
                                           const QString &replacement, Qt::CaseSensitivity sensitivity)
{
    if (find.isEmpty() || !block.text.contains(find, sensitivity))
        return std::nullopt;
    const QStringList lines = block.text.split(QLatin1Char('\n'));
    // A paragraph wrapped across lines cannot be rewritten line for line.
    if (block.lines.size() >= 2 && block.lines.size() != lines.size())
        return std::nullopt;
    ReplacedLines replaced;
    for (QString line : lines) {
        replaced.occurrences += countOccurrences(line, find, sensitivity);
        replaced.lines << line.replace(find, replacement, sensitivity);
    }
    return replaced;
}

int countOccurrences(const QString &line, const QString &find, Qt::CaseSensitivity sensitivity)
{
    if (find.isEmpty())
        return 0;
    int count = 0;
    for (qsizetype from = line.indexOf(find, 0, sensitivity); from >= 0;
         from = line.indexOf(find, from + find.size(), sensitivity))
        ++count;
    return count;
}

void findAndReplace(AppState &state)
{
    const std::shared_ptr<PDFTabDocument> tab = state.activeTab();
    if (!tab)
        return;
    if (!PDFiumLibrary::shared().functions()) {
        showAlert(QStringLiteral("PDFium Engine Not Available"),
                  QStringLiteral("Find and Replace changes the real text inside the PDF, which needs the PDFium "
                                 "engine. Run scripts/bootstrap to install it and try again."));
        return;
    }
    AlertRequest request;
    request.messageText = QStringLiteral("Find and Replace");
    request.informativeText = QStringLiteral(
        "Replaces the text inside the PDF on every page. The old words are removed from the file, not covered. "
        "Works on lines of real text (not scanned images). You can undo this until you save.");
    request.style = AlertStyle::informational;
    request.buttons = {QStringLiteral("Replace All"), QStringLiteral("Cancel")};
    request.accessories = {AlertAccessory::textField({}, QStringLiteral("Find"), 300),
                           AlertAccessory::textField({}, QStringLiteral("Replace with"), 300),
                           AlertAccessory::checkBox(QStringLiteral("Match case"), false)};
    const AlertResponse response = Alert::run(request);
    if (response.button != 0)
        return;
    const QString find = response.text(0);
    const QString replacement = response.text(1);
    if (trimmedSpacesAndTabs(find).isEmpty())
        return;
    if (find == replacement) {
        showAlert(QStringLiteral("Nothing to Change"),
                  QStringLiteral("The text to find and the replacement are the same."), AlertStyle::informational);
        return;
    }
    runReplaceJobs(state, tab, find, replacement,
                   response.checked(2) ? PdfFindOption::Literal : PdfFindOption::CaseInsensitive);
}

void runReplaceJobs(AppState &state, const std::shared_ptr<PDFTabDocument> &tab, const QString &find,
                    const QString &replacement, PdfFindOption options)
{
    const std::shared_ptr<PdfDocument> document = tab ? tab->pdfDocument() : nullptr;
    const std::optional<QByteArray> bytes = document ? document->dataRepresentationForRewrite() : std::nullopt;
    const std::unique_ptr<PDFiumDocument> engine = bytes ? PDFiumDocument::open(*bytes) : nullptr;
    if (!engine) {
        showAlert(QStringLiteral("Couldn't Read the Document"),
                  QStringLiteral("The document could not be prepared for replacing text. Nothing was changed."));
        return;
    }
    if (find.isEmpty())
        return;
    const Qt::CaseSensitivity sensitivity =
        options == PdfFindOption::CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;

    const Collection collection = collectJobs(*engine, *document, find, replacement, sensitivity);
    const std::vector<PdfSelection> matches = document->findString(find, options);
    const int total = int(matches.size());
    if (collection.jobs.empty()) {
        const QString text =
            total > 0 ? QStringLiteral("\"%1\" appears %2 time%3, but not in text that can be replaced automatically "
                                       "(scanned pages, rotated pages, or paragraphs that wrap across lines). Use the "
                                       "Edit Text tool on those.")
                            .arg(find)
                            .arg(total)
                            .arg(plural(total, QStringLiteral("s")))
                      : QStringLiteral("\"%1\" was not found in this document.").arg(find);
        showAlert(kNothingReplaced, text, AlertStyle::informational);
        return;
    }

    std::vector<const ReplaceJob *> applied;
    const std::optional<QByteArray> rewritten = applyJobs(*bytes, collection.jobs, applied);
    const int leftForSecondRun =
        collection.stoppedAfterPage ? matchesAfterPage(matches, *collection.stoppedAfterPage) : 0;
    const int leftInPlace = matchesLeftInPlace(collection.jobs, applied);
    if (rewritten && applied.empty()) {
        // Every match was left where it was: the report says why, as it does for some.
        showAlert(kNothingReplaced,
                  leftParagraphs(std::max(0, total - leftForSecondRun - leftInPlace), leftForSecondRun, leftInPlace)
                      .join(QStringLiteral("\n\n")),
                  AlertStyle::informational);
        return;
    }
    const std::shared_ptr<PdfDocument> result = rewritten ? PdfDocument::fromData(*rewritten).document : nullptr;
    if (!result) {
        showAlert(kNothingReplaced,
                  QStringLiteral("PDFium couldn't rewrite the text in this document, so nothing was changed."));
        return;
    }

    std::map<int, std::vector<const ReplaceJob *>> appliedByPage;
    for (const ReplaceJob *job : applied)
        appliedByPage[job->pageIndex].push_back(job);
    std::vector<PendingPage> pending;
    int replaced = 0;
    for (const auto &[index, jobs] : appliedByPage) {
        const std::shared_ptr<PdfPage> oldPage = index < document->pageCount() ? document->page(index) : nullptr;
        const std::shared_ptr<PdfPage> newPage = index < result->pageCount() ? result->page(index) : nullptr;
        if (!oldPage || !newPage)
            continue;
        const Rect crop = oldPage->bounds(PdfDisplayBox::Crop);
        QList<Rect> bands;
        for (const ReplaceJob *job : jobs)
            bands << Rect(crop.minX(), job->component.bounds.minY() - 6, crop.width(),
                          job->component.bounds.height() + 12);
        QList<Rect> protectedRects;
        for (const Rect &block : collection.blockBounds.at(index)) {
            if (std::none_of(bands.begin(), bands.end(), [&](const Rect &band) { return block.intersects(band); }))
                protectedRects << block;
        }
        if (!protectedRects.isEmpty() && rewriteDamagesText(*oldPage, *newPage, bands, protectedRects))
            continue;
        pending.push_back(PendingPage{index, newPage});
        for (const ReplaceJob *job : jobs)
            replaced += job->occurrences;
    }
    if (pending.empty()) {
        showAlert(kNothingReplaced,
                  QStringLiteral("Replacing the text would have damaged other text on the page (empty boxes or "
                                 "missing letters), so the document was left exactly as it was."));
        return;
    }

    const int pagesPassed = int(pending.size());
    std::vector<PageSwap> swaps = installPages(state, *tab, pending, true);
    if (swaps.empty())
        return;
    registerPageSwaps(state, tab, QStringLiteral("Replace All"), std::move(swaps), true);
    // Matches on pages never searched are reported as left for another run, not as
    // matches that cannot be replaced.
    const int otherMatches = std::max(0, total - replaced - leftForSecondRun - leftInPlace);
    showAlert(QStringLiteral("Find and Replace"),
              reportText(replaced, pagesPassed, otherMatches, leftForSecondRun, leftInPlace),
              AlertStyle::informational);
    if (PdfView *view = state.activePDFView())
        view->cancelPendingRequests();
}

} // namespace qmd
