#pragma once
// Signature pictures: the live view of the strokes being drawn, the pictures made from drawn
// strokes or a typed name (transparent, three pixels per point, device pixel ratio 3 so their
// size reads in points) and their PNG form. Main thread only.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace qmd {

// Points in the drawing pad's coordinates (origin top left, y downward), oldest first.
using SignatureStroke = std::vector<QPointF>;
using SignatureStrokeList = std::vector<SignatureStroke>;

inline constexpr double kSignatureInkWidth = 2.4;
inline constexpr int kSignaturePixelsPerPoint = 3;
// The longest name the name field takes.
inline constexpr int kMaxSignatureNameLength = 100;
// The longer side of a typed signature's picture at most, in pixels: a name that would be
// larger is drawn smaller, never cut.
inline constexpr int kMaxTypedSignatureSide = 8192;

// Draws every stroke in `ink`: one round-capped path each, a lone point as a dot.
void drawSignatureStrokes(QPainter &painter, const SignatureStrokeList &strokes, const QColor &ink);

// The strokes as they are drawn, on a transparent surface.
class SignatureStrokes : public QWidget {
    Q_OBJECT
public:
    explicit SignatureStrokes(QColor color, QWidget *parent = nullptr);

    const SignatureStrokeList &strokes() const { return strokes_; }
    void setStrokes(const SignatureStrokeList &strokes);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SignatureStrokeList strokes_;
    QColor color_;
};

// The name without spaces and tabs at its ends; line breaks stay.
QString trimSignatureName(const QString &name);

// The strokes in black, cropped to them with 6 pt to spare on every side; null without points.
QImage renderSignatureStrokes(const SignatureStrokeList &strokes);
// The name, spaces and tabs trimmed from its ends, in the script face, within
// kMaxTypedSignatureSide; null when nothing is left.
QImage renderTypedSignature(const QString &name);
// The script face typed signatures are set in: the packaged script family when installed,
// else the system font.
QFont signatureScriptFont(double pixelSize);
// PNG bytes of the picture; nothing when it cannot be encoded.
std::optional<QByteArray> signaturePNGData(const QImage &picture);

} // namespace qmd
