#include "tools/ReplaceAllRun.h"

#include "engine/EditableComponent.h"
#include "engine/PDFiumDocument.h"
#include "engine/PDFiumTextBlocks.h"
#include "engine/RenderDifference.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfPageEdits.h"
#include "platform/pdf/PdfTextPage.h"
#include "tools/FindReplace.h"

#include <algorithm>
#include <map>

namespace qmd {

namespace {

struct ReplaceJob {
    int pageIndex = 0;
    EditableComponent component;
    QStringList newLines;
    int occurrences = 0;
    PDFiumEditRequest::Matches matches; // only these glyphs are written
};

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

// Where a match whose line the engine refused is counted.
int LeftMatches::*kindOf(PDFiumEditRefusal refusal)
{
    switch (refusal) {
    case PDFiumEditRefusal::doesNotFit:
    case PDFiumEditRefusal::offPage:
        return &LeftMatches::notFitting;
    case PDFiumEditRefusal::landsOnOther:
        return &LeftMatches::drawnOver;
    case PDFiumEditRefusal::fontLacks:
        return &LeftMatches::fontLacks;
    case PDFiumEditRefusal::none:
    case PDFiumEditRefusal::unavailable:
    case PDFiumEditRefusal::unreadable:
    case PDFiumEditRefusal::failed:
        break;
    }
    return &LeftMatches::notReadOrWritten;
}

} // namespace

struct ReplaceAllRun::Data {
    std::shared_ptr<PdfDocument> document;
    QByteArray bytes;
    std::unique_ptr<PDFiumDocument> engine;
    QString find;
    QString replacement;
    Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
    Stage stage = Stage::reading;

    // Reading: the next page, the jobs, every page's text blocks (the damage check's
    // protected text), and the last page searched when collecting stopped at the job cap.
    int nextPage = 0;
    int pagesToRead = 0;
    std::vector<ReplaceJob> jobs;
    std::map<int, QList<Rect>> blockBounds;
    std::optional<int> stoppedAfterPage;

    // Replacing: the next job and what became of each. Page by page while the pages can be
    // taken apart (a page's jobs run in order on a copy of that page, what they changed goes
    // back into the document, which is written once), else on the whole document, each job
    // on the bytes the one before gave.
    std::size_t nextJob = 0;
    std::vector<bool> applied;
    std::vector<PDFiumEditRefusal> refusals;
    bool byPage = true;
    std::unique_ptr<PdfPageEdits> edits;
    int editedPage = -1;
    std::optional<QByteArray> pageBytes;
    bool pageChanged = false;
    QByteArray current;

    // Checking: the rewritten document and its changed pages with their applied jobs.
    std::shared_ptr<PdfDocument> result;
    std::map<int, std::vector<const ReplaceJob *>> appliedByPage;
    std::map<int, std::vector<const ReplaceJob *>>::const_iterator nextCheck;
    int checked = 0;

    Outcome outcome;

    void readPage();
    void startReplacing();
    void replaceNext();
    bool takeBackPage();
    void replaceOnWholeDocument();
    void startChecking();
    void checkNext();
};

// One page: its jobs (until the cap is passed) and its matches in the document's own text.
void ReplaceAllRun::Data::readPage()
{
    const int index = nextPage++;
    const std::shared_ptr<PdfPage> page = document->page(index);
    if (!page)
        return;
    const std::shared_ptr<const PdfTextPage> text = page->textPage();
    const int matches = text && text->count() > 0 ? int(text->find(find, sensitivity).size()) : 0;
    outcome.total += matches;
    if (stoppedAfterPage) {
        // Matches on pages never searched are left for another run, not counted as matches
        // that cannot be replaced.
        outcome.left.secondRun += matches;
        return;
    }
    if (index >= engine->pageCount() || page->rotation() != 0)
        return;
    QList<Rect> &bounds = blockBounds[index];
    // Annotations that draw something lie over the text: words moved along a line must not
    // land under a form field's words or a stamp.
    QList<Rect> shownOver;
    for (const std::shared_ptr<PdfAnnotation> &annotation : page->annotations()) {
        if (annotation->kind() != PdfAnnotationKind::link && annotation->kind() != PdfAnnotationKind::popup
            && !annotation->isHidden())
            shownOver.append(annotation->bounds());
    }
    for (const EditableComponent &item : PDFiumTextEngine::components(*engine, index)) {
        // Recognised text of scans has no engine objects to rewrite; pictures no text.
        if (item.kind() != EditableComponentKind::text || item.pdfiumRefs.isEmpty())
            continue;
        bounds << item.bounds;
        if (item.text.contains(find, sensitivity))
            addJobs(jobs, index, page->bounds(PdfDisplayBox::Crop), shownOver, item, find, replacement, sensitivity);
    }
    if (jobs.size() > std::size_t(kMaxReplaceJobs))
        stoppedAfterPage = index;
}

void ReplaceAllRun::Data::startReplacing()
{
    engine.reset();
    if (jobs.empty()) {
        outcome.noJobs = true;
        stage = Stage::done;
        return;
    }
    applied.assign(jobs.size(), false);
    refusals.assign(jobs.size(), PDFiumEditRefusal::none);
    edits = PdfPageEdits::open(bytes);
    byPage = edits != nullptr;
    current = bytes;
    stage = Stage::replacing;
}

// Puts the edited page's changes back into the document; false when that fails.
bool ReplaceAllRun::Data::takeBackPage()
{
    const bool ok = !pageChanged || edits->takeBack(editedPage, *pageBytes);
    pageBytes.reset();
    pageChanged = false;
    return ok;
}

// When a page can't be copied out or taken back, the run starts again on the whole document.
void ReplaceAllRun::Data::replaceOnWholeDocument()
{
    byPage = false;
    edits.reset();
    pageBytes.reset();
    nextJob = 0;
    applied.assign(jobs.size(), false);
    refusals.assign(jobs.size(), PDFiumEditRefusal::none);
    current = bytes;
}

void ReplaceAllRun::Data::replaceNext()
{
    if (nextJob == jobs.size()) {
        if (!byPage) {
            startChecking();
            return;
        }
        const bool anyApplied = std::find(applied.begin(), applied.end(), true) != applied.end();
        std::optional<QByteArray> written = takeBackPage() ? (anyApplied ? edits->write() : bytes) : std::nullopt;
        if (!written) {
            replaceOnWholeDocument();
            return;
        }
        current = std::move(*written);
        edits.reset();
        startChecking();
        return;
    }
    const ReplaceJob &job = jobs[nextJob];
    PDFiumEditRequest request = editRequest(job);
    PDFiumEditRefusal why = PDFiumEditRefusal::none;
    if (byPage) {
        if (job.pageIndex != editedPage) {
            if (editedPage >= 0 && !takeBackPage()) {
                replaceOnWholeDocument();
                return;
            }
            editedPage = job.pageIndex;
            pageBytes = edits->copyOut(editedPage);
            if (!pageBytes) {
                replaceOnWholeDocument();
                return;
            }
        }
        request.pageIndex = 0;
        if (std::optional<QByteArray> rewritten = PDFiumTextEngine::apply(*pageBytes, request, &why)) {
            pageBytes = std::move(rewritten);
            applied[nextJob] = true;
            pageChanged = true;
        }
    } else if (std::optional<QByteArray> rewritten = PDFiumTextEngine::apply(current, request, &why)) {
        current = std::move(*rewritten);
        applied[nextJob] = true;
    }
    refusals[nextJob] = why;
    ++nextJob;
}

void ReplaceAllRun::Data::startChecking()
{
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (applied[i])
            appliedByPage[jobs[i].pageIndex].push_back(&jobs[i]);
        else
            outcome.left.*kindOf(refusals[i]) += jobs[i].occurrences;
    }
    if (appliedByPage.empty()) {
        outcome.noneApplied = true;
        stage = Stage::done;
        return;
    }
    result = PdfDocument::fromData(current).document;
    if (!result) {
        outcome.unreadable = true;
        stage = Stage::done;
        return;
    }
    nextCheck = appliedByPage.begin();
    stage = Stage::checking;
}

// One changed page against the old one: bands across the page around each rewritten line
// may change; no other text block of the page may.
void ReplaceAllRun::Data::checkNext()
{
    const auto &[index, pageJobs] = *nextCheck++;
    ++checked;
    const std::shared_ptr<PdfPage> oldPage = index < document->pageCount() ? document->page(index) : nullptr;
    const std::shared_ptr<PdfPage> newPage = index < result->pageCount() ? result->page(index) : nullptr;
    if (oldPage && newPage) {
        const Rect crop = oldPage->bounds(PdfDisplayBox::Crop);
        QList<Rect> bands;
        for (const ReplaceJob *job : pageJobs)
            bands << Rect(crop.minX(), job->component.bounds.minY() - 6, crop.width(), job->component.bounds.height() + 12);
        QList<Rect> protectedRects;
        for (const Rect &block : blockBounds.at(index)) {
            if (std::none_of(bands.begin(), bands.end(), [&](const Rect &band) { return block.intersects(band); }))
                protectedRects << block;
        }
        int occurrences = 0;
        for (const ReplaceJob *job : pageJobs)
            occurrences += job->occurrences;
        if (!protectedRects.isEmpty() && rewriteDamagesText(*oldPage, *newPage, bands, protectedRects)) {
            outcome.left.damaging += occurrences;
        } else {
            outcome.passing.push_back(PendingPage{index, newPage});
            outcome.replaced += occurrences;
        }
    }
    if (nextCheck == appliedByPage.end())
        stage = Stage::done;
}

ReplaceAllRun::ReplaceAllRun(std::unique_ptr<Data> data) : d_(std::move(data)) {}

ReplaceAllRun::~ReplaceAllRun() = default;

std::unique_ptr<ReplaceAllRun> ReplaceAllRun::open(std::shared_ptr<PdfDocument> document, const QString &find,
                                                   const QString &replacement, Qt::CaseSensitivity sensitivity)
{
    std::optional<QByteArray> bytes = document ? document->dataRepresentationForRewrite() : std::nullopt;
    std::unique_ptr<PDFiumDocument> engine = bytes ? PDFiumDocument::open(*bytes) : nullptr;
    if (!engine)
        return nullptr;
    auto d = std::make_unique<Data>();
    d->pagesToRead = document->pageCount();
    d->document = std::move(document);
    d->bytes = std::move(*bytes);
    d->engine = std::move(engine);
    d->find = find;
    d->replacement = replacement;
    d->sensitivity = sensitivity;
    return std::unique_ptr<ReplaceAllRun>(new ReplaceAllRun(std::move(d)));
}

bool ReplaceAllRun::step()
{
    switch (d_->stage) {
    case Stage::reading:
        if (d_->nextPage < d_->pagesToRead)
            d_->readPage();
        if (d_->nextPage >= d_->pagesToRead)
            d_->startReplacing();
        break;
    case Stage::replacing:
        d_->replaceNext();
        break;
    case Stage::checking:
        d_->checkNext();
        break;
    case Stage::done:
        break;
    }
    if (d_->stage == Stage::done) {
        // Whatever no job reached: scanned or rotated pages, wrapped paragraphs.
        LeftMatches &left = d_->outcome.left;
        left.other = std::max(0, d_->outcome.total - d_->outcome.replaced - left.secondRun - left.byJobs());
    }
    return d_->stage != Stage::done;
}

ReplaceAllRun::Stage ReplaceAllRun::stage() const
{
    return d_->stage;
}

int ReplaceAllRun::doneInStage() const
{
    switch (d_->stage) {
    case Stage::reading:
        return d_->nextPage;
    case Stage::replacing:
        return int(d_->nextJob);
    case Stage::checking:
        return d_->checked;
    case Stage::done:
        break;
    }
    return 0;
}

int ReplaceAllRun::totalInStage() const
{
    switch (d_->stage) {
    case Stage::reading:
        return d_->pagesToRead;
    case Stage::replacing:
        return int(d_->jobs.size());
    case Stage::checking:
        return int(d_->appliedByPage.size());
    case Stage::done:
        break;
    }
    return 0;
}

const ReplaceAllRun::Outcome &ReplaceAllRun::outcome() const
{
    return d_->outcome;
}

} // namespace qmd
