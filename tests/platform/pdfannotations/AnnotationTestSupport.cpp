/*
 * Builds small PDFs for annotation tests and inspects the results with tools outside the engine.
 * Object bodies go through stream and assemblePdf to become a file, which openBytes loads and
 * saved turns back into bytes. Those bytes can then be parsed into qpdf's JSON object table,
 * checked by qpdf, or drawn by Poppler or MuPDF. For the drawn images, pixelFor finds where a page
 * point lands and near compares the colour there. Each outside tool gets its own numbered
 * temporary file.
 */
#include "AnnotationTestSupport.h"

#include "support/FixturePdfs.h"

#include <QFile>
#include <QJsonDocument>

#include <atomic>
#include <functional>
#include <cmath>

namespace qmd::test {

namespace {

// The counter is shared by all stems and atomic, so repeated or concurrent calls in one process
// get different numbers, the first being 1.
QString uniqueName(const QString &stem, const QString &suffix)
{
    static std::atomic<int> counter{0};
    return stem + QString::number(++counter) + suffix;
}

} // namespace

QByteArray stream(const QByteArray &dictEntries, const QByteArray &data)
{
    // /Length counts the data alone; the line break before endstream is not part of it.
    return "<< " + dictEntries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// List position gives the object number: objects[0] becomes "1 0 obj". The first entry must be the
// catalog, because the trailer names 1 0 R as /Root.
QByteArray assemblePdf(const QList<QByteArray> &objects)
{
    QByteArray out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the offset points at its "N 0 obj" line.
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The count includes the free entry for object 0, so three objects give "0 4". Entries must be
    // exactly 20 bytes, which is why a space precedes each newline.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

std::shared_ptr<PdfDocument> openBytes(const QByteArray &bytes)
{
    return PdfDocument::fromData(bytes).document;
}

// A failed save comes back as an empty array.
QByteArray saved(const PdfDocument &document)
{
    return document.dataRepresentation().value_or(QByteArray());
}

std::optional<FileObjects> FileObjects::read(const QByteArray &pdf)
{
    const QString path = writeTemp(pdf, uniqueName(QStringLiteral("inspect-"), QStringLiteral(".pdf")));
    const QString jsonPath = path + QStringLiteral(".json");
    const ToolResult r = runTool(QStringLiteral("qpdf"),
                                 {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"),
                                  QStringLiteral("--json-stream-data=inline"), path, jsonPath});
    // qpdf exits with 3 when it only had warnings, and the JSON is still usable then.
    if (!r.available || (r.exitCode != 0 && r.exitCode != 3))
        return std::nullopt;
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
    const QJsonArray qpdf = json.object().value(QStringLiteral("qpdf")).toArray();
    // The array holds a header first and the object table second.
    if (qpdf.size() < 2)
        return std::nullopt;
    FileObjects out;
    out.objects_ = qpdf.at(1).toObject();
    return out;
}

QJsonValue FileObjects::object(const QString &ref) const
{
    // Keys look like "obj:5 0 R", so ref is the whole reference, not just the number. For a stream
    // the dictionary is returned, and its bytes come from streamData.
    const QJsonObject entry = objects_.value(QStringLiteral("obj:") + ref).toObject();
    if (entry.contains(QStringLiteral("stream")))
        return entry.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict"));
    return entry.value(QStringLiteral("value"));
}

// Follows one reference only; references inside the result stay as strings.
QJsonValue FileObjects::resolve(const QJsonValue &value) const
{
    if (value.isString() && value.toString().endsWith(QLatin1String(" R")))
        return object(value.toString());
    return value;
}

QByteArray FileObjects::streamData(const QString &ref) const
{
    const QJsonObject entry = objects_.value(QStringLiteral("obj:") + ref).toObject();
    return QByteArray::fromBase64(
        entry.value(QStringLiteral("stream")).toObject().value(QStringLiteral("data")).toString().toLatin1());
}

QList<QJsonObject> FileObjects::pages() const
{
    QList<QJsonObject> out;
    QString rootRef;
    for (auto it = objects_.begin(); it != objects_.end(); ++it) {
        const QJsonObject v = it.value().toObject().value(QStringLiteral("value")).toObject();
        if (v.value(QStringLiteral("/Type")).toString() == QLatin1String("/Catalog"))
            rootRef = v.value(QStringLiteral("/Pages")).toString();
    }
    // Walks /Kids depth first, which yields pages in reading order. The nodes are kept as written,
    // so attributes inherited from a parent are not filled in.
    std::function<void(const QJsonObject &, int)> walk = [&](const QJsonObject &node, int depth) {
        // Ends the recursion if /Kids loops back on itself.
        if (depth > 32)
            return;
        if (node.value(QStringLiteral("/Type")).toString() == QLatin1String("/Page")) {
            out.append(node);
            return;
        }
        for (const QJsonValue &kid : node.value(QStringLiteral("/Kids")).toArray())
            walk(resolve(kid).toObject(), depth + 1);
    };
    walk(object(rootRef).toObject(), 0);
    return out;
}

QList<QString> FileObjects::annotationRefs(int pageIndex) const
{
    QList<QString> out;
    const QList<QJsonObject> all = pages();
    if (pageIndex < 0 || pageIndex >= all.size())
        return out;
    // /Annots may be an array or a reference to one. The entries stay unresolved here, in the same
    // order as annotations() returns their dictionaries.
    for (const QJsonValue &v : resolve(all[pageIndex].value(QStringLiteral("/Annots"))).toArray())
        out.append(v.toString());
    return out;
}

QList<QJsonObject> FileObjects::annotations(int pageIndex) const
{
    QList<QJsonObject> out;
    const QList<QJsonObject> all = pages();
    if (pageIndex < 0 || pageIndex >= all.size())
        return out;
    for (const QJsonValue &v : resolve(all[pageIndex].value(QStringLiteral("/Annots"))).toArray())
        out.append(resolve(v).toObject());
    return out;
}

// Stricter than FileObjects::read: warnings count as failure too. The output is filled in before
// the verdict, so a failing test can print it.
bool qpdfChecks(const QByteArray &pdf, QByteArray *output)
{
    const QString path = writeTemp(pdf, uniqueName(QStringLiteral("check-"), QStringLiteral(".pdf")));
    const ToolResult r = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    if (output)
        *output = r.output;
    return r.available && r.exitCode == 0;
}

QImage renderWithPoppler(const QByteArray &pdf, int pageIndex, int dpi)
{
    const QString path = writeTemp(pdf, uniqueName(QStringLiteral("poppler-"), QStringLiteral(".pdf")));
    const QString page = QString::number(pageIndex + 1);
    // -singlefile keeps the page number out of the output name, so the image is path plus ".png".
    // -cropbox limits it to the area pixelFor measures from.
    const ToolResult r = runTool(QStringLiteral("pdftoppm"),
                                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), page,
                                  QStringLiteral("-l"), page, QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-cropbox"),
                                  path, path});
    if (!r.available || r.exitCode != 0)
        return {};
    return QImage(path + QStringLiteral(".png"));
}

QImage renderWithMupdf(const QByteArray &pdf, int pageIndex, int dpi)
{
    const QString path = writeTemp(pdf, uniqueName(QStringLiteral("mupdf-"), QStringLiteral(".pdf")));
    const QString png = path + QStringLiteral(".png");
    const ToolResult r = runTool(QStringLiteral("mutool"),
                                 {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QString::number(dpi),
                                  QStringLiteral("-o"), png, path, QString::number(pageIndex + 1)});
    if (!r.available || r.exitCode != 0)
        return {};
    return QImage(png);
}

// Maps a point in unrotated page space, y upwards, to a pixel counted from the top left of the
// rotated image. With a 612 by 792 crop at the origin and 144 dpi, (100, 700) gives (200, 184)
// unrotated and (1400, 200) at 90.
QPoint pixelFor(Point p, const Rect &crop, int rotation, int dpi)
{
    const double s = dpi / 72.0;
    double u = 0, v = 0;
    // Brings negative and large angles into 0 to 359, so -90 is handled as 270.
    switch (((rotation % 360) + 360) % 360) {
    case 90:
        u = p.y - crop.minY();
        v = p.x - crop.minX();
        break;
    case 180:
        u = crop.maxX() - p.x;
        v = p.y - crop.minY();
        break;
    case 270:
        u = crop.maxY() - p.y;
        v = crop.maxX() - p.x;
        break;
    default:
        u = p.x - crop.minX();
        v = crop.maxY() - p.y;
        break;
    }
    // A point on the right or bottom edge of the image can land one pixel outside it.
    return QPoint(int(std::floor(u * s)), int(std::floor(v * s)));
}

// Each channel must be within the tolerance by itself, limit included; alpha is ignored.
bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace qmd::test
