/*
 * Paints a fixed square from an image embedded in the program, or a tinted symbol in its place
 * when that image is null. Painting goes through logoImage(), so the picture is not decoded until
 * something first asks for it.
 */
#include "theme/BrandLogoView.h"

#include "theme/SymbolImage.h"
#include "theme/Theme.h"

#include <QPainter>

// The logo lives in a static library, whose resources must be registered by hand before
// first use.
static void initBrandResources()
{
    Q_INIT_RESOURCE(BrandResources);
}

namespace qmd {

BrandLogoView::BrandLogoView(int size, QWidget *parent) : QWidget(parent), size_(size)
{
    setFixedSize(size, size);
    setAccessibleName(QString());
}

const QImage &BrandLogoView::logoImage()
{
    // The lambda runs on the first call alone, registering the resources before the path is
    // opened. A failed load is kept as well and not tried again.
    static const QImage image = [] {
        initBrandResources();
        return QImage(QStringLiteral(":/qmd/brand/logo.png"));
    }();
    return image;
}

void BrandLogoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, size_, size_);
    if (!logoImage().isNull()) {
        painter.drawImage(square, logoImage());
        return;
    }
    paintSymbol(painter, square, u"doc.richtext", Theme::textSecondary.resolve(this));
}

} // namespace qmd
