#pragma once
// Internal to src/platform/pdf: the MuPDF side of the layer. Only .cpp files of this folder
// (and test support) include this header.

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace qmd {

// The calling thread's MuPDF context: a clone of one base context that carries the locks,
// so every thread may use MuPDF at once (each with its own objects).
fz_context *pdfContext();

// The MuPDF document the page lives in now (its document's, or the private one-page
// document of a detached page) and its page dictionary (an indirect reference owned by the
// page, valid until the page moves; PdfPageAnnotations::rebind is called when it does).
pdf_document *rawDocument(const PdfPage &page);
pdf_obj *rawPageObject(const PdfPage &page);
// Drops the page's render snapshot and text and sends the change notices. Called by the
// annotation code after every change to the page's annotations.
void notePageContentChanged(PdfPage &page);

// A MuPDF stream reading the file at `path` (throws when it cannot be opened).
fz_stream *openFileStream(fz_context *ctx, const char *path);
// The same on an open file, which the stream closes when dropped.
fz_stream *openDescriptorStream(fz_context *ctx, int fd);
// A new descriptor of the file a stream of openFileStream reads; -1 for other streams.
int duplicateFileDescriptor(fz_stream *stream);

// The bytes a document was opened from, for opening them once more on another thread: the
// same open file (not whatever is at its path by then) or the same buffer.
struct PdfReopen {
    int fd = -1;
    fz_buffer *buffer = nullptr;
    PdfReopen() = default;
    PdfReopen(const PdfReopen &) = delete;
    PdfReopen &operator=(const PdfReopen &) = delete;
    ~PdfReopen();
    // A stream on the bytes; the descriptor is handed to the stream, so only once.
    fz_stream *open(fz_context *ctx);
};

// Runs MuPDF calls; false when MuPDF threw. The body must not create C++ objects with
// destructors (a MuPDF error unwinds it with longjmp): keep results in variables of the
// caller, typically RAII owners declared before the call.
template <typename Body>
bool pdfTry(fz_context *ctx, Body &&body)
{
    bool ok = true;
    fz_try(ctx) { body(); }
    fz_always(ctx) {}
    fz_catch(ctx) { ok = false; }
    return ok;
}

// Owners that drop with the releasing thread's context.
struct PdfDrop {
    void operator()(fz_display_list *p) const { fz_drop_display_list(pdfContext(), p); }
    void operator()(fz_pixmap *p) const { fz_drop_pixmap(pdfContext(), p); }
    void operator()(fz_device *p) const { fz_drop_device(pdfContext(), p); }
    void operator()(fz_stext_page *p) const { fz_drop_stext_page(pdfContext(), p); }
    void operator()(fz_buffer *p) const { fz_drop_buffer(pdfContext(), p); }
    void operator()(fz_output *p) const { fz_drop_output(pdfContext(), p); }
    void operator()(fz_stream *p) const { fz_drop_stream(pdfContext(), p); }
    void operator()(fz_image *p) const { fz_drop_image(pdfContext(), p); }
    void operator()(fz_colorspace *p) const { fz_drop_colorspace(pdfContext(), p); }
    void operator()(pdf_obj *p) const { pdf_drop_obj(pdfContext(), p); }
    void operator()(pdf_page *p) const { fz_drop_page(pdfContext(), &p->super); }
    void operator()(pdf_document *p) const { pdf_drop_document(pdfContext(), p); }
    void operator()(pdf_processor *p) const { pdf_drop_processor(pdfContext(), p); }
};
template <typename T>
using PdfOwned = std::unique_ptr<T, PdfDrop>;

// One MuPDF document, shared by the PdfDocument and by pages that still live in it.
struct PdfDocHandle {
    explicit PdfDocHandle(pdf_document *d) : doc(d) {}
    ~PdfDocHandle() { pdf_drop_document(pdfContext(), doc); }
    PdfDocHandle(const PdfDocHandle &) = delete;
    PdfDocHandle &operator=(const PdfDocHandle &) = delete;
    pdf_document *doc = nullptr;
};
using PdfDocRef = std::shared_ptr<PdfDocHandle>;

struct PdfPageSnapshotData {
    ~PdfPageSnapshotData();
    std::weak_ptr<PdfPage> page;
    fz_display_list *contents = nullptr;     // in MuPDF page space
    fz_display_list *annotations = nullptr;  // visible annotations and widgets
    fz_matrix pageCtm = fz_identity;         // page space -> MuPDF page space
    Rect boxes[5];                           // by PdfDisplayBox, page space
    int rotation = 0;
    mutable std::mutex textMutex;
    mutable std::shared_ptr<const PdfTextPage> text;
};

struct PdfPageData {
    PdfDocRef raw;                      // the MuPDF document holding the page now
    int objectNumber = 0;               // its page dictionary there
    pdf_obj *pageRef = nullptr;         // kept indirect reference to it
    std::weak_ptr<PdfDocument> owner;   // null while detached
    bool detached = false;              // lives in a private one-page document
    quint64 listId = 0;                 // its identity in a page list (PdfDocumentData::pageIds)

    // Where a detached page came from, so putting it back restores references to it and
    // from it (links to other pages of that document).
    std::weak_ptr<PdfDocHandle> origin;
    int originObjectNumber = 0;
    std::unordered_map<int, int> placeholders; // private object -> origin page object
    // Private object -> the origin's object it was copied from. A page coming home takes
    // these objects back instead of copies: its content, resources and annotation
    // dictionaries are the very objects that outlines, links and form fields know.
    std::unordered_map<int, int> originObjects;

    // Caches; main thread fills, any thread may read the snapshot pointer.
    mutable std::mutex cacheMutex;
    mutable std::shared_ptr<PdfPageSnapshot> snapshot;
    // Position in the process-wide list that bounds how many pages keep a snapshot.
    std::list<PdfPageData *>::iterator lruPosition;
    bool inLru = false;

    ~PdfPageData();

    void setLocation(PdfDocRef doc, int num);
    void dropCaches();
};

// Page geometry by page index, read from the page dictionaries without page objects: in a
// walk of the page tree taken as far as the pages asked for, or page by page through MuPDF's
// lookup when the tree is not sound enough for the walk to be sure to meet the pages in the
// lookup's order. The document keeps it current when pages change, come or go (main thread).
class PdfPageGeometryCache {
public:
    PdfPageGeometryCache() = default;
    PdfPageGeometryCache(const PdfPageGeometryCache &) = delete;
    PdfPageGeometryCache &operator=(const PdfPageGeometryCache &) = delete;
    ~PdfPageGeometryCache();

    PdfPageGeometry geometry(pdf_document *doc, int index, int count);
    // The page dictionary's object number when it is already known (0: not a page object).
    std::optional<int> knownObjectNumber(pdf_document *doc, int index) const;

    void pageInserted(pdf_document *doc, int index, int objectNumber);
    void pageRemoved(int index);
    void pageMoved(int from, int to);
    void pageChanged(pdf_document *doc, int objectNumber);
    void clear();

private:
    struct Entry {
        fz_rect boxes[5];
        int objectNumber = 0;
        short rotation = 0;
        bool read = false;
    };
    enum class Source { none, tree, lookup };
    // A page tree node on the walk's path, kept alive in case MuPDF repairs the file meanwhile.
    struct TreeLevel {
        pdf_obj *node = nullptr;  // kept
        pdf_obj *kids = nullptr;  // kept
        int next = 0;
        int length = 0;
        int declaredCount = 0;    // the node's /Count
        int pagesBefore = 0;      // pages met before the node
        bool checksCount = true;  // the root's /Count is the document's page count, checked apart
    };

    bool stale(pdf_document *doc) const;
    void startWalk(fz_context *ctx, pdf_document *doc, int count);
    bool walkStep(fz_context *ctx);
    void walkThrough(pdf_document *doc, int index);
    void giveUpWalk(fz_context *ctx);
    void dropPath(fz_context *ctx);
    bool walkedWhole() const;
    static void readEntry(fz_context *ctx, pdf_obj *pageObj, Entry &entry);
    static void readEntry(fz_context *ctx, pdf_document *doc, int objectNumber, Entry &entry);

    std::vector<Entry> entries_;
    Source source_ = Source::none;
    bool builtAfterRepair_ = false;
    bool repairedAtStart_ = false;
    std::vector<TreeLevel> path_; // the walk's place; empty once it is over
    int count_ = 0;               // pages the walk expects
    int walked_ = 0;              // pages it met
    int settled_ = 0;             // entries before this one are what the lookup gives
};

struct PdfGraft;
struct PdfDamageCheck;

// The document's page count, its page tree mended in memory where the tree lies; -1 when
// MuPDF cannot tell.
int trustedPageCount(fz_context *ctx, pdf_document *doc);
// The same without looking the last page up: `checked` false when that is still to be done
// (lastPageIsThere) before the count can be trusted.
int statedPageCount(fz_context *ctx, pdf_document *doc, bool *checked);
bool lastPageIsThere(fz_context *ctx, pdf_document *doc, int count);

struct PdfDocumentData {
    PdfDocument *self = nullptr;
    PdfDocRef raw;
    mutable std::vector<std::shared_ptr<PdfPage>> pages; // one per page, created on demand
    // An identity for each page of the list, pages not yet made included: a page object takes
    // its place's when made, keeps it wherever it moves in the list, and brings it back when it
    // returns. Unique in the process.
    std::vector<quint64> pageIds;
    static std::vector<quint64> newPageIds(size_t count);
    // The page's identity, a new one when it has none yet.
    static quint64 idOf(PdfPage &page);
    bool wasEncrypted = false;
    // MuPDF's own test for a needed password authenticates with the empty password again,
    // which would replace the key of a document unlocked with a real one; so it is asked once.
    bool locked = false;
    QString password;                  // the one that unlocked it
    mutable bool outlineLoaded = false;
    mutable std::shared_ptr<PdfOutline> outline;
    bool outlineEdited = false;
    // Page dictionaries taken out of the page tree. Outline items and links elsewhere may
    // still point at them; the written copy empties them so their content is not written.
    std::unordered_set<int> removedPageObjects;
    mutable PdfPageGeometryCache geometry;
    // Counts insertions and removals, so a view can tell whether it has seen every notice.
    quint64 pageListVersion = 0;
    // Whether the file needs MuPDF's mend (PdfDocumentMend.cpp): found on a worker, and the
    // mend made before the first change. `mended` once that can no longer lose a change.
    std::shared_ptr<PdfDamageCheck> damageCheck;
    bool mended = true;
    std::shared_ptr<PdfReopen> reopen; // kept while locked, for the check after unlocking
    // Whether the page count is known to be right (see statedPageCount): the check for damage
    // answers it, or checkPageCount does.
    bool countChecked = true;

    static std::shared_ptr<PdfDocument> adopt(PdfDocRef raw);
    std::shared_ptr<PdfPage> makePage(int num, bool detached) const;
    void writeOutline();
    // Moves the attached page's dictionary into a private one-page document (annotations
    // left out with `withoutAnnots`) and makes the page a detached object remembering
    // where it came from; the dictionary in this document is left as it is. False when
    // MuPDF failed, with nothing changed.
    bool detach(PdfPage &page, bool withoutAnnots);
    // Prepares the graft that brings a page's dictionary (and what it references) into
    // this document: a page of this document coming home maps back to its own objects.
    bool comesHome(const PdfPageData &pd) const;
    // The page object now stands for the dictionary `num` of this document.
    void attachAt(PdfPageData &pd, int num);
    void prepareGraft(PdfGraft &graft, const PdfPageData &pd) const;
    // Starts finding out whether the file opened from `source` needs a mend.
    void checkForDamage(std::shared_ptr<PdfReopen> source);
    void stopDamageCheck();
    // Whether the answer is in (or no longer needed).
    bool damageKnown() const;
    // Mends the file now if it needs it (or when that is not known yet, reading every object
    // as the check would); called before anything changes the document or reads all of it.
    void mendBeforeEditing();
    // Makes the page count right if it is not known to be: from the check's answer, else by
    // looking the last page up here.
    void checkPageCount();
    // After the page tree was counted again or the file mended: page objects go to where
    // their dictionaries are now, their caches dropped after a mend, and views are told.
    void pagesReread(int count, bool mendedNow);
};

// The same for the document the page belongs to, if any.
void mendBeforeEditing(const PdfPage &page);

// Copies the page dictionary `srcNum` of `src` into `dst` with everything it references
// (annotations included; references to other pages are resolved by `foreignPage`, which
// returns an owned object or null). `reuseNum`, when not 0, is the object number in dst
// that receives the page dictionary. Returns the page's object number in dst; throws
// (MuPDF) on failure.
struct PdfGraft {
    pdf_document *src = nullptr;
    pdf_document *dst = nullptr;
    int srcPageNum = 0;
    int reuseNum = 0;
    std::unordered_map<int, int> map; // src object -> dst object
    // src object number of another page -> dst object number (0 = drop the reference)
    std::function<int(int)> foreignPage;
    // src object -> a dst object that may hold the same thing (0: none). It is shared
    // instead of copied when both hold equal values throughout (streams byte for byte).
    // Never consulted under /Annots: an annotation belongs to one page.
    std::function<int(int)> candidate;
    // The page's /Annots stays behind.
    bool skipAnnots = false;
    // src object -> the dst object it was copied from, for a page coming home: taken back
    // instead of copied (annotations of the page itself written back into it).
    std::unordered_map<int, int> origins;
};
// Not inside pdfTry: it manages its own MuPDF errors. Returns 0 on failure.
int graftPage(fz_context *ctx, PdfGraft &graft);
// Copies any object the same way (owned result, null on failure or for dropped references).
pdf_obj *graftObject(fz_context *ctx, PdfGraft &graft, pdf_obj *obj);
// Puts the page dictionary `srcNum` of graft.src into the page dictionary `dstNum` of
// graft.dst, which stays the same object in its place in the page tree: content, resources,
// boxes, rotation and the rest of the page's own entries are the source's (inherited ones
// made its own, so nothing of the old parent leaks in), while /Parent and /StructParents
// stay. With keepAnnots its /Annots stays too; otherwise it gets the source's. Returns
// false on failure, when the destination may be half written.
bool graftOntoPage(fz_context *ctx, PdfGraft &graft, int dstNum, bool keepAnnots);

// Form fields follow their widgets: widget annotations (object numbers) that left the
// pages take their fields out of /AcroForm (a field goes once no widget of it is left),
// and widgets that came onto a page bring their fields in. `from`, when given, lends its
// /AcroForm defaults (/DA, /DR) to a document that has none.
void formWidgetsLeft(fz_context *ctx, pdf_document *doc, const std::vector<int> &widgets);
void formWidgetsArrived(fz_context *ctx, pdf_document *doc, const std::vector<int> &widgets,
                        pdf_document *from = nullptr);
// The widget annotations in a page dictionary's /Annots.
std::vector<int> pageWidgets(fz_context *ctx, pdf_obj *pageDict);

// After a page's dictionary moved to another document or object (detached, put back):
// drops its caches, lets the annotation objects rebind and sends the change notices.
void notePageMoved(PdfPage &page);

bool isMainThread();

// The object number of the page's dictionary in `doc`, for references to the page written
// there (0: none). A page object that was swapped out of that document still stands for the
// dictionary it came from while that dictionary is in the page tree.
int pageObjectNumberIn(const PdfPage &page, pdf_document *doc);

// Loads the MuPDF page for a page object (main thread); null when it cannot be loaded.
pdf_page *loadRawPage(fz_context *ctx, const PdfPage &page);

// Serialises a whole document as a garbage-collected rewrite (see PdfDocument).
// `keepNumbers` collects without renumbering: every object keeps the number it has in the
// open document.
std::optional<QByteArray> writeDocumentBytes(const PdfDocument &document, const PdfWriteOptions &options,
                                             bool keepProtection, bool keepNumbers = false);
// A one-page document of the page with its annotations.
std::optional<QByteArray> writePageBytes(const PdfPage &page);
// The pieces of that rewrite, for writers of other copies: the final write options
// (collected, compressed, not encrypted), the final serialisation of a document of our own
// (null on failure), opening a buffer as a document (null on failure) and a buffer's bytes.
pdf_write_options finalOptions();
fz_buffer *serialiseFinal(fz_context *ctx, pdf_document *doc, const pdf_write_options &options);
pdf_document *openBuffer(fz_context *ctx, fz_buffer *buffer);
// The same for bytes, copied into a buffer of the document's own.
pdf_document *openBytes(fz_context *ctx, const QByteArray &bytes);
QByteArray toByteArray(fz_context *ctx, fz_buffer *buffer);
// Writes a document into a buffer; null on failure.
fz_buffer *serialise(fz_context *ctx, pdf_document *doc, const pdf_write_options &options);
// As the page editors write: collected without renumbering, compressed.
std::optional<QByteArray> editedBytes(fz_context *ctx, pdf_document *doc);
// Objects nested deeper than this are taken as a loop a copy must not follow.
constexpr int kMaxCopyDepth = 200;
// Deeper than any real form field tree.
constexpr int kMaxFieldDepth = 32;
// For copies drawn from pages (any thread, the caller's own document): the page's text as
// extracted (empty when it has none), and the page as displayed on white at `scale` pixels
// per point, `origin` getting the picture's top left in MuPDF's page space.
QString pageText(fz_context *ctx, pdf_page *page);
QImage renderPage(fz_context *ctx, pdf_page *page, double scale, fz_point *origin);

std::shared_ptr<PdfOutline> readOutline(const PdfDocument &document);

// A turn in degrees as 0, 90, 180 or 270: the nearest quarter turn.
int normalisedRotation(int degrees);
// The boxes (by PdfDisplayBox) and rotation (normalised) of a page dictionary, as page
// objects report them.
void readPageBoxes(fz_context *ctx, pdf_obj *pageObj, fz_rect boxes[5], int *rotation);

// Page geometry helpers.
Rect toRect(fz_rect r);
fz_rect toFz(const Rect &r);
AffineTransform toAffine(fz_matrix m);

} // namespace qmd
