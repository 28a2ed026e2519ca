#pragma once
// Helpers of the annotation tests: hand-written PDF files, reading saved files back with
// qpdf, and rendering them with the outside renderers.

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qmd::test {

// A PDF assembled from object bodies; object 1 must be the catalog. `stream(...)` makes a
// stream object body with its /Length.
QByteArray assemblePdf(const QList<QByteArray> &objects);
QByteArray stream(const QByteArray &dictEntries, const QByteArray &data);

std::shared_ptr<PdfDocument> openBytes(const QByteArray &bytes);
// The document's bytes as saved (garbage-collected rewrite); empty on failure.
QByteArray saved(const PdfDocument &document);

// A saved file as qpdf reads it.
class FileObjects {
public:
    // Empty when qpdf is missing or refuses the file.
    static std::optional<FileObjects> read(const QByteArray &pdf);

    // "12 0 R" -> the object's value (a dictionary for streams: the stream dictionary).
    QJsonValue object(const QString &ref) const;
    // Follows a reference; other values come back unchanged.
    QJsonValue resolve(const QJsonValue &value) const;
    // The stream's data, decoded when qpdf can.
    QByteArray streamData(const QString &ref) const;
    // The page dictionaries in page order.
    QList<QJsonObject> pages() const;
    // The dictionaries of a page's /Annots, in order.
    QList<QJsonObject> annotations(int pageIndex) const;
    QList<QString> annotationRefs(int pageIndex) const;

private:
    QJsonObject objects_;
};

// qpdf --check passes (false when qpdf is missing or fails).
bool qpdfChecks(const QByteArray &pdf, QByteArray *output = nullptr);

// Renders one page (0-based) at `dpi` with pdftoppm or mutool; null on failure.
QImage renderWithPoppler(const QByteArray &pdf, int pageIndex, int dpi);
QImage renderWithMupdf(const QByteArray &pdf, int pageIndex, int dpi);

// Where a page-space point lands in a picture of the displayed page (crop box, rotation).
QPoint pixelFor(Point pagePoint, const Rect &cropBox, int rotation, int dpi);

// Colours compared per channel within `tolerance` (0...255).
bool near(QColor a, QColor b, int tolerance = 40);

} // namespace qmd::test
