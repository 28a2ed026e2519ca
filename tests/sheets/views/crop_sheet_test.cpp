// The crop sheet driven with keys and the mouse: what a fresh sheet shows, how the typed
// trims reach the pages in points for each unit, the refusals shown in red with the sheet
// left open, and Esc, Cancel and Return.
#include "tools/ToolTesting.h"
#include "support/WidgetTesting.h"
#include "support/EngineTestBasics.h"
#include "panels/ThemedText.h"

#include "platform/pdf/PdfPage.h"
#include "sheets/CropSheetView.h"
#include "sheets/FormControls.h"
#include "theme/UxButtons.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Opens a crop sheet over the workspace's state and drives it as a person would, by keys and
// clicks. Declare it after its ToolWorkspace: locals die in reverse order, so the sheet goes
// before the state it was handed by reference.
struct CropSheet {
    explicit CropSheet(ToolWorkspace &w) : sheet(new CropSheetView(*w.state))
    {
        // Deletion on close is turned off because the tests read isVisible() and errorText() after
        // the sheet has closed, and the destructor deletes it. With the attribute left on, both
        // would touch a freed widget.
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheet->open();
        drainMainQueue();
    }
    ~CropSheet() { delete sheet; }

    // Selecting the old text first makes the typed text replace it. A fresh field holds "0", so
    // typing "0.5" without the selection would add to that zero instead.
    void type(int edge, const QString &text) const
    {
        QLineEdit *field = sheet->trimField(edge)->lineEdit();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // The title must match an item of the picker exactly: findText gives -1 for an unknown one,
    // and setCurrentIndex(-1) leaves no unit chosen.
    void chooseUnit(const QString &title) const
    {
        QComboBox *picker = sheet->unitPicker();
        picker->setCurrentIndex(picker->findText(title));
    }
    // Draining after the click lets the work it queued run, so a test can read the outcome
    // straight away.
    void clickCrop() const
    {
        QTest::mouseClick(sheet->cropButton(), Qt::LeftButton, {}, sheet->cropButton()->rect().center());
        drainMainQueue();
    }
    // Owned by this struct and deleted in its destructor, so a copy of the struct would delete the
    // sheet twice.
    CropSheetView *sheet;
};

// Pages count from 0. The box comes back by value, so one taken before a crop keeps the old
// numbers, while a new call reads the page as it is now.
Rect cropBox(const ToolWorkspace &w, int index)
{
    return w.document->page(index)->bounds(PdfDisplayBox::Crop);
}

} // namespace

TEST(CropSheet, AFreshSheetShowsInchesZerosAllPagesAndNoMessage)
{
    ToolWorkspace w(numberedPdf(2));
    CropSheet s(w);
    EXPECT_EQ(s.sheet->size(), QSize(CropSheetView::kWidth, CropSheetView::kHeight));
    EXPECT_EQ(s.sheet->unitPicker()->currentText(), QStringLiteral("Inches"));
    QStringList units;
    for (int i = 0; i < s.sheet->unitPicker()->count(); ++i)
        units << s.sheet->unitPicker()->itemText(i);
    // The list is compared in order, so moving a unit in the picker fails here as surely as
    // renaming one.
    EXPECT_EQ(units, (QStringList{"Points", "Inches", "Millimeters", "Centimeters"}));
    for (int edge = 0; edge < 4; ++edge)
        EXPECT_EQ(s.sheet->trimField(edge)->lineEdit()->text(), QStringLiteral("0"));
    // Segment 1 is the choice for all pages and segment 0 the one for the current page, which a
    // later test clicks.
    EXPECT_TRUE(s.sheet->scopePicker()->segment(1)->isChecked());
    EXPECT_EQ(s.sheet->scopePicker()->segment(1)->text(), QStringLiteral("All pages"));
    EXPECT_TRUE(s.sheet->errorText().isEmpty());
}

// Each unit's trim reaches the page in points: the top of every page moves down by it.
TEST(CropSheet, TrimsReachThePagesInPointsForEachUnit)
{
    struct Case {
        const char *unit;
        const char *typed;
        double points;
    };
    // Points are 72 to the inch: 0.5 inch is 36, and 10 mm or 1 cm is 10 / 25.4 * 72 = 28.3465.
    // The two metric rows expect the same number from different typed text, which tells the two
    // units apart.
    const Case cases[] = {
        {"Inches", "0.5", 36},
        {"Millimeters", "10", 28.34645669291339},
        {"Centimeters", "1", 28.34645669291339},
        {"Points", "5", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        // Each case gets its own document, or the trims of one unit would add to those of the unit
        // before.
        ToolWorkspace w(numberedPdf(2));
        // The second page is measured, so a crop that reached the first page alone would fail
        // although the sheet stands at all pages.
        const Rect before = cropBox(w, 1);
        CropSheet s(w);
        s.chooseUnit(QString::fromUtf8(c.unit));
        // All four sides get the same trim, so width and height each lose it twice: 0.5 inch a
        // side takes 72 points off both.
        for (int edge = 0; edge < 4; ++edge)
            s.type(edge, QString::fromUtf8(c.typed));
        s.clickCrop();
        EXPECT_FALSE(s.sheet->isVisible()) << "a crop that worked closes the sheet";
        const Rect after = cropBox(w, 1);
        EXPECT_NEAR(after.size.width, before.size.width - 2 * c.points, 1e-4) << "crop boxes are kept in single precision";
        EXPECT_NEAR(after.size.height, before.size.height - 2 * c.points, 1e-4) << "crop boxes are kept in single precision";
        // The left trim moves the origin, once. The right trim shortens the width without moving
        // it, hence no factor of two here.
        EXPECT_NEAR(after.origin.x, before.origin.x + c.points, 1e-4);
    }
}

// The unit is only how the numbers are read: switching it after typing converts nothing.
TEST(CropSheet, SwitchingTheUnitAfterTypingReadsTheSameNumberInTheNewUnit)
{
    ToolWorkspace w(numberedPdf(1));
    const Rect before = cropBox(w, 0);
    CropSheet s(w);
    // Typed while the sheet still stands at inches, where 1 would mean 72 points. After the switch
    // the same 1 has to mean 28.35.
    s.type(0, QStringLiteral("1"));
    s.chooseUnit(QStringLiteral("Centimeters"));
    EXPECT_EQ(s.sheet->trimField(0)->lineEdit()->text(), QStringLiteral("1"));
    s.clickCrop();
    EXPECT_NEAR(cropBox(w, 0).size.height, before.size.height - 28.34645669291339, 1e-4);
    // Edge 0 trims the height, so the width has to stay as it was.
    EXPECT_NEAR(cropBox(w, 0).size.width, before.size.width, 1e-9);
}

TEST(CropSheet, CurrentPageCropsOnlyThatPage)
{
    ToolWorkspace w(numberedPdf(3));
    // The middle page is made current before the sheet opens. Being neither the first nor the
    // last, it shows up a crop that falls back on either index.
    w.tab->setCurrentPageIndex(1);
    const Rect first = cropBox(w, 0);
    const Rect second = cropBox(w, 1);
    CropSheet s(w);
    s.chooseUnit(QStringLiteral("Points"));
    // Edge 2 is one of the two sides that trim the width, as the last check of this test shows.
    s.type(2, QStringLiteral("20"));
    QTest::mouseClick(s.sheet->scopePicker()->segment(0), Qt::LeftButton);
    EXPECT_FALSE(s.sheet->allPages());
    s.clickCrop();
    // Compared exactly, without a tolerance, because a page outside the choice must not be written
    // at all.
    EXPECT_EQ(cropBox(w, 0), first);
    EXPECT_NEAR(cropBox(w, 1).size.width, second.size.width - 20, 1e-6);
}

// Refusals come back from the crop, in red, with the sheet open and the entries kept; a
// later crop that works closes it.
TEST(CropSheet, RefusalsShowInRedAndKeepTheSheetOpen)
{
    ToolWorkspace w(numberedPdf(1));
    const QByteArray before = w.bytes();
    CropSheet s(w);
    // Nothing has been typed, so all four trims are 0, which the crop refuses.
    s.clickCrop();
    EXPECT_TRUE(s.sheet->isVisible());
    EXPECT_EQ(s.sheet->errorText(), QStringLiteral("Enter how much to trim from at least one side."));
    EXPECT_TRUE(s.sheet->errorLine()->isVisible());

    // 11 inches is 792 points, which leaves this page less than the 36 points, half an inch, that
    // the message names.
    s.type(0, QStringLiteral("11"));
    s.clickCrop();
    EXPECT_TRUE(s.sheet->isVisible());
    EXPECT_EQ(s.sheet->errorText(), QStringLiteral("Page 1 would end up smaller than half an inch. Trim less."));
    EXPECT_EQ(s.sheet->trimField(0)->lineEdit()->text(), QStringLiteral("11"));
    // The bytes and the undo history together show that the refusal comes before the document is
    // touched, rather than by a change taken back.
    EXPECT_EQ(w.bytes(), before);
    EXPECT_FALSE(w.tab->history().canUndo());

    // The same sheet goes on after two refusals: 1 replaces the refused 11, and the crop has to
    // work without reopening.
    s.type(0, QStringLiteral("1"));
    s.clickCrop();
    EXPECT_FALSE(s.sheet->isVisible());
    EXPECT_EQ(w.tab->history().undoManager().undoActionName(), QStringLiteral("Crop Pages"));

    // A state without a document. The sheet's apply() is called directly, so the refusal is
    // checked without the button.
    const std::shared_ptr<AppState> empty = AppState::create();
    CropSheetView lonely(*empty);
    lonely.open();
    lonely.apply();
    EXPECT_EQ(lonely.errorText(), QStringLiteral("No document is open."));
}

// The two ways out that must not crop come first, each in its own block so that its sheet is gone
// before the next opens. One comparison of the bytes then covers both, before Return and Enter
// change the document.
TEST(CropSheet, EscAndCancelCloseWithoutCroppingAndReturnCrops)
{
    ToolWorkspace w(numberedPdf(1));
    const QByteArray before = w.bytes();
    {
        CropSheet s(w);
        s.type(0, QStringLiteral("1"));
        // Sent to the field just typed in, so the key has to get from the line edit to the sheet.
        QTest::keyClick(s.sheet->trimField(0)->lineEdit(), Qt::Key_Escape);
        EXPECT_FALSE(s.sheet->isVisible());
    }
    {
        CropSheet s(w);
        s.type(0, QStringLiteral("1"));
        // findChild returns the first push button it meets, which has to be Cancel. A push button
        // placed before it in the sheet would be clicked instead.
        QTest::mouseClick(s.sheet->findChild<QPushButton *>(), Qt::LeftButton);
        EXPECT_FALSE(s.sheet->isVisible());
    }
    EXPECT_EQ(w.bytes(), before);
    CropSheet s(w);
    s.type(0, QStringLiteral("1"));
    QTest::keyClick(s.sheet->trimField(0)->lineEdit(), Qt::Key_Return);
    drainMainQueue();
    EXPECT_FALSE(s.sheet->isVisible());
    EXPECT_TRUE(w.tab->history().canUndo());

    // The keypad's Enter crops as Return does.
    CropSheet keypad(w);
    keypad.type(1, QStringLiteral("1"));
    // Qt reports the keypad's Enter as Key_Enter, a different key from Key_Return, so handling one
    // does not cover the other.
    QTest::keyClick(keypad.sheet->trimField(1)->lineEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    drainMainQueue();
    EXPECT_FALSE(keypad.sheet->isVisible());
    // The Return crop made the first change and this one the second, so a key press that cropped
    // twice would push the index past 2.
    EXPECT_EQ(w.tab->history().changeIndex(), 2);
}

// What a field shows is what the crop gets: a field emptied with Backspace is no number,
// which the crop refuses, rather than the number it held before.
TEST(CropSheet, AnEmptiedFieldIsNoNumberAndTheCropRefusesIt)
{
    ToolWorkspace w(numberedPdf(1));
    const QByteArray before = w.bytes();
    const Rect start = cropBox(w, 0);
    CropSheet s(w);
    // Edge 0 holds a good trim, so the refusal below has to come from the emptied field and not
    // from there being nothing to trim.
    s.type(0, QStringLiteral("0.5"));
    s.type(1, QStringLiteral("1"));
    // The cursor stands after the typed 1, so one Backspace empties the field.
    QTest::keyClick(s.sheet->trimField(1)->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(s.sheet->trimField(1)->lineEdit()->text().isEmpty());
    s.clickCrop();
    EXPECT_TRUE(s.sheet->isVisible());
    EXPECT_EQ(s.sheet->errorText(), QStringLiteral("Enter how much to trim from at least one side."));
    EXPECT_EQ(w.bytes(), before);

    // Typed again, the field's number is the one used.
    QTest::keyClicks(s.sheet->trimField(1)->lineEdit(), QStringLiteral("0"));
    s.clickCrop();
    EXPECT_FALSE(s.sheet->isVisible());
    // Just the 0.5 inch of edge 0 counts, 36 points. Had the erased 1 still been in use, the page
    // would have lost 36 + 72 = 108.
    EXPECT_NEAR(cropBox(w, 0).size.height, start.size.height - 36, 1e-4);
}
