// The symbol table: every symbol name the program shows has an embedded icon that
// renders in the colour asked for; filled variants cut their marks out of the shape.
#include "theme/SymbolImage.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Every symbol name used by the program's panels, sheets, bars and rows.
const char *const usedSymbolNames[] = {
    "arrow.counterclockwise", "arrow.down.right.and.arrow.up.left", "arrow.triangle.2.circlepath",
    "arrow.up.and.down", "arrow.up.doc", "arrow.up.left.and.arrow.down.right", "arrow.uturn.backward",
    "arrow.uturn.forward", "bold", "checkmark.circle.fill", "checkmark.seal", "checkmark.seal.fill",
    "chevron.down", "chevron.left", "chevron.right", "chevron.up", "crop", "cursorarrow", "doc",
    "doc.badge.plus", "doc.on.doc", "doc.richtext", "doc.text", "doc.text.magnifyingglass",
    "exclamationmark.triangle.fill", "eye.slash", "hand.raised.fill", "highlighter", "house", "info.circle",
    "info.circle.fill", "italic", "link", "list.number", "lock.shield", "magnifyingglass", "minus",
    "note.text", "paintpalette", "pencil.tip", "photo", "plus", "plus.square.on.square", "rectangle",
    "rectangle.fill", "rotate.left", "rotate.right", "sidebar.left", "sidebar.right", "signature",
    "speaker.wave.2", "square.3.layers.3d.bottom.filled", "square.3.layers.3d.top.filled",
    "square.and.arrow.down", "square.and.arrow.up", "square.dashed", "square.on.circle", "square.on.square",
    "square.split.2x1", "text.aligncenter", "text.alignleft", "text.alignright", "text.magnifyingglass",
    "textbox", "textformat", "textformat.123", "trash", "xmark", "xmark.circle.fill",
};

// Checks the symbol table from both ends and then the pixels the symbols produce. The names the
// program uses are looked up and drawn, and the table's own entries are walked for duplicates and
// drawn too, so a missing icon and a broken unused one both show. The later tests read single
// pixels of rendered symbols for colour, opacity, cut-out marks and placement. Most go through the
// pixmap route by way of render(), while those for placement and unknown names also paint on a
// canvas with a QPainter.
int opaquePixels(const QImage &image)
{
    int count = 0;
    // The comparison adds 1 for a fully opaque pixel and 0 otherwise, so soft edge pixels are not
    // counted. A null image has no rows and gives 0.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) == 255;
    return count;
}

// A null pixmap stays null through both conversions, so callers can test isNull() to learn that
// nothing was drawn. The fixed format gives them plain, unmultiplied ARGB whatever the pixmap
// used.
QImage render(const char *name, int side, const QColor &color)
{
    return qmd::symbolPixmap(QString::fromLatin1(name), side, color).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(SymbolTable, EveryUsedNameHasAnIconThatDraws)
{
    for (const char *name : usedSymbolNames) {
        const std::optional<qmd::SymbolEntry> entry = qmd::findSymbol(QString::fromLatin1(name));
        // This must stop the test, because the next line dereferences the optional.
        ASSERT_TRUE(entry.has_value()) << name << " has no icon";
        EXPECT_TRUE(QFile::exists(qmd::symbolResourcePath(*entry))) << name;
        const QImage image = render(name, 24, Qt::black);
        ASSERT_FALSE(image.isNull()) << name;
        // An image can have the right size and still be blank, so at least five fully opaque
        // pixels are required.
        EXPECT_GT(opaquePixels(image), 4) << name << " draws nothing";
    }
}

TEST(SymbolTable, EntriesAreUniqueAndEveryEntryRenders)
{
    QSet<QString> names;
    for (const qmd::SymbolEntry &entry : qmd::symbolTable()) {
        // Checked before the insert, since the set would swallow a repeated name silently.
        EXPECT_FALSE(names.contains(QLatin1String(entry.name))) << entry.name << " is listed twice";
        names.insert(QLatin1String(entry.name));
        EXPECT_FALSE(render(entry.name, 16, Qt::black).isNull()) << entry.name;
    }
}

TEST(SymbolTable, UnknownNameDrawsNothing)
{
    EXPECT_FALSE(qmd::findSymbol(u"no.such.symbol").has_value());
    EXPECT_TRUE(qmd::symbolPixmap(u"no.such.symbol", 24, Qt::black).isNull());

    QImage canvas(24, 24, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // The painting route reports an unknown name by returning false, where the pixmap route
    // returns a null pixmap.
    EXPECT_FALSE(qmd::paintSymbol(painter, QRectF(0, 0, 24, 24), u"no.such.symbol", Qt::black));
    // Painting is ended before the canvas is read.
    painter.end();
    EXPECT_EQ(opaquePixels(canvas), 0);
}

TEST(SymbolTable, IconSetLicenceIsEmbedded)
{
    QFile licence(qmd::symbolLicensePath());
    // The read below needs an open file, so a missing resource stops the test here.
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("ISC License"));
}

TEST(SymbolImage, GlyphTakesTheColourAskedFor)
{
    struct Case {
        QColor color;
        // The alpha expected at the most opaque pixel of the glyph, which is the alpha of the
        // colour asked for.
        int maxAlpha;
    };
    const Case cases[] = {
        {QColor(0xE5, 0x48, 0x4D), 255},
        {QColor(0x4C, 0x8D, 0xFF), 255},
        {QColor(0x1B, 0x1F, 0x2A, 102), 102}, // drawn at opacity 0.4
    };
    for (const Case &c : cases) {
        const QImage image = render("minus", 24, c.color);
        int maxAlpha = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                maxAlpha = std::max(maxAlpha, qAlpha(pixel));
                // Only well covered pixels are compared, as faint edge pixels lose colour
                // precision. The 40% colour peaks at 102 and never gets here, so its case rests on
                // the alpha check below.
                if (qAlpha(pixel) >= 200) {
                    EXPECT_NEAR(qRed(pixel), c.color.red(), 2);
                    EXPECT_NEAR(qGreen(pixel), c.color.green(), 2);
                    EXPECT_NEAR(qBlue(pixel), c.color.blue(), 2);
                }
            }
        // Equality shows that the opacity is applied exactly once: applied twice, 102 would come
        // out near 102 × 102 / 255, about 41.
        EXPECT_EQ(maxAlpha, c.maxAlpha) << c.color.name(QColor::HexArgb).toStdString();
    }
}

TEST(SymbolImage, FilledVariantFillsTheShapeAndCutsOutItsMarks)
{
    // At 48 pixels the icons' 24-unit box scales by 2: the circle has radius 20 around
    // (24, 24); the "i" dot sits at (24, 16); (16, 24) is inside the circle, off the marks.
    const QImage outline = render("info.circle", 48, Qt::black);
    const QImage filled = render("info.circle.fill", 48, Qt::black);
    // The point lies 8 pixels left of the centre, well inside the radius of 20. It is empty in the
    // outline and solid in the filled variant, which tells the two apart.
    EXPECT_EQ(qAlpha(outline.pixel(16, 24)), 0);
    EXPECT_EQ(qAlpha(filled.pixel(16, 24)), 255);
    // The limits of 200 and 50 leave room for smoothed edges around the small dot, where exact 255
    // and 0 might not be reached.
    EXPECT_GT(qAlpha(outline.pixel(24, 16)), 200);
    EXPECT_LT(qAlpha(filled.pixel(24, 16)), 50);
    // Outside the circle both stay clear.
    EXPECT_EQ(qAlpha(filled.pixel(1, 1)), 0);

    const QImage cross = render("xmark.circle.fill", 48, Qt::black);
    EXPECT_LT(qAlpha(cross.pixel(24, 24)), 50); // the centre of the x is cut out
    // This is 14 pixels above the centre: still inside the circle, but clear of the x.
    EXPECT_EQ(qAlpha(cross.pixel(24, 10)), 255);
}

TEST(SymbolImage, PaintCentresTheGlyphInTheRect)
{
    QImage canvas(60, 30, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    ASSERT_TRUE(qmd::paintSymbol(painter, QRectF(0, 0, 60, 30), u"minus", Qt::black));
    painter.end();
    // Both start outside the canvas, so an empty canvas leaves maxX at -1 and the assertion after
    // the loop catches it.
    int minX = 60, maxX = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            if (qAlpha(canvas.pixel(x, y)) > 0) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    ASSERT_GE(maxX, 0);
    // Pixel columns run from 0 to 59, so their middle is 29.5, not 30. A glyph placed at the left
    // edge in a 30-pixel square would centre near 14.5 and fail.
    EXPECT_NEAR((minX + maxX) / 2.0, 29.5, 1.0);
    EXPECT_LT(maxX - minX, 30); // a 30-pixel square, not stretched to the rect's width
}

} // namespace
