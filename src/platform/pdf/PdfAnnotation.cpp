/*
 * Holds an annotation's properties in memory and carries each change into its dictionary in the
 * page's file. A setter first asks isReadOnly, then stores the new value, then calls
 * applyAnnotationChange with the bit of the property that changed. That function gathers bits in
 * `pending` and, when the annotation's page is alive, has flushAnnotation write them and renew the
 * appearance before the page is told. Without a page the bits wait in `pending`. Plain getters
 * answer from the held values, while fileAppearance and render go to the bound dictionary, so they
 * give nothing for an annotation that is on no page.
 */
#include "platform/pdf/PdfAnnotationPrivate.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// Searched from both sides, by typeName and kindForType. `unknown` has no row on purpose: both
// searches fall through to it. A new kind needs a row here, or its name comes out as "Unknown" and
// its subtype is read as `unknown`.
const struct {
    PdfAnnotationKind kind;
    const char *name;
} kTypeNames[] = {
    {PdfAnnotationKind::highlight, "Highlight"}, {PdfAnnotationKind::underline, "Underline"},
    {PdfAnnotationKind::strikeOut, "StrikeOut"}, {PdfAnnotationKind::squiggly, "Squiggly"},
    {PdfAnnotationKind::text, "Text"},           {PdfAnnotationKind::freeText, "FreeText"},
    {PdfAnnotationKind::ink, "Ink"},             {PdfAnnotationKind::square, "Square"},
    {PdfAnnotationKind::circle, "Circle"},       {PdfAnnotationKind::line, "Line"},
    {PdfAnnotationKind::link, "Link"},           {PdfAnnotationKind::stamp, "Stamp"},
    {PdfAnnotationKind::popup, "Popup"},         {PdfAnnotationKind::widget, "Widget"},
};

// Chooses by `v.kind`, so the kind must be set before the call. Kinds that reach `default`, such
// as free text, keep what PdfAnnotationValues starts with.
void setDefaults(PdfAnnotationValues &v)
{
    switch (v.kind) {
    case PdfAnnotationKind::highlight:
        v.color = QColor(255, 255, 0);
        break;
    case PdfAnnotationKind::underline:
        v.color = QColor(0, 160, 0);
        break;
    case PdfAnnotationKind::strikeOut:
        v.color = QColor(255, 0, 0);
        break;
    case PdfAnnotationKind::squiggly:
        v.color = QColor(255, 0, 255);
        break;
    case PdfAnnotationKind::text:
        v.color = QColor(255, 255, 0);
        v.iconName = QStringLiteral("Note");
        break;
    case PdfAnnotationKind::ink:
    case PdfAnnotationKind::square:
    case PdfAnnotationKind::circle:
    case PdfAnnotationKind::line:
        v.color = QColor(0, 0, 0);
        v.border = PdfBorder{};
        break;
    case PdfAnnotationKind::stamp:
        v.color = QColor(255, 0, 0);
        v.stampName = QStringLiteral("Draft");
        break;
    case PdfAnnotationKind::link:
        // The zero width is set explicitly because PDF gives a link without a border entry a
        // visible border 1 point wide.
        v.border = PdfBorder{0, PdfBorderStyle::solid, {}};
        break;
    default:
        break;
    }
}

// Widgets are read only; and changes come from the main thread alone, since they reach the
// live document.
bool isReadOnly(const PdfAnnotationPrivate &d)
{
    // The thread test counts for annotations on no page too: a setter called from a worker thread
    // leaves even a free-standing object as it was.
    return d.values.kind == PdfAnnotationKind::widget || !isMainThread();
}

} // namespace

// Brings the bound dictionary up to date with `d.values`. When there is no binding, or the entry
// doesn't resolve to a dictionary, it returns early with `pending` intact, so the changes are
// still there for a later flush.
void flushAnnotation(PdfAnnotationPrivate &d, fz_context *ctx, pdf_document *doc, pdf_obj *pageObj)
{
    if (!d.binding)
        return;
    pdf_obj *entry = d.binding->entry.get();
    pdf_obj *dict = nullptr;
    // Read before anything is written, so it tells whether the dictionary had an appearance when
    // the flush began.
    bool hasAppearance = false;
    if (!pdfTry(ctx, [&] {
            dict = pdf_resolve_indirect(ctx, entry);
            hasAppearance = pdf_dict_get(ctx, dict, PDF_NAME(AP)) != nullptr;
        }) ||
        !pdf_is_dict(ctx, dict))
        return;
    // Filled by writeAnnotation; it stays 0 when nothing was pending.
    std::uint32_t changes = 0;
    if (d.pending)
        writeAnnotation(ctx, doc, pageObj, dict, d.values, d.pending, d.writtenBounds, &changes);
    // Must follow writeAnnotation, which is handed the bounds of the previous write; moved above
    // it, this would pass the new bounds as the old ones.
    if (d.pending & propBounds)
        d.writtenBounds = d.values.bounds;
    d.pending = 0;
    const bool drawn = d.values.kind != PdfAnnotationKind::popup && d.values.kind != PdfAnnotationKind::widget;
    // An annotation with nothing pending and an existing appearance keeps that appearance
    // untouched. A highlight with nothing pending but no AP has `changes` 0 and `drawn` true, so
    // it gets one. Pop-ups and widgets are not given one merely because it is missing.
    if (changes || (!hasAppearance && drawn))
        updateAppearance(ctx, doc, pageObj, entry, d);
}

// The value must already be in `d.values`, because the flush writes from there and `which` only
// says what to look at. The locked pointer keeps the page alive through all the steps below.
void applyAnnotationChange(PdfAnnotationPrivate &d, std::uint32_t which)
{
    d.pending |= which;
    std::shared_ptr<PdfPage> page = d.binding ? d.binding->page.lock() : nullptr;
    if (!page)
        return;
    // Comes before the raw document and page object are fetched, so the flush works on the page as
    // this call leaves it. The notice comes last, so whoever reacts to it finds the change already
    // written.
    mendBeforeEditing(*page);
    flushAnnotation(d, pdfContext(), rawDocument(*page), rawPageObject(*page));
    notePageContentChanged(*page);
}

// Sets the values directly rather than through the setters, so neither the thread check nor a
// write to a file is involved. The kind has to be in place before setDefaults.
PdfAnnotation::PdfAnnotation(PdfAnnotationKind kind, const Rect &bounds) : d_(std::make_unique<PdfAnnotationPrivate>())
{
    d_->values.kind = kind;
    d_->values.type = typeName(kind);
    d_->values.bounds = bounds.standardized();
    setDefaults(d_->values);
}

PdfAnnotation::PdfAnnotation(const QString &type, const Rect &bounds) : PdfAnnotation(kindForType(type), bounds)
{
    // The delegated constructor has set the type to "Unknown"; a name outside the table replaces
    // it, so "Watermark" gives kind `unknown` with type "Watermark". An empty name leaves
    // "Unknown".
    if (d_->values.kind == PdfAnnotationKind::unknown && !type.isEmpty())
        d_->values.type = type;
}

PdfAnnotation::~PdfAnnotation() = default;

QString PdfAnnotation::typeName(PdfAnnotationKind kind)
{
    for (const auto &e : kTypeNames)
        if (e.kind == kind)
            return QString::fromLatin1(e.name);
    return QStringLiteral("Unknown");
}

// The match is exact, including case: "Highlight" is found, "highlight" gives `unknown`.
PdfAnnotationKind PdfAnnotation::kindForType(const QString &type)
{
    for (const auto &e : kTypeNames)
        if (type == QLatin1String(e.name))
            return e.kind;
    return PdfAnnotationKind::unknown;
}

PdfAnnotationKind PdfAnnotation::kind() const { return d_->values.kind; }
QString PdfAnnotation::type() const { return d_->values.type; }

// Narrower than the PDF standard's term, which also counts notes, ink and stamps among others;
// here only the four kinds that mark text qualify.
bool PdfAnnotation::isMarkup() const
{
    const PdfAnnotationKind k = d_->values.kind;
    return k == PdfAnnotationKind::highlight || k == PdfAnnotationKind::underline ||
           k == PdfAnnotationKind::strikeOut || k == PdfAnnotationKind::squiggly;
}

std::shared_ptr<PdfPage> PdfAnnotation::page() const
{
    // The binding holds the page weakly, so this is also null once the page object is gone, even
    // if the binding remains.
    return d_->binding ? d_->binding->page.lock() : nullptr;
}

Rect PdfAnnotation::bounds() const { return d_->values.bounds; }

// A null rectangle is ignored and the old bounds stay. Quadrilateral, ink and line points are left
// alone, since they are relative to the origin of the bounds and move along with it.
void PdfAnnotation::setBounds(const Rect &bounds)
{
    if (isReadOnly(*d_) || bounds.isNull())
        return;
    d_->values.bounds = bounds.standardized();
    applyAnnotationChange(*d_, propBounds);
}

QColor PdfAnnotation::color() const { return d_->values.color; }

void PdfAnnotation::setColor(const QColor &color)
{
    if (isReadOnly(*d_))
        return;
    d_->values.color = color;
    applyAnnotationChange(*d_, propColor);
}

QString PdfAnnotation::contents() const { return d_->values.contents; }

void PdfAnnotation::setContents(const QString &contents)
{
    if (isReadOnly(*d_))
        return;
    d_->values.contents = contents;
    applyAnnotationChange(*d_, propContents);
}

QString PdfAnnotation::userName() const { return d_->values.userName; }

void PdfAnnotation::setUserName(const QString &name)
{
    if (isReadOnly(*d_))
        return;
    d_->values.userName = name;
    applyAnnotationChange(*d_, propUserName);
}

QDateTime PdfAnnotation::modificationDate() const { return d_->values.modificationDate; }

// 10:15:30.750 has its 750 ms subtracted and is held as 10:15:30.000, so the getter agrees with
// what the file stores. An invalid date clears the property.
void PdfAnnotation::setModificationDate(const QDateTime &date)
{
    if (isReadOnly(*d_))
        return;
    // Whole seconds: what the file can hold.
    d_->values.modificationDate = date.isValid() ? date.addMSecs(-date.time().msec()) : QDateTime();
    applyAnnotationChange(*d_, propModificationDate);
}

bool PdfAnnotation::isHidden() const { return d_->values.hidden; }

void PdfAnnotation::setHidden(bool hidden)
{
    if (isReadOnly(*d_))
        return;
    d_->values.hidden = hidden;
    applyAnnotationChange(*d_, propFlags);
}

std::optional<PdfBorder> PdfAnnotation::border() const { return d_->values.border; }

void PdfAnnotation::setBorder(const std::optional<PdfBorder> &border)
{
    if (isReadOnly(*d_))
        return;
    d_->values.border = border;
    applyAnnotationChange(*d_, propBorder);
}

QColor PdfAnnotation::interiorColor() const { return d_->values.interiorColor; }

void PdfAnnotation::setInteriorColor(const QColor &color)
{
    if (isReadOnly(*d_))
        return;
    d_->values.interiorColor = color;
    applyAnnotationChange(*d_, propInteriorColor);
}

std::vector<Point> PdfAnnotation::quadrilateralPoints() const { return d_->values.quadPoints; }

void PdfAnnotation::setQuadrilateralPoints(const std::vector<Point> &points)
{
    if (isReadOnly(*d_))
        return;
    d_->values.quadPoints = points;
    applyAnnotationChange(*d_, propQuadPoints);
}

std::vector<std::vector<Point>> PdfAnnotation::inkPaths() const { return d_->values.inkPaths; }

void PdfAnnotation::setInkPaths(const std::vector<std::vector<Point>> &paths)
{
    if (isReadOnly(*d_))
        return;
    d_->values.inkPaths = paths;
    applyAnnotationChange(*d_, propInkPaths);
}

// Marks the same bit as setInkPaths, so on a live page each call brings its own write and notice;
// for many strokes at once, setInkPaths does it in one.
void PdfAnnotation::addInkPath(const std::vector<Point> &path)
{
    if (isReadOnly(*d_))
        return;
    d_->values.inkPaths.push_back(path);
    applyAnnotationChange(*d_, propInkPaths);
}

Point PdfAnnotation::startPoint() const { return d_->values.startPoint; }

// Both ends of the line share one bit, as do the two line styles, so changing either end marks the
// pair for writing.
void PdfAnnotation::setStartPoint(Point point)
{
    if (isReadOnly(*d_))
        return;
    d_->values.startPoint = point;
    applyAnnotationChange(*d_, propLinePoints);
}

Point PdfAnnotation::endPoint() const { return d_->values.endPoint; }

void PdfAnnotation::setEndPoint(Point point)
{
    if (isReadOnly(*d_))
        return;
    d_->values.endPoint = point;
    applyAnnotationChange(*d_, propLinePoints);
}

PdfLineEnding PdfAnnotation::startLineStyle() const { return d_->values.startStyle; }

void PdfAnnotation::setStartLineStyle(PdfLineEnding style)
{
    if (isReadOnly(*d_))
        return;
    d_->values.startStyle = style;
    applyAnnotationChange(*d_, propLineStyles);
}

PdfLineEnding PdfAnnotation::endLineStyle() const { return d_->values.endStyle; }

void PdfAnnotation::setEndLineStyle(PdfLineEnding style)
{
    if (isReadOnly(*d_))
        return;
    d_->values.endStyle = style;
    applyAnnotationChange(*d_, propLineStyles);
}

QString PdfAnnotation::fontName() const { return d_->values.fontName; }
double PdfAnnotation::fontSize() const { return d_->values.fontSize; }

void PdfAnnotation::setFont(const QString &name, double size)
{
    if (isReadOnly(*d_))
        return;
    d_->values.fontName = name.isEmpty() ? QStringLiteral("Helvetica") : name;
    // The finite test comes first, so infinity and NaN give 12, not the upper limit. Zero and
    // negative sizes also give 12, while 2400 is cut to 1000.
    d_->values.fontSize = std::isfinite(size) && size > 0 ? std::min(size, 1000.0) : 12.0;
    applyAnnotationChange(*d_, propFont);
}

QColor PdfAnnotation::fontColor() const { return d_->values.fontColor; }

void PdfAnnotation::setFontColor(const QColor &color)
{
    if (isReadOnly(*d_))
        return;
    // Text has no "none" colour: unlike in setColor, an invalid colour turns into black.
    d_->values.fontColor = color.isValid() ? color : QColor(0, 0, 0);
    applyAnnotationChange(*d_, propFontColor);
}

// Shares its storage with color(), so setting either changes both; the read-only check happens
// inside setColor.
QColor PdfAnnotation::backgroundColor() const { return d_->values.color; }
void PdfAnnotation::setBackgroundColor(const QColor &color) { setColor(color); }

PdfTextAlignment PdfAnnotation::alignment() const { return d_->values.alignment; }

void PdfAnnotation::setAlignment(PdfTextAlignment alignment)
{
    if (isReadOnly(*d_))
        return;
    d_->values.alignment = alignment;
    applyAnnotationChange(*d_, propAlignment);
}

int PdfAnnotation::textRotation() const { return d_->values.textRotation; }

void PdfAnnotation::setTextRotation(int degrees)
{
    if (isReadOnly(*d_))
        return;
    d_->values.textRotation = normalisedRotation(degrees);
    applyAnnotationChange(*d_, propTextRotation);
}

QString PdfAnnotation::iconName() const { return d_->values.iconName; }

void PdfAnnotation::setIconName(const QString &name)
{
    if (isReadOnly(*d_))
        return;
    d_->values.iconName = name;
    applyAnnotationChange(*d_, propIconName);
}

bool PdfAnnotation::isOpen() const { return d_->values.open; }

void PdfAnnotation::setOpen(bool open)
{
    if (isReadOnly(*d_))
        return;
    d_->values.open = open;
    applyAnnotationChange(*d_, propOpen);
}

// The links name their targets by key and hold them weakly, so the result is null when there is no
// such link or when the other annotation no longer exists. parent() searches the same list.
std::shared_ptr<PdfAnnotation> PdfAnnotation::popup() const
{
    for (const PdfAnnotationLink &link : d_->links)
        if (link.key == "Popup")
            return link.target.lock();
    return nullptr;
}

std::shared_ptr<PdfAnnotation> PdfAnnotation::parent() const
{
    for (const PdfAnnotationLink &link : d_->links)
        if (link.key == "Parent")
            return link.target.lock();
    return nullptr;
}

QString PdfAnnotation::stampName() const { return d_->values.stampName; }

void PdfAnnotation::setStampName(const QString &name)
{
    if (isReadOnly(*d_))
        return;
    d_->values.stampName = name;
    applyAnnotationChange(*d_, propStampName);
}

std::shared_ptr<const PdfCustomAppearance> PdfAnnotation::customAppearance() const
{
    return d_->values.customAppearance;
}

// Builds a new handle on each call from the dictionary as it is now, rather than keeping one.
std::shared_ptr<const PdfFileAppearance> PdfAnnotation::fileAppearance() const
{
    if (!d_->binding || !d_->fileAppearance || !d_->binding->doc)
        return nullptr;
    fz_context *ctx = pdfContext();
    pdf_obj *normal = nullptr;
    if (!pdfTry(ctx, [&] {
            pdf_obj *dict = pdf_resolve_indirect(ctx, d_->binding->entry.get());
            pdf_obj *n = pdf_dict_getp(ctx, dict, "AP/N");
            // N may also be a dictionary of several states instead of one stream; that case gives
            // null. The lookup only lends its object, so a reference of our own is taken, which
            // `file->stream` then takes over.
            if (pdf_is_indirect(ctx, n) && pdf_is_stream(ctx, n))
                normal = pdf_keep_obj(ctx, n);
        }) ||
        !normal)
        return nullptr;
    auto file = std::make_shared<PdfFileAppearance>();
    file->doc = d_->binding->doc;
    file->stream.reset(normal);
    return file;
}

void PdfAnnotation::setCustomAppearance(std::shared_ptr<const PdfCustomAppearance> appearance)
{
    if (isReadOnly(*d_))
        return;
    d_->values.customAppearance = std::move(appearance);
    applyAnnotationChange(*d_, propCustomAppearance);
}

QUrl PdfAnnotation::url() const { return d_->values.url; }

void PdfAnnotation::setUrl(const QUrl &url)
{
    if (isReadOnly(*d_))
        return;
    d_->values.url = url;
    // An empty address clears only the address and leaves a destination standing. The other target
    // is dropped before the single applyAnnotationChange, so the write never sees both.
    if (!url.isEmpty())
        d_->values.destination.reset();
    applyAnnotationChange(*d_, propLinkTarget);
}

std::optional<PdfDestination> PdfAnnotation::destination() const { return d_->values.destination; }

void PdfAnnotation::setDestination(const std::optional<PdfDestination> &destination)
{
    if (isReadOnly(*d_))
        return;
    d_->values.destination = destination;
    // The mirror of setUrl: an empty optional leaves the address as it is.
    if (destination)
        d_->values.url = QUrl();
    applyAnnotationChange(*d_, propLinkTarget);
}

QString PdfAnnotation::fieldName() const { return d_->values.fieldName; }

QImage PdfAnnotation::render(double scale) const
{
    // `this->` is needed because the new local variable already hides the member function of the
    // same name. A page here also means the binding is set, which the use of its entry below
    // relies on.
    std::shared_ptr<PdfPage> page = this->page();
    if (!page || !isMainThread())
        return {};
    return renderAnnotation(pdfContext(), rawDocument(*page), rawPageObject(*page), d_->binding->entry.get(),
                            d_->values.bounds, scale);
}

} // namespace qmd
