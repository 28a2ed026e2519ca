/*
 * Builds a PDF whose pages, links, bookmarks, named destination and form fields all refer to one
 * another, and judges a file made from it by whether those references still lead to the right
 * places. Both halves share one convention: a page is recognised by its width, and a bookmark
 * title or link name ends in the number of the page it should reach. The check runs qpdf twice,
 * indexes the objects of its JSON by reference, then records each page's width before it follows
 * any destination. After that it compares the widgets found on the pages with the form fields qpdf
 * lists. What it finds wrong is gathered as text in the result rather than stopping the check,
 * except where qpdf is unavailable or its JSON can't be read.
 */
#include "support/LinkedFormPdf.h"

#include "support/FixturePdfs.h"
#include "support/HandWrittenPdf.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace qmd::test {

namespace {

// Generation 0 throughout, as every object here is written once.
QByteArray ref(int num)
{
    return QByteArray::number(num) + " 0 R";
}

// /Length is taken from the data itself, so binary data can hold any bytes; the newline before
// endstream isn't counted. `dict` is the entries alone, without the angle brackets, and may be
// empty.
QByteArray streamObject(const QByteArray &dict, const QByteArray &data)
{
    return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

} // namespace

// The page's number survives in its width even when object numbers and page order change: page 3
// is 603 points wide wherever it ends up. The builder and the check both go through this function,
// so they can't disagree.
int linkedPageWidth(int k)
{
    return 600 + k;
}

QByteArray linkedFormPdf(int pageCount, int pictureSide)
{
    // Page 3 is the target of chapter3, and page 2 holds the second half of the form, so fewer
    // than three pages would leave references to objects that don't exist.
    pageCount = std::max(pageCount, 3);
    // Object numbers, fixed first so every object can name the others.
    const int catalog = 1, pages = 2, outlines = 3, font = 4, picture = 5, form = 6, checkOn = 7, checkOff = 8;
    // With three pages, page 1 takes objects 9 to 11, page 2 takes 12 to 14 and page 3 takes 15 to
    // 17; the fields then start at 18.
    const int firstPage = 9; // page k: firstPage + 3(k-1), its content +1, its bookmark +2
    const auto pageObj = [&](int k) { return firstPage + 3 * (k - 1); };
    int next = firstPage + 3 * pageCount;
    const int name = next++, agree = next++, city = next++, submit = next++;
    QList<int> links;
    for (int k = 1; k <= pageCount; ++k)
        links.append(next++);
    // The last number handed out. A new object must take its number before the list below is sized
    // from `next`.
    const int namedLink = next++;

    // Object n stands at index n - 1, since PDF numbers objects from 1. Every number reserved
    // above has to be set once, or an empty object stays in the list.
    QList<QByteArray> objects(next - 1);
    const auto set = [&](int num, const QByteArray &text) { objects[num - 1] = text; };

    set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " /Outlines " + ref(outlines) + " /AcroForm " + ref(form)
                     + " /Names << /Dests << /Names [(chapter3) [" + ref(pageObj(3)) + " /XYZ 0 792 0]] >> >>"
                     + " /OpenAction [" + ref(pageObj(1)) + " /Fit] >>");
    QByteArray kids;
    for (int k = 1; k <= pageCount; ++k)
        kids += ref(pageObj(k)) + ' ';
    set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) + " >>");
    set(outlines, "<< /Type /Outlines /First " + ref(pageObj(1) + 2) + " /Last " + ref(pageObj(pageCount) + 2)
                      + " /Count " + QByteArray::number(pageCount) + " >>");
    set(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    // Noise from a fixed generator: the same bytes every run, and no filter makes them smaller.
    QByteArray pixels(qsizetype(pictureSide) * pictureSide * 3, Qt::Uninitialized);
    // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
    // platform. The loop fills the whole buffer, which was left uninitialised: a side of 100 gives
    // 30000 bytes.
    quint32 state = 12345;
    for (char &byte : pixels) {
        state = state * 1103515245u + 12345u;
        // Takes bits 23 to 30 of the state: the low bits of such a generator repeat after short
        // periods and would compress.
        byte = char(state >> 23);
    }
    set(picture, streamObject("/Type /XObject /Subtype /Image /Width " + QByteArray::number(pictureSide) + " /Height "
                                  + QByteArray::number(pictureSide) +  " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Name /SharedPicture",
                              pixels));
    set(form, "<< /Fields [" + ref(name) + ' ' + ref(agree) + ' ' + ref(city) + ' ' + ref(submit)
                  + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv " + ref(font) + " >> >> >>");
    set(checkOn, streamObject("/Type /XObject /Subtype /Form /BBox [0 0 14 14]", "0 g 2 2 10 10 re f"));
    set(checkOff, streamObject("/Type /XObject /Subtype /Form /BBox [0 0 14 14]", ""));

    // Each page has its own content, bookmark and link but shares the font and the one picture
    // object, so a copy that duplicates the picture shows up in the check's count.
    for (int k = 1; k <= pageCount; ++k) {
        // The annotations listed here must agree with the /P entry each one carries: the name and
        // agree fields say page 1; city, submit and the named link say page 2.
        QByteArray annots = ref(links[k - 1]);
        if (k == 1)
            annots += ' ' + ref(name) + ' ' + ref(agree);
        if (k == 2)
            annots += ' ' + ref(city) + ' ' + ref(submit) + ' ' + ref(namedLink);
        set(pageObj(k), "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 " + QByteArray::number(linkedPageWidth(k))
                            + " 792] /Contents " + ref(pageObj(k) + 1) + " /Resources << /Font << /F1 " + ref(font)
                            + " >> /XObject << /Im1 " + ref(picture) + " >> >> /Annots [" + annots + "] >>");
        set(pageObj(k) + 1, streamObject("", "BT /F1 18 Tf 72 700 Td (Hello page " + QByteArray::number(k)
                                                 + " alpha) Tj ET\nq 200 0 0 150 72 420 cm /Im1 Do Q"));
        // The title ends in the page number because the check reads its trailing digits to know
        // where the bookmark should lead.
        QByteArray item = "<< /Title (Page " + QByteArray::number(k) + ") /Parent " + ref(outlines) + " /Dest ["
            + ref(pageObj(k)) + " /Fit]";
        // The bookmarks form a doubly linked list: the first has no /Prev and the last no /Next,
        // matching /First and /Last in the outline root.
        if (k > 1)
            item += " /Prev " + ref(pageObj(k - 1) + 2);
        if (k < pageCount)
            item += " /Next " + ref(pageObj(k + 1) + 2);
        set(pageObj(k) + 2, item + " >>");
        // Each page links to the next and the last one back to the first: with three pages, 1 to
        // 2, 2 to 3 and 3 to 1. The target is also written into /NM, where the check finds it.
        const int target = k % pageCount + 1;
        set(links[k - 1], "<< /Type /Annot /Subtype /Link /Rect [72 300 240 320] /Border [0 0 0] /NM (to "
                              + QByteArray::number(target) + ") /Dest [" + ref(pageObj(target)) + " /Fit] /P "
                              + ref(pageObj(k)) + " >>");
    }
    set(namedLink, "<< /Type /Annot /Subtype /Link /Rect [72 260 240 280] /Border [0 0 0] /NM (to 3) /A << /S /GoTo "
                   "/D (chapter3) >> /P " + ref(pageObj(2)) + " >>");
    // Each field and its widget are one merged object, so the same reference stands in the form's
    // /Fields and in a page's /Annots. The check relies on this pairing to tell whether a widget
    // is still part of the form.
    const QByteArray widget = "/Type /Annot /Subtype /Widget /F 4 /DA (/Helv 12 Tf 0 g) ";
    set(name, "<< " + widget + "/FT /Tx /T (Name) /V (Ann) /Rect [300 600 500 624] /P " + ref(pageObj(1)) + " >>");
    set(agree, "<< " + widget + "/FT /Btn /T (Agree) /V /Yes /AS /Yes /Rect [300 560 314 574] /AP << /N << /Yes "
                   + ref(checkOn) + " /Off " + ref(checkOff) + " >> >> /P " + ref(pageObj(1)) + " >>");
    set(city, "<< " + widget + "/FT /Tx /T (City) /V (Oslo) /Rect [300 600 500 624] /P " + ref(pageObj(2)) + " >>");
    set(submit, "<< " + widget + "/FT /Btn /Ff 65536 /T (Submit) /Rect [300 560 380 584] /MK << /CA (Submit) >> /P "
                    + ref(pageObj(2)) + " >>");
    return pdfFromObjects(objects);
}

// ---------------------------------------------------------------------------------------

namespace {

// The objects of qpdf's JSON, by "n 0 R".
struct QpdfObjects {
    // Keys are as qpdf writes them, "obj:12 0 R", plus "trailer"; the values are still wrapped in
    // "value" or "stream".
    QJsonObject byRef;

    // Follows a single reference: "12 0 R" is looked up as "obj:12 0 R", and anything that isn't a
    // reference comes back as it was. An object not in the file gives an undefined value, which
    // reads as empty in the conversions that follow.
    QJsonValue value(const QJsonValue &maybeRef) const
    {
        if (maybeRef.isString()) {
            const QString text = maybeRef.toString();
            if (text.endsWith(QLatin1String(" R"))) {
                const QJsonObject entry = byRef.value(QStringLiteral("obj:") + text).toObject();
                // A stream object keeps its dictionary one level deeper than other objects;
                // returning it lets callers treat both alike.
                if (entry.contains(QStringLiteral("stream")))
                    return entry.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict"));
                return entry.value(QStringLiteral("value"));
            }
        }
        return maybeRef;
    }
    // Anything but a dictionary becomes an empty object, so lookups can be chained without a test
    // at each step.
    QJsonObject dict(const QJsonValue &maybeRef) const { return value(maybeRef).toObject(); }
};

// "u:text" and "b:hex" strings of qpdf's JSON as text.
QString pdfText(const QJsonValue &value)
{
    const QString text = value.toString();
    if (text.startsWith(QLatin1String("u:")))
        return text.mid(2);
    // Bytes are read as Latin-1, one character each: "b:4f6b" gives "Ok".
    if (text.startsWith(QLatin1String("b:")))
        return QString::fromLatin1(QByteArray::fromHex(text.mid(2).toLatin1()));
    // Other strings, such as the name "/Yes", keep their form.
    return text;
}

// The named destination's array in the catalog's /Names /Dests tree (one level of kids).
QJsonValue namedDestination(const QpdfObjects &objects, const QJsonObject &catalog, const QString &name)
{
    // A queue that starts with the tree's root; kids are appended while it is walked, so deeper
    // levels are reached too.
    QList<QJsonObject> nodes{objects.dict(objects.dict(catalog.value(QStringLiteral("/Names"))).value(QStringLiteral("/Dests")))};
    // The limit of 64 nodes ends the walk when a damaged tree lists a node among its own
    // descendants.
    for (qsizetype n = 0; n < nodes.size() && n < 64; ++n) {
        const QJsonArray names = objects.value(nodes[n].value(QStringLiteral("/Names"))).toArray();
        // The array alternates name and destination, hence the step of two; a name left without a
        // partner at the end is skipped.
        for (qsizetype i = 0; i + 1 < names.size(); i += 2) {
            if (pdfText(names[i]) == name)
                return objects.value(names[i + 1]);
        }
        for (const QJsonValue &kid : objects.value(nodes[n].value(QStringLiteral("/Kids"))).toArray())
            nodes.append(objects.dict(kid));
    }
    // A null value, which destinationPage turns into an empty page reference.
    return {};
}

// The page reference a destination leads to (an array, a dictionary with /D, or a name).
QString destinationPage(const QpdfObjects &objects, const QJsonObject &catalog, QJsonValue destination)
{
    // The steps run in this order because each can uncover the next. The link through chapter3
    // starts as an action dictionary, its /D gives the string "u:chapter3", the name tree gives
    // the array, and the array's first entry is the page, "15 0 R" in the file as built.
    destination = objects.value(destination);
    if (destination.isObject())
        destination = objects.value(destination.toObject().value(QStringLiteral("/D")));
    if (destination.isString())
        destination = namedDestination(objects, catalog, pdfText(destination));
    // A name may lead to a dictionary that holds the array under /D, so this is looked at again
    // after the name is resolved.
    if (destination.isObject())
        destination = objects.value(destination.toObject().value(QStringLiteral("/D")));
    const QJsonArray array = destination.toArray();
    // The page reference is returned unresolved, as it is compared with the references qpdf lists
    // for the pages. An empty string means that no page was found.
    return array.isEmpty() ? QString() : array[0].toString();
}

} // namespace

LinkedFileCheck checkLinkedFile(const QString &path)
{
    LinkedFileCheck result;
    result.size = QFileInfo(path).size();
    const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    const ToolResult json = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), path});
    // Without qpdf nothing can be judged: the result goes back with no problems and before `ran`
    // is set, so a caller must look at `ran` before taking an empty list as a pass.
    if (!check.available || !json.available)
        return result;
    // A warning counts as a problem even when the exit code is 0. The check goes on, since the
    // JSON may still be readable and show more.
    if (check.exitCode != 0 || check.output.contains("WARNING"))
        result.problems << QStringLiteral("qpdf --check: ") + QString::fromUtf8(check.output).trimmed();
    const QJsonObject root = QJsonDocument::fromJson(json.output).object();
    if (json.exitCode != 0 || root.isEmpty()) {
        result.problems << QStringLiteral("qpdf --json failed");
        return result;
    }
    result.ran = true;
    QpdfObjects objects;
    // The objects are spread over the parts of this array along with header entries; the key
    // filter keeps objects and the trailer only.
    for (const QJsonValue &part : root.value(QStringLiteral("qpdf")).toArray()) {
        const QJsonObject object = part.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key().startsWith(QLatin1String("obj:")) || it.key() == QLatin1String("trailer"))
                objects.byRef.insert(it.key(), it.value());
        }
    }
    const QJsonObject trailer = objects.byRef.value(QStringLiteral("trailer")).toObject().value(QStringLiteral("value")).toObject();
    const QJsonObject catalog = objects.dict(trailer.value(QStringLiteral("/Root")));
    // Goes through every object in the file, whether or not a page uses it, so leftover copies of
    // the picture are counted too.
    for (auto it = objects.byRef.begin(); it != objects.byRef.end(); ++it) {
        const QJsonObject dict = it.value().toObject().value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict")).toObject();
        if (dict.value(QStringLiteral("/Subtype")).toString() != QLatin1String("/Image"))
            continue;
        // The builder's /Name tells its picture from others. The stream length of the others is
        // added up, resolved first because /Length may itself be a reference.
        if (dict.value(QStringLiteral("/Name")).toString() == QLatin1String("/SharedPicture"))
            ++result.sharedPictures;
        else
            result.otherPictureBytes += objects.value(dict.value(QStringLiteral("/Length"))).toInteger();
    }

    // Pages and their widths.
    QHash<QString, int> widthOfPage;
    // The widths present in the file, kept apart from the map so that expectPage can ask whether a
    // target page is there at all.
    QSet<int> widths;
    const QJsonArray pages = root.value(QStringLiteral("pages")).toArray();
    for (const QJsonValue &page : pages) {
        const QString pageRef = page.toObject().value(QStringLiteral("object")).toString();
        const QJsonArray box = objects.value(objects.dict(pageRef).value(QStringLiteral("/MediaBox"))).toArray();
        // The difference of the corners, as a box needn't start at 0. A page without a four-number
        // box of its own counts as 0 wide, which no page number from 1 gives.
        const int width = box.size() == 4 ? qRound(box[2].toDouble() - box[0].toDouble()) : 0;
        widthOfPage.insert(pageRef, width);
        widths.insert(width);
        result.pageWidths.append(width);
    }
    // A reference that should lead to the page of width `wanted`: wrong when that page is
    // in the file and the reference doesn't lead to it.
    const auto expectPage = [&](const QString &what, const QString &pageRef, int wanted) {
        // A file holding only some of the pages passes with references to the absent ones. Where a
        // page occurs twice, either copy is accepted, as both have the same width.
        if (!widths.contains(wanted))
            return;
        if (!widthOfPage.contains(pageRef))
            result.problems << what + QStringLiteral(" leads to no page");
        else if (widthOfPage.value(pageRef) != wanted)
            result.problems << what + QStringLiteral(" leads to the page %1 wide").arg(widthOfPage.value(pageRef));
    };
    // The digits at the end of the text: "Page 12" gives 12 and "to 3" gives 3. Bookmarks and
    // links without them aren't judged.
    static const QRegularExpression number(QStringLiteral("(\\d+)$"));

    // Bookmarks.
    const QJsonObject outlineRoot = objects.dict(catalog.value(QStringLiteral("/Outlines")));
    // Follows /First and then /Next, so only top-level bookmarks are visited; the builder makes no
    // others.
    QJsonValue item = outlineRoot.value(QStringLiteral("/First"));
    int bookmarks = 0;
    // `item` stays a reference string until the last bookmark, whose missing /Next ends the loop.
    // The guard ends it when the list runs in a circle.
    for (int guard = 0; item.isString() && guard < 1000; ++guard, ++bookmarks) {
        const QJsonObject dict = objects.dict(item);
        const QString title = pdfText(dict.value(QStringLiteral("/Title")));
        // A bookmark may carry its target directly or inside an action; destinationPage unwraps
        // the action's /D.
        const QJsonValue destination =
            dict.contains(QStringLiteral("/Dest")) ? dict.value(QStringLiteral("/Dest")) : dict.value(QStringLiteral("/A"));
        const auto match = number.match(title);
        if (match.hasMatch())
            expectPage(QStringLiteral("bookmark \"%1\"").arg(title), destinationPage(objects, catalog, destination),
                       linkedPageWidth(match.captured(1).toInt()));
        item = dict.value(QStringLiteral("/Next"));
    }
    // Counts every bookmark met, including those whose title has no number.
    if (bookmarks == 0)
        result.problems << QStringLiteral("no bookmarks");
    // If the name is gone, the page reference is empty, and that is a problem only while a page
    // 603 points wide is in the file.
    expectPage(QStringLiteral("named destination chapter3"),
               destinationPage(objects, catalog, namedDestination(objects, catalog, QStringLiteral("chapter3"))),
               linkedPageWidth(3));
    expectPage(QStringLiteral("opening action"), destinationPage(objects, catalog, catalog.value(QStringLiteral("/OpenAction"))),
               linkedPageWidth(1));

    // Links and widgets on the pages.
    QSet<QString> widgetsOnPages;
    for (const QJsonValue &page : pages) {
        const QString pageRef = page.toObject().value(QStringLiteral("object")).toString();
        for (const QJsonValue &annotRef : objects.value(objects.dict(pageRef).value(QStringLiteral("/Annots"))).toArray()) {
            const QJsonObject annot = objects.dict(annotRef);
            const QString subtype = annot.value(QStringLiteral("/Subtype")).toString();
            if (subtype == QLatin1String("/Widget")) {
                // Widgets are told apart by object reference, so this finds one object listed
                // twice, on the same page or on two. Copies with their own object numbers pass
                // here and show as repeated field names further down.
                if (widgetsOnPages.contains(annotRef.toString()))
                    result.problems << QStringLiteral("widget %1 on a page twice").arg(annotRef.toString());
                widgetsOnPages.insert(annotRef.toString());
                // Widgets have no destination to follow; they are compared with the form below.
                continue;
            }
            const auto match = number.match(pdfText(annot.value(QStringLiteral("/NM"))));
            if (subtype != QLatin1String("/Link") || !match.hasMatch())
                continue;
            const QJsonValue destination = annot.contains(QStringLiteral("/Dest")) ? annot.value(QStringLiteral("/Dest"))
                                                                                   : annot.value(QStringLiteral("/A"));
            expectPage(QStringLiteral("link \"%1\" on the page %2 wide").arg(pdfText(annot.value(QStringLiteral("/NM"))))
                           .arg(widthOfPage.value(pageRef)),
                       destinationPage(objects, catalog, destination), linkedPageWidth(match.captured(1).toInt()));
        }
    }

    // The form as qpdf sees it.
    QSet<QString> listedWidgets;
    // Names are tracked apart from widgets because a duplicated field can have a new object but an
    // old name.
    QSet<QString> listedFields;
    for (const QJsonValue &entry : root.value(QStringLiteral("acroform")).toObject().value(QStringLiteral("fields")).toArray()) {
        const QJsonObject field = entry.toObject();
        const QString widget = field.value(QStringLiteral("annotation")).toObject().value(QStringLiteral("object")).toString();
        const QString name = field.value(QStringLiteral("fullname")).toString();
        if (listedWidgets.contains(widget))
            result.problems << QStringLiteral("widget %1 listed twice").arg(widget);
        if (listedFields.contains(name))
            result.problems << QStringLiteral("field \"%1\" listed twice").arg(name);
        listedWidgets.insert(widget);
        listedFields.insert(name);
        if (name.isEmpty())
            result.problems << QStringLiteral("widget %1 has no field name").arg(widget);
        // A missing or null position reads as 0, so it is reported as well. This covers fields
        // without a page; the last loop covers the opposite case.
        if (field.value(QStringLiteral("pageposfrom1")).toInt() <= 0)
            result.problems << QStringLiteral("field \"%1\" is on no page").arg(name);
        const QJsonValue value = field.value(QStringLiteral("value"));
        // A value that isn't a string is kept as a null string under the field's name. When a name
        // is listed twice, the later value replaces the earlier one.
        result.fields.insert(name, value.isString() ? pdfText(value) : QString());
    }
    // Needs the full list of fields, so it comes after the loop above. A widget can still be on
    // its page after its field has dropped out of the form, and only this comparison shows it.
    for (const QString &widget : widgetsOnPages) {
        if (!listedWidgets.contains(widget))
            result.problems << QStringLiteral("widget %1 is not reachable from /AcroForm").arg(widget);
    }
    return result;
}

} // namespace qmd::test
