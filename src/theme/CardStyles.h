#pragma once
// The two rounded, outlined looks of the application: the raised card (surface fill)
// for groups and bars, and the recessed well (surfacePressed fill) behind a single
// control. Both have a 1-point border outline drawn over their content. Available as
// painter functions for self-painted widgets and as frames that wrap a content widget.

#include "theme/Theme.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class QPainter;

namespace qmd {

// A rounded rectangle filling `rect`; the radius is clamped to half the shorter side.
// Corners are circular arcs, the nearest the painter offers to continuous corners.
QPainterPath roundedShape(const QRectF &rect, qreal radius);

void paintCardFill(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill);
// A 1-pixel outline on the outermost pixels of `rect`.
void paintCardOutline(QPainter &painter, const QRectF &rect, qreal radius, const QColor &stroke);

enum class CardKind {
    raised, // roundedCardModifier: surface fill
    well,   // cardBackground: surfacePressed fill
};

// Fill and outline of a card or a well, for content that does not reach the edges.
void paintCard(QPainter &painter, const QRectF &rect, qreal radius, CardKind kind,
               Theme::Appearance appearance);

// Hosts one content widget, padded on all four edges, over the card's fill; the outline
// is painted by a mouse-transparent layer above the content.
class CardFrame : public QWidget {
    Q_OBJECT
public:
    CardFrame(CardKind kind, qreal radius, int padding, QWidget *parent = nullptr);

    CardKind kind() const { return cardKind; }
    qreal radius() const { return cornerRadius; }
    int padding() const { return contentPadding; }
    QWidget *content() const { return contentWidget; }
    // Replaces the content; the frame takes ownership. Null leaves the frame empty.
    void setContent(QWidget *content);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    CardKind cardKind;
    qreal cornerRadius;
    int contentPadding;
    QPointer<QWidget> contentWidget;
    QWidget *outline = nullptr;
};

// A raised card around `content` with the given corner radius and padding.
CardFrame *roundedCardModifier(QWidget *content, qreal radius, int padding, QWidget *parent = nullptr);
// A recessed well around `content` (not padded) with the given corner radius.
CardFrame *cardBackground(QWidget *content, qreal radius, QWidget *parent = nullptr);

} // namespace qmd
