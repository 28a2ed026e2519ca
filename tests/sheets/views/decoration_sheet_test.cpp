// The decoration sheet of each kind driven with keys and the mouse: titles, sections and
// heights, the labels the steppers and slider show and where they stop, the controls that
// come and go, the protection preset, the step name handed on, and refusals shown in red.
#include "tools/ToolTesting.h"
#include "support/WidgetTesting.h"
#include "support/EngineTestBasics.h"
#include "panels/ThemedText.h"

#include "sheets/DecorationSheetView.h"
#include "sheets/FormControls.h"
#include "theme/UxButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

using Kind = DecorationOptions::Kind;

// Opens a decoration sheet of one kind over the workspace's state and deletes it at the end of the
// scope. Tests read the sheet after it has closed, so closing must not delete it. As with the crop
// sheet's helper, the workspace has to be declared first so that it outlives the sheet.
struct Sheet {
    Sheet(ToolWorkspace &w, Kind kind) : sheet(new DecorationSheetView(*w.state, kind))
    {
        sheet->open();
        drainMainQueue();
    }
    ~Sheet() { delete sheet; }
    void clickAdd() const
    {
        QTest::mouseClick(sheet->addButton(), Qt::LeftButton, {}, sheet->addButton()->rect().center());
        drainMainQueue();
    }
    DecorationSheetView *sheet;
};

// Callers may ask for more clicks than there are steps: a stepper's button is disabled at its end,
// and a disabled button ignores the rest.
void clickTimes(QToolButton *button, int times)
{
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

TEST(DecorationSheet, EachKindHasItsTitleSectionsHeightAndTextSize)
{
    struct Case {
        Kind kind;
        const char *title;
        QStringList sections;
        int height;
        // Null for the watermark, whose size has a stepper of its own that the next test reads.
        // The check below skips the row's label then.
        const char *sizeLabel;
    };
    const Case cases[] = {
        {Kind::watermark, "Add Watermark", {"Watermark", "Pages"}, 560, nullptr},
        {Kind::headerFooter, "Header & Footer", {"Header", "Footer", "Style", "Pages"}, 560, "Size: 10 pt"},
        {Kind::pageNumbers, "Page Numbers", {"Page Numbers", "Pages"}, 500, "Size: 11 pt"},
    };
    ToolWorkspace w(numberedPdf(1));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        Sheet s(w, c.kind);
        EXPECT_EQ(s.sheet->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(s.sheet->form()->headings(), c.sections);
        // Each kind has the same width, 470, and its own height, so adding a row to one form may
        // call for a new height in the table.
        EXPECT_EQ(s.sheet->size(), QSize(470, c.height));
        if (c.sizeLabel)
            EXPECT_EQ(s.sheet->textSizeStepper()->labelText(), QString::fromUtf8(c.sizeLabel));
        // isVisibleTo asks whether the row would show if the sheet did, so the answer depends on
        // the row being hidden and not on the window's own state.
        EXPECT_FALSE(s.sheet->rangeRow()->isVisibleTo(s.sheet));
    }
}

TEST(DecorationSheet, WatermarkLabelsFollowTheValuesAndStepperStopAtTheirEnds)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w, Kind::watermark);
    DecorationSheetView &v = *s.sheet;
    EXPECT_EQ(v.watermarkSizeStepper()->labelText(), QStringLiteral("Size: 72 pt"));
    EXPECT_EQ(v.opacityLabel(), QStringLiteral("Opacity: 20%"));
    EXPECT_EQ(v.angleStepper()->labelText(), QStringLiteral("Angle: 45\u00B0"));
    // The slider is set to its own ends rather than to numbers, so the test holds whatever scale
    // the slider counts in, as long as the ends read 5% and 100%.
    v.opacitySlider()->setValue(v.opacitySlider()->minimum());
    EXPECT_EQ(v.opacityLabel(), QStringLiteral("Opacity: 5%"));
    v.opacitySlider()->setValue(v.opacitySlider()->maximum());
    EXPECT_EQ(v.opacityLabel(), QStringLiteral("Opacity: 100%"));

    // From 72 to 220 is 148 points, which 40 clicks cover if a step is at least 3.7 points. The
    // way back down to 20 is 200 points in 60 clicks, at least 3.4 each. A finer step would need
    // more clicks here.
    clickTimes(v.watermarkSizeStepper()->incrementButton(), 40);
    EXPECT_EQ(v.watermarkSizeStepper()->labelText(), QStringLiteral("Size: 220 pt"));
    clickTimes(v.watermarkSizeStepper()->decrementButton(), 60);
    EXPECT_EQ(v.options().watermarkSize, 20);
    // From 45 to -90 is 135 degrees in 30 clicks, and from there to 90 is 180 in 40. Both need a
    // step of at least 4.5 degrees.
    clickTimes(v.angleStepper()->decrementButton(), 30);
    EXPECT_EQ(v.angleStepper()->labelText(), QStringLiteral("Angle: -90\u00B0"));
    clickTimes(v.angleStepper()->incrementButton(), 40);
    // Read from the options instead of the label, which shows that the clicks reach the values
    // handed on and not just the text.
    EXPECT_EQ(v.options().watermarkAngle, 90);
}

TEST(DecorationSheet, NumberAndStyleSteppersStopAtTheirEnds)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w, Kind::pageNumbers);
    DecorationSheetView &v = *s.sheet;
    // Picked by its place in the list, so reordering the formats changes what this test drives.
    // The next test finds its formats by their text.
    v.formatPicker()->setCurrentIndex(3);
    struct Case {
        Stepper *stepper;
        double nearLow;  // set first, one step or so above the lower end
        double nearHigh; // likewise below the upper end
        const char *low;
        const char *high;
    };
    // Each start lies one or two units from its end, for example 4 for a lowest 3 digits and 118
    // for a highest margin of 120. Three clicks therefore try to go past the end, and the label
    // shows that the value stopped there.
    const Case cases[] = {
        {v.batesDigitsStepper(), 4, 9, "Digits: 3", "Digits: 10"},
        {v.startStepper(), -98, 9998, "Start at: -99", "Start at: 9999"},
        {v.textSizeStepper(), 7, 23, "Size: 6 pt", "Size: 24 pt"},
        {v.marginStepper(), 14, 118, "Distance from edge: 12 pt", "Distance from edge: 120 pt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.low);
        c.stepper->setValue(c.nearLow);
        clickTimes(c.stepper->decrementButton(), 3);
        EXPECT_EQ(c.stepper->labelText(), QString::fromUtf8(c.low));
        // At the end the button is greyed as well, so both the value and the control tell the user
        // that there is no further step.
        EXPECT_FALSE(c.stepper->decrementButton()->isEnabled());
        c.stepper->setValue(c.nearHigh);
        clickTimes(c.stepper->incrementButton(), 3);
        EXPECT_EQ(c.stepper->labelText(), QString::fromUtf8(c.high));
        EXPECT_FALSE(c.stepper->incrementButton()->isEnabled());
    }
    // The loop finishes each stepper at its upper end, so these are the high values of the table.
    EXPECT_EQ(v.options().batesDigits, 10);
    EXPECT_EQ(v.options().startNumber, 9999);
    EXPECT_EQ(v.options().margin, 120);
}

TEST(DecorationSheet, BatesShowsPrefixAndDigitsAndPageRangeShowsItsField)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w, Kind::pageNumbers);
    DecorationSheetView &v = *s.sheet;
    EXPECT_FALSE(v.batesPrefixRow()->isVisibleTo(&v));
    EXPECT_FALSE(v.batesDigitsStepper()->isVisibleTo(&v));
    // Choosing Bates brings in the prefix row and the digits stepper, which were hidden a moment
    // ago. The six digits it starts with match the 000001 in the format's name.
    v.formatPicker()->setCurrentIndex(v.formatPicker()->findText(QStringLiteral("Bates (ABC-000001)")));
    EXPECT_TRUE(v.batesPrefixRow()->isVisibleTo(&v));
    EXPECT_EQ(v.batesDigitsStepper()->labelText(), QStringLiteral("Digits: 6"));
    v.formatPicker()->setCurrentIndex(v.formatPicker()->findText(QStringLiteral("Page 1 of N")));
    EXPECT_FALSE(v.batesPrefixRow()->isVisibleTo(&v));

    // Segment 2 is the page range, the one choice that needs a field of its own.
    QTest::mouseClick(v.scopePicker()->segment(2), Qt::LeftButton);
    EXPECT_EQ(v.scopePicker()->segment(2)->text(), QStringLiteral("Page range"));
    EXPECT_TRUE(v.rangeRow()->isVisibleTo(&v));
    QTest::keyClicks(v.rangeField(), QStringLiteral("7"));
    // Leaving the range hides the row. The 7 typed into it is read back from the options
    // afterwards.
    QTest::mouseClick(v.scopePicker()->segment(0), Qt::LeftButton);
    EXPECT_FALSE(v.rangeRow()->isVisibleTo(&v));
    EXPECT_EQ(v.options().rangeText, QStringLiteral("7")) << "hidden values stay";
}

TEST(DecorationSheet, ProtectionPresetSetsTheWatermarkOnlyAndAppliesNothing)
{
    ToolWorkspace w(numberedPdf(1));
    const QByteArray before = w.bytes();
    Sheet s(w, Kind::watermark);
    DecorationSheetView &v = *s.sheet;
    // The pages are set to the current page before the preset is used, so the check on the scope
    // below can tell whether the preset changed it. Here segment 1 is the current page, whereas in
    // the crop sheet it is all pages.
    QTest::mouseClick(v.scopePicker()->segment(1), Qt::LeftButton);
    EXPECT_EQ(v.presetButton()->text(), QStringLiteral("Use protection preset (CONFIDENTIAL, repeated)"));
    // The text is cleared first, so that the word found afterwards must have come from the preset.
    v.watermarkTextField()->clear();
    QTest::mouseClick(v.presetButton(), Qt::LeftButton);
    EXPECT_EQ(v.watermarkTextField()->text(), QStringLiteral("CONFIDENTIAL"));
    EXPECT_EQ(v.watermarkSizeStepper()->labelText(), QStringLiteral("Size: 30 pt"));
    EXPECT_EQ(v.opacityLabel(), QStringLiteral("Opacity: 18%"));
    EXPECT_EQ(v.angleStepper()->labelText(), QStringLiteral("Angle: 30\u00B0"));
    EXPECT_TRUE(v.repeatToggle()->isChecked());
    // Colours are compared without a tolerance, so the expected one is built from the same
    // fractions by fromRgbF.
    EXPECT_EQ(v.options().watermarkColor, QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    EXPECT_EQ(v.options().scope, DecorationOptions::PageScope::current);
    // The preset fills in the form and no more: the document's bytes and its undo history stay as
    // they were until Add is used.
    EXPECT_EQ(w.bytes(), before);
    EXPECT_FALSE(w.tab->history().canUndo());
}

// The message comes back from the tool: a blank watermark, and without a document.
TEST(DecorationSheet, RefusalsShowInRedAndKeepTheSheetOpen)
{
    ToolWorkspace w(numberedPdf(1));
    Sheet s(w, Kind::watermark);
    s.sheet->watermarkTextField()->clear();
    // Three spaces rather than an empty field: text that is not empty but holds only blanks has to
    // be refused too.
    QTest::keyClicks(s.sheet->watermarkTextField(), QStringLiteral("   "));
    s.clickAdd();
    EXPECT_TRUE(s.sheet->isVisible());
    // Without the engine, its message comes before the one about the text, so the order of the
    // tool's checks is part of what is expected here.
    EXPECT_EQ(s.sheet->errorText(),
              engineIsAbsentInThisRun()
                  ? QStringLiteral("This tool needs the PDFium engine, which could not be loaded. Run scripts/bootstrap "
                                   "to install it and try again.")
                  : QStringLiteral("Type the watermark text first."));
    // The spaces are still in the field, so a refusal does not tidy or reset what was typed.
    EXPECT_EQ(s.sheet->watermarkTextField()->text(), QStringLiteral("   "));
    EXPECT_FALSE(w.tab->history().canUndo());

    // With no document in the state the add is refused too. It is called directly, without the
    // button.
    const std::shared_ptr<AppState> empty = AppState::create();
    DecorationSheetView lonely(*empty, Kind::pageNumbers);
    lonely.open();
    lonely.add();
    EXPECT_EQ(lonely.errorText(), QStringLiteral("No document is open."));
}

// Each kind names its undo step; Return adds, Esc and Cancel add nothing.
TEST(DecorationSheet, AddNamesTheStepAfterTheKindAndReturnEscCancelBehave)
{
    // An add is refused when the engine is absent, as the test above expects, so the step names
    // below can be checked only with it.
    QMD_REQUIRE_ENGINE();
    const std::pair<Kind, const char *> cases[] = {
        {Kind::watermark, "Add Watermark"},
        {Kind::headerFooter, "Add Header & Footer"},
        {Kind::pageNumbers, "Add Page Numbers"},
    };
    for (const auto &[kind, step] : cases) {
        SCOPED_TRACE(step);
        // A new document for each kind, so the undo name read at the end belongs to this kind's
        // add.
        ToolWorkspace w(numberedPdf(2));
        const QByteArray before = w.bytes();
        {
            Sheet s(w, kind);
            QTest::keyClick(s.sheet, Qt::Key_Escape);
            EXPECT_FALSE(s.sheet->isVisible());
        }
        {
            Sheet s(w, kind);
            // Looks at the sheet's direct children alone, which keeps push buttons nested deeper
            // in the form out of it. The first direct one has to be Cancel.
            QTest::mouseClick(s.sheet->findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly),
                              Qt::LeftButton);
            EXPECT_FALSE(s.sheet->isVisible());
        }
        // Covers both blocks above: neither Esc nor Cancel left a trace in the file.
        EXPECT_EQ(w.bytes(), before);
        Sheet s(w, kind);
        // The other two kinds can be added as they open. This one gets a text in field 1 before
        // Return is pressed.
        if (kind == Kind::headerFooter)
            QTest::keyClicks(s.sheet->headerFooterField(1), QStringLiteral("Harbour {page}"));
        QTest::keyClick(s.sheet, Qt::Key_Return);
        drainMainQueue();
        // If the add was refused the sheet stays open, and the printed message says why.
        EXPECT_FALSE(s.sheet->isVisible()) << s.sheet->errorText().toStdString();
        EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QString::fromUtf8(step));
    }
}

QMD_ENGINE_ABSENT_PASS(DecorationSheet)
