// The shared buttons, the segmented picker and the collapsible section, shown offscreen: their sizes, the
// colours of their states in both appearances, and how they take clicks.
#include "theme/SegmentedPicker.h"
#include "theme/SymbolImage.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "theme/UxSection.h"
#include "support/WidgetTesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using qmd::Theme::Appearance;

// The expected colour wherever a control leaves the window uncovered, such as outside rounded
// corners. Host paints its window with the same value.
QColor windowColour(Appearance appearance)
{
    return qmd::Theme::panelBackground.resolve(appearance);
}

// A shown top-level window in one appearance that holds the widget under test.
struct Host {
    // Held by value, so the window and the widgets added to it are destroyed when the Host goes
    // out of scope. Tests keep plain pointers to those widgets and must not use them after that.
    QWidget window;
    QHBoxLayout *layout;

    // With zero margins a widget added without alignment starts at x 0 and can take the full
    // width, so tests can compare its width directly with the number passed here.
    explicit Host(Appearance appearance, int width = 300)
    {
        window.setAutoFillBackground(true);
        setAppearance(appearance);
        layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        window.resize(width, 120);
    }

    // Changes the window's palette only, and Qt passes that on to the child widgets. It may be
    // called again after show() to switch the appearance under controls that already exist.
    void setAppearance(Appearance appearance)
    {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Window, windowColour(appearance));
        window.setPalette(palette);
    }

    // An empty alignment lets the layout stretch the widget over its cell, while Qt::AlignLeft
    // keeps it at its own width. The layout makes the window the widget's parent, so the caller
    // must not delete it.
    template <typename W>
    W *add(W *widget, Qt::Alignment alignment = {})
    {
        layout->addWidget(widget, 0, alignment);
        return widget;
    }

    // ASSERT_TRUE needs a function that returns void. When the window is not exposed in time, the
    // failure is recorded and only show() is left early.
    void show()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Takes a position in the widget's own coordinates but grabs the whole window, so see-through
    // parts of the widget show the window colour. Each call renders anew, so a state set just
    // before is already in the picture. Widget coordinates serve directly as image coordinates,
    // which holds at a device pixel ratio of 1.
    QRgb pixel(const QWidget *widget, int x, int y)
    {
        const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        return image.pixel(widget->mapTo(&window, QPoint(x, y)));
    }
};

using qmd::test::blend;

// The leftmost and rightmost columns (inside a one-pixel border) whose middle row holds
// something other than the fill, e.g. a centred label.
std::pair<int, int> inkColumns(Host &host, const QWidget *widget, const QColor &fill)
{
    const QImage image = host.window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = widget->mapTo(&host.window, QPoint(0, 0));
    // Both ends start beyond the opposite edge. If no ink is found, the result is {width, -1},
    // with left greater than right, which a caller can test for. Ink counts at any height from row
    // 2 to height - 3.
    int left = widget->width(), right = -1;
    for (int x = 1; x < widget->width() - 1; ++x)
        for (int y = 2; y < widget->height() - 2; ++y)
            if (!qmd::test::pixelNear(image.pixel(origin + QPoint(x, y)), fill, 40)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

// ---- UxPrimaryButtonStyle

TEST(UxPrimaryButton, IsAsLargeAsItsPaddedLabelAndDoesNotStretch)
{
    Host host(Appearance::light, 500);
    auto *button = host.add(new qmd::UxPrimaryButtonStyle(QStringLiteral("Create PDF")));
    // The spacer can take the free part of the 500 pixels, so the final width check shows whether
    // the button stays at its hint.
    host.layout->addStretch(0);
    const QFontMetrics metrics(qmd::Theme::systemFont(14, QFont::DemiBold));
    const QSize label(metrics.horizontalAdvance(QStringLiteral("Create PDF")), metrics.height());
    // The padding is 18 on the left and right and 9 above and below, hence 36 by 18 in total. The
    // label pixel counts in the later tests skip the same margins.
    EXPECT_EQ(button->sizeHint(), label + QSize(36, 18));

    button->setSymbol(QStringLiteral("doc.badge.plus"));
    const int withSymbol = label.width() + qmd::symbolPixelSize(14) + 6 + 36;
    EXPECT_EQ(button->sizeHint().width(), withSymbol);

    host.show();
    EXPECT_EQ(button->width(), withSymbol);
}

TEST(UxPrimaryButton, FillIsAccentAndEightyFivePercentWhilePressed)
{
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        Host host(appearance);
        auto *button = host.add(new qmd::UxPrimaryButtonStyle(QStringLiteral("Save")), Qt::AlignLeft);
        host.show();
        const QColor accent = qmd::Theme::accent.resolve(appearance);
        const int midY = button->height() / 2;
        // Column 3 at half height lies left of the label, which starts after 18 pixels of padding,
        // and away from the rounded corners, so it shows the plain fill.
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, 3, midY), accent));
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, 0, 0), windowColour(appearance))) << "rounded corner";

        // setDown shows the pressed look without a mouse event, so no click or release is
        // involved. The expected colour is the accent at 0.85 over the window colour.
        button->setDown(true);
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, 3, midY), blend(accent, 0.85, windowColour(appearance))));

    }
}

// A disabled main button must not look clickable: fill and label fade into the window in both
// appearances, and enabling it again brings the full look back.
TEST(UxPrimaryButton, DisabledFadesIntoTheWindowInBothAppearances)
{
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::light ? "light" : "dark");
        Host host(appearance);
        auto *button = host.add(new qmd::UxPrimaryButtonStyle(QStringLiteral("MMMM")), Qt::AlignLeft);
        host.show();
        const QColor accent = qmd::Theme::accent.resolve(appearance);
        const QColor window = windowColour(appearance);
        const int midY = button->height() / 2;
        // Counts the pixels within 8 of the given colour inside the padding. Despite its name the
        // parameter is also given the dimmed label colour, so one helper serves both states.
        const auto whiteLabelPixels = [&](const QColor &white) {
            int count = 0;
            for (int x = 18; x < button->width() - 18; ++x)
                for (int y = 9; y < button->height() - 9; ++y)
                    count += qmd::test::pixelNear(host.pixel(button, x, y), white, 8) ? 1 : 0;
            return count;
        };
        // The order of the two blends matters: the fill fades into the window, and the label then
        // fades into that faded fill. Blending white straight over the window would give another
        // colour.
        const QColor dimmedFill = blend(accent, qmd::kPrimaryDisabledOpacity, window);
        const QColor dimmedLabel = blend(Qt::white, qmd::kPrimaryDisabledOpacity, dimmedFill);

        button->setEnabled(false);
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, 3, midY), dimmedFill, 3));
        // The wide tolerance of 20 asks for a visible difference. A disabled fill only a few steps
        // away from the accent would fail here even if it matched the computed blend.
        EXPECT_FALSE(qmd::test::pixelNear(host.pixel(button, 3, midY), accent, 20));
        EXPECT_EQ(whiteLabelPixels(Qt::white), 0);
        EXPECT_GT(whiteLabelPixels(dimmedLabel), 10);

        button->setEnabled(true);
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, 3, midY), accent));
        EXPECT_GT(whiteLabelPixels(Qt::white), 10);
    }
}

TEST(UxPrimaryButton, LabelIsWhite)
{
    Host host(Appearance::dark);
    auto *button = host.add(new qmd::UxPrimaryButtonStyle(QStringLiteral("MMMM")), Qt::AlignLeft);
    host.show();
    // The thick strokes of "MMMM" leave pixels of pure label colour. Smoothed edges are mixtures
    // with the fill and fall outside the tolerance of 8, so only solid ink is counted.
    int white = 0;
    for (int x = 18; x < button->width() - 18; ++x)
        for (int y = 9; y < button->height() - 9; ++y)
            white += qmd::test::pixelNear(host.pixel(button, x, y), Qt::white, 8) ? 1 : 0;
    EXPECT_GT(white, 10);
}

// ---- UxSecondaryButtonStyle

TEST(UxSecondaryButton, StretchesToTheContainerWithItsLabelCentred)
{
    Host host(Appearance::light, 420);
    auto *button = host.add(new qmd::UxSecondaryButtonStyle(QStringLiteral("Delete"), qmd::Theme::danger));
    host.show();
    EXPECT_EQ(button->width(), 420);
    const QFontMetrics metrics(qmd::Theme::systemFont(13, QFont::Medium));
    // The padding is 9 above and below, and 12 on each side for the hint's width. The width hint
    // stays that of the label although the button is shown 420 wide.
    EXPECT_EQ(button->height(), metrics.height() + 18);
    EXPECT_EQ(button->sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("Delete")) + 24);

    const auto [left, right] = inkColumns(host, button, qmd::Theme::surface.resolve(Appearance::light));
    ASSERT_LT(left, right);
    // The middle of the ink is compared with the middle of the button. At a width of 420 the
    // target is 210, so a result from 207 to 213 passes, leaving room for the uneven space around
    // letters.
    EXPECT_NEAR((left + right) / 2.0, button->width() / 2.0, 3.0);
}

TEST(UxSecondaryButton, ButtonsShareARowNarrowerThanTheirLabels)
{
    Host host(Appearance::light, 200);
    host.layout->setSpacing(8);
    // Buttons that share a row equally are added with equal stretch.
    auto *forward = new qmd::UxSecondaryButtonStyle(QStringLiteral("Bring Forward"));
    auto *backward = new qmd::UxSecondaryButtonStyle(QStringLiteral("Send Backward"));
    host.layout->addWidget(forward, 1);
    host.layout->addWidget(backward, 1);
    forward->setSymbol(QStringLiteral("square.3.layers.3d.top.filled"));
    backward->setSymbol(QStringLiteral("square.3.layers.3d.bottom.filled"));
    // A precondition for the rest: the two hints plus the spacing must exceed the row, or the test
    // would say nothing about shrinking below the label width.
    ASSERT_GT(forward->sizeHint().width() + backward->sizeHint().width() + 8, 200);
    host.show();
    // Spacing takes 8 of the 200 pixels, which leaves 192, or about 96 for each button. The sum
    // must be exact, since buttons that refused to shrink would have pushed the window wider.
    EXPECT_EQ(forward->width() + 8 + backward->width(), 200);
    EXPECT_NEAR(forward->width(), backward->width(), 2);
    // The squeeze may cost width only. A label that wrapped to a second line would show up as
    // extra height.
    EXPECT_EQ(forward->height(), forward->sizeHint().height());
}

TEST(UxSecondaryButton, FillFollowsPressAndAppearanceUnderABorder)
{
    // The expected colours are written out here instead of being read from the theme, so a changed
    // theme colour fails this test as well. Pressing changes the fill but not the outline.
    struct Case {
        Appearance appearance;
        bool pressed;
        const char *fill;
        const char *outline;
    };
    const Case cases[] = {
        {Appearance::light, false, "#ffffff", "#e4e6ec"},
        {Appearance::light, true, "#f6f7fa", "#e4e6ec"},
        {Appearance::dark, false, "#1f2024", "#34353c"},
        {Appearance::dark, true, "#2a2b31", "#34353c"},
    };
    for (const Case &c : cases) {
        Host host(c.appearance);
        auto *button = host.add(new qmd::UxSecondaryButtonStyle(QStringLiteral("Bring Forward")));
        host.show();
        button->setDown(c.pressed);
        // Column 4 is past the border and before the label's padding of 12 ends, so it shows the
        // fill. The next two checks read the first and last rows, where the border runs.
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, 4, button->height() / 2), QColor(c.fill))) << c.fill;
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, button->width() / 2, 0), QColor(c.outline))) << c.outline;
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, button->width() / 2, button->height() - 1), QColor(c.outline)));
    }
}

TEST(UxSecondaryButton, LabelIsDrawnInItsTint)
{
    Host host(Appearance::light);
    auto *button = host.add(new qmd::UxSecondaryButtonStyle(QStringLiteral("MMMM"), qmd::Theme::danger));
    host.show();
    auto countTint = [&](const QColor &tint) {
        int count = 0;
        for (int x = 12; x < button->width() - 12; ++x)
            for (int y = 9; y < button->height() - 9; ++y)
                count += qmd::test::pixelNear(host.pixel(button, x, y), tint, 10) ? 1 : 0;
        return count;
    };
    EXPECT_GT(countTint(qmd::Theme::danger.resolve(Appearance::light)), 10);
    // The tint changes while the button is on screen. A count of zero for the old colour shows
    // that the whole label was repainted, not just part of it.
    button->setTint(qmd::Theme::textSecondary);
    EXPECT_EQ(countTint(qmd::Theme::danger.resolve(Appearance::light)), 0);
    EXPECT_GT(countTint(qmd::Theme::textSecondary.resolve(Appearance::light)), 10);
}

// ---- UxIconButton

TEST(UxIconButton, IsA36PointSquareWithItsLabelAsHelp)
{
    qmd::UxIconButton button(QStringLiteral("magnifyingglass"), false, true, QStringLiteral("Find in document"), {});
    EXPECT_EQ(button.sizeHint(), QSize(36, 36));
    // Minimum and maximum both equal the hint, so no layout can stretch or squeeze the button.
    EXPECT_EQ(button.minimumSize(), QSize(36, 36));
    EXPECT_EQ(button.maximumSize(), QSize(36, 36));
    EXPECT_EQ(button.toolTip(), "Find in document");
    EXPECT_EQ(button.accessibleName(), "Find in document");
    EXPECT_EQ(button.symbol(), "magnifyingglass");
}

TEST(UxIconButton, StatesPaintTheirGlyphAndSquare)
{
    // The "plus" glyph covers the button's centre pixel; (18, 2) lies on the square's
    // straight top edge, away from the glyph.
    struct Case {
        const char *what;
        Appearance appearance;
        bool isOn;
        bool isEnabled;
        QColor glyph;
        QColor square;
    };
    namespace T = qmd::Theme;
    // Being disabled changes the look only while the button is off, where the glyph turns to the
    // tertiary text colour. An on button keeps its white glyph and accent square. Off means no
    // square at all, so the window colour is expected there.
    const Case cases[] = {
        {"on", Appearance::light, true, true, Qt::white, T::accent.resolve(Appearance::light)},
        {"on and disabled", Appearance::light, true, false, Qt::white, T::accent.resolve(Appearance::light)},
        {"off", Appearance::light, false, true, T::textPrimary.resolve(Appearance::light), windowColour(Appearance::light)},
        {"off and disabled", Appearance::light, false, false, T::textTertiary.resolve(Appearance::light),
         windowColour(Appearance::light)},
        {"dark on", Appearance::dark, true, true, Qt::white, T::accent.resolve(Appearance::dark)},
        {"dark off", Appearance::dark, false, true, T::textPrimary.resolve(Appearance::dark), windowColour(Appearance::dark)},
        {"dark off and disabled", Appearance::dark, false, false, T::textTertiary.resolve(Appearance::dark),
         windowColour(Appearance::dark)},
    };
    for (const Case &c : cases) {
        Host host(c.appearance);
        auto *button = host.add(new qmd::UxIconButton(QStringLiteral("plus"), c.isOn, c.isEnabled,
                                                      QStringLiteral("Zoom in"), {}),
                                Qt::AlignLeft | Qt::AlignTop);
        host.show();
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, 18, 18), c.glyph)) << c.what;
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, 18, 2), c.square)) << c.what;
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, 0, 0), windowColour(c.appearance))) << c.what << ": rounded corner";
    }
}

TEST(UxIconButton, AccentFollowsTheDesktopSchemeWithoutRebuilding)
{
    Host host(Appearance::light);
    auto *button = host.add(new qmd::UxIconButton(QStringLiteral("sidebar.left"), true, true,
                                                  QStringLiteral("Hide pages panel"), {}),
                            Qt::AlignLeft | Qt::AlignTop);
    host.show();
    EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, 18, 2), QColor("#2563eb")));
    // The button is neither replaced nor told of the change: only the window's palette differs.
    // The accent must therefore be resolved when painting and not stored when the button is built.
    host.setAppearance(Appearance::dark);
    EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, 18, 2), QColor("#4c8dff")));
}

TEST(UxIconButton, AClickAnywhereInTheSquareRunsTheActionOnce)
{
    // The corners are included on purpose: nothing is painted at (0, 0) because the square is
    // rounded, yet a click there must count. The clickable area is the full 36 by 36, with 35 as
    // the last valid coordinate.
    const QPoint points[] = {{0, 0}, {35, 0}, {0, 35}, {35, 35}, {18, 18}, {2, 30}};
    for (const QPoint &point : points) {
        Host host(Appearance::light);
        int runs = 0;
        auto *button = host.add(new qmd::UxIconButton(QStringLiteral("chevron.up"), false, true,
                                                      QStringLiteral("Previous match"), [&runs] { ++runs; }),
                                Qt::AlignLeft | Qt::AlignTop);
        host.show();
        QTest::mouseClick(button, Qt::LeftButton, {}, point);
        EXPECT_EQ(runs, 1) << point.x() << "," << point.y();
    }
}

TEST(UxIconButton, DisabledIgnoresClicksAndStateChangesComeFromItsCreator)
{
    Host host(Appearance::light);
    int runs = 0;
    // Built on but disabled, so the first click can show two things at once: the action does not
    // run and the on state stays.
    auto *button = host.add(new qmd::UxIconButton(QStringLiteral("chevron.down"), true, false,
                                                  QStringLiteral("Next match"), [&runs] { ++runs; }),
                            Qt::AlignLeft | Qt::AlignTop);
    host.show();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(18, 18));
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(button->isOn()); // clicking never flips the on state

    button->setEnabled(true);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(18, 18));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(button->isOn());
    // The on state changes through this call alone. The pixel that held the accent square must
    // then show the window again.
    button->setOn(false);
    EXPECT_TRUE(qmd::test::pixelNear(host.pixel(button, 18, 2), windowColour(Appearance::light)));
}

// ---- UxSection

QWidget *fixedContent(int width, int height)
{
    auto *content = new QWidget;
    content->setFixedSize(width, height);
    return content;
}

// Finds the first button anywhere below the section, so it returns the header only as long as the
// test's content holds no button of its own. The result is null when there is none.
QAbstractButton *headerOf(qmd::UxSection &section)
{
    return section.findChild<QAbstractButton *>();
}

TEST(UxSection, LaysOutHeaderAndContentWithPaddingAndABottomRule)
{
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        Host host(appearance, 320);
        auto *section = host.add(new qmd::UxSection(QStringLiteral("Position"), fixedContent(200, 60)),
                                 Qt::AlignTop);
        host.show();
        QAbstractButton *header = headerOf(*section);
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(section->isExpanded());
        EXPECT_EQ(header->accessibleName(), "Position");
        EXPECT_EQ(section->width(), 320);
        // The section pads 16 on the sides and 14 on top, so at a width of 320 the header is 288
        // wide.
        EXPECT_EQ(header->geometry(), QRect(16, 14, 320 - 32, header->sizeHint().height()));
        const QPoint contentAt = section->content()->mapTo(section, QPoint(0, 0));
        EXPECT_EQ(contentAt, QPoint(16, 14 + header->height() + 12));
        EXPECT_EQ(section->content()->size(), QSize(200, 60));
        // From top to bottom: padding 14, header, gap 12, content 60, padding 14. With a header 20
        // high, the content would start at 46 and the section would be 120 high.
        EXPECT_EQ(section->height(), 14 + header->height() + 12 + 60 + 14);
        // Read at x 0, outside the side padding of 16, so the rule must run to the section's edge.
        // The next check finds the window colour one row higher, so the rule is one pixel thick.
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(section, 0, section->height() - 1), qmd::Theme::divider.resolve(appearance)));
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(section, 0, section->height() - 2), windowColour(appearance)));
    }
}

TEST(UxSection, HeaderClicksHideAndShowTheContent)
{
    Host host(Appearance::light, 320);
    auto *section = host.add(new qmd::UxSection(QStringLiteral("Text"), fixedContent(200, 60)), Qt::AlignTop);
    host.show();
    QAbstractButton *header = headerOf(*section);
    const int expandedHeight = section->height();
    // Collapsing removes the gap along with the content, so the height falls by 12 + 60 = 72. Both
    // paddings stay.
    const int collapsedHeight = 14 + header->height() + 14;

    // The title's end, the empty middle and the chevron all belong to the header.
    for (int x : {4, header->width() / 2, header->width() - 4}) {
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        // The state must flip within the click itself, while the hiding and the new height are
        // polled for up to two seconds because they may settle later.
        EXPECT_FALSE(section->isExpanded()) << x;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !section->content()->isVisible(); }, 2000)) << x;
        ASSERT_TRUE(QTest::qWaitFor([&] { return section->height() == collapsedHeight; }, 2000)) << section->height();

        // The second click restores the expanded state, so each of the three positions starts from
        // the same situation.
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        EXPECT_TRUE(section->isExpanded()) << x;
        ASSERT_TRUE(QTest::qWaitFor([&] { return section->height() == expandedHeight; }, 2000)) << section->height();
        EXPECT_TRUE(section->content()->isVisible());
        // The content must come back at full size: an opening or closing section may clip it but
        // must not leave it squeezed.
        EXPECT_EQ(section->content()->size(), QSize(200, 60));
    }
}

TEST(UxSection, ChevronPointsUpWhileExpanded)
{
    Host host(Appearance::light, 320);
    auto *section = host.add(new qmd::UxSection(QStringLiteral("Fill"), fixedContent(100, 20)), Qt::AlignTop);
    host.show();
    QAbstractButton *header = headerOf(*section);
    const int side = qmd::symbolPixelSize(11);
    auto chevronImage = [&] {
        // The chevron sits at the header's right end, centred in height. The position is mapped
        // again on each call, so the copy follows the header if the layout moves it. The division
        // drops half a pixel, for instance (20 - 11) / 2 gives 4 and not 4.5, and the extra row in
        // the copy covers that.
        const QPoint at = header->mapTo(&host.window, QPoint(header->width() - side, (header->height() - side) / 2));
        return host.window.grab().toImage().copy(QRect(at, QSize(side, side + 1)));
    };
    auto inkRows = [](const QImage &image, const QColor &background) {
        // As in inkColumns, the start values cross over. An image without ink yields a top below
        // its bottom, and the ASSERT_LT after each call stops the test.
        int top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!qmd::test::pixelNear(image.pixel(x, y), background, 30)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return std::pair{top, bottom};
    };
    // How far apart the outermost ink pixels of one row are.
    auto inkSpreadAt = [](const QImage &image, int y, const QColor &background) {
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x)
            if (!qmd::test::pixelNear(image.pixel(x, y), background, 30)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        // A row without ink would give a negative spread. The callers pass only the top and bottom
        // rows found by inkRows, which do hold ink.
        return right - left;
    };
    const QColor background = windowColour(Appearance::light);
    QImage up = chevronImage();
    auto [upTop, upBottom] = inkRows(up, background);
    ASSERT_LT(upTop, upBottom);
    // An upward chevron is narrow at its top row and wide at its bottom row.
    EXPECT_LT(inkSpreadAt(up, upTop, background) + 4, inkSpreadAt(up, upBottom, background));

    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(4, header->height() / 2));
    // Taken right after the click with no waiting, so the chevron must already have turned even if
    // the content is still closing. The comparison is the mirror of the one above, again with a
    // margin of 4 pixels.
    QImage down = chevronImage();
    auto [downTop, downBottom] = inkRows(down, background);
    ASSERT_LT(downTop, downBottom);
    EXPECT_GT(inkSpreadAt(down, downTop, background), inkSpreadAt(down, downBottom, background) + 4);
}

TEST(UxSection, ToggledBeforeBeingShownTakesEffectAtOnce)
{
    // This section is never shown, so nothing may depend on a running event loop or a visible
    // window: the test goes straight from click to check.
    qmd::UxSection section(QStringLiteral("Comments"), fixedContent(100, 40));
    QAbstractButton *header = headerOf(section);
    header->click();
    EXPECT_FALSE(section.isExpanded());
    // Either the content itself or a container around it may be the hidden one. isVisible() would
    // be false for both states in a section that is not on screen, so the question is whether the
    // parent would be visible if the section were.
    EXPECT_TRUE(section.content()->isHidden() || !section.content()->parentWidget()->isVisibleTo(&section));
    header->click();
    EXPECT_TRUE(section.isExpanded());
    // The hint is checked because an unshown section has no laid-out height. It is the expanded
    // sum again, here with content 40 high.
    EXPECT_EQ(section.sizeHint().height(), 14 + header->sizeHint().height() + 12 + 40 + 14);
}

} // namespace

// The chosen segment is the accent, the others the well colour of the appearance the picker
// is shown in, also after the appearance changes under it; a click chooses.
TEST(SegmentedPicker, SegmentsFollowTheAppearanceAndAClickChooses)
{
    Host host(Appearance::light);
    auto *picker = host.add(new qmd::SegmentedPicker(QStringLiteral("Show"), {QStringLiteral("One"), QStringLiteral("Two")}, 0));
    host.show();
    // No segment has index -1, so a 1 at the end can only have come from the signal.
    int chosen = -1;
    QObject::connect(picker, &qmd::SegmentedPicker::selectedChanged, [&chosen](int index) { chosen = index; });
    // Light comes twice so that the way back from dark is tested too. Segment 0 stays chosen
    // throughout, since the click comes after the loop.
    for (const Appearance appearance : {Appearance::light, Appearance::dark, Appearance::light}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        host.setAppearance(appearance);
        // Gives recolouring that was queued by the palette change a chance to finish before the
        // pixels are read.
        qmd::test::drainMainQueue();
        QToolButton *other = picker->segment(1);
        // Row 3 at half width lies near the top edge, above the label, so the fill is read and not
        // the text.
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(other, other->width() / 2, 3),
                                         qmd::Theme::surfacePressed.resolve(appearance), 3));
        QToolButton *first = picker->segment(0);
        EXPECT_TRUE(qmd::test::pixelNear(host.pixel(first, first->width() / 2, 3),
                                         qmd::Theme::accent.resolve(appearance), 3));
    }
    // The click has to do both: announce the new index through the signal and change what
    // selected() returns.
    QTest::mouseClick(picker->segment(1), Qt::LeftButton);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(picker->selected(), 1);
}
