// Shapes and pictures moved, resized, recoloured and removed, alone or as a group, as the
// window does it, on a page whose text is set with character and word spacing (which
// rewriting the whole page would lose): saved and judged by outside readers, every word and
// pixel outside the changed shapes stays as it was, and the shape is found where it went.

#include "editing/ComponentEditingController.h"
#include "engine/ContentTokens.h"
#include "engine/PDFiumPaste.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfPageContent.h"
#include "platform/ui/Alert.h"
#include "support/EditingWindow.h"
#include "support/EngineFixtures.h"
#include "support/EngineTestBasics.h"
#include "support/FixturePdfs.h"
#include "support/OutsideJudge.h"
#include "support/OutsideReaders.h"
#include "support/SharedFixtures.h"
#include "workspace/AppState.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace qmd;
using namespace qmd::test;

namespace {

using Change = ComponentEditingController::ShapeChange;

// shown() turns page rectangles over with this height, so it holds only for pages made by
// enginePdf; the tests on real files take the page's own crop box instead.
constexpr double kPageHeight = 792; // enginePdf pages are US Letter from the origin

// These rectangles repeat the numbers of the drawing operators in kShapesWithSpacedText, in page
// space with y growing upwards. Change one only together with the other, or shapeNear looks where
// nothing is drawn.
const Rect kBlue(72, 500, 200, 120);
const Rect kGreen(340, 250, 100, 100);
// The path's points span x 320 to 520 and y 520 to 640; this rectangle reaches 8.45 further left,
// right and below, and 9.35 further above. It is used to look the line up, while kRedInk is used
// as the area where pixels may change.
const Rect kRed(311.55, 511.55, 216.9, 137.8); // the open red line's ink, as the store reads it
const Rect kRedInk = kRed.insetBy(-40, -40); // with its joins' mitred points
const Rect kAmber(100, 80, 150, 60);          // painted half see-through

// Spaced text above and beside the shapes, a filled blue box, a green square and an open red
// line six points wide; under the caption an amber box painted half see-through.
const QByteArray kShapesWithSpacedText = "BT /F1 12 Tf 3 Tc 72 700 Td (Spaced letters stay spaced) Tj ET\n"
                                         "BT /F1 12 Tf 8 Tw 72 670 Td (Wide word gaps stay wide) Tj ET\n"
                                         "BT /F2 11 Tf 1.5 Tc 2 Tw 72 200 Td (A caption under the drawings) Tj ET\n"
                                         "q 0 0 1 rg 72 500 200 120 re f Q\n"
                                         "q 0 0.6 0.2 rg 340 250 100 100 re f Q\n"
                                         "q 1 0 0 RG 6 w 320 520 m 420 640 l 520 520 l S Q\n"
                                         "q /Half gs 1 0.75 0 rg 100 80 150 60 re f Q\n";

// An editing window that collects the message of each alert instead of waiting for an answer. The
// tests expect the list to be empty, so an edit the window refuses with an alert fails the test.
struct Window : EditingWindow {
    explicit Window(const QByteArray &pdf) : EditingWindow(pdf)
    {
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            alerts.append(request.messageText);
            return AlertResponse{};
        });
    }
    // The responder holds a pointer to this window, so it has to be taken away before the window
    // goes; otherwise an alert raised later would write to a destroyed list.
    ~Window() { Alert::setResponderForTesting({}); }
    // Asks the store again at each call, so the same lookup serves before an edit, to pick the
    // shape, and after it, to see where the shape is. Empty when no shape is near enough.
    std::optional<PDFiumShapeInfo> shapeNear(const Rect &rect) const
    {
        return nearestShape(editor().store().shapes(page()), rect, 12);
    }
    QStringList alerts;
};

// From page space to the pixels of the outside picture, where y grows downwards and one point is
// one pixel. The blue box's top edge at y 620 lands on row 792 - 620 = 172.
QRectF shown(const Rect &r)
{
    return shownRect(r, Rect(0, 0, 612, kPageHeight));
}

// One edit and what may come of it. When foundAfter is empty the shape must be gone, and the last
// rectangle of `changed` says which shape is looked for, so the order of that list matters for
// removals.
struct Case {
    const char *name;
    std::function<void(Window &)> act;
    QList<Rect> changed;              // page space: where pixels may change
    std::optional<Rect> foundAfter;   // a shape there afterwards; none when removed
    // Read only when foundAfter is set, since its centre is where the pixel is taken.
    std::optional<QColor> inkAfter;   // the colour shown at its centre then
};

// Finds the shape, selects it and applies one change. The ASSERT leaves only this helper, so the
// calling test runs on and fails again at its own checks.
void change(Window &w, const Rect &shape, const Change &c, const char *name)
{
    const std::optional<PDFiumShapeInfo> found = w.shapeNear(shape);
    ASSERT_TRUE(found) << "no shape at the start";
    // applyShapeChange is given no shape, so the selection made here decides what is changed.
    w.editor().selectShape(*found, w.page());
    EXPECT_TRUE(w.editor().applyShapeChange(c, std::nullopt, QString::fromLatin1(name), 2));
    // Work the edit has queued is run before the caller reads the alerts, saves the document or
    // looks for the shape again.
    drainMainQueue();
}

// The fill the inspector gives a shape: the colour picked, with the see-through the shape has.
void refill(Window &w, const Rect &shape, QColor color)
{
    const std::optional<PDFiumShapeInfo> found = w.shapeNear(shape);
    ASSERT_TRUE(found && found->fill);
    // Qt::blue is opaque. With the amber box's alpha of about a half, blue over white shows as 255
    // × 0.5, about 127, in red and green and 255 in blue, which is the ink the test expects.
    color.setAlphaF(found->fill->alphaF());
    change(w, shape, Change::style(color, std::nullopt, std::nullopt), "Fill");
}

// Moves the shapes together by `by`, or deletes them together when `by` is empty.
void group(Window &w, const QList<Rect> &shapes, std::optional<Point> by)
{
    // The members are all looked up before anything is changed, so each describes the same state
    // of the page.
    QList<ComponentEditingController::GroupMember> members;
    for (const Rect &rect : shapes) {
        const std::optional<PDFiumShapeInfo> found = w.shapeNear(rect);
        ASSERT_TRUE(found);
        members.append(*found);
    }
    // The group is set first because deleteGroup takes no arguments and works on what was set
    // here. moveGroup gets an offset for each member, here the same one for all.
    w.editor().setGroup(members, w.page());
    if (!by) {
        w.editor().deleteGroup();
    } else {
        QList<ComponentEditingController::GroupMove> moves;
        for (const auto &member : members)
            moves.append({member, by->x, by->y});
        w.editor().moveGroup(moves, QStringLiteral("Move"));
    }
    drainMainQueue();
}

TEST(ShapeEdits, ChangeOnlyTheShapesTheUserChanged)
{
    if (engineIsAbsentInThisRun())
        GTEST_SKIP() << "editing drawn shapes needs the engine";
    // A moved or resized shape lists its old and new place, as both change. The border is 4 wide
    // and centred on the outline, so it reaches 2 beyond the box: the shape is looked for at an
    // inset of -2, and pixels may change to -3, a point more for soft edges. Recolouring the line
    // passes its own width of 6 again, so its bounds stay kRed.
    const Case cases[] = {
        {"move the blue box", [](Window &w) { change(w, kBlue, Change::move(40, -30), "Move"); },
         {kBlue, kBlue.offsetBy(40, -30)}, kBlue.offsetBy(40, -30)},
        {"resize the green square", [](Window &w) { change(w, kGreen, Change::resize(Rect(340, 250, 150, 60)), "Resize"); },
         {kGreen, Rect(340, 250, 150, 60)}, Rect(340, 250, 150, 60)},
        {"recolour the red line", [](Window &w) { change(w, kRed, Change::style(std::nullopt, QColor(Qt::blue), 6.0), "Style"); },
         {kRedInk}, kRed},
        {"give the blue box a border", [](Window &w) { change(w, kBlue, Change::style(std::nullopt, QColor(Qt::red), 4.0), "Style"); },
         {kBlue.insetBy(-3, -3)}, kBlue.insetBy(-2, -2)},
        {"remove the red line", [](Window &w) { change(w, kRed, Change::remove(), "Delete"); },
         {kRedInk}, std::nullopt},
        {"move the box and the square together", [](Window &w) { group(w, {kBlue, kGreen}, Point{0, -100}); },
         {kBlue, kGreen, kBlue.offsetBy(0, -100), kGreen.offsetBy(0, -100)}, kGreen.offsetBy(0, -100)},
        {"delete the box and the line together", [](Window &w) { group(w, {kBlue, kRed}, std::nullopt); },
         {kBlue, kRedInk}, std::nullopt},
        {"refill the see-through box", [](Window &w) { refill(w, kAmber, QColor(Qt::blue)); },
         {kAmber}, kAmber, QColor(127, 127, 255)},
    };
    const QByteArray original = enginePdf({kShapesWithSpacedText});
    const QString before = writeTemp(original, QStringLiteral("shapes-before.pdf"));
    // Read once, since each case is compared with the same untouched page.
    const OutsidePage was = readOutside(before, 0);
    ASSERT_TRUE(was.read);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window on the original bytes for each case, so no edit builds on the one before.
        Window w(original);
        c.act(w);
        EXPECT_EQ(w.alerts, QStringList());
        const QString saved = folder.filePath(QStringLiteral("edited.pdf"));
        // writeSafely returns an error or nothing, so false here means the file was written.
        ASSERT_FALSE(AppState::writeSafely(*w.document(), saved, 1));
        const OutsidePage is = readOutside(saved, 0);
        ASSERT_TRUE(is.read);
        QList<QRectF> areas;
        for (const Rect &rect : c.changed)
            areas.append(shown(rect));
        EXPECT_EQ(wordsChangedOutside(was, is, areas), QStringList());
        EXPECT_EQ(pixelsChangedOutside(was.picture, is.picture, areas), 0);
        // With no areas left out the whole picture is compared, and it must differ. Without this
        // an edit that did nothing would pass the two checks above.
        EXPECT_GT(pixelsChangedOutside(was.picture, is.picture, {}), 0) << "nothing changed";
        if (c.foundAfter) {
            EXPECT_TRUE(w.shapeNear(*c.foundAfter)) << "the shape is not where it went";
            if (c.inkAfter) {
                const QColor ink = is.picture.pixelColor(shown(*c.foundAfter).center().toPoint());
                // The three channel differences are added up, leaving room for rounding of the
                // half alpha: (128, 128, 255) against (127, 127, 255) gives 2. A fill that lost
                // its see-through, (0, 0, 255), gives 254 and fails.
                EXPECT_LE(std::abs(ink.red() - c.inkAfter->red()) + std::abs(ink.green() - c.inkAfter->green())
                              + std::abs(ink.blue() - c.inkAfter->blue()),
                          6)
                    << ink.name().toStdString();
            }
        } else {
            // kRedInk is 40 points wider on each side than the line, so it is exchanged for the
            // line's own rectangle before the lookup. Searching with the wide one could miss a
            // line that is still there.
            EXPECT_FALSE(w.shapeNear(c.changed.last() == kRedInk ? kRed : c.changed.last())) << "the shape is still there";
        }
    }
}

// Both pages are judged: the one the shapes leave and the one they land on.
TEST(ShapeEdits, AShapeCarriedToAnotherPageChangesNothingElseOnEitherPage)
{
    if (engineIsAbsentInThisRun())
        GTEST_SKIP() << "editing drawn shapes needs the engine";
    // The second page has spaced text and a grey bar of its own, which writing that page
    // again would lose or move.
    const QByteArray original = enginePdf(
        {kShapesWithSpacedText, "BT /F1 12 Tf 3 Tc 72 700 Td (Spaced letters on the second page) Tj ET\n"
                                 "q 0.5 g 400 300 120 40 re f Q\n"
                                 "BT /F2 11 Tf 1.5 Tc 2 Tw 72 150 Td (A second caption stays put) Tj ET\n"});
    // The box, then the square after it: the second lands on a page the first already changed.
    const Rect landing = kBlue.offsetBy(20, -150);
    // Both landings keep clear of what the second page holds: the box covers x 92 to 292 and y 350
    // to 470, the square x 340 to 440 and y 550 to 650, the grey bar x 400 to 520 and y 300 to
    // 340. Changes inside a landing are not compared, so an overlap would hide damage.
    const Rect squareLanding = kGreen.offsetBy(0, 300);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString before = writeTemp(original, QStringLiteral("two-pages-before.pdf"));
    const QString saved = folder.filePath(QStringLiteral("moved.pdf"));

    Window w(original);
    for (const auto &[from, to] : {std::pair{kBlue, landing}, std::pair{kGreen, squareLanding}}) {
        // Looked up inside the loop, so the square is read from the first page as it stands after
        // the box has left it.
        const std::optional<PDFiumShapeInfo> shape = w.shapeNear(from);
        ASSERT_TRUE(shape);
        ASSERT_TRUE(w.editor().moveShapeToPage(*shape, w.page(0), w.page(1), to));
        drainMainQueue();
    }
    EXPECT_EQ(w.alerts, QStringList());
    ASSERT_FALSE(AppState::writeSafely(*w.document(), saved, 2));
    expectOutsideReadersAccept(saved, 2);
    const struct {
        int page;
        QList<QRectF> changed;
    } pages[] = {{0, {shown(kBlue), shown(kGreen)}}, {1, {shown(landing), shown(squareLanding)}}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.page);
        const OutsidePage was = readOutside(before, p.page);
        const OutsidePage is = readOutside(saved, p.page);
        ASSERT_TRUE(was.read && is.read);
        EXPECT_EQ(wordsChangedOutside(was, is, p.changed), QStringList());
        EXPECT_EQ(pixelsChangedOutside(was.picture, is.picture, p.changed), 0);
        EXPECT_GT(pixelsChangedOutside(was.picture, is.picture, {}), 0) << "nothing changed";
    }
    // Each is drawn in its own colour where it landed.
    const QImage landed = readOutside(saved, 1).picture;
    EXPECT_EQ(landed.pixelColor(shown(landing).center().toPoint()), QColor(Qt::blue));
    // The square's fill of 0 0.6 0.2 in eight bits: 0.6 × 255 = 153 and 0.2 × 255 = 51.
    EXPECT_EQ(landed.pixelColor(shown(squareLanding).center().toPoint()), QColor(0, 153, 51));
    // shapeNear searches only the window's default page, so these lookups name the page
    // themselves.
    EXPECT_FALSE(nearestShape(w.editor().store().shapes(w.page(0)), kBlue, 12));
    EXPECT_TRUE(nearestShape(w.editor().store().shapes(w.page(1)), landing, 12));
    EXPECT_TRUE(nearestShape(w.editor().store().shapes(w.page(1)), squareLanding, 12));
}

TEST(ShapeEdits, ABoxCarriedOntoARealProducersPageLeavesItsTextAsItWas)
{
    if (engineIsAbsentInThisRun())
        GTEST_SKIP() << "editing drawn shapes needs the engine";
    // The Ghostscript memo's second page sets its words with character and word spacing; a
    // box pasted under the first page's text is carried there.
    QFile file(sharedFixturesDir() + QStringLiteral("/producers/bulletin-groff-ghostscript.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    PDFiumClipShape box;
    // The corners of a rectangle 100 wide and 50 high from its own origin. The matrix below leaves
    // it at that size, so pasting at 300, 40 puts it exactly on `pasted`.
    box.segments = {{2, 0, 0}, {0, 100, 0}, {0, 100, 50}, {0, 0, 50, true}};
    box.matrix = {1, 0, 0, 1, 0, 0};
    box.fillMode = 2;
    box.fill = PDFiumClipColor(0, 0, 255, 255);
    PDFiumClip clip;
    clip.shapes = {box};
    // The memo with the box already on it is the original here, so the paste itself is not counted
    // as a change.
    const std::optional<QByteArray> original = pasteClip(clip, file.readAll(), 0, 300, 40);
    ASSERT_TRUE(original);
    const Rect pasted(300, 40, 100, 50);
    const Rect landing = pasted.offsetBy(0, 260);

    const QString before = writeTemp(*original, QStringLiteral("memo-with-box.pdf"));
    Window w(*original);
    const std::optional<PDFiumShapeInfo> found = w.shapeNear(pasted);
    ASSERT_TRUE(found);
    ASSERT_TRUE(w.editor().moveShapeToPage(*found, w.page(0), w.page(1), landing));
    drainMainQueue();
    EXPECT_EQ(w.alerts, QStringList());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString saved = folder.filePath(QStringLiteral("moved.pdf"));
    ASSERT_FALSE(AppState::writeSafely(*w.document(), saved, 2));
    expectOutsideReadersAccept(saved, 2);
    EXPECT_EQ(fontsLost(outsideFonts(before), outsideFonts(saved)), QStringList());
    // These pages come from another producer, so their crop box is used in place of shown(), which
    // assumes US Letter. The second page's box serves for both pages.
    const Rect crop = w.page(1)->bounds(PdfDisplayBox::Crop);
    for (const auto &[page, changed] : {std::pair{0, pasted}, std::pair{1, landing}}) {
        SCOPED_TRACE(page);
        const OutsidePage was = readOutside(before, page);
        const OutsidePage is = readOutside(saved, page);
        ASSERT_TRUE(was.read && is.read);
        // A page on which no words were read would pass the word comparison without testing
        // anything.
        ASSERT_FALSE(was.words.isEmpty());
        EXPECT_EQ(wordsChangedOutside(was, is, {shownRect(changed, crop)}), QStringList());
        EXPECT_EQ(pixelsChangedOutside(was.picture, is.picture, {shownRect(changed, crop)}), 0);
        EXPECT_GT(pixelsChangedOutside(was.picture, is.picture, {}), 0) << "nothing changed";
    }
}

// The inline pictures (BI … EI) of a page's own content, as written.
QList<QByteArray> inlinePictures(const QByteArray &pdf, int pageIndex)
{
    // Pictures are gathered stream by stream in the order they are written, so comparing two lists
    // also compares their count and order.
    QList<QByteArray> pictures;
    const std::unique_ptr<PdfPageContent> content = PdfPageContent::open(pdf, pageIndex);
    const std::optional<QList<QByteArray>> streams = content ? content->streams() : std::nullopt;
    // An ASSERT can't be used in a function that returns a value, so the failure is recorded here
    // and the loop's condition keeps the missing streams from being read.
    EXPECT_TRUE(streams);
    for (int i = 0; streams && i < streams->size(); ++i) {
        // A stream that can't be split into operations counts as having none, so its pictures
        // would be absent from the list.
        for (const ContentOperation &op : contentOperations(streams->at(i), i).value_or(QList<ContentOperation>())) {
            if (op.op == "BI")
                pictures.append(streams->at(i).mid(op.begin, op.end - op.begin));
        }
    }
    return pictures;
}

TEST(ShapeEdits, OnARealPageOfInlinePicturesOneMovesAndEveryPictureStaysByteForByte)
{
    if (engineIsAbsentInThisRun())
        GTEST_SKIP() << "editing drawn shapes needs the engine";
    const QString before = sharedFixturesDir() + QStringLiteral("/realworld/issue8823.pdf");
    QFile file(before);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    const QList<QByteArray> pictures = inlinePictures(original, 0);
    // At least two are needed, so that one picture can move while another stays.
    ASSERT_GT(pictures.size(), 1);

    Window w(original);
    const QList<PDFiumShapeInfo> shapes = w.editor().store().shapes(w.page());
    ASSERT_FALSE(shapes.isEmpty());
    // The picture is taken by its place in the store's list, not by a known rectangle, so change()
    // can't be used and the selection and move are made directly below.
    const PDFiumShapeInfo picture = shapes.front();
    ASSERT_TRUE(picture.isImage);
    w.editor().selectShape(picture, w.page());
    EXPECT_TRUE(w.editor().applyShapeChange(Change::move(0, -60), std::nullopt, QStringLiteral("Move"), 2));
    drainMainQueue();
    EXPECT_EQ(w.alerts, QStringList());
    // Checked first because the next comparison reads through it.
    ASSERT_TRUE(w.editor().pdfiumBytes());
    // The moved one too: it is wrapped in a new transform, its own bytes untouched.
    EXPECT_EQ(inlinePictures(w.editor().pdfiumBytes()->data, 0), pictures);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString saved = folder.filePath(QStringLiteral("edited.pdf"));
    ASSERT_FALSE(AppState::writeSafely(*w.document(), saved, w.document()->pageCount()));
    expectOutsideReadersAccept(saved, w.document()->pageCount());
    const OutsidePage was = readOutside(before, 0);
    const OutsidePage is = readOutside(saved, 0);
    ASSERT_TRUE(was.read && is.read);
    const Rect crop = w.page()->bounds(PdfDisplayBox::Crop);
    // The offset is applied in page space before the conversion: -60 there is 60 pixels further
    // down in the picture.
    const QList<QRectF> areas{shownRect(picture.bounds, crop), shownRect(picture.bounds.offsetBy(0, -60), crop)};
    EXPECT_EQ(pixelsChangedOutside(was.picture, is.picture, areas), 0);
    EXPECT_GT(pixelsChangedOutside(was.picture, is.picture, {}), 0) << "nothing changed";
}

} // namespace
