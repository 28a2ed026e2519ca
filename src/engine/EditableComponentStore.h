#pragma once
// The per-document cache of what can be edited in place on each page: text blocks and
// pictures (EditableComponent) and the engine's drawn shapes (PDFiumShapeInfo). Text comes
// from the engine first and from the platform text layer when the engine finds none; pages
// that look scanned are recognised in the background and their blocks appended when they
// arrive. Caches are keyed by page object, so a page swapped for a rewritten copy is a new
// key, and they are thrown away whenever the document's page list changes, except by the
// in-place editor's own page swaps (adoptRewrite), which drop only the swapped pages.
//
// The store never changes the document: stamp annotations that came with the file stay as
// they are until the user edits one.
//
// Main thread only; only the recognition itself runs in the background.

#include "engine/EditableComponent.h"
#include "engine/PDFiumShapeInfo.h"
#include "engine/TextRecognition.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qmd {

class PDFiumDocument;
class PdfDocument;
class PdfPage;

class EditableComponentStore : public QObject {
    Q_OBJECT
public:
    // Documents with more pages are never opened in the engine.
    static constexpr int kMaxEnginePages = 400;
    // Pages whose items are built ahead of use after attaching, one per step.
    static constexpr int kWarmUpPages = 40;
    static constexpr int kWarmUpStepMs = 12;
    // The longer side of the picture a scanned page is recognised from.
    static constexpr double kRecognitionSide = 2400;

    EditableComponentStore();
    ~EditableComponentStore() override;

    // Empties every cache and hidden set, follows `document`'s page insertions and removals
    // (none: follows nothing) and starts the warm-up.
    void attach(const std::shared_ptr<PdfDocument> &document);

    // The page's visible items: its text blocks, then its pictures, then recognised blocks.
    // `allowRecognition` lets a page that looks scanned be recognised (once per entry).
    QList<EditableComponent> components(const std::shared_ptr<PdfPage> &page, bool allowRecognition);
    // The page's engine shapes; none on a rotated page or without the engine.
    QList<PDFiumShapeInfo> shapes(const std::shared_ptr<PdfPage> &page);

    // Throws the caches away; hidden items, the document and its observation stay.
    void reset();

    // The stable identifier of the page, the bounds rounded to whole points and the text:
    // "<UUID>|72,700,200,14|Total".
    static QString componentKey(const EditableComponent &component, PdfPage &page);

    // For the in-place editor after it swapped a rewritten page in: forgets both page objects.
    void removeEntries(const PdfPage &page);
    // After the in-place editor swapped rewritten pages in: the replaced and the new pages'
    // items are forgotten, every other page keeps its cache, and the engine reads the
    // document from `bytes` (the rewrite's result) instead of serialising it again.
    void adoptRewrite(const std::vector<const PdfPage *> &pages, const QByteArray &bytes);
    bool hasEntry(const PdfPage &page) const;
    bool hasShapeEntry(const PdfPage &page) const;

    // Items never to be returned, by id (until the page's items are rebuilt) or by key.
    QSet<QUuid> hidden;
    QSet<QString> hiddenKeys;

    // Called after recognised text was added to a page.
    std::function<void()> onChange;

    // Reads a picture of a page on the background thread it is called on and hands the blocks
    // to the completion on the main queue; the text recogniser by default.
    std::function<void(const QImage &, const Rect &, PDFContentAnalyzer::RecognitionCompletion)> recognizer =
        PDFContentAnalyzer::recognizeText;

    // While true, page insertions and removals leave the caches alone (a page reload).
    bool suppressInvalidation = false;
    // Bytes of the attached document as it is now, to open the engine copy from instead of
    // serialising the document; dropped whenever the caches are thrown away.
    std::optional<QByteArray> seedData;

    // Whether the attached document has more pages than the engine is opened for.
    bool exceedsEnginePages() const;

    qint64 generation() const { return generation_; }
    bool hasEngineDocument() const { return bool(pdfiumDocument_); }
    bool pdfiumUnavailable() const { return pdfiumUnavailable_; }

    // Appends recognised blocks to the page's entry, unless the caches were thrown away since
    // recognition started (`startedGeneration`), nothing was found or the entry is gone.
    void mergeRecognition(const std::shared_ptr<PdfPage> &page, qint64 startedGeneration,
                          const QList<EditableComponent> &recognized);

private:
    struct Entry {
        std::weak_ptr<PdfPage> page; // guards against a new page at a freed page's address
        QList<EditableComponent> components;
        int rotation = 0;
        bool ocrRequested = false;
        bool looksScanned = false;
    };
    struct ShapeEntry {
        std::weak_ptr<PdfPage> page;
        QList<PDFiumShapeInfo> shapes;
    };
    using Signature = std::vector<quint64>;

    Signature pageSignature() const;
    static bool sameSignature(const Signature &a, const Signature &b);
    PDFiumDocument *engineDocument();
    Entry *entryFor(const PdfPage &page);
    // The page's index in the attached document; none for a page of any other document,
    // whose index would name another page of the engine copy.
    std::optional<int> attachedIndex(const PdfPage &page) const;
    void requestRecognition(const std::shared_ptr<PdfPage> &page);
    void pagesChanged();
    void scheduleWarmUp();
    void warmUpStep(int index, qint64 startedGeneration, int limit);

    std::map<const PdfPage *, Entry> entries_;
    std::map<const PdfPage *, ShapeEntry> shapeEntries_;
    qint64 generation_ = 0;
    std::weak_ptr<PdfDocument> document_;
    std::unique_ptr<PDFiumDocument> pdfiumDocument_;
    bool pdfiumUnavailable_ = false;
    std::vector<QMetaObject::Connection> documentObservers_;
    Signature lastPageSignature_;
    Signature snapshotSignature_;
    // Recognition running in the background holds this weakly to find out whether the
    // store still exists when its results arrive.
    std::shared_ptr<EditableComponentStore *> self_;
};

} // namespace qmd
