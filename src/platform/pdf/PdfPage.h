#pragma once
// A page object. It keeps its identity while it moves within its document, stays valid
// (detached, content frozen) after it is removed, and can carry values attached by key.
// Every rectangle and point here is in page space: PDF user space of the page as stored,
// unrotated, y up, in points.
//
// Threads: mutation and snapshot() are main-thread only. A snapshot is immutable and may be
// rendered or read for text on any thread; the convenience calls render(), string() and the
// selection queries use the current snapshot and are meant for the main thread.

#include "platform/pdf/PdfSelection.h"
#include "platform/pdf/PdfTypes.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qmd {

class PdfAnnotation;
class PdfDocument;
class PdfPageAnnotations;
class PdfTextPage;
struct PdfPageData;
struct PdfPageSnapshotData;

// Lets a caller stop a render from another thread.
class PdfRenderCancel {
public:
    PdfRenderCancel();
    ~PdfRenderCancel();
    PdfRenderCancel(const PdfRenderCancel &) = delete;
    PdfRenderCancel &operator=(const PdfRenderCancel &) = delete;
    void cancel();
    bool isCancelled() const;

    struct Cookie;
    Cookie &cookie() const { return *cookie_; }

private:
    std::unique_ptr<Cookie> cookie_;
};

// An immutable picture of a page taken on the main thread: display lists of its content and
// of its visible annotations plus the page geometry of that moment.
class PdfPageSnapshot {
public:
    ~PdfPageSnapshot();
    // RGBA (premultiplied) picture; null when refused (size caps), failed or cancelled. A
    // recording cut short with clips or groups still open gives what was drawn.
    QImage render(const PdfRenderOptions &options, const PdfRenderCancel *cancel = nullptr) const;
    // The same into `target`, whose memory is drawn over again when it has the picture's
    // size and format already (and no other holder); false as render() would give null,
    // `target` then holding no picture to use.
    bool renderInto(QImage &target, const PdfRenderOptions &options, const PdfRenderCancel *cancel = nullptr) const;
    // The displayed page fitted into `size`, aspect kept; null when empty or failed.
    QImage thumbnail(QSize size, PdfDisplayBox box = PdfDisplayBox::Crop) const;
    // The text of the page content (annotations excluded); built on first use, thread-safe.
    std::shared_ptr<const PdfTextPage> textPage() const;
    Rect bounds(PdfDisplayBox box) const;
    int rotation() const;

    PdfPageSnapshotData &data() const { return *data_; }
    explicit PdfPageSnapshot(std::unique_ptr<PdfPageSnapshotData> data);

private:
    std::unique_ptr<PdfPageSnapshotData> data_;
};

// What a content scan reports for a "Do" operator.
struct PdfContentXObject {
    enum class Kind { Image, Form, Other };
    Kind kind = Kind::Other;
    QString name;                 // resource name without the slash
    AffineTransform ctm;          // transform in effect at the Do (form matrix not applied)
    AffineTransform formMatrix;   // the form's /Matrix (identity when absent or malformed)
    Rect formBBox;                // the form's /BBox in form space
    bool formHasResources = false;
    Rect placedBounds;            // image: the unit square through ctm, in page space
    int imageWidth = 0, imageHeight = 0;
};

// Receives the placement operators of a page's content, in order. Return true from
// drawXObject for a form to have its content scanned in turn (between beginForm/endForm),
// with the caller's resources when the form has none of its own.
class PdfContentVisitor {
public:
    virtual ~PdfContentVisitor() = default;
    virtual void saveState() {}                                   // q
    virtual void restoreState() {}                                // Q
    virtual void concatenate(const AffineTransform &) {}          // cm
    virtual bool drawXObject(const PdfContentXObject &) { return false; } // Do
    // An inline picture (BI … ID … EI), placed over the unit square by the current matrix.
    virtual void drawInlineImage(const Rect & /*placedBounds*/) {}
    virtual void beginForm(const PdfContentXObject &) {}
    virtual void endForm() {}
};

// A page made from a picture (flattened and image-only pages).
struct PdfImagePageOptions {
    std::optional<Rect> mediaBox;         // default: the picture's size at 72 dpi
    std::optional<double> jpegQuality;    // 0...1: JPEG; absent: lossless (with alpha kept)
};

class PdfPage : public QObject, public std::enable_shared_from_this<PdfPage> {
    Q_OBJECT
public:
    ~PdfPage() override;

    // Null while the page is detached.
    std::shared_ptr<PdfDocument> document() const;
    // Index in its document, none while detached.
    std::optional<int> index() const;

    // Values attached by key (the workspace stores its stable page identifier here).
    QVariant attachedValue(const QString &key) const;
    void setAttachedValue(const QString &key, const QVariant &value);

    Rect bounds(PdfDisplayBox box) const;
    void setBounds(PdfDisplayBox box, const Rect &rect);
    int rotation() const;
    // Multiples of 90 only (others are refused); stored normalised to 0, 90, 180 or 270.
    bool setRotation(int degrees);

    // Annotations (implemented with the annotation objects in PdfPageAnnotations.cpp).
    std::vector<std::shared_ptr<PdfAnnotation>> annotations() const;   // loaded lazily
    void addAnnotation(const std::shared_ptr<PdfAnnotation> &annotation);
    void removeAnnotation(const std::shared_ptr<PdfAnnotation> &annotation);

    // Text of the page content.
    QString string() const;
    int numberOfCharacters() const;
    Rect characterBounds(int index) const;
    // Index of the character under the point, -1 when none.
    int characterIndex(Point point) const;
    PdfSelection selection(int start, int length) const;
    PdfSelection selection(const Rect &rect) const;
    PdfSelection selection(Point from, Point to) const;
    PdfSelection selectionForWord(Point point) const;
    PdfSelection selectionForLine(Point point) const;
    std::shared_ptr<const PdfTextPage> textPage() const;

    // Rendering through the current snapshot (main thread).
    QImage render(const PdfRenderOptions &options, const PdfRenderCancel *cancel = nullptr) const;
    // The displayed page fitted into `size`, aspect kept.
    QImage thumbnail(QSize size, PdfDisplayBox box = PdfDisplayBox::Crop) const;
    std::shared_ptr<const PdfPageSnapshot> snapshot() const;
    // Drops the render snapshot and text and sends the change notices, so views draw the
    // page afresh; the page itself is left as it is.
    void invalidateRendering();

    // A one-page document of this page with its annotations.
    std::optional<QByteArray> dataRepresentation() const;

    // Walks the page content (not annotations) reporting q/Q/cm/Do; false when the content
    // could not be read.
    bool scanContents(PdfContentVisitor &visitor) const;

    // A detached page showing the picture.
    static std::shared_ptr<PdfPage> fromImage(const QImage &image, const PdfImagePageOptions &options = {});

    PdfPageData &data() const { return *data_; }
    explicit PdfPage(std::unique_ptr<PdfPageData> data);

signals:
    // Content, annotations, boxes or rotation changed.
    void changed();

private:
    std::unique_ptr<PdfPageData> data_;
    QHash<QString, QVariant> attached_;

public:
    // Owned by the annotation code; null until annotations() was first asked for.
    mutable std::unique_ptr<PdfPageAnnotations> annotationState_;
};

// Lets `to` (a page of another document) draw with the fonts `from` has loaded, wherever both
// name under the same name a font object holding exactly the same: a page opened again from
// an edit's bytes then reads none of its unchanged fonts again. Main thread.
void shareLoadedFonts(const PdfPage &from, const PdfPage &to);

} // namespace qmd
