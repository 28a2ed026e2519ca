/*
 * Records drawing calls as PDF page operators and wraps them into a complete PDF file whose pages
 * all look alike. Colours, width and alpha are only remembered when set; a painting call writes
 * those that differ from what the content last wrote. Lines gather in a path buffer until
 * strokePath, and circles in a dot buffer that flushDots turns into one stroke. Painting calls
 * that write to the content flush the dots first, which keeps the painting order. Both output
 * methods work on a copy, so drawing can go on afterwards.
 */
#include "workspace/PageDrawingContext.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qmd {

namespace {

// Up to four decimals, without trailing zeros: short content, and exact for the multiples
// of a quarter point the patterns use.
void appendNumber(QByteArray &out, double value)
{
    // Values that would round to nothing become a plain 0, so -0.00001 does not come out as "-0".
    if (!std::isfinite(value) || std::abs(value) < 5e-5)
        value = 0;
    // 48 bytes hold a sign, 42 digits, the point and four decimals; a longer number fails the
    // conversion and is written as 0. to_chars ignores the locale, so the decimal separator is the
    // point PDF requires.
    char buffer[48];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    if (error != std::errc()) {
        out += '0';
        return;
    }
    // Four decimals are always present, so the zeros cut here end at the point at the latest:
    // 12.5000 becomes 12.5, and 100.0000 becomes 100, not 1.
    const char *last = end;
    while (last > buffer && last[-1] == '0')
        --last;
    if (last > buffer && last[-1] == '.')
        --last;
    out.append(buffer, qsizetype(last - buffer));
}

void appendNumbers(QByteArray &out, std::initializer_list<double> values)
{
    for (double value : values) {
        appendNumber(out, value);
        out += ' ';
    }
}

QColor usable(const QColor &color)
{
    // An invalid colour turns fully transparent, so painting with it leaves no mark. Others are
    // converted to RGB because the operators take red, green and blue.
    return color.isValid() ? color.toRgb() : QColor(0, 0, 0, 0);
}

// Leaves out the colour's alpha, which PDF colour operators cannot carry; setAlpha writes it
// through a graphics state.
QByteArray colorOperator(const QColor &color, const char *op)
{
    QByteArray out;
    appendNumbers(out, {color.redF(), color.greenF(), color.blueF()});
    out += op;
    out += '\n';
    return out;
}

// Kappa of a circle drawn with four cubic curves.
constexpr double kCircleControl = 0.5522847498;

} // namespace

PageDrawingContext::PageDrawingContext(const Rect &mediaBox) : mediaBox_(mediaBox.standardized()) {}

void PageDrawingContext::setFillColor(const QColor &color) { fill_ = usable(color); }

void PageDrawingContext::setStrokeColor(const QColor &color) { stroke_ = usable(color); }

// Negative widths and NaN both become 0, which PDF draws as the thinnest line the device can show.
void PageDrawingContext::setLineWidth(double width) { lineWidth_ = std::max(0.0, width); }

void PageDrawingContext::setAlpha(bool stroking, double alpha)
{
    double &written = stroking ? writtenStrokeAlpha_ : writtenFillAlpha_;
    if (written == alpha)
        return;
    // An entry's position is its resource name, so entries must not be removed or reordered once
    // content refers to them. Fill and stroke with the same alpha get separate entries, say A0 and
    // A1, because each sets a different key.
    size_t index = 0;
    while (index < alphas_.size() && !(alphas_[index].stroking == stroking && alphas_[index].value == alpha))
        ++index;
    if (index == alphas_.size())
        alphas_.push_back({stroking, alpha});
    content_ += "/A" + QByteArray::number(qulonglong(index)) + " gs\n";
    written = alpha;
}

void PageDrawingContext::useFillColor()
{
    // The comparison is on the written text, so colours that agree to four decimals do not produce
    // a new operator.
    const QByteArray op = colorOperator(fill_, "rg");
    if (op != writtenFill_) {
        content_ += op;
        writtenFill_ = op;
    }
    setAlpha(false, fill_.alphaF());
}

void PageDrawingContext::useStrokeColor()
{
    const QByteArray op = colorOperator(stroke_, "RG");
    if (op != writtenStroke_) {
        content_ += op;
        writtenStroke_ = op;
    }
    setAlpha(true, stroke_.alphaF());
    QByteArray width;
    appendNumber(width, lineWidth_);
    width += " w\n";
    if (width != writtenWidth_) {
        content_ += width;
        writtenWidth_ = width;
    }
}

void PageDrawingContext::fillRect(const Rect &rect)
{
    // Dots recorded earlier have to reach the content before this rectangle, or they would be
    // painted over it.
    flushDots();
    const Rect r = rect.standardized();
    useFillColor();
    appendNumbers(content_, {r.minX(), r.minY(), r.width(), r.height()});
    content_ += "re f\n";
}

void PageDrawingContext::moveTo(Point point)
{
    // The path stays out of content_ until it is stroked, because PDF allows no colour or width
    // operators between building a path and painting it. A path must start here: a line needs a
    // current point.
    appendNumbers(path_, {point.x, point.y});
    path_ += "m ";
}

void PageDrawingContext::addLineTo(Point point)
{
    appendNumbers(path_, {point.x, point.y});
    path_ += "l\n";
}

void PageDrawingContext::strokePath()
{
    flushDots();
    if (path_.isEmpty())
        return;
    useStrokeColor();
    content_ += path_;
    content_ += "S\n";
    // Emptied so that the next strokePath does not paint these lines again.
    path_.clear();
}

void PageDrawingContext::fillEllipse(const Rect &rect)
{
    const Rect r = rect.standardized();
    const double cx = r.midX();
    const double cy = r.midY();
    if (std::abs(r.width() - r.height()) < 1e-9) {
        // A circle is a round-capped stroke of no length as wide as the circle: readers paint
        // it as exactly that disc, in a quarter of the bytes of four curves, which matters
        // for pages of thousands of dots.
        if (!dots_.isEmpty() && (dotDiameter_ != r.width() || dotColor_ != fill_))
            flushDots();
        // One stroke has a single width and colour, so a batch holds only dots that share both. A
        // circle in the rectangle (9, 19, 2, 2) adds "10 20 m 10 20 l" to a batch of width 2.
        dotDiameter_ = r.width();
        dotColor_ = fill_;
        appendNumbers(dots_, {cx, cy});
        dots_ += "m ";
        appendNumbers(dots_, {cx, cy});
        dots_ += "l\n";
        return;
    }
    flushDots();
    useFillColor();
    const double rx = r.width() / 2;
    const double ry = r.height() / 2;
    // Distance of the control points from the quarter points: an ellipse 20 wide and 10 high has
    // radii 10 and 5, giving about 5.52 and 2.76. The four curves run from the right end over the
    // largest y, the left end and the smallest y back to the start.
    const double kx = rx * kCircleControl;
    const double ky = ry * kCircleControl;
    appendNumbers(content_, {cx + rx, cy});
    content_ += "m\n";
    appendNumbers(content_, {cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry});
    content_ += "c\n";
    appendNumbers(content_, {cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy});
    content_ += "c\n";
    appendNumbers(content_, {cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry});
    content_ += "c\n";
    appendNumbers(content_, {cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy});
    content_ += "c\nf\n";
}

void PageDrawingContext::flushDots()
{
    if (dots_.isEmpty())
        return;
    // Inside q/Q, so the stroke settings of the page stay as they were.
    const QByteArray strokeBefore = writtenStroke_;
    // Q makes the reader drop the settings made after q, so the record of what was written must go
    // back too; otherwise a later stroke would skip an operator it needs.
    const QByteArray widthBefore = writtenWidth_;
    const double alphaBefore = writtenStrokeAlpha_;
    content_ += "q\n";
    const QColor stroke = stroke_;
    const double width = lineWidth_;
    // Borrows the stroke settings so that useStrokeColor writes the dots' colour, alpha and
    // diameter; the caller's values are put back below.
    stroke_ = dotColor_;
    lineWidth_ = dotDiameter_;
    useStrokeColor();
    content_ += "1 J\n";
    content_ += dots_;
    content_ += "S\nQ\n";
    stroke_ = stroke;
    lineWidth_ = width;
    writtenStroke_ = strokeBefore;
    writtenWidth_ = widthBefore;
    writtenStrokeAlpha_ = alphaBefore;
    dots_.clear();
}

QByteArray PageDrawingContext::contentStream() const
{
    // Flushing a copy keeps this method const and lets the pending batch go on growing. A path not
    // yet stroked is left out.
    PageDrawingContext copy = *this;
    copy.flushDots();
    return copy.content_;
}

QByteArray PageDrawingContext::pdfData(int pageCount) const
{
    const Rect box = mediaBox_;
    // A box that is not finite or has no area yields an empty array instead of a file.
    if (!std::isfinite(box.width()) || !std::isfinite(box.height()) || !(box.width() > 0) || !(box.height() > 0)
        || !std::isfinite(box.minX()) || !std::isfinite(box.minY()))
        return {};
    pageCount = std::max(1, pageCount);

    // The alphas below must also come from this copy, since flushing the dots can add an entry
    // that the content names.
    PageDrawingContext finished = *this;
    finished.flushDots();
    const QByteArray content = finished.content_;
    // Compressed once; every page gets these bytes. qCompress puts the length in front of
    // the zlib data the format reads.
    QByteArray stream = qCompress(content, 6);
    // qCompress gives only its four length bytes for empty input and nothing on failure; in both
    // cases the content goes in uncompressed, without a filter entry.
    const bool deflated = stream.size() > 4;
    stream = deflated ? stream.mid(4) : content;

    QByteArray resources = "<< /ExtGState << ";
    for (size_t i = 0; i < finished.alphas_.size(); ++i) {
        resources += "/A" + QByteArray::number(qulonglong(i)) + (finished.alphas_[i].stroking ? " << /CA " : " << /ca ");
        appendNumber(resources, finished.alphas_[i].value);
        resources += " >> ";
    }
    resources += ">> >>";
    QByteArray mediaBox = "[";
    appendNumbers(mediaBox, {box.minX(), box.minY(), box.maxX(), box.maxY()});
    mediaBox += "]";

    QByteArray out;
    // An estimate that spares repeated regrowth, as the stream is stored once per page.
    out.reserve(qsizetype(pageCount) * (stream.size() + resources.size() + 200) + 1024);
    std::vector<qsizetype> offsets; // of objects 1...
    // The object number follows from the count of offsets, so objects must be begun in exactly the
    // order the references assume: catalog 1, page tree 2, then a page and its content in turn.
    const auto beginObject = [&] {
        offsets.push_back(out.size());
        out += QByteArray::number(qulonglong(offsets.size())) + " 0 obj\n";
    };
    out += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    beginObject();
    out += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    beginObject();
    out += "<< /Type /Pages /Count " + QByteArray::number(pageCount) + " /Kids [";
    // Three pages get the numbers 3, 5 and 7, and their contents 4, 6 and 8.
    for (int i = 0; i < pageCount; ++i)
        out += ' ' + QByteArray::number(3 + 2 * i) + " 0 R";
    out += " ] >>\nendobj\n";
    for (int i = 0; i < pageCount; ++i) {
        beginObject();
        out += "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources " + resources + " /Contents "
               + QByteArray::number(4 + 2 * i) + " 0 R >>\nendobj\n";
        beginObject();
        out += "<< /Length " + QByteArray::number(stream.size()) + (deflated ? " /Filter /FlateDecode" : "")
               + " >>\nstream\n";
        out += stream;
        out += "\nendstream\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The table counts one entry more than there are objects, for the free entry 0. Each entry
    // must be exactly 20 bytes, hence the ten padded digits and the space before the line break.
    out += "xref\n0 " + QByteArray::number(qulonglong(offsets.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(qlonglong(offset)).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qulonglong(offsets.size() + 1))
           + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(qlonglong(xref)) + "\n%%EOF\n";
    return out;
}

} // namespace qmd
