// Group selection, alignment, copy, paste and duplicate of page items through the real canvas,
// engine and clipboard, checked against an outside text reader.
#include "../items/ItemsWindow.h"

#include "canvas/MarkupPDFView.h"
#include "editing/ComponentEditingController.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Beep.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

using Controller = ComponentEditingController;

// Two text blocks and a filled box on the first page, one line on the second.
QByteArray groupPdf()
{
    // The left edges differ on purpose: 72 for the first text, 110 for the second and 300 for the
    // box, which is 60 wide and 40 high with its bottom at 420. Aligning left therefore has to
    // move two of the three.
    return enginePdf({showText("F1", 14, 72, 650, QStringLiteral("Alpha block")) +
                          showText("F1", 14, 110, 560, QStringLiteral("Beta words")) +
                          "\n0 0 1 rg 300 420 60 40 re f\n",
                      showText("F1", 12, 72, 700, QStringLiteral("Second page"))});
}

// The left edges (page space) pdftotext -bbox gives the word on one page, ascending.
std::vector<double> wordLefts(const QByteArray &pdf, const QString &word, int pageIndex)
{
    // pdftotext counts pages from 1, hence the index plus one, and the same number for first and
    // last limits it to that page. The pattern captures xMin alone and takes the closing tag in,
    // so a longer word that merely starts with the wanted one does not match.
    const QString path = writeTemp(pdf, QStringLiteral("group-bbox.pdf"));
    const QString page = QString::number(pageIndex + 1);
    const ToolResult result = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), page,
                                                                     QStringLiteral("-l"), page, path, QStringLiteral("-")});
    EXPECT_TRUE(result.available && result.exitCode == 0) << "pdftotext missing or failed";
    const QRegularExpression pattern(QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="[\d.]+" yMax="[\d.]+">)re")
                                     + QRegularExpression::escape(word) + QStringLiteral("</word>"));
    std::vector<double> lefts;
    for (auto it = pattern.globalMatch(QString::fromUtf8(result.output)); it.hasNext();)
        lefts.push_back(it.next().captured(1).toDouble());
    // Sorted because the reader's order need not be the order in which copies were made. A word
    // that is absent gives an empty list, on which a caller's at(0) throws instead of reading past
    // the end.
    std::sort(lefts.begin(), lefts.end());
    return lefts;
}

// Sends a shortcut with Control unless told otherwise, then drains the main queue so that deferred
// changes are in place before the caller looks at the document or the state.
void key(ItemsWindow &w, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    w.canvas().setFocus();
    QTest::keyClick(w.viewport(), k, modifiers);
    drainMainQueue();
}

// Shows the page so that it is the most visible one.
void showPage(ItemsWindow &w, int index)
{
    // Pasting goes to the most visible page, so the tests call this before a paste to choose its
    // target.
    w.canvas().goToPage(w.page(index));
    drainMainQueue();
    ASSERT_EQ(w.canvas().mostVisiblePageIndex(), index);
}

void expectNear(const std::vector<double> &actual, const std::vector<double> &expected)
{
    // Sizes are compared first because the loop indexes both lists by the length of the first.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 0.6) << "occurrence " << i;
}

} // namespace

// Builds five undo steps in a row: align, paste on the second page, two pastes on the first page
// and a duplicate. The end of the test takes them back one by one in reverse.
TEST(GroupClipboard, MarqueeAlignCopyPasteDuplicateAndUndoEachStep)
{
    ItemsWindow w(groupPdf());
    showPage(w, 0);
    // In page space the marquee covers x from 50 to 420 and y from 400 to 720, which takes in both
    // texts and the box.
    w.drag(w.at({50, 720}), w.at({420, 400}));
    ASSERT_TRUE(w.editor().group());
    EXPECT_EQ(w.editor().group()->members.size(), 3);
    EXPECT_EQ(w.state->multiSelectionCount(), 3);
    // Measured with the outside reader and not assumed to be 72, so later comparisons use the same
    // kind of value on both sides.
    const double alphaLeft = wordLefts(w.bytes(), QStringLiteral("Alpha"), 0).at(0);

    w.editor().align(Controller::GroupAlignment::left);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Align Items"));
    ASSERT_TRUE(w.editor().group()) << "the aligned members are found again";
    // Rewritten words are measured in the engine's font, whose glyph box starts a little apart.
    const double left = wordLefts(w.bytes(), QStringLiteral("Beta"), 0).at(0);
    EXPECT_NEAR(left, alphaLeft, 1);
    ASSERT_TRUE(w.shapeNear(Rect(alphaLeft, 420, 60, 40), 0, 4)) << "the box moved to the left edge";

    key(w, Qt::Key_C);
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasFormat(Controller::kPdfItemsType));
    EXPECT_EQ(copied->text(), QStringLiteral("Alpha block\nBeta words"));

    showPage(w, 1);
    // On a page other than the source the items land at their original coordinates, with no shift.
    key(w, Qt::Key_V);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Paste"));
    expectNear(wordLefts(w.bytes(), QStringLiteral("Beta"), 1), {left});
    ASSERT_TRUE(w.editor().group()) << "what was pasted is selected";

    showPage(w, 0);
    // Back on the source page each paste is shifted by another 14 points so that copies do not
    // hide each other: 14 for the first, 28 for the second. Duplicating the selected second paste
    // gives 42.
    key(w, Qt::Key_V);
    key(w, Qt::Key_V);
    ASSERT_TRUE(w.editor().group());
    key(w, Qt::Key_D);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Duplicate"));

    const QByteArray saved = w.bytes();
    const std::vector<double> shifted = {left, left + 14, left + 28, left + 42};
    expectNear(wordLefts(saved, QStringLiteral("Alpha"), 0), {alphaLeft, alphaLeft + 14, alphaLeft + 28, alphaLeft + 42});
    expectNear(wordLefts(saved, QStringLiteral("Beta"), 0), shifted);
    // The shift goes right and down. Page y grows upwards, so three steps of 14 take the bottom of
    // the box from 420 to 378.
    ASSERT_TRUE(w.shapeNear(Rect(alphaLeft + 42, 420 - 42, 60, 40), 0, 4)) << "the duplicated box";

    // A hostile record of our type changes nothing and leaves the paste to others.
    auto *hostile = new QMimeData;
    // The record is well-formed JSON, and 1e300 is still a finite double, so neither parsing nor a
    // test for finite numbers would turn this font size down.
    hostile->setData(Controller::kPdfItemsType,
                     R"({"token":"x","sourcePageIndex":0,"bounds":{"x":0,"y":0,"width":1,"height":1},)"
                     R"("texts":[{"text":"Evil","family":"Helvetica","bold":false,"italic":false,"fontSize":1e300,)"
                     R"("color":{"r":0,"g":0,"b":0,"a":255},"originX":10,"baselineY":10}],"shapes":[]})");
    hostile->setText(QStringLiteral("Evil"));
    // The clipboard takes ownership of the object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(hostile);
    EXPECT_FALSE(w.canvas().pasteItems());
    key(w, Qt::Key_V);
    EXPECT_EQ(w.bytes(), saved);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Duplicate"));

    // Four copies are on the page. Undoing the duplicate leaves three, and undoing the two pastes
    // leaves two and then one.
    for (const int remaining : {3, 2, 1}) {
        w.undo().undo();
        drainMainQueue();
        EXPECT_EQ(wordLefts(w.bytes(), QStringLiteral("Alpha"), 0).size(), size_t(remaining));
    }
    // The fourth undo reaches the paste on the second page, and the fifth the alignment, after
    // which the second text is back about 38 points to the right of the first.
    w.undo().undo();
    drainMainQueue();
    EXPECT_TRUE(wordLefts(w.bytes(), QStringLiteral("Alpha"), 1).empty());
    w.undo().undo();
    drainMainQueue();
    EXPECT_GT(wordLefts(w.bytes(), QStringLiteral("Beta"), 0).at(0), alphaLeft + 20) << "alignment undone";
}

namespace {

// Three small filled boxes in a row and a page-size background behind them.
QByteArray boxesPdf()
{
    // The boxes span x 100 to 110, 130 to 140 and 200 to 220, all with y from 400 to 430. The
    // background is painted first, so it lies under each point a test clicks.
    return enginePdf({"0.9 0.9 0.9 rg 0 0 612 792 re f\n0 0 1 rg 100 400 10 30 re f\n0 1 0 rg 130 400 10 30 re f\n"
                      "1 0 0 rg 200 400 20 30 re f\n",
                      showText("F1", 12, 72, 700, QStringLiteral("Second page"))});
}

void shiftClick(ItemsWindow &w, QPoint point)
{
    QTest::mouseClick(w.viewport(), Qt::LeftButton, Qt::ShiftModifier, point);
    drainMainQueue();
}

} // namespace

TEST(GroupSelection, ShiftClicksToggleMembersAndTheBackgroundNeverJoins)
{
    ItemsWindow w(boxesPdf());
    showPage(w, 0);
    w.click(w.at({105, 415}));
    ASSERT_TRUE(w.editor().selectedShape());
    // The first shift-click turns the single selection into a group that includes it, so one plain
    // click and two shift-clicks make three members.
    shiftClick(w, w.at({135, 415}));
    shiftClick(w, w.at({210, 415}));
    ASSERT_TRUE(w.editor().group());
    EXPECT_EQ(w.editor().group()->members.size(), 3);
    EXPECT_EQ(w.state->multiSelectionCount(), 3);

    // Removing the first and adding it back puts it last.
    shiftClick(w, w.at({105, 415}));
    EXPECT_EQ(w.editor().group()->members.size(), 2);
    shiftClick(w, w.at({105, 415}));
    ASSERT_EQ(w.editor().group()->members.size(), 3);
    EXPECT_NEAR(Controller::memberBounds(w.editor().group()->members.back()).minX(), 100, 1);

    // Down to one member: the ordinary single selection, count 0.
    shiftClick(w, w.at({135, 415}));
    shiftClick(w, w.at({210, 415}));
    EXPECT_FALSE(w.editor().group());
    EXPECT_TRUE(w.editor().selectedShape());
    EXPECT_EQ(w.state->multiSelectionCount(), 0);

    // A marquee starts on the background and never takes it in; Select All neither.
    w.drag(w.at({90, 450}), w.at({150, 390}));
    ASSERT_TRUE(w.editor().group());
    // The marquee covers x from 90 to 150, so it takes the first two boxes and misses the one at
    // 200. A count of 3 would mean that the background had joined.
    EXPECT_EQ(w.editor().group()->members.size(), 2);
    w.editor().clearGroup(true);
    EXPECT_TRUE(w.editor().selectAll());
    EXPECT_EQ(w.editor().group()->members.size(), 3);
}

TEST(GroupSelection, AlignmentAndDistributionGiveOneStepOrBeep)
{
    struct Case {
        Controller::GroupAlignment alignment;
        std::vector<Rect> expected; // the boxes afterwards, in page order
    };
    // The group spans 100 to 220. Distributing leaves 120 - 40 = 80 points for two gaps of 40, so
    // the middle box starts at 110 + 40 = 150. Aligning right puts each right edge at 220, and
    // centring uses x = 160, so a box 10 wide starts at 155 and the one 20 wide at 150.
    const std::vector<Case> cases = {
        {Controller::GroupAlignment::distributeHorizontally, {{100, 400, 10, 30}, {150, 400, 10, 30}, {200, 400, 20, 30}}},
        {Controller::GroupAlignment::right, {{210, 400, 10, 30}, {210, 400, 10, 30}, {200, 400, 20, 30}}},
        {Controller::GroupAlignment::center, {{155, 400, 10, 30}, {155, 400, 10, 30}, {150, 400, 20, 30}}},
    };
    for (const Case &c : cases) {
        // Each case needs a fresh window, because aligning changes the page and the expected
        // values start from the original row.
        ItemsWindow w(boxesPdf());
        showPage(w, 0);
        ASSERT_TRUE(w.editor().selectAll());
        w.editor().align(c.alignment);
        EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Align Items"));
        for (const Rect &rect : c.expected)
            EXPECT_TRUE(w.shapeNear(rect, 0, 1)) << rect.minX();
        ASSERT_TRUE(w.editor().group());
    }

    ItemsWindow w(boxesPdf());
    showPage(w, 0);
    ASSERT_TRUE(w.editor().selectAll());
    const QByteArray before = w.bytes();
    BeepRecorder beeps;
    w.editor().align(Controller::GroupAlignment::bottom); // already aligned
    shiftClick(w, w.at({105, 415}));                      // two members left
    // Distributing needs a third member between the two outer ones. With two left it is refused
    // like the alignment above: one beep, unchanged bytes and no undo step.
    w.editor().align(Controller::GroupAlignment::distributeVertically);
    EXPECT_EQ(beeps.count(), 2);
    EXPECT_EQ(w.bytes(), before);
    EXPECT_FALSE(w.undo().canUndo());
}

TEST(GroupSelection, DragStopsAtThePageEdgeAndDeleteIsOneStep)
{
    ItemsWindow w(boxesPdf());
    showPage(w, 0);
    ASSERT_TRUE(w.editor().selectAll());
    // Dragged far to the left: the group's left edge stops at the crop box.
    w.drag(w.at({135, 415}), w.at({-200, 415}));
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Move 3 Items"));
    ASSERT_TRUE(w.editor().group());
    EXPECT_TRUE(w.shapeNear(Rect(0, 400, 10, 30), 0, 1.5));
    EXPECT_TRUE(w.shapeNear(Rect(100, 400, 20, 30), 0, 1.5));

    key(w, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Delete 3 Items"));
    EXPECT_FALSE(w.editor().group());
    // The background is still on the page at this point, so an empty list also shows that shapes()
    // leaves it out. One undo brings all three boxes back.
    EXPECT_TRUE(w.editor().store().shapes(w.page(0)).isEmpty());
    w.undo().undo();
    drainMainQueue();
    EXPECT_EQ(w.editor().store().shapes(w.page(0)).size(), 3);
}

// Pictures are never copied, so a cut of a group that holds one leaves the picture where it is.
TEST(GroupClipboard, CutDeletesOnlyWhatItCopied)
{
    ItemsWindow w;
    showPage(w, 0);
    ASSERT_TRUE(w.editor().selectAll());
    ASSERT_TRUE(w.editor().group());
    // The four members are two texts, a filled box and the picture.
    ASSERT_EQ(w.editor().group()->members.size(), 4);
    const auto picture = w.shapeNear(kPictureRect, 0, 4);
    ASSERT_TRUE(picture && picture->isImage);

    key(w, Qt::Key_X);
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasFormat(Controller::kPdfItemsType));
    // The plain text holds the two texts alone, joined by a line break. The box adds nothing to
    // it, yet it is cut as well, which makes three deleted items out of four selected.
    EXPECT_EQ(copied->text(), kHeading + QLatin1Char('\n') + kFootnote);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Delete 3 Items"));
    EXPECT_TRUE(wordLefts(w.bytes(), QStringLiteral("Quarterly"), 0).empty());
    EXPECT_FALSE(w.shapeNear(kBoxRect, 0, 4));
    EXPECT_TRUE(w.shapeNear(kPictureRect, 0, 4));

    // The saved page still draws its picture.
    const ToolResult images = runTool(QStringLiteral("pdfimages"),
                                      {QStringLiteral("-list"), writeTemp(w.bytes(), QStringLiteral("cut.pdf"))});
    ASSERT_TRUE(images.available && images.exitCode == 0) << "pdfimages missing or failed";
    // Each row of the list starts with the page number, followed by the image number and the type.
    // Multiline mode lets the pattern match at each row's start, and asking for the type "image"
    // leaves mask rows out of the count.
    const QRegularExpression row(QStringLiteral(R"(^\s*1\s+\d+\s+image\s)"), QRegularExpression::MultilineOption);
    EXPECT_EQ(QString::fromUtf8(images.output).count(row), 1) << images.output.toStdString();
}
