// Writing our properties into annotation dictionaries. Only the keys of the properties asked
// for are touched, so keys we don't model stay as the file had them.

#include "platform/pdf/PdfAnnotationPrivate.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// The inverse of endingFromName. There is no default label, so a compiler that warns about
// unhandled enumerators can point here when an ending is added.
const char *endingName(PdfLineEnding e)
{
    switch (e) {
    case PdfLineEnding::square: return "Square";
    case PdfLineEnding::circle: return "Circle";
    case PdfLineEnding::diamond: return "Diamond";
    case PdfLineEnding::openArrow: return "OpenArrow";
    case PdfLineEnding::closedArrow: return "ClosedArrow";
    case PdfLineEnding::butt: return "Butt";
    case PdfLineEnding::rOpenArrow: return "ROpenArrow";
    case PdfLineEnding::rClosedArrow: return "RClosedArrow";
    case PdfLineEnding::slash: return "Slash";
    case PdfLineEnding::none: break;
    }
    return "None";
}

const char *borderStyleName(PdfBorderStyle s)
{
    switch (s) {
    case PdfBorderStyle::dashed: return "D";
    case PdfBorderStyle::beveled: return "B";
    case PdfBorderStyle::inset: return "I";
    case PdfBorderStyle::underline: return "U";
    case PdfBorderStyle::solid: break;
    }
    return "S";
}

// A colour reduced to plain floats, so the writing code can pass components to MuPDF directly.
// Alpha is kept apart because a PDF colour array has no place for it.
struct Rgb {
    bool valid = false;
    float c[3] = {0, 0, 0};
    float alpha = 1;
};

Rgb rgb(const QColor &color)
{
    Rgb out;
    if (!color.isValid())
        return out;
    // redF() and its siblings are read after conversion to RGB, so a colour held in another model,
    // such as CMYK, is written as three RGB components.
    const QColor c = color.toRgb();
    out.valid = true;
    out.c[0] = float(c.redF());
    out.c[1] = float(c.greenF());
    out.c[2] = float(c.blueF());
    out.alpha = float(c.alphaF());
    return out;
}

// Limits page coordinates on the way out to the same range the reader accepts, and turns NaN and
// infinities into 0 so they never reach the file.
double finite(double v)
{
    return std::isfinite(v) ? std::clamp(v, -kMaxCoordinate, kMaxCoordinate) : 0.0;
}

// Replaces the array entry with a new real. pdf_array_put_drop takes over the reference to the new
// number, so it must not be dropped again here.
void shiftItem(fz_context *ctx, pdf_obj *arr, int i, double by)
{
    pdf_array_put_drop(ctx, arr, i, pdf_new_real(ctx, float(pdf_to_real(ctx, pdf_array_get(ctx, arr, i)) + by)));
}

// Shifts every key that holds page coordinates; `bounds` stands in for a missing /Rect.
void translateGeometry(fz_context *ctx, pdf_obj *dict, double dx, double dy, fz_rect bounds)
{
    pdf_obj *rect = pdf_dict_get(ctx, dict, PDF_NAME(Rect));
    if (pdf_is_array(ctx, rect)) {
        fz_rect r = pdf_to_rect(ctx, rect);
        // Both corners move by the same amount, so the size stays the same. `bounds`, used in the
        // other branch, is already the new position and must not be shifted again.
        r.x0 += float(dx), r.x1 += float(dx), r.y0 += float(dy), r.y1 += float(dy);
        pdf_dict_put_rect(ctx, dict, PDF_NAME(Rect), r);
    } else {
        pdf_dict_put_rect(ctx, dict, PDF_NAME(Rect), bounds);
    }
    const char *flatKeys[] = {"QuadPoints", "L", "Vertices", "CL"};
    for (const char *key : flatKeys) {
        pdf_obj *arr = pdf_dict_gets(ctx, dict, key);
        const int n = pdf_array_len(ctx, arr);
        // These arrays are flat x, y sequences, so even indices move by dx and odd ones by dy.
        // With dx 30 and dy 0, /L [100 50 200 50] becomes [130 50 230 50].
        for (int i = 0; i < n; ++i)
            shiftItem(ctx, arr, i, i % 2 ? dy : dx);
    }
    pdf_obj *ink = pdf_dict_get(ctx, dict, PDF_NAME(InkList));
    const int paths = pdf_array_len(ctx, ink);
    // /InkList is nested one level deeper, an array of flat point arrays, so it can't go through
    // the loop above.
    for (int p = 0; p < paths; ++p) {
        pdf_obj *arr = pdf_array_get(ctx, ink, p);
        const int n = pdf_array_len(ctx, arr);
        for (int i = 0; i < n; ++i)
            shiftItem(ctx, arr, i, i % 2 ? dy : dx);
    }
}

// An invalid colour removes the key, which colorFromArray reads back as "no colour". Alpha is
// ignored here; callers that need it write /CA themselves.
void putColor(fz_context *ctx, pdf_obj *dict, pdf_obj *key, const Rgb &c)
{
    if (!c.valid) {
        pdf_dict_del(ctx, dict, key);
        return;
    }
    pdf_obj *arr = pdf_dict_put_array(ctx, dict, key, 3);
    for (float v : c.c)
        pdf_array_push_real(ctx, arr, v);
}

void putOrDeleteText(fz_context *ctx, pdf_obj *dict, pdf_obj *key, const QByteArray &utf8)
{
    if (utf8.isEmpty())
        pdf_dict_del(ctx, dict, key);
    else
        pdf_dict_put_text_string(ctx, dict, key, utf8.constData());
}

// A PDF name made of the font name's safe characters, used as resource name and in /DA.
QByteArray fontResourceName(const QString &fontName)
{
    QByteArray out;
    for (QChar ch : fontName) {
        const ushort u = ch.unicode();
        if (u > 32 && u < 127 && !QByteArrayView("()<>[]{}/%#").contains(char(u)))
            out.append(char(u));
    }
    if (out.isEmpty())
        out = "Helv";
    return out.left(64);
}

} // namespace

// Builds a string such as "/Helv 12 Tf 0 0 1 rg", the form parseDefaultAppearance reads back. An
// invalid font colour is written as black.
QByteArray freeTextDefaultAppearance(const PdfAnnotationValues &v)
{
    const QColor c = v.fontColor.isValid() ? v.fontColor.toRgb() : QColor(0, 0, 0);
    // Three decimals with trailing zeros removed: 12 goes from "12.000" to "12", and 0.5 from
    // "0.500" to "0.5". The trimming stops at the point, so the zero in "10" survives.
    auto num = [](double x) {
        QByteArray s = QByteArray::number(x, 'f', 3);
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
        return s;
    };
    return "/" + fontResourceName(v.fontName) + " " + num(v.fontSize) + " Tf " + num(c.redF()) + " " +
           num(c.greenF()) + " " + num(c.blueF()) + " rg";
}

// Shares fontResourceName with the /DA string, so the font resource entry and the name used in /DA
// stay identical.
QByteArray freeTextFontResourceName(const PdfAnnotationValues &v)
{
    return fontResourceName(v.fontName);
}

// Tells which properties affect how each kind is drawn. writeAnnotation masks the requested
// changes with this, so editing the user name or date, for example, doesn't count as a change of
// appearance. Popups, widgets and unknown kinds give 0. A property that newly affects drawing has
// to be added here.
std::uint32_t appearanceProperties(PdfAnnotationKind kind)
{
    switch (kind) {
    case PdfAnnotationKind::highlight:
    case PdfAnnotationKind::underline:
    case PdfAnnotationKind::strikeOut:
    case PdfAnnotationKind::squiggly:
        return propBounds | propColor | propQuadPoints;
    case PdfAnnotationKind::text:
        return propBounds | propColor | propIconName;
    case PdfAnnotationKind::freeText:
        return propBounds | propColor | propContents | propFont | propFontColor | propAlignment | propBorder |
               propTextRotation;
    case PdfAnnotationKind::ink:
        return propBounds | propColor | propBorder | propInkPaths;
    case PdfAnnotationKind::square:
    case PdfAnnotationKind::circle:
        return propBounds | propColor | propBorder | propInteriorColor;
    case PdfAnnotationKind::line:
        return propBounds | propColor | propBorder | propInteriorColor | propLinePoints | propLineStyles;
    case PdfAnnotationKind::link:
        return propBounds;
    case PdfAnnotationKind::stamp:
        return propBounds | propColor | propStampName | propCustomAppearance;
    case PdfAnnotationKind::popup:
    case PdfAnnotationKind::widget:
    case PdfAnnotationKind::unknown:
        break;
    }
    return 0;
}

// The caller owns the returned reference. On failure the dictionary is dropped and the MuPDF error
// is thrown on, so this must be called inside a MuPDF try block. An empty type becomes "Square".
pdf_obj *newAnnotationDict(fz_context *ctx, pdf_document *doc, const PdfAnnotationValues &values)
{
    const QByteArray type = values.type.toLatin1();
    pdf_obj *dict = pdf_new_dict(ctx, doc, 16);
    fz_try(ctx)
    {
        pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(Annot));
        pdf_dict_put_name(ctx, dict, PDF_NAME(Subtype), type.isEmpty() ? "Square" : type.constData());
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, dict);
        fz_rethrow(ctx);
    }
    return dict;
}

// `which` selects the properties to write, and `previousBounds` makes it possible to tell a move
// from a resize. The values are first converted to plain floats and byte arrays, then the
// dictionary is edited under pdfTry. `v` has to be complete, not just the selected fields, because
// some keys combine several properties.
bool writeAnnotation(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, pdf_obj *dict,
                     const PdfAnnotationValues &v, std::uint32_t which,
                     std::optional<Rect> previousBounds, std::uint32_t *appearanceChanges)
{
    (void)pageObj;
    const PdfAnnotationKind kind = v.kind;
    std::uint32_t changes = which & appearanceProperties(kind);

    // Everything below is prepared before any MuPDF call.
    const Rect b = v.bounds.standardized();
    // Clamping is done in double before narrowing to float, so the corners written stay within the
    // coordinate range.
    const fz_rect rect = fz_make_rect(float(finite(b.minX())), float(finite(b.minY())),
                                      float(finite(b.maxX())), float(finite(b.maxY())));
    bool translate = false;
    double dx = 0, dy = 0;
    if ((which & propBounds) && previousBounds) {
        const Rect p = previousBounds->standardized();
        // Equal size within 1e-6 counts as a move, even when the offset is zero. Going from x 100
        // to 130 at the same size gives dx = 30. Without previousBounds, /Rect is written outright
        // instead.
        translate = std::abs(p.width() - b.width()) < 1e-6 && std::abs(p.height() - b.height()) < 1e-6;
        dx = b.minX() - p.minX();
        dy = b.minY() - p.minY();
    }
    // A pure move shifts the file's geometry and leaves the appearance to follow /Rect.
    if (translate)
        changes &= ~std::uint32_t(propBounds);
    const bool isMarkup = kind == PdfAnnotationKind::highlight || kind == PdfAnnotationKind::underline ||
                          kind == PdfAnnotationKind::strikeOut || kind == PdfAnnotationKind::squiggly;
    // Points are held relative to the bounds, so a resize makes the absolute numbers in the file
    // stale even when the points themselves weren't requested. A move doesn't need this, as
    // translateGeometry has already shifted them. The ink and line conditions follow the same
    // rule.
    const bool writeQuads = isMarkup && ((which & propQuadPoints) || ((which & propBounds) && !translate));
    const bool writeInk = kind == PdfAnnotationKind::ink && ((which & propInkPaths) || ((which & propBounds) && !translate));
    const bool writeLine = kind == PdfAnnotationKind::line && ((which & propLinePoints) || ((which & propBounds) && !translate));
    // Rewritten geometry needs a redraw, so this puts back the bounds bit that a move may have
    // cleared just above.
    if (writeQuads || writeInk || writeLine)
        changes |= propBounds;

    std::vector<float> quads;
    if (writeQuads) {
        if (v.quadPoints.size() >= 4) {
            // Only complete groups of four are written: with 6 points the last two are left out.
            // Adding the origin turns (5, 2) in bounds starting at (100, 700) into (105, 702).
            for (size_t i = 0; i + 3 < v.quadPoints.size(); i += 4)
                for (size_t k = 0; k < 4; ++k) {
                    quads.push_back(float(finite(b.minX() + v.quadPoints[i + k].x)));
                    quads.push_back(float(finite(b.minY() + v.quadPoints[i + k].y)));
                }
        } else {
            // Upper left, upper right, lower left, lower right: the order readers expect.
            quads = {rect.x0, rect.y1, rect.x1, rect.y1, rect.x0, rect.y0, rect.x1, rect.y0};
        }
    }
    // The strokes are flattened into one coordinate list plus a point count per stroke. Strokes of
    // 3 and 2 points give counts {3, 2} and 10 floats.
    std::vector<float> inkCoords;
    std::vector<int> inkCounts;
    if (writeInk) {
        for (const auto &path : v.inkPaths) {
            inkCounts.push_back(int(path.size()));
            for (const Point &p : path) {
                inkCoords.push_back(float(finite(b.minX() + p.x)));
                inkCoords.push_back(float(finite(b.minY() + p.y)));
            }
        }
    }
    const float line[4] = {float(finite(b.minX() + v.startPoint.x)), float(finite(b.minY() + v.startPoint.y)),
                           float(finite(b.minX() + v.endPoint.x)), float(finite(b.minY() + v.endPoint.y))};

    const Rgb color = rgb(v.color);
    const Rgb interior = rgb(v.interiorColor);
    const QByteArray contents = v.contents.toUtf8();
    const QByteArray userName = v.userName.toUtf8();
    const QByteArray date = formatPdfDate(v.modificationDate);
    // The hidden bit is masked out of otherFlags first, so `hidden` alone decides it.
    const int flags = (v.otherFlags & ~PDF_ANNOT_IS_HIDDEN) | (v.hidden ? PDF_ANNOT_IS_HIDDEN : 0);
    const QByteArray da = freeTextDefaultAppearance(v);
    // The fallback names are the ones readAnnotation assumes when /Name is absent, so both sides
    // agree on the default.
    const QByteArray icon = v.iconName.isEmpty() ? QByteArray("Note") : v.iconName.toLatin1();
    const QByteArray stamp = v.stampName.isEmpty() ? QByteArray("Draft") : v.stampName.toLatin1();
    const QByteArray url = v.url.isValid() && !v.url.isEmpty() ? v.url.toEncoded() : QByteArray();
    const std::optional<PdfBorder> border = v.border;
    const std::vector<double> dash = border ? border->dashPattern : std::vector<double>();
    // A dash array is written only if the style is dashed and a pattern exists; a pattern left
    // over under another style is not.
    const bool dashed = border && border->style == PdfBorderStyle::dashed && !dash.empty();
    const double borderWidth = border ? std::clamp(finite(border->lineWidth), 0.0, 1000.0) : 0.0;
    const char *borderStyle = border ? borderStyleName(border->style) : "S";
    const int quadding = v.alignment == PdfTextAlignment::center ? 1 : v.alignment == PdfTextAlignment::right ? 2 : 0;
    // A destination can only point at a page of the same file.
    PdfOwned<pdf_obj> destPageRef;
    Point destPoint{kPdfUnspecified, kPdfUnspecified};
    double destZoom = kPdfUnspecified;
    if (v.destination) {
        // Through a swap of its page object too: the page dictionary stays the target.
        const auto page = v.destination->page.lock();
        // A page that has gone away, or has no object number in this document, leaves the
        // destination unset. Only a positive number gets an indirect reference.
        if (const int num = page ? pageObjectNumberIn(*page, doc) : 0; num > 0) {
            pdfTry(ctx, [&] { destPageRef.reset(pdf_new_indirect(ctx, doc, num, 0)); });
            destPoint = v.destination->point;
            destZoom = v.destination->zoom;
        }
    }
    pdf_obj *destPage = destPageRef.get();

    const bool ok = pdfTry(ctx, [&] {
        if (which & propBounds) {
            // This must come before the quad, ink and line writes below. Run after them, it would
            // shift freshly written absolute points a second time.
            if (translate)
                translateGeometry(ctx, dict, dx, dy, rect);
            else
                pdf_dict_put_rect(ctx, dict, PDF_NAME(Rect), rect);
        }
        if (writeQuads) {
            pdf_obj *arr = pdf_dict_put_array(ctx, dict, PDF_NAME(QuadPoints), int(quads.size()));
            for (float f : quads)
                pdf_array_push_real(ctx, arr, f);
        }
        if (writeInk) {
            pdf_obj *list = pdf_dict_put_array(ctx, dict, PDF_NAME(InkList), int(inkCounts.size()));
            // `at` runs on across strokes and is not reset for each one, because inkCoords holds
            // them all end to end.
            size_t at = 0;
            for (int count : inkCounts) {
                pdf_obj *path = pdf_array_push_array(ctx, list, count * 2);
                for (int i = 0; i < count * 2; ++i)
                    pdf_array_push_real(ctx, path, inkCoords[at++]);
            }
        }
        if (writeLine) {
            pdf_obj *arr = pdf_dict_put_array(ctx, dict, PDF_NAME(L), 4);
            for (float f : line)
                pdf_array_push_real(ctx, arr, f);
        }
        if (which & propColor) {
            if (kind == PdfAnnotationKind::freeText) {
                // The background: none when clear.
                Rgb fill = color;
                fill.valid = color.valid && color.alpha > 0;
                putColor(ctx, dict, PDF_NAME(C), fill);
            } else {
                putColor(ctx, dict, PDF_NAME(C), color);
                // Full opacity is the default, so /CA is removed rather than written as 1. A stale
                // value would otherwise keep the annotation translucent.
                if (color.valid && color.alpha < 1)
                    pdf_dict_put_real(ctx, dict, PDF_NAME(CA), color.alpha);
                else
                    pdf_dict_del(ctx, dict, PDF_NAME(CA));
            }
        }
        if (which & propContents)
            putOrDeleteText(ctx, dict, PDF_NAME(Contents), contents);
        // A widget's /T is its form field name, so writing an author there would rename the field.
        if ((which & propUserName) && kind != PdfAnnotationKind::widget)
            putOrDeleteText(ctx, dict, PDF_NAME(T), userName);
        if (which & propModificationDate) {
            if (date.isEmpty())
                pdf_dict_del(ctx, dict, PDF_NAME(M));
            else
                pdf_dict_put_string(ctx, dict, PDF_NAME(M), date.constData(), size_t(date.size()));
        }
        if (which & propFlags)
            pdf_dict_put_int(ctx, dict, PDF_NAME(F), flags);
        // Whichever form isn't written is deleted. readBorder prefers /BS, so an old one left on a
        // link would hide the new /Border array.
        if (which & propBorder) {
            if (!border) {
                pdf_dict_del(ctx, dict, PDF_NAME(BS));
                pdf_dict_del(ctx, dict, PDF_NAME(Border));
            } else if (kind == PdfAnnotationKind::link) {
                pdf_dict_del(ctx, dict, PDF_NAME(BS));
                pdf_obj *arr = pdf_dict_put_array(ctx, dict, PDF_NAME(Border), 4);
                // Two zero corner radii come first, which puts the width at index 2, where
                // readBorder looks for it.
                pdf_array_push_int(ctx, arr, 0);
                pdf_array_push_int(ctx, arr, 0);
                pdf_array_push_real(ctx, arr, borderWidth);
                if (dashed) {
                    pdf_obj *d = pdf_array_push_array(ctx, arr, int(dash.size()));
                    for (double f : dash)
                        pdf_array_push_real(ctx, d, f);
                }
            } else {
                pdf_dict_del(ctx, dict, PDF_NAME(Border));
                pdf_obj *bs = pdf_dict_put_dict(ctx, dict, PDF_NAME(BS), 4);
                pdf_dict_put(ctx, bs, PDF_NAME(Type), PDF_NAME(Border));
                pdf_dict_put_real(ctx, bs, PDF_NAME(W), borderWidth);
                pdf_dict_put_name(ctx, bs, PDF_NAME(S), dashed ? "D" : borderStyle);
                if (dashed) {
                    pdf_obj *d = pdf_dict_put_array(ctx, bs, PDF_NAME(D), int(dash.size()));
                    for (double f : dash)
                        pdf_array_push_real(ctx, d, f);
                }
            }
        }
        if (which & propInteriorColor)
            putColor(ctx, dict, PDF_NAME(IC), interior);
        if ((which & propLineStyles) && kind == PdfAnnotationKind::line) {
            pdf_obj *arr = pdf_dict_put_array(ctx, dict, PDF_NAME(LE), 2);
            // The order is fixed: the ending of the start point, then that of the end point.
            pdf_array_push_name(ctx, arr, endingName(v.startStyle));
            pdf_array_push_name(ctx, arr, endingName(v.endStyle));
        }
        // /DA holds font, size and colour in one string, so changing any of them rewrites it all
        // from `v`.
        if ((which & (propFont | propFontColor)) && kind == PdfAnnotationKind::freeText)
            pdf_dict_put_string(ctx, dict, PDF_NAME(DA), da.constData(), size_t(da.size()));
        if ((which & propAlignment) && kind == PdfAnnotationKind::freeText)
            pdf_dict_put_int(ctx, dict, PDF_NAME(Q), quadding);
        if ((which & propTextRotation) && kind == PdfAnnotationKind::freeText) {
            if (v.textRotation != 0)
                pdf_dict_put_int(ctx, dict, PDF_NAME(Rotate), v.textRotation);
            else
                pdf_dict_del(ctx, dict, PDF_NAME(Rotate));
        }
        if ((which & propIconName) && kind == PdfAnnotationKind::text)
            pdf_dict_put_name(ctx, dict, PDF_NAME(Name), icon.constData());
        if ((which & propOpen) && (kind == PdfAnnotationKind::text || kind == PdfAnnotationKind::popup))
            pdf_dict_put_bool(ctx, dict, PDF_NAME(Open), v.open);
        if ((which & propStampName) && kind == PdfAnnotationKind::stamp)
            pdf_dict_put_name(ctx, dict, PDF_NAME(Name), stamp.constData());
        if ((which & propLinkTarget) && kind == PdfAnnotationKind::link) {
            // Both keys go first, because an /A action left behind would override a new /Dest.
            // With neither a URL nor a page the link ends up without a target; if both are set,
            // the URL wins.
            pdf_dict_del(ctx, dict, PDF_NAME(A));
            pdf_dict_del(ctx, dict, PDF_NAME(Dest));
            if (!url.isEmpty()) {
                pdf_obj *action = pdf_dict_put_dict(ctx, dict, PDF_NAME(A), 3);
                pdf_dict_put(ctx, action, PDF_NAME(Type), PDF_NAME(Action));
                pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(URI));
                pdf_dict_put_string(ctx, action, PDF_NAME(URI), url.constData(), size_t(url.size()));
            } else if (destPage) {
                pdf_obj *dest = pdf_dict_put_array(ctx, dict, PDF_NAME(Dest), 5);
                pdf_array_push(ctx, dest, destPage);
                pdf_array_push(ctx, dest, PDF_NAME(XYZ));
                // Null in an /XYZ destination means "leave this as it is", and readDestination
                // turns it back into kPdfUnspecified. Writing the marker's own number would send
                // readers to a bogus position.
                if (destPoint.x == kPdfUnspecified)
                    pdf_array_push(ctx, dest, PDF_NULL);
                else
                    pdf_array_push_real(ctx, dest, destPoint.x);
                if (destPoint.y == kPdfUnspecified)
                    pdf_array_push(ctx, dest, PDF_NULL);
                else
                    pdf_array_push_real(ctx, dest, destPoint.y);
                if (destZoom == kPdfUnspecified)
                    pdf_array_push(ctx, dest, PDF_NULL);
                else
                    pdf_array_push_real(ctx, dest, destZoom);
            }
        }
    });
    // The caller may pass null if it doesn't need this. After a failure it reports 0, so the mask
    // covers completed writes only.
    if (appearanceChanges)
        *appearanceChanges = ok ? changes : 0;
    return ok;
}

} // namespace qmd
