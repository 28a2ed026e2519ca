// The signature sheet driven with the mouse and keys: drawing on the pad, clearing, the typed
// name and its preview, switching panes, the kept signatures (a damaged one included) with
// deleting and taking a delete back, keeping on placing, placing with no page to place on,
// and Esc and Return.
#include "support/WidgetTesting.h"
#include "tools/ToolTesting.h"

#include "sheets/signature/SignatureTesting.h"
#include "panels/ThemedText.h"
#include "sheets/FormControls.h"
#include "sheets/SignatureSheetView.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "workspace/AppState.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Clears the store around each test through its base and owns a one-page workspace for the sheet
// to place on. The tests open the sheet, drive it with real widget events, then check both its
// accessors and what reached the store.
class SignatureSheetTest : public SavedSignaturesTest {
protected:
    void TearDown() override
    {
        // The sheet goes first, while the state it was built on is still alive. A null pointer is
        // fine here, but a test that deletes the sheet itself must open another or reset the
        // pointer, or it would be deleted twice.
        delete sheet;
        SavedSignaturesTest::TearDown();
    }
    void openSheet()
    {
        sheet = new SignatureSheetView(*state);
        // The tests read the sheet's visibility and strokes after it has closed, so closing must
        // not destroy it.
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheet->open();
        drainMainQueue();
    }
    // Clicks the middle of the widget unless a point is given. QPoint(0, 0) counts as null, so a
    // click on the very corner can't be asked for this way. A null widget fails the test but
    // returns only from this helper; the test itself runs on.
    void click(QWidget *widget, QPoint at = {})
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        drainMainQueue();
    }
    // A drag on the pad through the points, as the mouse reports it.
    void drag(std::initializer_list<QPoint> points)
    {
        // The first point is the press, each later one a move, and the release repeats the last.
        // The list must hold at least one point, since the first is read without a check.
        QWidget *pad = sheet->pad();
        auto it = points.begin();
        QTest::mousePress(pad, Qt::LeftButton, {}, *it);
        for (++it; it != points.end(); ++it) {
            // A move is caused by no button but has the left one held, which is how Qt reports a
            // drag; the two button arguments are not interchangeable.
            QMouseEvent move(QEvent::MouseMove, *it, pad->mapToGlobal(*it), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(pad, &move);
        }
        QTest::mouseRelease(pad, Qt::LeftButton, {}, *std::prev(points.end()));
        drainMainQueue();
    }
    // The mode's number is used as the segment's index, so the picker's segments must stand in the
    // order of the enum's values.
    void chooseMode(SignatureSheetView::Mode mode) { click(sheet->modePicker()->segment(int(mode))); }
    // Loads from the store each time instead of asking the sheet, so a change the sheet made only
    // in its own list would show up as a difference.
    std::vector<QByteArray> storedData() const
    {
        std::vector<QByteArray> data;
        for (const SavedSignature &entry : loadSavedSignatures())
            data.push_back(entry.data);
        return data;
    }

    // A one-page document to place on.
    ToolWorkspace workspace{numberedPdf(1)};
    // Taken from the workspace, so it must be declared after it: members are initialised in the
    // order of declaration.
    std::shared_ptr<AppState> state = workspace.state;
    SignatureSheetView *sheet = nullptr;
};

} // namespace

TEST_F(SignatureSheetTest, AFreshSheetOpensOnDrawWithNothingToPlace)
{
    openSheet();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Fill & Sign"));
    EXPECT_EQ(sheet->mode(), SignatureSheetView::Mode::draw);
    // Keeping is on from the start, which the later tests rely on when they place without touching
    // the box.
    EXPECT_TRUE(sheet->keepBox()->isChecked());
    EXPECT_TRUE(sheet->keepBox()->isVisible());
    EXPECT_TRUE(sheet->pad()->showsHint());
    EXPECT_FALSE(sheet->placeButton()->isEnabled());
    EXPECT_FALSE(sheet->clearButton()->isEnabled());
    EXPECT_EQ(sheet->width(), SignatureSheetView::kWidth);
    // Nothing to place, and "Place Signature" looks it in both appearances: dimmed into the sheet.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        sheet->setPalette(appearancePalette(dark));
        const Theme::Appearance look = dark ? Theme::Appearance::dark : Theme::Appearance::light;
        const QWidget *place = sheet->placeButton();
        const QImage shown = sheet->grab().toImage();
        const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-sheets"));
        QDir().mkpath(pictures);
        // The pictures are for looking at; the result of saving is not checked, so an unwritable
        // folder fails nothing.
        shown.save(QStringLiteral("%1/signature-empty-%2.png").arg(pictures, dark ? "dark" : "light"));
        // Three pixels in from the left edge at half height lies on the button's fill, clear of
        // its label. The point is mapped to the sheet because the whole sheet was grabbed.
        const QRgb fill = shown.pixel(place->mapTo(sheet, QPoint(3, place->height() / 2)));
        // The expected colour is worked out from the theme for each appearance, with a slack of 3
        // for rounding, so a new accent or panel colour needs no change here.
        EXPECT_TRUE(pixelNear(fill, blend(Theme::accent.resolve(look), kPrimaryDisabledOpacity,
                                          Theme::panelBackground.resolve(look)), 3));
    }
    // The raw value differs from the enumerator's name: "Type" stands for typed, while "typed" is
    // unknown and gives no mode.
    EXPECT_EQ(SignatureSheetView::modeFromRawValue(QStringLiteral("Type")), SignatureSheetView::Mode::typed);
    EXPECT_EQ(SignatureSheetView::modeFromRawValue(QStringLiteral("typed")), std::nullopt);
}

TEST_F(SignatureSheetTest, EveryReportedPointIsKeptAndAClickMakesADot)
{
    openSheet();
    click(sheet->pad(), QPoint(50, 40));
    ASSERT_EQ(sheet->strokes().size(), 1u);
    EXPECT_EQ(sheet->strokes()[0].size(), 1u) << "a click without moving is a one-point stroke";
    EXPECT_TRUE(sheet->placeButton()->isEnabled());
    EXPECT_FALSE(sheet->pad()->showsHint());

    // The press gives one point and the three moves one each, so four are expected. The second and
    // third are equal on purpose, and the release at the last point must add no fifth.
    drag({QPoint(10, 10), QPoint(11, 10), QPoint(11, 10), QPoint(60, 70)});
    ASSERT_EQ(sheet->strokes().size(), 2u) << "a new press begins a new stroke";
    EXPECT_EQ(sheet->strokes()[1].size(), 4u) << "no thinning, repeats included";
    EXPECT_EQ(sheet->strokes()[1].back(), QPointF(60, 70));
    EXPECT_FALSE(sheet->drawing());

    // One click removes both strokes, not just the latest, and takes the sheet back to its opening
    // state.
    click(sheet->clearButton());
    EXPECT_TRUE(sheet->strokes().empty());
    EXPECT_TRUE(sheet->pad()->showsHint());
    EXPECT_FALSE(sheet->clearButton()->isEnabled());
    EXPECT_FALSE(sheet->placeButton()->isEnabled());
}

TEST_F(SignatureSheetTest, TypedNamesShowAsTypedAndPaneStateSurvivesSwitching)
{
    openSheet();
    drag({QPoint(10, 10), QPoint(40, 30)});
    chooseMode(SignatureSheetView::Mode::typed);
    EXPECT_FALSE(sheet->clearButton()->isVisible());
    EXPECT_EQ(sheet->preview()->shownText(), QStringLiteral("Preview"));
    EXPECT_FALSE(sheet->placeButton()->isEnabled());

    // The preview shows the raw text while the button goes by the trimmed name, so three blanks
    // replace the placeholder yet leave nothing to place.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("   "));
    EXPECT_EQ(sheet->preview()->shownText(), QStringLiteral("   ")) << "blanks show, not the placeholder";
    EXPECT_FALSE(sheet->placeButton()->isEnabled());
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Ada "));
    EXPECT_EQ(sheet->preview()->shownText(), QStringLiteral("   Ada "));
    EXPECT_TRUE(sheet->placeButton()->isEnabled());

    // Going to the drawing and back must lose neither side: the stroke drawn before the first
    // switch and the name with its outer blanks are both still there.
    chooseMode(SignatureSheetView::Mode::draw);
    EXPECT_EQ(sheet->strokes().size(), 1u);
    chooseMode(SignatureSheetView::Mode::typed);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("   Ada "));
}

// A pasted text is cut to the longest name the field takes, and what is placed stays within
// the picture size cap.
TEST_F(SignatureSheetTest, TypedNamesAreBoundedAndSoIsTheirPicture)
{
    openSheet();
    chooseMode(SignatureSheetView::Mode::typed);
    QGuiApplication::clipboard()->setText(QString(32767, u'W'));
    sheet->nameField()->setFocus();
    // Pasting goes through the field's own key handling, so its length limit applies as it would
    // for a user. Setting the text in code might not take the same path.
    QTest::keyClick(sheet->nameField(), Qt::Key_V, Qt::ControlModifier);
    drainMainQueue();
    // A name is at most 100 characters.
    EXPECT_EQ(sheet->typedName().size(), 100);
    // The paste is cut to its first 100 characters, not refused as a whole.
    EXPECT_TRUE(sheet->typedName() == QString(100, u'W'));
    QTest::keyClicks(sheet->nameField(), QStringLiteral("more"));
    EXPECT_EQ(sheet->typedName().size(), 100);
    click(sheet->placeButton());
    // The keep box is still on, so placing also stores the picture, and the store is where the
    // test gets hold of it.
    const std::vector<QByteArray> stored = storedData();
    ASSERT_EQ(stored.size(), 1u);
    const QImage placed = QImage::fromData(stored[0]);
    ASSERT_FALSE(placed.isNull());
    EXPECT_LE(std::max(placed.width(), placed.height()), kMaxTypedSignatureSide);
    // The clipboard is shared by the whole process and maybe the desktop, so the long text is not
    // left behind.
    QGuiApplication::clipboard()->clear();
}

TEST_F(SignatureSheetTest, PlacingKeepsTheNewPictureFirstUnlessTurnedOffOrTakenFromSaved)
{
    const QByteArray older = pngOfColour(Qt::red);
    // Stored before the sheet opens, so that there is an older entry for the new one to go in
    // front of.
    UserDefaults::standard().setDataArray(kSavedSignaturesKey, {older});

    openSheet();
    drag({QPoint(10, 10), QPoint(80, 40)});
    QTest::keyClick(sheet, Qt::Key_Return);
    drainMainQueue();
    EXPECT_FALSE(sheet->isVisible()) << "Return places and closes";
    std::vector<QByteArray> stored = storedData();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1], older);
    // The closed sheet still holds its strokes; rendering them again gives the size the stored
    // picture must have.
    EXPECT_EQ(QImage::fromData(stored[0]).size(), renderSignatureStrokes(sheet->strokes()).size());
    // openSheet overwrites the pointer without deleting, so the old sheet has to go first.
    delete sheet;

    openSheet();
    chooseMode(SignatureSheetView::Mode::typed);
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Ada"));
    // The box starts checked, so one click turns keeping off.
    click(sheet->keepBox());
    EXPECT_FALSE(sheet->keepForLater());
    click(sheet->placeButton());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(storedData().size(), 2u) << "not kept with the box off";
    delete sheet;

    openSheet();
    ASSERT_EQ(sheet->saved().size(), 2u);
    chooseMode(SignatureSheetView::Mode::saved);
    EXPECT_FALSE(sheet->keepBox()->isVisible());
    // Both come from this sheet's own list. Ids are made anew on each load, so one from
    // loadSavedSignatures() would not match.
    EXPECT_EQ(sheet->selectedSavedID(), sheet->saved()[0].id) << "the newest is preselected";
    click(sheet->savedTiles()[1], QPoint(20, 40));
    EXPECT_EQ(sheet->selectedSavedID(), sheet->saved()[1].id);
    click(sheet->placeButton());
    EXPECT_FALSE(sheet->isVisible());
    // Still the count from the first placing: neither the typed name nor the picture chosen from
    // the saved ones was added.
    EXPECT_EQ(storedData().size(), 2u) << "a saved picture is not kept twice";
}

// With nothing to place on, the sheet keeps the signature (once, however often it is pressed)
// and stays open saying why, instead of closing as if it had been placed.
TEST_F(SignatureSheetTest, WithNoDocumentOrNoPageTheSignatureIsKeptAndTheSheetSaysWhy)
{
    struct Case {
        const char *name;
        bool hasDocument;
        QString message;
    };
    for (const Case &c : {Case{"no document", false,
                               QStringLiteral("There is no document to place the signature on. Open a PDF first.")},
                          Case{"no pages", true, QStringLiteral("This document has no pages to place the signature on.")}}) {
        SCOPED_TRACE(c.name);
        // Both cases run in one test, so the fixture's clearing comes too late for the second: it
        // would start with the first one's signature and count two.
        UserDefaults::standard().removeObject(kSavedSignaturesKey);
        const std::shared_ptr<AppState> empty = AppState::create();
        ToolWorkspace pageless(numberedPdf(1));
        if (c.hasDocument)
            ASSERT_TRUE(pageless.document->removePage(0));
        // openSheet always uses the fixture's state, which has a page, so the sheet is built by
        // hand here. The workspace exists in both cases but is used only in the one without pages.
        sheet = new SignatureSheetView(c.hasDocument ? *pageless.state : *empty);
        sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        sheet->open();
        drainMainQueue();
        EXPECT_TRUE(sheet->errorText().isEmpty());
        drag({QPoint(10, 10), QPoint(80, 40)});
        click(sheet->placeButton());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->errorText(), c.message);
        // Asks whether the line is shown within the sheet, apart from whether the sheet's own
        // window is on screen.
        EXPECT_TRUE(sheet->errorLine()->isVisibleTo(sheet));
        // The message in full, in both appearances.
        EXPECT_GE(sheet->errorLine()->height(), sheet->errorLine()->heightForWidth(sheet->errorLine()->width()));
        const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-sheets"));
        QDir().mkpath(pictures);
        for (const bool dark : {false, true}) {
            sheet->setPalette(appearancePalette(dark));
            sheet->grab().save(QStringLiteral("%1/signature-nowhere-%2-%3.png")
                                   .arg(pictures, c.hasDocument ? "no-pages" : "no-document", dark ? "dark" : "light"));
        }
        EXPECT_EQ(storedData().size(), 1u) << "the signature is kept";
        EXPECT_EQ(sheet->saved().size(), 1u) << "and shown among the kept ones";
        // Return takes the same path as the button, so this is a second try with the same strokes.
        QTest::keyClick(sheet, Qt::Key_Return);
        drainMainQueue();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(storedData().size(), 1u) << "pressing again keeps no second copy";
        // The failed tries must not have added a page to make room for the signature.
        if (c.hasDocument)
            EXPECT_EQ(pageless.document->pageCount(), 0);
        // The sheet is deleted while this round's states still exist, since they end with the loop
        // body. The pointer is reset so that TearDown doesn't delete it again after the last
        // round.
        delete sheet;
        sheet = nullptr;
    }
}

TEST_F(SignatureSheetTest, EscClosesWithoutKeepingAnything)
{
    openSheet();
    // There is a stroke and the keep box is on, so the empty store at the end shows that only
    // placing keeps a signature, not drawing or closing.
    drag({QPoint(10, 10), QPoint(80, 40)});
    QTest::keyClick(sheet, Qt::Key_Escape);
    drainMainQueue();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(storedData().empty());
}

TEST_F(SignatureSheetTest, DamagedEntriesShowBlankAndDeletingCanBeTakenBack)
{
    const QByteArray red = pngOfColour(Qt::red);
    // The eight bytes of a PNG header followed by filler: it passes for a PNG by its start but has
    // no valid content to decode.
    const QByteArray damaged = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'x');
    const QByteArray blue = pngOfColour(Qt::blue);
    UserDefaults::standard().setDataArray(kSavedSignaturesKey, {red, damaged, blue});
    openSheet();
    chooseMode(SignatureSheetView::Mode::saved);
    // The damaged entry gets a tile like the others, so tile numbers and stored positions stay in
    // step.
    ASSERT_EQ(sheet->savedTiles().size(), 3u);
    EXPECT_FALSE(sheet->undoDeleteButton()->isVisible());

    // Choosing the damaged one places nothing and the sheet stays.
    click(sheet->savedTiles()[1], QPoint(20, 40));
    // The button needs only a selection; that the picture can't be decoded comes out on placing.
    EXPECT_TRUE(sheet->placeButton()->isEnabled());
    click(sheet->placeButton());
    EXPECT_TRUE(sheet->isVisible());

    // Deleting another tile keeps the selection; deleting the selected one picks the newest.
    click(sheet->deleteButton(2));
    EXPECT_EQ(storedData(), (std::vector<QByteArray>{red, damaged}));
    // The selection is still the damaged entry at index 1, as only blue behind it went.
    EXPECT_EQ(sheet->selectedSavedID(), sheet->saved()[1].id);
    click(sheet->deleteButton(1));
    EXPECT_EQ(storedData(), (std::vector<QByteArray>{red}));
    // With the selected entry gone, the choice falls to the first one, red.
    EXPECT_EQ(sheet->selectedSavedID(), sheet->saved()[0].id);
    ASSERT_TRUE(sheet->undoDeleteButton()->isVisible());

    // Deletes are taken back latest first: the damaged entry returns to index 1, then blue to
    // index 2. In that order each finds the list as it was right after its own delete, so the old
    // positions fit.
    click(sheet->undoDeleteButton());
    EXPECT_EQ(storedData(), (std::vector<QByteArray>{red, damaged})) << "back in its place";
    click(sheet->undoDeleteButton());
    EXPECT_EQ(storedData(), (std::vector<QByteArray>{red, damaged, blue}));
    // Both deletes have been taken back, so there is nothing more to undo.
    EXPECT_FALSE(sheet->undoDeleteButton()->isVisible());

    // The entries behind move up after each delete, so index 0 reaches all three in turn.
    for (int i = 0; i < 3; ++i)
        click(sheet->deleteButton(0));
    EXPECT_TRUE(storedData().empty());
    // An empty list leaves no selection at all rather than an old id, and that is what turns the
    // button off.
    EXPECT_EQ(sheet->selectedSavedID(), std::nullopt);
    EXPECT_TRUE(sheet->savedEmptyMessage()->isVisible());
    EXPECT_FALSE(sheet->placeButton()->isEnabled());
}
