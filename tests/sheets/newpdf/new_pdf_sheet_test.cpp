// The "Create PDF" sheet driven with the mouse and keys: what a fresh sheet shows, the size,
// orientation and page-count rules, the background, style and margin controls, the preview
// and its description, the limit on pattern density, and what "Create PDF" hands over.
#include "tools/ToolTesting.h"
#include "sheets/newpdf/NewPDFTesting.h"
#include "support/WidgetTesting.h"
#include "support/EngineTestBasics.h"

#include "panels/ThemedText.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "sheets/FormControls.h"
#include "sheets/NewPDFPreview.h"
#include "sheets/NewPDFSheetView.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "workspace/PageDrawingContext.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

using namespace qmd;
using namespace qmd::test;

namespace {

using Config = NewPDFConfiguration;

// Holds one opened sheet for a test and drives its controls. Each helper drains the main queue
// after the input, so a check that follows sees the settled state. Declare it after the
// ToolWorkspace: the sheet is built on that workspace's state and has to be destroyed first.
struct Sheet {
    explicit Sheet(ToolWorkspace &w) : sheet(new NewPDFSheetView(*w.state))
    {
        // Tests close the sheet through "Create PDF", Return or Escape and then still ask it
        // whether it is visible, and the destructor deletes it. With deletion on close, both would
        // touch a sheet that is already gone.
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheet->open();
        drainMainQueue();
    }
    ~Sheet() { delete sheet; }

    static void click(QAbstractButton *button) { clickButton(button); }
    static void choose(QComboBox *menu, const QString &title) { chooseByKeys(menu, title); }
    // Selecting everything first makes the first key replace the old text. Empty text sends no
    // keys at all, so the field keeps its contents, merely selected; a test that needs an empty
    // field types one character and removes it with Backspace.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        drainMainQueue();
    }
    NewPDFSheetView *sheet;
};

} // namespace

TEST(NewPDFSheet, AFreshSheetShowsTheDefaultsAndA4Preview)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w);
    EXPECT_EQ(s.sheet->size(), QSize(NewPDFSheetView::kWidth, NewPDFSheetView::kHeight));
    EXPECT_EQ(s.sheet->windowTitle(), QStringLiteral("Create PDF"));
    EXPECT_EQ(s.sheet->configuration(), NewPDFSheetView::defaultConfiguration());
    EXPECT_EQ(s.sheet->pageSizeMenu()->currentText(), QStringLiteral("A4 (8.27 \u00d7 11.69 in)"));
    // isVisibleTo asks whether the row would show if the sheet did, so the answer depends on the
    // row and the parents between, not on the sheet being on screen.
    EXPECT_FALSE(s.sheet->customSizeRow()->isVisibleTo(s.sheet));
    EXPECT_TRUE(s.sheet->orientationButton(Config::Orientation::portrait)->isChecked());
    EXPECT_EQ(s.sheet->pageCountField()->text(), QStringLiteral("1"));
    EXPECT_TRUE(s.sheet->backgroundButton(0)->isChecked());
    EXPECT_TRUE(s.sheet->styleButton(Config::BackgroundStyle::plain)->isChecked());
    // A plain page has no spacing to set, so there is no stepper and the accessor gives null.
    // Callers must check it before use.
    EXPECT_EQ(s.sheet->spacingStepper(), nullptr);
    EXPECT_EQ(s.sheet->marginMenu()->currentText(), QStringLiteral("Normal (1 in)"));
    EXPECT_FALSE(s.sheet->customMarginFields()->isVisibleTo(s.sheet));
    // A4 is stored as 595.28 × 841.89 points. Divided by 72 that is 8.27 × 11.69 inches, and the
    // points are shown rounded to whole numbers.
    EXPECT_EQ(s.sheet->preview()->description(), QStringLiteral("A4 \u2022 8.27 \u00d7 11.69 in (595 \u00d7 842 pt)"));
    // The fitted page is 480 pixels high, so its width is 480 × 595.28 / 841.89 = 339.4; the
    // tolerance of 1 leaves the rounding open.
    EXPECT_NEAR(s.sheet->preview()->image().width(), 339, 1);
    EXPECT_NEAR(s.sheet->preview()->image().height(), 480, 1);
    EXPECT_TRUE(s.sheet->preview()->pageButton()->isChecked());
}

TEST(NewPDFSheet, MenusListTheirTitles)
{
    QStringList sizes;
    // Walking the preset list in its own order pins the order as well as the wording. The other
    // tests pick entries by these exact titles, so a changed title breaks them too.
    for (Config::PageSizePreset preset : Config::allPageSizePresets)
        sizes << NewPDFSheetView::pageSizeTitle(preset);
    EXPECT_EQ(sizes, (QStringList{"A4 (8.27 \u00d7 11.69 in)", "A3 (11.69 \u00d7 16.54 in)", "A5 (5.83 \u00d7 8.27 in)",
                                  "Letter (8.5 \u00d7 11 in)", "Legal (8.5 \u00d7 14 in)", "Tabloid (11 \u00d7 17 in)",
                                  "Custom size"}));
    QStringList margins;
    for (Config::MarginPreset preset : Config::allMarginPresets)
        margins << NewPDFSheetView::marginTitle(preset);
    EXPECT_EQ(margins, (QStringList{"None (0 in)", "Normal (1 in)", "Narrow (0.5 in)", "Custom"}));
}

TEST(NewPDFSheet, DescriptionsNameTheSizeInInchesAndPoints)
{
    struct Case {
        Config::PageSizePreset preset;
        Config::Orientation orientation;
        const char *text;
    };
    using P = Config::PageSizePreset;
    using O = Config::Orientation;
    // Landscape A4 swaps both pairs of numbers, inches and points, but keeps the plain name. The
    // legal and tabloid cases show that whole inches carry no decimals: 1008 / 72 is written 14,
    // not 14.00.
    for (const Case &c : {Case{P::a4, O::landscape, "A4 \u2022 11.69 \u00d7 8.27 in (842 \u00d7 595 pt)"},
                          Case{P::a3, O::portrait, "A3 \u2022 11.69 \u00d7 16.54 in (842 \u00d7 1191 pt)"},
                          Case{P::a5, O::portrait, "A5 \u2022 5.83 \u00d7 8.27 in (420 \u00d7 595 pt)"},
                          Case{P::legal, O::portrait, "Legal \u2022 8.5 \u00d7 14 in (612 \u00d7 1008 pt)"},
                          Case{P::tabloid, O::portrait, "Tabloid \u2022 11 \u00d7 17 in (792 \u00d7 1224 pt)"}}) {
        Config config = NewPDFSheetView::defaultConfiguration();
        config.pageSizePreset = c.preset;
        config.orientation = c.orientation;
        EXPECT_EQ(pageDescription(config), QString::fromUtf8(c.text));
    }
    // The argument is in points: 612 / 72 = 8.5 and 792 / 72 = 11.
    EXPECT_EQ(formatInches(612), QStringLiteral("8.5"));
    EXPECT_EQ(formatInches(792), QStringLiteral("11"));
}

// Turning the page swaps a custom size; a preset only turns.
TEST(NewPDFSheet, OrientationSwapsACustomSizeOnlyWhenItChanges)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w);
    Sheet::click(s.sheet->orientationButton(Config::Orientation::landscape));
    EXPECT_EQ(s.sheet->configuration().pageSizePreset, Config::PageSizePreset::a4);
    EXPECT_EQ(s.sheet->pageSizeMenu()->currentText(), QStringLiteral("A4 (8.27 \u00d7 11.69 in)"));
    // The custom numbers are stored beside the preset. Turning a preset page must not touch them,
    // or a later switch to "Custom size" would start from swapped values.
    EXPECT_EQ(s.sheet->configuration().customWidth, 595.28);

    // Choosing "Custom size" while landscape keeps the custom numbers as they are.
    Sheet::choose(s.sheet->pageSizeMenu(), QStringLiteral("Custom size"));
    ASSERT_TRUE(s.sheet->customSizeRow()->isVisibleTo(s.sheet));
    // The field writes numbers in the user's locale, so the expected text is built the same way; a
    // fixed "595.28" would not match where the decimal sign is a comma.
    EXPECT_EQ(s.sheet->widthField()->text(), QLocale().toString(595.28));
    EXPECT_EQ(s.sheet->unitPicker()->currentText(), QStringLiteral("Points"));
    Sheet::click(s.sheet->orientationButton(Config::Orientation::landscape)); // already on: nothing swaps
    EXPECT_EQ(s.sheet->configuration().customWidth, 595.28);
    // The swap follows the change of orientation, not which side is longer. The numbers were still
    // upright while landscape was on, so going back to portrait makes them 841.89 × 595.28, a page
    // wider than it is high.
    Sheet::click(s.sheet->orientationButton(Config::Orientation::portrait));
    EXPECT_EQ(s.sheet->configuration().customWidth, 841.89);
    EXPECT_EQ(s.sheet->configuration().customHeight, 595.28);
    EXPECT_EQ(s.sheet->heightField()->text(), QLocale().toString(595.28));
    EXPECT_TRUE(s.sheet->orientationButton(Config::Orientation::portrait)->isChecked());
    EXPECT_FALSE(s.sheet->orientationButton(Config::Orientation::landscape)->isChecked());
}

// A new unit converts the numbers, so the page keeps its size; back again gives the numbers
// that were typed.
TEST(NewPDFSheet, ChangingTheUnitConvertsTheCustomSize)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w);
    Sheet::choose(s.sheet->pageSizeMenu(), QStringLiteral("Custom size"));
    Sheet::type(s.sheet->widthField(), QStringLiteral("595"));
    EXPECT_EQ(s.sheet->configuration().customWidth, 595);
    struct Step {
        const char *unit;
        QString width;
        QString height;
    };
    const QLocale locale;
    // The steps run in sequence, each converting from the unit before it. 595 points / 72 = 8.264
    // inches, shown as 8.26; times 25.4 that is 209.9 millimeters. The last step returns to points
    // and must show 595 again.
    for (const Step &step : {Step{"Inches", locale.toString(8.26), locale.toString(11.69)},
                             Step{"Millimeters", locale.toString(209.9), locale.toString(297)},
                             Step{"Centimeters", locale.toString(20.99), locale.toString(29.7)},
                             Step{"Points", locale.toString(595), locale.toString(841.89)}}) {
        SCOPED_TRACE(step.unit);
        Sheet::choose(s.sheet->unitPicker(), QString::fromLatin1(step.unit));
        EXPECT_EQ(s.sheet->widthField()->text(), step.width);
        EXPECT_EQ(s.sheet->heightField()->text(), step.height);
        // The tight tolerance proves that the size is not read back from the rounded text: 8.26
        // inches × 72 would give 594.72 points, and the error would travel on into the next unit.
        EXPECT_NEAR(s.sheet->configuration().pageSize().width, 595, 1e-9);
        EXPECT_NEAR(s.sheet->configuration().pageSize().height, 841.89, 1e-9);
    }
    EXPECT_EQ(s.sheet->preview()->description(), QStringLiteral("Custom \u2022 8.26 \u00d7 11.69 in (595 \u00d7 842 pt)"));
}

// Text that reads as no number keeps the last number in use; once the field loses focus it
// shows that number, so what it says is what the page gets.
TEST(NewPDFSheet, ACustomSizeFieldShowsTheNumberInUseWhenItLosesFocus)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w);
    Sheet::choose(s.sheet->pageSizeMenu(), QStringLiteral("Custom size"));
    const QLocale locale;
    struct Case {
        const char *typed;
        double used;
        QString shown;
    };
    for (QLineEdit *field : {s.sheet->widthField(), s.sheet->heightField()}) {
        const bool width = field == s.sheet->widthField();
        SCOPED_TRACE(width ? "width" : "height");
        // The order matters, because each case starts from the number the one before it left in
        // use. "abc" and the empty text keep the 300 of the first case, while "12x" counts as 12:
        // the letter does not cost the digits before it.
        for (const Case &c : {Case{"300", 300, locale.toString(300)}, Case{"abc", 300, locale.toString(300)},
                              Case{"", 300, locale.toString(300)}, Case{"12x", 12, locale.toString(12)},
                              Case{"12.345", 12.345, locale.toString(12.345)}}) {
            SCOPED_TRACE(c.typed);
            // The cases are written with a point, but the field reads the locale's decimal sign,
            // so it is put in before typing. Only "12.345" contains one.
            Sheet::type(field, QString::fromLatin1(c.typed).replace(QLatin1Char('.'), locale.decimalPoint()));
            // Read before Tab is pressed, so this shows that the number takes effect while typing;
            // leaving the field only tidies what it displays.
            const Config used = s.sheet->configuration();
            EXPECT_EQ(width ? used.customWidth : used.customHeight, c.used);
            QTest::keyClick(field, Qt::Key_Tab); // on to the next control
            drainMainQueue();
            EXPECT_FALSE(field->hasFocus());
            EXPECT_EQ(field->text(), c.shown);
        }
    }
    // The height cases ran after the width cases, so this also shows that editing one side leaves
    // the other alone.
    EXPECT_NEAR(s.sheet->configuration().pageSize().width, 12.345, 1e-9);
}

TEST(NewPDFSheet, PageCountStaysWithinOneToFiveHundredAndLargeCountsShowTheNote)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w);
    // The count already stands at 1, the lowest allowed, so the click must change nothing.
    Sheet::click(s.sheet->fewerPagesButton());
    EXPECT_EQ(s.sheet->configuration().pageCount, 1);
    struct Case {
        const char *typed;
        int stored;
        bool note;
    };
    // Typed counts are brought into range: 0 is stored as 1 and 1000 as 500. The note depends on
    // the stored count and begins above 100, so 100 and 101 sit on either side of its limit.
    for (const Case &c : {Case{"0", 1, false}, Case{"100", 100, false}, Case{"101", 101, true},
                          Case{"1000", 500, true}}) {
        SCOPED_TRACE(c.typed);
        Sheet::type(s.sheet->pageCountField(), QString::fromLatin1(c.typed));
        EXPECT_EQ(s.sheet->configuration().pageCount, c.stored);
        EXPECT_EQ(s.sheet->pageCountNote()->isVisibleTo(s.sheet), c.note);
    }
    // The field was last given 1000, which was stored as 500. Landing on 499 shows that the button
    // steps from the stored count, not from the digits typed.
    Sheet::click(s.sheet->fewerPagesButton());
    EXPECT_EQ(s.sheet->pageCountField()->text(), QStringLiteral("499"));
    Sheet::click(s.sheet->morePagesButton());
    Sheet::click(s.sheet->morePagesButton()); // disabled at 500
    EXPECT_EQ(s.sheet->configuration().pageCount, 500);
    EXPECT_EQ(s.sheet->pageCountField()->text(), QStringLiteral("500"));
}

TEST(NewPDFSheet, BackgroundStyleAndMarginControlsWriteTheConfiguration)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w);
    // The custom colour is remembered across White and back.
    Sheet::click(s.sheet->backgroundButton(2));
    ASSERT_TRUE(s.sheet->customColorRow()->isVisibleTo(s.sheet));
    // The custom colour starts as white, so choosing it does not change the look of the page until
    // another colour is picked.
    EXPECT_EQ(s.sheet->configuration().background, Config::BackgroundKind::custom(Qt::white));
    // The row names the colour once; the well beside it shows no title of its own.
    int titles = 0;
    // The words may sit in a plain label or in a themed text, so both kinds are looked at. Hidden
    // widgets are not counted, as only a title the user can see would be a repeat.
    for (QWidget *shown : s.sheet->customColorRow()->findChildren<QWidget *>()) {
        const auto *label = qobject_cast<QLabel *>(shown);
        const auto *text = qobject_cast<ThemedText *>(shown);
        const QString words = label ? label->text() : text ? text->text() : QString();
        titles += words == QStringLiteral("Custom color") && shown->isVisibleTo(s.sheet);
    }
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(s.sheet->colorWell()->swatch()->accessibleName(), QStringLiteral("Custom color"));
    s.sheet->colorWell()->setColor(QColor(200, 30, 40));
    Sheet::click(s.sheet->backgroundButton(0));
    EXPECT_FALSE(s.sheet->customColorRow()->isVisibleTo(s.sheet));
    Sheet::click(s.sheet->backgroundButton(2));
    EXPECT_EQ(s.sheet->configuration().background, Config::BackgroundKind::custom(QColor(200, 30, 40)));
    // The style is still plain and the pixel lies in the page's corner, inside the margin, so this
    // also shows that the background reaches past the margins.
    EXPECT_NEAR(qRed(s.sheet->preview()->image().pixel(5, 5)), 200, 2);

    // Each style its own stepper, range and remembered value.
    struct Case {
        Config::BackgroundStyle style;
        double minimum;
        const char *label;
    };
    using S = Config::BackgroundStyle;
    // The labels hold the starting spacings, 20, 24 and 18 points. They come out right only if
    // each style keeps its own value, since the style before has just been driven up to 80.
    for (const Case &c : {Case{S::grid, 8, "Grid spacing: 20 pt"}, Case{S::ruled, 12, "Line spacing: 24 pt"},
                          Case{S::dotted, 8, "Dot spacing: 18 pt"}}) {
        SCOPED_TRACE(c.label);
        Sheet::click(s.sheet->styleButton(c.style));
        // Fetched after the style is chosen, because each style has a stepper of its own; a
        // pointer kept from the previous round would drive the wrong one.
        Stepper *stepper = s.sheet->spacingStepper();
        ASSERT_TRUE(stepper && stepper->isVisibleTo(s.sheet));
        EXPECT_EQ(stepper->labelText(), QString::fromLatin1(c.label));
        // Forty clicks are more than the way down needs, so the last ones press against the lower
        // limit and must not go past it. The second loop does the same towards 80.
        for (int i = 0; i < 40; ++i)
            Sheet::click(stepper->decrementButton());
        EXPECT_EQ(stepper->value(), c.minimum);
        for (int i = 0; i < 40; ++i)
            Sheet::click(stepper->incrementButton());
        EXPECT_EQ(stepper->value(), 80);
    }
    // Grid was set two styles ago and still holds 80, so moving on to another style does not
    // discard it.
    EXPECT_EQ(s.sheet->configuration().gridSpacing, 80);
    EXPECT_EQ(s.sheet->configuration().dotSpacing, 80);

    // Custom margins: shown only for "Custom", stored as typed (negative too).
    Sheet::choose(s.sheet->marginMenu(), QStringLiteral("Custom"));
    ASSERT_TRUE(s.sheet->customMarginFields()->isVisibleTo(s.sheet));
    Sheet::type(s.sheet->marginField(0)->lineEdit(), QStringLiteral("-5"));
    // The configuration keeps what was typed, while margins() gives what the page uses: -5 is
    // stored, but the top margin in effect is 0.
    EXPECT_EQ(s.sheet->configuration().customMarginTop, -5);
    EXPECT_EQ(s.sheet->configuration().margins().top, 0);
    // An emptied field is no number and leaves no margin, not the number it held before.
    Sheet::type(s.sheet->marginField(1)->lineEdit(), QStringLiteral("1"));
    // Backspace is what really empties the field here, since typing an empty text would send no
    // key.
    QTest::keyClick(s.sheet->marginField(1)->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(s.sheet->marginField(1)->lineEdit()->text().isEmpty());
    // "No number" is stored as NaN, which equals nothing, not even itself, so it has to be tested
    // with isnan. margins() turns it into 0 before it can reach the page layout.
    EXPECT_TRUE(std::isnan(s.sheet->configuration().customMarginBottom));
    EXPECT_EQ(s.sheet->configuration().margins().bottom, 0);
    Sheet::choose(s.sheet->marginMenu(), QStringLiteral("None (0 in)"));
    EXPECT_FALSE(s.sheet->customMarginFields()->isVisibleTo(s.sheet));
    // Another preset hides the fields but keeps their numbers, ready for a return to "Custom".
    EXPECT_EQ(s.sheet->configuration().customMarginTop, -5);

    // "Reset to Default" puts everything back and leaves the sheet open.
    Sheet::click(s.sheet->preview()->actualSizeButton());
    Sheet::click(s.sheet->resetButton());
    EXPECT_EQ(s.sheet->configuration(), NewPDFSheetView::defaultConfiguration());
    // Checked apart from the configuration: with White as the default background, an equal
    // configuration would not reveal a custom colour still remembered from before.
    EXPECT_EQ(s.sheet->customBackgroundColor(), QColor(Qt::white));
    EXPECT_FALSE(s.sheet->preview()->showActualSize());
    EXPECT_EQ(s.sheet->marginMenu()->currentText(), QStringLiteral("Normal (1 in)"));
    EXPECT_TRUE(s.sheet->isVisible());
}

// "Reset to Default" builds the option controls anew; a switch between light and dark after
// it once reached the deleted controls and ended the program.
TEST(NewPDFSheet, AnAppearanceSwitchAfterResetReachesTheNewControls)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w);
    // The darkest or lightest ink of a button's symbol, by its grey level.
    const auto ink = [](QToolButton *button) {
        const QImage icon = button->icon().pixmap(QSize(14, 14)).toImage();
        // The most opaque pixel decides, and the first one among equals, so the half-transparent
        // edges of the symbol have no say. An icon with nothing drawn gives -1.
        int strongest = 0, grey = -1;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (const QRgb pixel = icon.pixel(x, y); qAlpha(pixel) > strongest) {
                    strongest = qAlpha(pixel);
                    grey = qGray(pixel);
                }
        return grey;
    };
    // Resetting twice means the controls checked below have themselves replaced controls made by a
    // reset.
    for (int i = 0; i < 2; ++i)
        Sheet::click(s.sheet->resetButton());
    // Going to dark, to light and to dark again shows that the new controls follow each switch,
    // not only the first.
    for (const bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        s.sheet->setPalette(appearancePalette(dark));
        drainMainQueue();
        for (QToolButton *button : {s.sheet->morePagesButton(), s.sheet->orientationButton(Config::Orientation::portrait),
                                    s.sheet->closeButton()}) {
            // The symbol must stand out from its surface: light ink in dark mode, dark ink in
            // light mode, with grey level 150 as the dividing line.
            if (dark)
                EXPECT_GT(ink(button), 150) << button->accessibleName().toStdString();
            else
                EXPECT_LT(ink(button), 150) << button->accessibleName().toStdString();
        }
    }
}

TEST(NewPDFSheet, ActualSizeIsOnePixelAPointCappedAtFourThousand)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w);
    Sheet::click(s.sheet->preview()->actualSizeButton());
    EXPECT_NEAR(s.sheet->preview()->image().width(), 595, 1);
    EXPECT_NEAR(s.sheet->preview()->image().height(), 842, 1);
    Sheet::choose(s.sheet->pageSizeMenu(), QStringLiteral("Custom size"));
    Sheet::type(s.sheet->widthField(), QStringLiteral("14400"));
    Sheet::type(s.sheet->heightField(), QStringLiteral("1000"));
    // Each side is capped on its own: 14400 becomes 4000 while 1000 stays. Scaling both sides
    // together would have given a height of about 278.
    EXPECT_EQ(s.sheet->preview()->image().size(), QSize(4000, 1000));
    Sheet::click(s.sheet->preview()->pageButton());
    // Back in the fitted view the longer side, here the width, sets the scale.
    EXPECT_NEAR(s.sheet->preview()->image().width(), NewPDFPreview::kFittedSide, 6);
    EXPECT_EQ(s.sheet->configuration().pageSizePreset, Config::PageSizePreset::custom);
}

// A page whose pattern needs more marks than a page may hold is refused by the builder, and
// the sheet says so before "Create PDF" instead of making a file of tens of gigabytes.
TEST(NewPDFSheet, TooDenseAPatternIsRefusedWithAMessage)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w);
    Sheet::choose(s.sheet->pageSizeMenu(), QStringLiteral("Custom size"));
    Sheet::choose(s.sheet->unitPicker(), QStringLiteral("Inches"));
    // 200 inches are 14,400 points. At 18 points apart that makes 800 dots across and 800 down,
    // which gives the 640,000 marks named below.
    Sheet::type(s.sheet->widthField(), QStringLiteral("200"));
    Sheet::type(s.sheet->heightField(), QStringLiteral("200"));
    // Still plain at this point, so the size alone is no reason to refuse; it takes the pattern.
    EXPECT_TRUE(s.sheet->createButton()->isEnabled());
    EXPECT_FALSE(s.sheet->densityNote()->isVisibleTo(s.sheet));
    Sheet::click(s.sheet->styleButton(Config::BackgroundStyle::dotted)); // 18-point dots: 640,000 marks
    // A copy of the sheet's configuration, so changing its page count further down does not affect
    // the sheet.
    Config dense = s.sheet->configuration();
    EXPECT_TRUE(dense.isPatternTooDense());
    EXPECT_FALSE(s.sheet->createButton()->isEnabled());
    EXPECT_TRUE(s.sheet->densityNote()->isVisibleTo(s.sheet));
    // Refused, "Create PDF" looks it in both appearances: dimmed into the sheet's footer.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        s.sheet->setPalette(appearancePalette(dark));
        drainMainQueue();
        const Theme::Appearance look = dark ? Theme::Appearance::dark : Theme::Appearance::light;
        const QWidget *create = s.sheet->createButton();
        const QImage shown = s.sheet->grab().toImage();
        // The pictures are there for a person to look at; the checks below read the pixels of the
        // image in memory.
        const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-sheets"));
        QDir().mkpath(pictures);
        shown.save(QStringLiteral("%1/new-pdf-refused-%2.png").arg(pictures, dark ? "dark" : "light"));
        // Both samples are taken at half height near the left edge: 3 pixels inside the button,
        // clear of its title, and 4 pixels outside it, on the footer. The expected fill is the
        // accent colour laid over that footer colour at the disabled opacity, so it is worked out
        // anew for each appearance.
        const QRgb fill = shown.pixel(create->mapTo(s.sheet, QPoint(3, create->height() / 2)));
        const QRgb behind = shown.pixel(create->mapTo(s.sheet, QPoint(-4, create->height() / 2)));
        EXPECT_TRUE(pixelNear(fill, blend(Theme::accent.resolve(look), kPrimaryDisabledOpacity, QColor(behind)), 3));
    }
    s.sheet->setPalette(appearancePalette(false));
    EXPECT_TRUE(s.sheet->preview()->image().isNull());
    // In place of a picture the preview shows the same words as the note, so the two cannot tell
    // the user different things.
    EXPECT_EQ(s.sheet->preview()->missingText(), s.sheet->densityNote()->text());
    dense.pageCount = 500;
    // The two refusals look different to a caller: makeDocument() still returns a document, but
    // one without pages, while previewPage() returns null.
    EXPECT_EQ(dense.makeDocument()->pageCount(), 0);
    EXPECT_EQ(dense.previewPage(), nullptr);
    // Return does not create either.
    QTest::keyClick(s.sheet, Qt::Key_Return);
    EXPECT_TRUE(s.sheet->isVisible());

    // Back to plain: allowed again.
    Sheet::click(s.sheet->styleButton(Config::BackgroundStyle::plain));
    // The limit is judged again on each change of style, so the button and the preview come back
    // without reopening the sheet.
    EXPECT_TRUE(s.sheet->createButton()->isEnabled());
    EXPECT_FALSE(s.sheet->preview()->image().isNull());
}

// The count the limit uses is the count the drawing makes.
TEST(NewPDFSheet, PatternMarksCountWhatThePageDraws)
{
    using S = Config::BackgroundStyle;
    for (const S style : {S::plain, S::grid, S::ruled, S::dotted}) {
        // 18 divides the page evenly (612 / 18 = 34, 792 / 18 = 44) and 7.5 does not (81.6 and
        // 105.6), so marks that fall on an edge are counted both ways. 4 lies below what the
        // steppers allow, yet the count must hold there too.
        for (const double spacing : {4.0, 7.5, 18.0}) {
            Config config = NewPDFSheetView::defaultConfiguration();
            config.pageSizePreset = Config::PageSizePreset::letter;
            config.marginPreset = Config::MarginPreset::narrow;
            config.backgroundStyle = style;
            // All three spacings are set together, so the loop need not know which of them the
            // current style reads.
            config.gridSpacing = config.ruleSpacing = config.dotSpacing = spacing;
            // patternMarks() takes its size from the configuration, while drawPage() is told it,
            // so the numbers here must be those of the letter page: 8.5 × 72 = 612 and 11 × 72 =
            // 792.
            PageDrawingContext context(Rect(0, 0, 612, 792));
            config.drawPage(context, 612, 792);
            const QByteArray content = context.contentStream();
            // Every line or dot is one "l" (a segment, or a dot as a stroke of no length).
            const qsizetype marks = content.count("l\n");
            // The match must be exact, with no tolerance. A plain page has to give 0 on both
            // sides.
            EXPECT_EQ(config.patternMarks(), double(marks)) << rawValue(style).toStdString() << " " << spacing;
        }
    }
}

TEST(NewPDFSheet, CreateHandsTheConfigurationOverAndCloses)
{
    ToolWorkspace w(numberedPdf(1));
    {
        // Each block has a sheet of its own, which is destroyed at the closing brace before the
        // next one opens on the same workspace.
        Sheet s(w);
        Sheet::click(s.sheet->morePagesButton());
        Sheet::click(s.sheet->orientationButton(Config::Orientation::landscape));
        Sheet::click(s.sheet->createButton());
        EXPECT_FALSE(s.sheet->isVisible());
        ASSERT_TRUE(w.state->activeTab());
        const auto document = w.state->activeTab()->pdfDocument();
        ASSERT_EQ(document->pageCount(), 2);
        // The width of the first page is A4's longer side, so the orientation reached the file and
        // not just the preview.
        EXPECT_NEAR(document->page(0)->bounds(PdfDisplayBox::Media).width(), 841.89, 0.01);
    }
    {
        // 101 pages asks first; declining closes the sheet with nothing made.
        const auto before = w.state->activeTab();
        Sheet s(w);
        Sheet::type(s.sheet->pageCountField(), QStringLiteral("101"));
        // The answer has to be waiting before Return brings up the question.
        w.ui.alertAnswers.push_back(pressButton(1));
        QTest::keyClick(s.sheet, Qt::Key_Return);
        drainMainQueue();
        EXPECT_FALSE(s.sheet->isVisible());
        // The tab made in the first block is still the active one, so declining neither opened a
        // new document nor closed the old one.
        EXPECT_EQ(w.state->activeTab(), before);
    }
    {
        Sheet s(w);
        QTest::keyClick(s.sheet, Qt::Key_Escape);
        EXPECT_FALSE(s.sheet->isVisible());
    }
}
