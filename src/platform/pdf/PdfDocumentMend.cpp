// A damaged file is mended before its first change. MuPDF mends a file from a scan of its
// bytes the first time it meets a broken object, and the mend forgets every object made or
// changed in memory before it; so a file that needs one must have it before the user's first
// edit rather than in the middle of a save. Whether it needs one is found off the main thread,
// by reading every object of a private copy of the same bytes: opening reads no more than the
// first page needs.

#include "platform/dispatch/MainQueue.h"
#include "platform/pdf/PdfInternal.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace qmd {

struct PdfDamageCheck {
    std::atomic<bool> cancelled{false};
    std::atomic<int> verdict{-1}; // -1 not known yet, 0 sound, 1 needs a mend
    // Whether the last page the tree's count promises is there: -1 not known yet (or not asked).
    std::atomic<int> countHolds{-1};
};

PdfReopen::~PdfReopen()
{
    if (fd >= 0)
        close(fd);
    if (buffer)
        fz_drop_buffer(pdfContext(), buffer);
}

fz_stream *PdfReopen::open(fz_context *ctx)
{
    if (buffer)
        return fz_open_buffer(ctx, buffer);
    if (fd < 0)
        return nullptr;
    return openDescriptorStream(ctx, std::exchange(fd, -1));
}

namespace {

// Reads every object once; a broken one sets MuPDF mending the file.
//
// A mend reads the protection dictionary again as if it were encrypted, spoiling its keys, and
// a copy that keeps the protection would then not open with the password: the dictionary as
// it was read before the mend is put back.
void readEveryObject(fz_context *ctx, pdf_document *doc, const std::atomic<bool> *cancelled = nullptr)
{
    const bool mendedBefore = pdf_was_repaired(ctx, doc);
    pdf_obj *protection = nullptr;
    pdfTry(ctx, [&] {
        pdf_obj *entry = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Encrypt));
        if (pdf_is_indirect(ctx, entry))
            protection = pdf_deep_copy_obj(ctx, pdf_resolve_indirect(ctx, entry));
    });
    for (int num = 1;; ++num) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            break;
        int count = 0;
        pdfTry(ctx, [&] { count = pdf_xref_len(ctx, doc); });
        if (num >= count)
            break;
        pdfTry(ctx, [&] { pdf_drop_obj(ctx, pdf_load_object(ctx, doc, num)); });
    }
    if (protection && !mendedBefore && pdf_was_repaired(ctx, doc)) {
        pdfTry(ctx, [&] {
            pdf_obj *entry = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Encrypt));
            if (pdf_is_indirect(ctx, entry))
                pdf_update_object(ctx, doc, pdf_to_num(ctx, entry), protection);
        });
    }
    pdf_drop_obj(ctx, protection);
}

// Whether reading every object of the file mends it; a copy that does not open, or a check
// given up, counts as needing it. With `checkCount`, first whether the count the page tree
// states holds, answered as soon as it is known (`posted` tells the main thread).
void runDamageCheck(PdfReopen &source, const QByteArray &password, PdfDamageCheck &check, bool checkCount,
                    const std::function<void()> &posted)
{
    fz_context *ctx = pdfContext();
    if (!ctx) {
        check.verdict = 1;
        return;
    }
    fz_stream *stream = nullptr;
    pdf_document *doc = nullptr;
    bool opened = pdfTry(ctx, [&] {
        stream = source.open(ctx);
        doc = stream ? pdf_open_document_with_stream(ctx, stream) : nullptr;
        if (doc && pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password.constData()))
            fz_throw(ctx, FZ_ERROR_GENERIC, "locked");
    });
    if (stream)
        fz_drop_stream(ctx, stream);
    if (opened && doc && checkCount) {
        bool checked = true;
        const int count = statedPageCount(ctx, doc, &checked);
        // A lookup that had to mend the copy says nothing of the live document.
        const bool holds = checked || (lastPageIsThere(ctx, doc, count) && !pdf_was_repaired(ctx, doc));
        check.countHolds = holds ? 1 : 0;
        if (!holds)
            posted();
    }
    bool needed = true;
    if (opened && doc) {
        readEveryObject(ctx, doc, &check.cancelled);
        needed = check.cancelled.load() || pdf_was_repaired(ctx, doc);
    }
    if (doc)
        pdf_drop_document(ctx, doc);
    check.verdict = needed ? 1 : 0;
    // A file that needs it is mended as soon as the main thread is free, not at the first edit.
    if (needed)
        posted();
}

} // namespace

void PdfDocumentData::checkForDamage(std::shared_ptr<PdfReopen> source)
{
    fz_context *ctx = pdfContext();
    mended = false;
    if (damageCheck)
        damageCheck->cancelled = true;
    damageCheck.reset();
    // A file mended as it opened is never mended again.
    // Without a worker the page count is checked here.
    if (!raw || !ctx || pdf_was_repaired(ctx, raw->doc)) {
        mended = true;
        checkPageCount();
        return;
    }
    if (!source) {
        checkPageCount();
        return;
    }
    auto check = std::make_shared<PdfDamageCheck>();
    damageCheck = check;
    std::weak_ptr<PdfDocument> owner = self->weak_from_this();
    const auto start = [check, source = std::move(source), password = password.toUtf8(), owner,
                        checkCount = !countChecked] {
        if (check->cancelled)
            return;
        QThreadPool::globalInstance()->start([check, source, password, owner, checkCount] {
            runDamageCheck(*source, password, *check, checkCount, [&] {
                QCoreApplication *app = QCoreApplication::instance();
                if (check->cancelled || !app)
                    return;
                QMetaObject::invokeMethod(
                    app,
                    [owner] {
                        if (std::shared_ptr<PdfDocument> document = owner.lock()) {
                            document->data().checkPageCount();
                            if (document->data().damageKnown())
                                document->data().mendBeforeEditing();
                        }
                    },
                    Qt::QueuedConnection);
            });
        });
    };
    // Reading every object allocates all the way, and MuPDF allocates under one lock: started
    // at once, the check would hold back drawing the first pages. An edit before it answers
    // reads the objects itself.
    if (QCoreApplication *app = QCoreApplication::instance())
        QTimer::singleShot(kAfterFirstPagesMs, app, start);
    else
        start();
}

void PdfDocumentData::stopDamageCheck()
{
    if (damageCheck)
        damageCheck->cancelled = true;
}

bool PdfDocumentData::damageKnown() const
{
    return mended || (damageCheck && damageCheck->verdict >= 0);
}

void PdfDocumentData::mendBeforeEditing()
{
    checkPageCount();
    if (mended || locked || !raw)
        return;
    mended = true;
    fz_context *ctx = pdfContext();
    if (!ctx)
        return;
    pdf_document *doc = raw->doc;
    const int verdict = damageCheck ? damageCheck->verdict.load() : -1;
    stopDamageCheck();
    // Without an answer yet, the live document is read through here, as the copy would be.
    if (verdict == 0 || pdf_was_repaired(ctx, doc))
        return;
    readEveryObject(ctx, doc);
    if (!pdf_was_repaired(ctx, doc))
        return;
    // The mend forgot what opening mended of the page tree in memory, and what pages had read.
    countChecked = true;
    pagesReread(trustedPageCount(ctx, doc), true);
}

void PdfDocumentData::checkPageCount()
{
    if (countChecked || locked || !raw)
        return;
    countChecked = true;
    if (damageCheck && damageCheck->countHolds == 1)
        return;
    fz_context *ctx = pdfContext();
    if (!ctx)
        return;
    pdf_document *doc = raw->doc;
    const bool mendedBefore = pdf_was_repaired(ctx, doc);
    bool checked = true;
    const int stated = statedPageCount(ctx, doc, &checked);
    const bool there = checked || lastPageIsThere(ctx, doc, stated);
    const bool mendedNow = !mendedBefore && pdf_was_repaired(ctx, doc);
    if (there && !mendedNow) {
        if (stated >= 0 && size_t(stated) != pages.size())
            pagesReread(stated, false);
        return;
    }
    if (mendedNow) {
        // The lookup had MuPDF mend the file: nothing was edited yet, so nothing is lost.
        mended = true;
        stopDamageCheck();
    }
    pagesReread(trustedPageCount(ctx, doc), mendedNow);
}

void PdfDocumentData::pagesReread(int count, bool mendedNow)
{
    fz_context *ctx = pdfContext();
    if (!ctx || !raw || count < 0)
        return;
    geometry.clear();
    // Page objects made so far go where the lookup finds their dictionaries now.
    std::vector<std::shared_ptr<PdfPage>> before = std::exchange(pages, std::vector<std::shared_ptr<PdfPage>>(size_t(count)));
    // Pages no one has made yet were never seen: where the count holds, they are taken to
    // stand where they stood.
    if (pageIds.size() != size_t(count))
        pageIds = newPageIds(size_t(count));
    for (std::shared_ptr<PdfPage> &page : before) {
        if (!page)
            continue;
        if (mendedNow)
            page->data().dropCaches();
        int index = -1;
        pdf_obj *ref = nullptr;
        pdfTry(ctx, [&] {
            ref = pdf_new_indirect(ctx, raw->doc, page->data().objectNumber, 0);
            index = pdf_lookup_page_number(ctx, raw->doc, ref);
        });
        pdf_drop_obj(ctx, ref);
        if (index >= 0 && index < count && !pages[size_t(index)]) {
            pageIds[size_t(index)] = idOf(*page);
            pages[size_t(index)] = std::move(page);
        } else
            page->data().owner.reset();
    }
    // A made page found at another place leaves its identity behind at the old one.
    std::unordered_set<quint64> placed;
    for (const std::shared_ptr<PdfPage> &page : pages) {
        if (page)
            placed.insert(page->data().listId);
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i] && placed.count(pageIds[i]))
            pageIds[i] = newPageIds(1).front();
    }
    ++pageListVersion;
    // Told once the caller is done: a view reads the pages again from scratch.
    QMetaObject::invokeMethod(self, &PdfDocument::pagesReread, Qt::QueuedConnection);
}

void mendBeforeEditing(const PdfPage &page)
{
    if (std::shared_ptr<PdfDocument> owner = page.document())
        owner->data().mendBeforeEditing();
}

} // namespace qmd
