#pragma once
// A PDF drawing context for new pages: it records vector drawing as page content and makes
// a PDF file whose pages show that drawing. Page space: points, origin at the lower left of
// the media box, y up. Colours with alpha are drawn translucent.

#include "platform/geometry/Geometry.h"

#include <QByteArray>
#include <QColor>

#include <vector>

namespace qmd {

class PageDrawingContext {
public:
    explicit PageDrawingContext(const Rect &mediaBox);

    Rect mediaBox() const { return mediaBox_; }

    // An invalid colour draws nothing visible (fully transparent).
    void setFillColor(const QColor &color);
    void setStrokeColor(const QColor &color);
    void setLineWidth(double width);

    void fillRect(const Rect &rect);
    // Adds to the current path; strokePath draws it with the stroke colour and line width
    // and starts a new path.
    void moveTo(Point point);
    void addLineTo(Point point);
    void strokePath();
    // Fills the ellipse inscribed in `rect` with the fill colour.
    void fillEllipse(const Rect &rect);

    // The page content drawn so far, uncompressed.
    QByteArray contentStream() const;
    // A complete PDF file of `pageCount` pages (at least 1), each with the media box and its
    // own copy of the content, so a later change of one page's content leaves the others
    // alone. Empty when the media box is not a positive finite size.
    QByteArray pdfData(int pageCount = 1) const;

private:
    struct Alpha {
        bool stroking = false;
        double value = 1;
    };
    void useFillColor();
    void useStrokeColor();
    void setAlpha(bool stroking, double alpha);
    void flushDots();

    Rect mediaBox_;
    QByteArray content_;
    QColor fill_ = Qt::black;
    QColor stroke_ = Qt::black;
    double lineWidth_ = 1;
    // What the content has set so far; nothing set yet at first.
    QByteArray writtenFill_, writtenStroke_, writtenWidth_;
    double writtenFillAlpha_ = 1, writtenStrokeAlpha_ = 1;
    std::vector<Alpha> alphas_; // each is one graphics state resource /A<index>
    QByteArray path_;           // the current path, written when it is stroked
    // Circles of one size and colour in a row, drawn together.
    QByteArray dots_;
    double dotDiameter_ = 0;
    QColor dotColor_;
};

} // namespace qmd
