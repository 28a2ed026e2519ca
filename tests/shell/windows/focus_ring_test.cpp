// The keyboard focus in a real document window: every Tab from the page moves a ring in the
// accent colour to the control that takes the focus, in light and dark; a click moves the
// focus without one.
#include "shell/sheets/SheetsWindow.h"

#include "canvas/MarkupPDFView.h"
#include "canvas/PDFKitRepresentedView.h"
#include "theme/FocusRing.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QImage>
#include <QTest>

using namespace qmd;
using namespace qmd::test;

namespace {

using FocusRingTest = SheetsWindowTest;

QRect inWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint()), widget->size());
}

} // namespace

TEST_F(FocusRingTest, EveryTabFromThePageShowsWhereTheFocusWent)
{
    openDocument(3);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    MarkupPDFView &canvas = *content().documentArea()->canvas();
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, canvas.viewport()->rect().center());
    drainMainQueue();
    ASSERT_TRUE(canvas.hasFocus() || canvas.viewport()->hasFocus());
    EXPECT_EQ(FocusRing::shown(), nullptr) << "a click shows no ring";

    const QString folder = picturesFolder();
    QImage before = window->grab().toImage();
    int moves = 0;
    for (int press = 1; press <= 11; ++press) {
        QWidget *from = QApplication::focusWidget();
        ASSERT_TRUE(from);
        QTest::keyClick(from, Qt::Key_Tab);
        drainMainQueue();
        QWidget *to = QApplication::focusWidget();
        ASSERT_TRUE(to);
        if (to == from)
            continue;
        ++moves;
        const std::string name = std::string(to->metaObject()->className()) + " " + to->accessibleName().toStdString();
        FocusRing *ring = FocusRing::shown();
        ASSERT_TRUE(ring) << "Tab " << press << " to " << name;
        EXPECT_EQ(ring->target(), to);
        EXPECT_EQ(ring->window(), to->window());
        // Around the part of the control on screen, not over it.
        const QRect visible(to->mapTo(to->window(), to->visibleRegion().boundingRect().topLeft()),
                            to->visibleRegion().boundingRect().size());
        EXPECT_TRUE(ring->geometry().contains(visible)) << name;
        const QImage after = window->grab().toImage();
        EXPECT_NE(after, before) << "Tab " << press << " to " << name << " changed nothing on screen";
        // The ring's top edge is painted in the accent colour.
        const QPoint edge = ring->mapTo(window, QPoint(ring->width() / 2, 1)) * after.devicePixelRatio();
        EXPECT_TRUE(pixelNear(after.pixel(edge), Theme::accent.resolve(Theme::Appearance::light), 40)) << name;
        before = after;
        if (press == 3) {
            for (const bool dark : {false, true}) {
                window->setPalette(appearancePalette(dark));
                drainMainQueue();
                EXPECT_TRUE(window->grab().save(folder + (dark ? "/focus-dark.png" : "/focus-light.png")));
            }
            window->setPalette(appearancePalette(false));
            drainMainQueue();
            before = window->grab().toImage();
        }
    }
    EXPECT_GE(moves, 8);

    // A click elsewhere takes the ring away with the focus.
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, canvas.viewport()->rect().center());
    drainMainQueue();
    EXPECT_EQ(FocusRing::shown(), nullptr);
}
