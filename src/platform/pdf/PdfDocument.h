#pragma once
// A PDF document as the rest of the program sees it: a live object holding page objects
// whose identity survives reordering, document information, an outline, search and the
// bytes it writes. Main thread only (rendering and text extraction of pages may run
// elsewhere through page snapshots, see PdfPage.h).

#include "platform/pdf/PdfSelection.h"
#include "platform/pdf/PdfTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qmd {

class PdfPage;
class PdfOutline;
struct PdfDocumentData;

// The document information entries. An absent value means the entry is not in the file;
// an empty text is an entry holding the empty string.
struct PdfDocumentAttributes {
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> subject;
    std::optional<QString> keywords;
    std::optional<QString> creator;
    std::optional<QString> producer;
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> modificationDate;

    friend bool operator==(const PdfDocumentAttributes &, const PdfDocumentAttributes &) = default;
};

struct PdfOpenResult;

class PdfDocument : public QObject, public std::enable_shared_from_this<PdfDocument> {
    Q_OBJECT
public:
    // An empty document without pages.
    static std::shared_ptr<PdfDocument> create();
    // A file or bytes MuPDF cannot load is refused with a plain explanation for the user.
    static PdfOpenResult open(const QString &path);
    static PdfOpenResult fromData(const QByteArray &bytes);

    ~PdfDocument() override;

    // Protection. A locked document has pages but nothing can be read until it is unlocked.
    bool isEncrypted() const;
    bool isLocked() const;
    bool unlock(const QString &password);
    bool allowsPrinting() const;
    bool allowsCopying() const;

    // Pages. `page` creates page objects on first use; the same object comes back every time.
    int pageCount() const;
    // The page count as the file states it, without the walk over the page tree that finds a
    // count claiming pages that aren't there (pageCount makes it when no check has yet): for
    // laying out a long document at once. A count found wrong later sends pagesReread.
    int statedPageCount() const;
    std::shared_ptr<PdfPage> page(int index) const;
    // An identity for each page of the list, without making page objects: a page keeps its
    // own wherever it moves in the list and brings it back when it returns, so two lists that
    // give the same identities hold the same pages in the same order.
    std::vector<quint64> pageIdentities() const;
    // Whether the page at `index` may hold an annotation of `subtype` ("Text", …): read from
    // the file for a page whose object isn't made yet, without making it; true for one that
    // is (its annotations are asked) and wherever the file can't tell.
    bool pageMayHoldAnnotation(int index, const QByteArray &subtype) const;
    std::optional<int> index(const PdfPage &page) const;
    // The boxes and rotation of the page at `index` read from the file without making its page
    // object, for laying out many pages. Cached per page and kept current by the changes that
    // send the page notices below.
    PdfPageGeometry pageGeometry(int index) const;

    // Puts a page at `index` (0...pageCount). A page of another document (or an attached page
    // of this one) is copied in, the source untouched, and the copy is returned; a detached
    // page (removed earlier, or made from an image) goes in as the same object. Returns the
    // page now at `index`, or null when nothing was inserted.
    std::shared_ptr<PdfPage> insertPage(const std::shared_ptr<PdfPage> &page, int index);
    // Puts `page` in place of the page at `index` without taking a page out of the page
    // tree: the page dictionary there stays the same object (outline items, links, named
    // destinations and form widgets keep pointing at it) and takes the new page's content,
    // resources, boxes and rotation. Objects it already holds are not copied again: a page
    // of this document coming back takes back its own objects, and a page of bytes written
    // from this document shares what it left unchanged. The page object that stood there
    // becomes detached, holding what it showed. With `keepAnnotations` the annotation
    // dictionaries stay as they are and their objects move to the returned page; without,
    // the page gets the new page's annotations and form fields follow the widgets that
    // left and came. A detached `page` goes in as itself, any other as a new page object,
    // which is returned; null when nothing changed.
    std::shared_ptr<PdfPage> replacePage(int index, const std::shared_ptr<PdfPage> &page, bool keepAnnotations);
    // The removed page object stays valid, detached, for whoever holds it.
    bool removePage(int index);
    bool exchangePage(int indexA, int indexB);
    // Moves the page at `from` so that it ends up at `to` (counted after the removal).
    bool movePage(int from, int to);

    // A complete rewrite of the document with its current pages and annotations, garbage
    // collected: nothing removed survives in the bytes. Never protected.
    std::optional<QByteArray> dataRepresentation() const;
    // The same, but every object keeps its number, for bytes handed to the page engine:
    // a page that comes back from it is matched with this document's own objects.
    std::optional<QByteArray> dataRepresentationForRewrite() const;
    // Writes the document to `path` (see PdfWriteOptions for protection).
    bool write(const QString &path, const PdfWriteOptions &options = {}) const;
    std::optional<QByteArray> dataRepresentation(const PdfWriteOptions &options) const;

    PdfDocumentAttributes documentAttributes() const;
    void setDocumentAttributes(const PdfDocumentAttributes &attributes);
    // The XML of the catalog's metadata stream (decoded); none when there is none. Setting
    // none takes the stream out of the catalog.
    std::optional<QByteArray> metadataXML() const;
    void setMetadataXML(const std::optional<QByteArray> &xml);

    // The outline tree read from the file on first use; null when the document has none.
    // Changes to the tree are written with the document.
    std::shared_ptr<PdfOutline> outlineRoot() const;
    void setOutlineRoot(const std::shared_ptr<PdfOutline> &root);

    // Every occurrence of `text`, in document order.
    std::vector<PdfSelection> findString(const QString &text, PdfFindOption options) const;

    PdfDocumentData &data() const { return *data_; }

signals:
    void pageInserted(qmd::PdfPage *page, int index);
    void pageRemoved(qmd::PdfPage *page, int index);
    // The content, annotations, boxes or rotation of a page changed.
    void pageChanged(qmd::PdfPage *page);
    void unlocked();
    // The page list was read again (a page tree whose count lied, or a damaged file mended):
    // the count, the pages' geometry and which page object is where may all differ.
    void pagesReread();

private:
    PdfDocument();
    std::unique_ptr<PdfDocumentData> data_;
    friend struct PdfDocumentData;
};

struct PdfOpenResult {
    std::shared_ptr<PdfDocument> document;
    QString failureReason; // set when document is null

    explicit operator bool() const { return document != nullptr; }
};

} // namespace qmd
