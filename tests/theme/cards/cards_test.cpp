// The raised card and the recessed well: their sizes, fills and outlines in both
// appearances, and the outline lying over the content.
#include "theme/CardStyles.h"
#include "theme/Theme.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using qmd::CardKind;
using qmd::Theme::Appearance;

// Used both to paint the window and as the colour expected at a rounded corner, so the two can't
// drift apart.
QColor windowColour(Appearance appearance)
{
    return qmd::Theme::panelBackground.resolve(appearance);
}

QWidget *fixedContent(int width, int height)
{
    auto *content = new QWidget;
    // With the content's size fixed, the frame's expected size depends on its padding alone.
    content->setFixedSize(width, height);
    return content;
}

// Shows `frame` at its size hint in a window of the given appearance and grabs it.
QImage showAndGrab(QWidget &window, qmd::CardFrame *frame, Appearance appearance)
{
    window.setAutoFillBackground(true);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, windowColour(appearance));
    // The frame inherits this palette, so the pixels its rounded corners leave uncovered come out
    // in the window's colour.
    window.setPalette(palette);
    // The window owns the layout and, once added, the frame, so both go when the test's window
    // goes out of scope. Call this once per window: a widget takes only one layout.
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 10, 10, 10);
    // The alignment keeps the frame at its size hint; without it the layout could stretch the
    // frame, and the size and edge pixel checks would be off.
    layout->addWidget(frame, 0, Qt::AlignLeft | Qt::AlignTop);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(CardStyles, PaddingGrowsTheCardByTwiceItsAmount)
{
    // A padding of 6 makes the 120 x 40 content a 132 x 52 card with the content at (6, 6). Zero
    // covers the card that adds nothing.
    for (int padding : {0, 6, 16}) {
        QWidget window;
        qmd::CardFrame *card = qmd::roundedCardModifier(fixedContent(120, 40), 14, padding);
        // The hint is checked before the window is shown and the real size after it, so a wrong
        // hint can be told from a wrong layout.
        EXPECT_EQ(card->sizeHint(), QSize(120 + 2 * padding, 40 + 2 * padding)) << padding;
        showAndGrab(window, card, Appearance::light);
        EXPECT_EQ(card->size(), QSize(120 + 2 * padding, 40 + 2 * padding)) << padding;
        EXPECT_EQ(card->content()->geometry(), QRect(padding, padding, 120, 40)) << padding;
    }
}

TEST(CardStyles, WellIsNotPadded)
{
    QWidget window;
    qmd::CardFrame *well = qmd::cardBackground(fixedContent(80, 30), 8);
    showAndGrab(window, well, Appearance::light);
    EXPECT_EQ(well->kind(), CardKind::well);
    EXPECT_EQ(well->size(), QSize(80, 30));
    // Content starting at (0, 0) and filling the whole well shows that the outline takes no room
    // from it.
    EXPECT_EQ(well->content()->geometry(), QRect(0, 0, 80, 30));
}

TEST(CardStyles, FillAndOutlineFollowKindAndAppearance)
{
    struct Case {
        CardKind kind;
        Appearance appearance;
        const char *fill;
        const char *outline;
    };
    // The outline colour depends on the appearance alone, the fill on the kind as well.
    const Case cases[] = {
        {CardKind::raised, Appearance::light, "#ffffff", "#e4e6ec"},
        {CardKind::raised, Appearance::dark, "#1f2024", "#34353c"},
        {CardKind::well, Appearance::light, "#f6f7fa", "#e4e6ec"},
        {CardKind::well, Appearance::dark, "#2a2b31", "#34353c"},
    };
    for (const Case &c : cases) {
        QWidget window;
        // Content that paints nothing, so the fill shows through it.
        auto *frame = new qmd::CardFrame(c.kind, 10, 0);
        frame->setContent(fixedContent(100, 50));
        const QImage image = showAndGrab(window, frame, c.appearance);
        EXPECT_TRUE(qmd::test::pixelNear(image.pixel(50, 25), QColor(c.fill))) << c.fill;
        // The frame is 100 x 50, so its last column is 99 and its last row 49. Each edge is
        // sampled at its middle, well away from the 10-pixel corner curves.
        EXPECT_TRUE(qmd::test::pixelNear(image.pixel(50, 0), QColor(c.outline))) << c.outline;
        EXPECT_TRUE(qmd::test::pixelNear(image.pixel(0, 25), QColor(c.outline))) << c.outline;
        EXPECT_TRUE(qmd::test::pixelNear(image.pixel(99, 25), QColor(c.outline))) << c.outline;
        EXPECT_TRUE(qmd::test::pixelNear(image.pixel(50, 49), QColor(c.outline))) << c.outline;
        // Pixel (0, 0) lies about 13 pixels from the corner arc's centre at (10, 10), outside the
        // radius of 10, so the window shows there.
        EXPECT_TRUE(qmd::test::pixelNear(image.pixel(0, 0), windowColour(c.appearance))) << "rounded corner";
    }
}

TEST(CardStyles, ZeroRadiusGivesSquareCornersWithTheSameOutline)
{
    QWidget window;
    const QImage image = showAndGrab(window, qmd::roundedCardModifier(fixedContent(60, 30), 0, 0), Appearance::dark);
    // At radius 0 the outline must reach the four extreme pixels of the 60 x 30 card, the very
    // spots that show the window when corners are rounded.
    for (const QPoint corner : {QPoint(0, 0), QPoint(59, 0), QPoint(0, 29), QPoint(59, 29)})
        EXPECT_TRUE(qmd::test::pixelNear(image.pixel(corner), QColor("#34353c"))) << corner.x() << "," << corner.y();
    EXPECT_TRUE(qmd::test::pixelNear(image.pixel(30, 15), QColor("#1f2024")));
}

TEST(CardStyles, OutlineLiesOverContentThatReachesTheEdges)
{
    QWidget window;
    auto *content = fixedContent(100, 40);
    // A plain QWidget doesn't fill itself with its own palette colour unless this is set, and the
    // test needs content that really covers the edges.
    content->setAutoFillBackground(true);
    QPalette red = content->palette();
    red.setColor(QPalette::Window, Qt::red);
    content->setPalette(red);
    const QImage image = showAndGrab(window, qmd::cardBackground(content, 0), Appearance::light);
    // Red in the middle proves that the content was painted; only then do the edge pixels show
    // that the outline lies on top of it.
    EXPECT_TRUE(qmd::test::pixelNear(image.pixel(50, 20), Qt::red));
    EXPECT_TRUE(qmd::test::pixelNear(image.pixel(50, 0), QColor("#e4e6ec")));
    EXPECT_TRUE(qmd::test::pixelNear(image.pixel(0, 20), QColor("#e4e6ec")));
}

TEST(CardStyles, PainterDrawsTheSameCard)
{
    QImage image(40, 20, QImage::Format_RGB32);
    // Black matches none of the expected colours, so a pixel the card left unpainted fails the
    // checks.
    image.fill(Qt::black);
    QPainter painter(&image);
    qmd::paintCard(painter, QRectF(0, 0, 40, 20), 0, CardKind::well, Appearance::dark);
    // Painting has to be finished before the image's pixels are read.
    painter.end();
    EXPECT_TRUE(qmd::test::pixelNear(image.pixel(20, 10), QColor("#2a2b31")));
    EXPECT_TRUE(qmd::test::pixelNear(image.pixel(0, 0), QColor("#34353c")));
    EXPECT_TRUE(qmd::test::pixelNear(image.pixel(39, 19), QColor("#34353c")));
    EXPECT_TRUE(qmd::test::pixelNear(image.pixel(1, 1), QColor("#2a2b31"))); // the outline is one pixel wide
}

} // namespace
