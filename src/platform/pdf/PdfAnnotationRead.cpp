// Reading annotation dictionaries into our properties. Everything a file controls is
// bounded: coordinates are clamped, point lists and strings are capped.

#include "platform/pdf/PdfAnnotationPrivate.h"

#include <QList>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qmd {

namespace {

// The finite check has to come first: every comparison with NaN is false, so std::clamp would hand
// a NaN straight back. Infinities also become 0 here, not the nearest limit.
double clampCoordinate(double v)
{
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
}

double number(fz_context *ctx, pdf_obj *obj)
{
    return clampCoordinate(pdf_to_real(ctx, obj));
}

// Brings colour components and opacities into 0..1 before they reach QColor's float setters, so
// 1.7 becomes 1, -0.2 becomes 0 and NaN becomes 0.
double unit(double v)
{
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, 0.0, 1.0);
}

// The array length picks the colour space: 1 is grey, 3 is RGB, 4 is CMYK converted to RGB. Any
// other length, including an empty array, gives an invalid QColor, which callers take as "no
// colour".
QColor colorFromArray(fz_context *ctx, pdf_obj *arr)
{
    if (!pdf_is_array(ctx, arr))
        return {};
    const int n = pdf_array_len(ctx, arr);
    auto c = [&](int i) { return unit(pdf_to_real(ctx, pdf_array_get(ctx, arr, i))); };
    if (n == 1)
        return QColor::fromRgbF(c(0), c(0), c(0));
    if (n == 3)
        return QColor::fromRgbF(c(0), c(1), c(2));
    if (n == 4)
        return QColor::fromCmykF(c(0), c(1), c(2), c(3)).toRgb();
    return {};
}

// Exact, case-sensitive lookup. A name missing from the table, including "None" itself, falls
// through to none. The spellings must stay in step with endingName on the writing side, or an
// ending would be lost on a round trip.
PdfLineEnding endingFromName(const char *name)
{
    static const struct {
        const char *name;
        PdfLineEnding ending;
    } table[] = {
        {"Square", PdfLineEnding::square},         {"Circle", PdfLineEnding::circle},
        {"Diamond", PdfLineEnding::diamond},       {"OpenArrow", PdfLineEnding::openArrow},
        {"ClosedArrow", PdfLineEnding::closedArrow}, {"Butt", PdfLineEnding::butt},
        {"ROpenArrow", PdfLineEnding::rOpenArrow}, {"RClosedArrow", PdfLineEnding::rClosedArrow},
        {"Slash", PdfLineEnding::slash},
    };
    for (const auto &e : table)
        if (std::strcmp(e.name, name) == 0)
            return e.ending;
    return PdfLineEnding::none;
}

// Only the four non-solid styles are tested, so "S" and unknown names both end up as solid.
PdfBorderStyle borderStyleFromName(const char *name)
{
    if (!std::strcmp(name, "D"))
        return PdfBorderStyle::dashed;
    if (!std::strcmp(name, "B"))
        return PdfBorderStyle::beveled;
    if (!std::strcmp(name, "I"))
        return PdfBorderStyle::inset;
    if (!std::strcmp(name, "U"))
        return PdfBorderStyle::underline;
    return PdfBorderStyle::solid;
}

// Keeps at most kMaxDashEntries entries and limits each to 0..1000, so [3 -2 5000] is read as 3,
// 0, 1000. A non-finite entry becomes 0 and is not dropped, which keeps the on/off alternation of
// the later entries aligned.
std::vector<double> dashFromArray(fz_context *ctx, pdf_obj *arr)
{
    std::vector<double> dash;
    const int n = std::min(pdf_array_len(ctx, arr), kMaxDashEntries);
    for (int i = 0; i < n; ++i) {
        const double v = pdf_to_real(ctx, pdf_array_get(ctx, arr, i));
        dash.push_back(std::isfinite(v) ? std::clamp(v, 0.0, 1000.0) : 0.0);
    }
    return dash;
}

// /BS wins when it is a dictionary, and the older /Border array is looked at only without it.
// Having neither gives nullopt, which is different from a border of width 0.
std::optional<PdfBorder> readBorder(fz_context *ctx, pdf_obj *dict)
{
    pdf_obj *bs = pdf_dict_get(ctx, dict, PDF_NAME(BS));
    if (pdf_is_dict(ctx, bs)) {
        PdfBorder b;
        pdf_obj *w = pdf_dict_get(ctx, bs, PDF_NAME(W));
        // A missing or non-numeric /W means width 1, the PDF default, while an explicit 0 is kept
        // as 0.
        b.lineWidth = pdf_is_number(ctx, w) ? std::clamp(number(ctx, w), 0.0, 1000.0) : 1.0;
        pdf_obj *s = pdf_dict_get(ctx, bs, PDF_NAME(S));
        if (pdf_is_name(ctx, s))
            b.style = borderStyleFromName(pdf_to_name(ctx, s));
        pdf_obj *dash = pdf_dict_get(ctx, bs, PDF_NAME(D));
        if (pdf_is_array(ctx, dash))
            b.dashPattern = dashFromArray(ctx, dash);
        return b;
    }
    pdf_obj *border = pdf_dict_get(ctx, dict, PDF_NAME(Border));
    if (pdf_is_array(ctx, border) && pdf_array_len(ctx, border) >= 3) {
        PdfBorder b;
        // The first two entries of /Border are corner radii and are ignored; the width is at index
        // 2. [0 0 2 [3 2]] therefore reads as width 2, dashed, pattern 3, 2.
        b.lineWidth = std::clamp(number(ctx, pdf_array_get(ctx, border, 2)), 0.0, 1000.0);
        // The dash array is an optional fourth entry. This form has no style name, so the presence
        // of that array is what makes the border dashed.
        pdf_obj *dash = pdf_array_get(ctx, border, 3);
        if (pdf_is_array(ctx, dash)) {
            b.style = PdfBorderStyle::dashed;
            b.dashPattern = dashFromArray(ctx, dash);
        }
        return b;
    }
    return std::nullopt;
}

QString textString(fz_context *ctx, pdf_obj *dict, pdf_obj *key)
{
    pdf_obj *s = pdf_dict_get(ctx, dict, key);
    if (!pdf_is_string(ctx, s))
        return {};
    QByteArray utf8(pdf_to_text_string(ctx, s));
    // The cap counts UTF-8 bytes, not characters, and is applied before the conversion to QString.
    if (utf8.size() > kMaxTextBytes)
        utf8.truncate(kMaxTextBytes);
    return QString::fromUtf8(utf8);
}

// Tokens of a default appearance string: "/Helv 12 Tf 0 0 1 rg".
struct DefaultAppearance {
    QString font;
    // A size of 0 and an invalid colour mean the string did not set them; readAnnotation then
    // leaves its own values alone.
    double size = 0;
    QColor color;
};

// Operands come before their operator, so each recognised operator looks back from its own
// position. In "/Helv 12 Tf 0 0 1 rg", Tf at index 2 takes 12 from index 1 and the font from index
// 0, and rg at index 6 takes 0, 0, 1 from indices 3 to 5. Later operators override earlier ones.
DefaultAppearance parseDefaultAppearance(const QByteArray &da)
{
    DefaultAppearance out;
    // simplified() folds runs of whitespace into single spaces; without it, double spaces would
    // create empty tokens and shift the look-back positions.
    const QList<QByteArray> tokens = da.simplified().split(' ');
    for (int i = 0; i < tokens.size(); ++i) {
        const QByteArray &t = tokens[i];
        // Reads the token `back` places before the current operator. Anything that isn't a finite
        // number counts as 0, so a malformed operand does not stop the parse.
        auto num = [&](int back) {
            const int j = i - back;
            if (j < 0)
                return 0.0;
            bool ok = false;
            const double v = tokens[j].toDouble(&ok);
            return ok && std::isfinite(v) ? v : 0.0;
        };
        if (t == "Tf" && i >= 2 && tokens[i - 2].startsWith('/')) {
            out.font = QString::fromLatin1(tokens[i - 2].mid(1));
            out.size = std::clamp(num(1), 0.0, 1000.0);
        } else if (t == "g" && i >= 1) {
            out.color = QColor::fromRgbF(unit(num(1)), unit(num(1)), unit(num(1)));
        } else if (t == "rg" && i >= 3) {
            out.color = QColor::fromRgbF(unit(num(3)), unit(num(2)), unit(num(1)));
        } else if (t == "k" && i >= 4) {
            out.color = QColor::fromCmykF(unit(num(4)), unit(num(3)), unit(num(2)), unit(num(1))).toRgb();
        }
    }
    return out;
}

// The full name of a widget's field: partial names up the /Parent chain joined by dots.
// Collects the partial names first (MuPDF calls may throw), then joins them.
QString fieldNameOf(fz_context *ctx, pdf_obj *dict)
{
    const char *parts[32];
    int count = 0;
    pdf_obj *node = dict;
    // The depth limit keeps `parts` from overflowing and also ends the walk when /Parent links
    // form a loop. Nodes without a /T string add no part to the name.
    for (int depth = 0; node && depth < 32; ++depth) {
        pdf_obj *t = pdf_dict_get(ctx, node, PDF_NAME(T));
        if (pdf_is_string(ctx, t))
            parts[count++] = pdf_to_text_string(ctx, t);
        node = pdf_dict_get(ctx, node, PDF_NAME(Parent));
    }
    QStringList names;
    // The walk went from child to ancestor, so the parts are joined backwards: "last", "name",
    // "form" becomes "form.name.last".
    for (int i = count - 1; i >= 0; --i)
        names.append(QString::fromUtf8(parts[i]));
    return names.join(QLatin1Char('.'));
}

// A destination array [page /XYZ left top zoom] (or a named one) resolved to a page number of
// `doc`, a point and a zoom.
void readDestination(fz_context *ctx, pdf_document *doc, pdf_obj *dest, PdfAnnotationValues &out)
{
    // A named destination may resolve to the array itself or to a dictionary holding it under /D,
    // so the dictionary step must follow the lookup.
    if (pdf_is_name(ctx, dest) || pdf_is_string(ctx, dest))
        dest = pdf_lookup_dest(ctx, doc, dest);
    if (pdf_is_dict(ctx, dest))
        dest = pdf_dict_get(ctx, dest, PDF_NAME(D));
    if (!pdf_is_array(ctx, dest))
        return;
    pdf_obj *pageRef = pdf_array_get(ctx, dest, 0);
    int index = -1;
    if (pdf_is_int(ctx, pageRef))
        index = pdf_to_int(ctx, pageRef); // remote-style page number
    else if (pdf_is_dict(ctx, pageRef))
        index = pdf_lookup_page_number(ctx, doc, pageRef);
    // Without a usable page nothing in `out` is touched, so the point and zoom are set only
    // together with a page index.
    if (index < 0)
        return;
    out.destinationPageIndex = index;
    out.destinationPoint = Point{kPdfUnspecified, kPdfUnspecified};
    out.destinationZoom = kPdfUnspecified;
    const char *kind = pdf_to_name(ctx, pdf_array_get(ctx, dest, 1));
    // A null or missing coordinate becomes kPdfUnspecified, not 0, because 0 is a real position on
    // the page.
    auto coord = [&](int i) {
        pdf_obj *v = pdf_array_get(ctx, dest, i);
        return pdf_is_number(ctx, v) ? number(ctx, v) : kPdfUnspecified;
    };
    if (!std::strcmp(kind, "XYZ")) {
        out.destinationPoint = Point{coord(2), coord(3)};
        // In /XYZ a zoom of 0 or null means "keep the current zoom", so only positive values are
        // stored, limited to 0.01..100. A file value of 500 becomes 100.
        pdf_obj *z = pdf_array_get(ctx, dest, 4);
        if (pdf_is_number(ctx, z) && pdf_to_real(ctx, z) > 0)
            out.destinationZoom = std::clamp(double(pdf_to_real(ctx, z)), 0.01, 100.0);
    } else if (!std::strcmp(kind, "FitH") || !std::strcmp(kind, "FitBH")) {
        out.destinationPoint = Point{kPdfUnspecified, coord(2)};
    } else if (!std::strcmp(kind, "FitV") || !std::strcmp(kind, "FitBV")) {
        out.destinationPoint = Point{coord(2), kPdfUnspecified};
    } else if (!std::strcmp(kind, "FitR")) {
        // The /FitR operands are left, bottom, right, top at indices 2 to 5, so left and top are
        // at 2 and 5.
        out.destinationPoint = Point{coord(2), coord(5)};
    }
}

// An /A action takes precedence over /Dest. With an action other than URI or GoTo the link gets no
// target, and /Dest is not consulted.
void readLinkTarget(fz_context *ctx, pdf_document *doc, pdf_obj *dict, PdfAnnotationValues &out)
{
    pdf_obj *action = pdf_dict_get(ctx, dict, PDF_NAME(A));
    if (pdf_is_dict(ctx, action)) {
        const char *s = pdf_to_name(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)));
        if (!std::strcmp(s, "URI")) {
            // The length is passed explicitly, so the copy is limited to kMaxTextBytes and does
            // not depend on a terminating zero.
            QByteArray uri(pdf_to_str_buf(ctx, pdf_dict_get(ctx, action, PDF_NAME(URI))),
                           std::min<size_t>(pdf_to_str_len(ctx, pdf_dict_get(ctx, action, PDF_NAME(URI))), kMaxTextBytes));
            out.url = QUrl::fromEncoded(uri.trimmed());
            return;
        }
        if (!std::strcmp(s, "GoTo")) {
            readDestination(ctx, doc, pdf_dict_get(ctx, action, PDF_NAME(D)), out);
            return;
        }
        return;
    }
    pdf_obj *dest = pdf_dict_get(ctx, dict, PDF_NAME(Dest));
    if (dest)
        readDestination(ctx, doc, dest, out);
}

} // namespace

// Maps any font name to one of the 14 standard PDF fonts by looking for family and style words in
// it. The order of the tests matters: Symbol and ZapfDingbats have no bold or italic faces and
// return first, then fixed-width, then serif, and everything else becomes Helvetica. "Noto Sans
// Mono Bold" gives Courier-Bold because "mono" is tested before the serif families.
QString standardFontName(const QString &name)
{
    const QString lower = name.toLower();
    const bool bold = lower.contains(QLatin1String("bold")) || lower.contains(QLatin1String("black")) ||
                      lower.contains(QLatin1String("heavy"));
    const bool italic = lower.contains(QLatin1String("italic")) || lower.contains(QLatin1String("oblique"));
    if (lower.startsWith(QLatin1String("symbol")))
        return QStringLiteral("Symbol");
    if (lower.startsWith(QLatin1String("zapf")) || lower.startsWith(QLatin1String("zadb")))
        return QStringLiteral("ZapfDingbats");
    if (lower.contains(QLatin1String("courier")) || lower.startsWith(QLatin1String("cour")) ||
        lower.contains(QLatin1String("mono"))) {
        if (bold && italic)
            return QStringLiteral("Courier-BoldOblique");
        if (bold)
            return QStringLiteral("Courier-Bold");
        if (italic)
            return QStringLiteral("Courier-Oblique");
        return QStringLiteral("Courier");
    }
    // "sans-serif" contains "serif" too, so names with "sans" are excluded here and go on to
    // Helvetica.
    const bool serif = lower.contains(QLatin1String("serif")) && !lower.contains(QLatin1String("sans"));
    if (lower.contains(QLatin1String("times")) || lower.startsWith(QLatin1String("tiro")) || serif ||
        lower.contains(QLatin1String("georgia")) || lower.contains(QLatin1String("garamond"))) {
        if (bold && italic)
            return QStringLiteral("Times-BoldItalic");
        if (bold)
            return QStringLiteral("Times-Bold");
        if (italic)
            return QStringLiteral("Times-Italic");
        return QStringLiteral("Times-Roman");
    }
    if (bold && italic)
        return QStringLiteral("Helvetica-BoldOblique");
    if (bold)
        return QStringLiteral("Helvetica-Bold");
    if (italic)
        return QStringLiteral("Helvetica-Oblique");
    return QStringLiteral("Helvetica");
}

// The comparison must stay case-sensitive: "HeBo" is bold and "HeBO" is bold oblique. A name
// outside the table is returned unchanged, so resource names that are already full font names pass
// through.
QString fontNameFromResourceName(const QString &resource)
{
    static const struct {
        const char *shortName;
        const char *fullName;
    } table[] = {
        {"Helv", "Helvetica"},  {"HeBo", "Helvetica-Bold"}, {"HeOb", "Helvetica-Oblique"},
        {"HeBO", "Helvetica-BoldOblique"}, {"TiRo", "Times-Roman"}, {"TiBo", "Times-Bold"},
        {"TiIt", "Times-Italic"}, {"TiBI", "Times-BoldItalic"}, {"Cour", "Courier"},
        {"CoBo", "Courier-Bold"}, {"CoOb", "Courier-Oblique"}, {"CoBO", "Courier-BoldOblique"},
        {"Symb", "Symbol"}, {"ZaDb", "ZapfDingbats"},
    };
    for (const auto &e : table)
        if (resource == QLatin1String(e.shortName))
            return QString::fromLatin1(e.fullName);
    return resource;
}

// Only the year is required. Each later field falls back to its lowest value, so "D:2024" reads as
// 1 January 2024, 00:00:00. An impossible date or time, such as month 13, gives an invalid
// QDateTime.
QDateTime parsePdfDate(const QByteArray &raw)
{
    QByteArray s = raw.trimmed();
    if (s.startsWith("D:"))
        s = s.mid(2);
    int pos = 0;
    // Reads exactly `count` digits or none: `pos` moves only on success, so after a failure the
    // next read starts at the same character.
    auto digits = [&](int count, int fallback) {
        if (pos + count > s.size())
            return fallback;
        int v = 0;
        for (int i = 0; i < count; ++i) {
            const char c = s[pos + i];
            if (c < '0' || c > '9')
                return fallback;
            v = v * 10 + (c - '0');
        }
        pos += count;
        return v;
    };
    const int year = digits(4, -1);
    if (year < 0)
        return {};
    const int month = digits(2, 1);
    const int day = digits(2, 1);
    const int hour = digits(2, 0);
    const int minute = digits(2, 0);
    const int second = digits(2, 0);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    int offset = 0;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        const int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        const int oh = digits(2, 0);
        if (pos < s.size() && s[pos] == '\'')
            ++pos;
        const int om = digits(2, 0);
        // For "+01'30'" this is 3600 + 1800 = 5400 seconds. The apostrophe after the hours is
        // optional, and an offset beyond 14 hours is treated as UTC.
        offset = sign * (oh * 3600 + om * 60);
        if (std::abs(offset) > 14 * 3600)
            offset = 0;
    }
    return QDateTime(date, time, QTimeZone(offset));
}

// Converts to UTC first, so the fixed "Z" suffix is right whatever zone the value carries. An
// invalid date gives an empty array, which writeAnnotation takes as a request to remove /M.
QByteArray formatPdfDate(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    return "D:" + date.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z";
}

bool readAnnotation(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *dict,
                    PdfAnnotationValues &out, PdfAnnotationReadBudget &budget)
{
    (void)pageObj;
    // Raw values gathered under pdfTry, turned into Qt values afterwards.
    QByteArray subtype, modDate, da;
    // The && makes the second lambda run only when pdfTry returned true. On false, `out` may
    // already be partly filled.
    return pdfTry(ctx, [&] {
        subtype = pdf_to_name(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)));
        out.type = QString::fromLatin1(subtype);
        out.kind = PdfAnnotation::kindForType(out.type);

        fz_rect r = pdf_to_rect(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Rect)));
        // The corners of /Rect may come in either order, so they are sorted: [300 200 100 50]
        // gives origin (100, 50) and size 200 by 150.
        const double x0 = clampCoordinate(std::min(r.x0, r.x1)), x1 = clampCoordinate(std::max(r.x0, r.x1));
        const double y0 = clampCoordinate(std::min(r.y0, r.y1)), y1 = clampCoordinate(std::max(r.y0, r.y1));
        out.bounds = Rect(x0, y0, x1 - x0, y1 - y0);
        // Quad, ink and line points are stored relative to this origin, so /Rect has to be read
        // before them. writeAnnotation adds the origin back.
        const Point origin = out.bounds.origin;
        auto relative = [&](double x, double y) { return Point{x - origin.x, y - origin.y}; };

        out.color = colorFromArray(ctx, pdf_dict_get(ctx, dict, PDF_NAME(C)));
        pdf_obj *ca = pdf_dict_get(ctx, dict, PDF_NAME(CA));
        // Opacity lives in the colour's alpha, so /CA has nowhere to go when there is no valid /C.
        if (out.color.isValid() && pdf_is_number(ctx, ca))
            out.color.setAlphaF(float(unit(pdf_to_real(ctx, ca))));
        out.interiorColor = colorFromArray(ctx, pdf_dict_get(ctx, dict, PDF_NAME(IC)));
        out.contents = textString(ctx, dict, PDF_NAME(Contents));
        // On a widget, /T is the field's partial name and not an author; fieldNameOf reads it
        // further down.
        if (out.kind != PdfAnnotationKind::widget)
            out.userName = textString(ctx, dict, PDF_NAME(T));
        pdf_obj *m = pdf_dict_get(ctx, dict, PDF_NAME(M));
        if (pdf_is_string(ctx, m))
            modDate = QByteArray(pdf_to_str_buf(ctx, m), std::min<int>(int(pdf_to_str_len(ctx, m)), 64));
        const int flags = pdf_dict_get_int(ctx, dict, PDF_NAME(F));
        out.hidden = flags & PDF_ANNOT_IS_HIDDEN;
        // The hidden bit is kept apart from the rest, so each flag has one home and the writer can
        // recombine them without conflict.
        out.otherFlags = flags & ~PDF_ANNOT_IS_HIDDEN;
        out.border = readBorder(ctx, dict);

        pdf_obj *qp = pdf_dict_get(ctx, dict, PDF_NAME(QuadPoints));
        if (pdf_is_array(ctx, qp)) {
            // Rounds down to whole quads of 8 numbers before applying the cap: 19 entries give 16
            // numbers, which is 8 points or 2 quads.
            const int n = std::min(pdf_array_len(ctx, qp) / 8 * 8, kMaxQuadPoints * 2);
            out.quadPoints.reserve(n / 2);
            for (int i = 0; i + 1 < n; i += 2)
                out.quadPoints.push_back(relative(number(ctx, pdf_array_get(ctx, qp, i)),
                                                  number(ctx, pdf_array_get(ctx, qp, i + 1))));
        }

        if (out.kind == PdfAnnotationKind::ink) {
            pdf_obj *ink = pdf_dict_get(ctx, dict, PDF_NAME(InkList));
            const int paths = std::min(pdf_array_len(ctx, ink), kMaxInkPaths);
            // Two limits apply: one for this annotation, and the remaining budget, which is passed
            // by reference and so carries over from one call to the next. Both go down by the
            // points taken, and a path that doesn't fit is cut short.
            long allowed = std::min<long>(budget.inkPoints, kMaxInkPointsPerAnnotation);
            for (int i = 0; i < paths && allowed > 0; ++i) {
                pdf_obj *path = pdf_array_get(ctx, ink, i);
                const int coords = pdf_array_len(ctx, path) / 2 * 2;
                const int points = int(std::min<long>(coords / 2, allowed));
                out.inkPaths.emplace_back();
                out.inkPaths.back().reserve(points);
                for (int k = 0; k < points; ++k)
                    out.inkPaths.back().push_back(relative(number(ctx, pdf_array_get(ctx, path, 2 * k)),
                                                           number(ctx, pdf_array_get(ctx, path, 2 * k + 1))));
                allowed -= points;
                budget.inkPoints -= points;
            }
        }

        if (out.kind == PdfAnnotationKind::line) {
            pdf_obj *l = pdf_dict_get(ctx, dict, PDF_NAME(L));
            if (pdf_array_len(ctx, l) >= 4) {
                out.startPoint = relative(number(ctx, pdf_array_get(ctx, l, 0)), number(ctx, pdf_array_get(ctx, l, 1)));
                out.endPoint = relative(number(ctx, pdf_array_get(ctx, l, 2)), number(ctx, pdf_array_get(ctx, l, 3)));
            }
            pdf_obj *le = pdf_dict_get(ctx, dict, PDF_NAME(LE));
            if (pdf_is_array(ctx, le)) {
                out.startStyle = endingFromName(pdf_to_name(ctx, pdf_array_get(ctx, le, 0)));
                out.endStyle = endingFromName(pdf_to_name(ctx, pdf_array_get(ctx, le, 1)));
            }
        }

        if (out.kind == PdfAnnotationKind::freeText) {
            pdf_obj *daObj = pdf_dict_get(ctx, dict, PDF_NAME(DA));
            if (pdf_is_string(ctx, daObj))
                da = QByteArray(pdf_to_str_buf(ctx, daObj), std::min<int>(int(pdf_to_str_len(ctx, daObj)), 4096));
            const int q = pdf_dict_get_int(ctx, dict, PDF_NAME(Q));
            // /Q is 0 for left, 1 for centre and 2 for right; any other value is treated as left.
            out.alignment = q == 1 ? PdfTextAlignment::center : q == 2 ? PdfTextAlignment::right : PdfTextAlignment::left;
            out.textRotation = normalisedRotation(pdf_dict_get_int(ctx, dict, PDF_NAME(Rotate)));
        }

        if (out.kind == PdfAnnotationKind::text || out.kind == PdfAnnotationKind::stamp) {
            pdf_obj *name = pdf_dict_get(ctx, dict, PDF_NAME(Name));
            QString n = pdf_is_name(ctx, name) ? QString::fromLatin1(pdf_to_name(ctx, name)) : QString();
            if (out.kind == PdfAnnotationKind::text)
                out.iconName = n.isEmpty() ? QStringLiteral("Note") : n;
            else
                out.stampName = n.isEmpty() ? QStringLiteral("Draft") : n;
        }
        if (out.kind == PdfAnnotationKind::text || out.kind == PdfAnnotationKind::popup)
            out.open = pdf_dict_get_bool(ctx, dict, PDF_NAME(Open));

        if (out.kind == PdfAnnotationKind::link)
            readLinkTarget(ctx, doc, dict, out);

        if (out.kind == PdfAnnotationKind::widget)
            out.fieldName = fieldNameOf(ctx, dict);
    }) && [&] {
        out.modificationDate = parsePdfDate(modDate);
        if (out.kind == PdfAnnotationKind::freeText) {
            const DefaultAppearance parsed = parseDefaultAppearance(da);
            // Each part replaces the value in `out` only if the string really set it, so a size of
            // 0 or a missing colour leaves the existing value in place.
            if (!parsed.font.isEmpty())
                out.fontName = fontNameFromResourceName(parsed.font);
            if (parsed.size > 0)
                out.fontSize = parsed.size;
            if (parsed.color.isValid())
                out.fontColor = parsed.color;
        }
        return true;
    }();
}

} // namespace qmd
