// The annotation tools as a user works with them, on the real canvas of a window: drawing,
// selecting, moving (with guides), resizing, moving to the next page, a sticky note and a
// stamp, every step undone and redone, then saved through the safe write and read back by
// this program and by outside tools.
#include "ToolsWindow.h"

#include "canvas/ImageAsset.h"
#include "canvas/ImageStampAnnotation.h"
#include "canvas/InlineTextBoxEditor.h"
#include "canvas/InlineTextToolbar.h"
#include "canvas/NoteEditorPopover.h"
#include "canvas/StampPreset.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"
#include "support/EngineTestBasics.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QColorDialog>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// What a page carries of the window's annotations: type and bounds, in page order. A line is
// known by its end points: a saved line's /Rect covers its stroke and arrow head, so it reads
// back larger than the drag rectangle it was drawn in.
struct Placed {
    // Counted from 0, as PdfDocument::page takes it; renderByPoppler counts pages from 1.
    int page;
    QString type;
    Rect bounds;
    // Filled only for the line kind and left empty for the others, so expectSame can choose the
    // comparison from the data itself.
    std::optional<std::pair<Point, Point>> line;
};

// Takes a snapshot by value, so later edits to the live annotations can't change a state that was
// recorded earlier.
std::vector<Placed> placedAnnotations(const PdfDocument &document)
{
    std::vector<Placed> result;
    for (int i = 0; i < document.pageCount(); ++i) {
        for (const auto &annotation : document.page(i)->annotations()) {
            // In PDF the popup that belongs to a note is an annotation of its own. Counting it
            // would make one placed note look like two.
            if (annotation->kind() == PdfAnnotationKind::popup)
                continue;
            const Rect bounds = annotation->bounds();
            std::optional<std::pair<Point, Point>> line;
            // The end points are relative to the corner of the bounds, so that corner is added to
            // get page coordinates: with bounds starting at (330, 220), a start point of (0, 80)
            // becomes (330, 300). This keeps the points comparable when the bounds themselves
            // differ.
            if (annotation->kind() == PdfAnnotationKind::line)
                line = {annotation->startPoint().offsetBy(bounds.minX(), bounds.minY()),
                        annotation->endPoint().offsetBy(bounds.minX(), bounds.minY())};
            result.push_back({i, annotation->type(), bounds, line});
        }
    }
    return result;
}

// Compared per page whatever the stacking order: undoing a move to another page puts the
// annotation back on top of its page.
void expectSame(std::vector<Placed> actual, std::vector<Placed> expected, double tolerance)
{
    // Both lists are copies sorted by page, type, then lower-left corner, and matched index by
    // index. Two annotations of one type on one page therefore need clearly different corners, or
    // a rounding difference could pair them the wrong way round.
    const auto order = [](const Placed &a, const Placed &b) {
        return std::tie(a.page, a.type, a.bounds.origin.x, a.bounds.origin.y)
            < std::tie(b.page, b.type, b.bounds.origin.x, b.bounds.origin.y);
    };
    std::sort(actual.begin(), actual.end(), order);
    std::sort(expected.begin(), expected.end(), order);
    // Stops here on a different count, because the loop below indexes both lists by the size of
    // the first.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(expected[i].type.toStdString());
        EXPECT_EQ(actual[i].page, expected[i].page);
        EXPECT_EQ(actual[i].type, expected[i].type);
        // End points are compared only when both sides have them; a mismatch of kinds falls
        // through to the bounds and is already reported by the type check.
        if (actual[i].line && expected[i].line) {
            EXPECT_NEAR(actual[i].line->first.x, expected[i].line->first.x, tolerance);
            EXPECT_NEAR(actual[i].line->first.y, expected[i].line->first.y, tolerance);
            EXPECT_NEAR(actual[i].line->second.x, expected[i].line->second.x, tolerance);
            EXPECT_NEAR(actual[i].line->second.y, expected[i].line->second.y, tolerance);
        } else {
            expectBounds(actual[i].bounds, expected[i].bounds, tolerance);
        }
    }
}

// The document after every named step, to walk the history back to the start and forward
// again, comparing each state on the way.
struct StepLog {
    // Held by reference, so the window must outlive the log.
    ToolsWindow &w;
    // Holds one entry more than actions: states[i] is the document before actions[i] and states[i
    // + 1] the document after it. With three actions there are four states, and states[0] is the
    // untouched start.
    std::vector<std::vector<Placed>> states;
    QStringList actions;

    // The starting state is read here, so the log has to be made once the window is set up and
    // before the first edit.
    explicit StepLog(ToolsWindow &window) : w(window), states{placedAnnotations(*window.tab->pdfDocument())} {}

    // Call it right after each step that changes the document. It checks only the newest name in
    // the history; a step that left an extra entry behind comes to light in undoAllThenRedoAll,
    // where the names or the count no longer fit.
    void done(const QString &action)
    {
        EXPECT_EQ(w.history().undoActionName(), action);
        actions << action;
        states.push_back(placedAnnotations(*w.tab->pdfDocument()));
    }

    void undoAllThenRedoAll()
    {
        // The index is signed so that the loop can end at -1; with no actions it starts there and
        // does nothing.
        for (qsizetype i = actions.size() - 1; i >= 0; --i) {
            SCOPED_TRACE(actions[i].toStdString());
            // Checked before the undo, so that a history out of step ends the walk instead of
            // comparing against the wrong state.
            ASSERT_EQ(w.history().undoActionName(), actions[i]);
            w.state->undo();
            // Undoing actions[i] must lead back to states[i]. The tolerance is tiny because
            // nothing has passed through a file yet.
            expectSame(placedAnnotations(*w.tab->pdfDocument()), states[size_t(i)], 1e-6);
        }
        // As many undos as logged actions must empty the history, which shows that each step made
        // exactly one entry. Back at the start, the document must also count as unchanged.
        EXPECT_FALSE(w.history().canUndo());
        EXPECT_FALSE(w.tab->isDirty());
        for (qsizetype i = 0; i < actions.size(); ++i) {
            SCOPED_TRACE(actions[i].toStdString());
            ASSERT_EQ(w.history().redoActionName(), actions[i]);
            w.state->redo();
            // Redoing actions[i] must lead to the state recorded after it, one index further than
            // in the undo loop.
            expectSame(placedAnnotations(*w.tab->pdfDocument()), states[size_t(i) + 1], 1e-6);
        }
        EXPECT_TRUE(w.tab->isDirty());
    }

    // Saves through the window and reads the file back, which must hold the last state.
    PdfOpenResult saveAndReopen(const QString &path)
    {
        w.state->save();
        // Work the save has queued must run before the dirty flag and the file are looked at.
        drainMainQueue();
        EXPECT_FALSE(w.tab->isDirty());
        // A second document is read from disk, so the comparison sees what was written and not
        // what the window still holds in memory.
        PdfOpenResult reopened = PdfDocument::open(path);
        // If the file can't be opened the comparison is skipped and the result goes back as it is,
        // so the caller has to assert on its document.
        if (reopened.document)
            expectSame(placedAnnotations(*reopened.document), states.back(), 0.5);
        return reopened;
    }
};

// Every annotation dictionary of the file as qpdf reads it: subtype, /Rect and /AP present.
struct FileAnnotation {
    // The name as PDF writes it, with the slash, such as "/Ink".
    QString subtype;
    // The whole dictionary is kept, so a test can look at further keys such as /AP or /LE.
    QJsonObject dictionary;
};

// Goes through the file's objects instead of the pages' lists, so it sees annotations stored as
// objects of their own and tells nothing of their page. A failed run gives an empty list along
// with the reported failures.
std::vector<FileAnnotation> annotationsByQpdf(const QString &path)
{
    const ToolResult run = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"), path});
    EXPECT_TRUE(run.available) << "qpdf is missing";
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    std::vector<FileAnnotation> result;
    // In version 2 of qpdf's JSON the "qpdf" key holds an array of two: a header first, then a map
    // from object names to objects.
    const QJsonArray qpdf = QJsonDocument::fromJson(run.output).object().value(QStringLiteral("qpdf")).toArray();
    const QJsonObject objects = qpdf.size() > 1 ? qpdf.at(1).toObject() : QJsonObject();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        // Only plain objects have a "value" entry; streams carry "stream" instead. Appearance
        // streams, which also have a /Subtype, therefore come out empty here and are passed over.
        const QJsonObject value = it.value().toObject().value(QStringLiteral("value")).toObject();
        // Both keys are needed: fonts have a /Subtype too, but no /Rect.
        if (value.contains(QStringLiteral("/Rect")) && value.contains(QStringLiteral("/Subtype")))
            result.push_back({value.value(QStringLiteral("/Subtype")).toString(), value});
    }
    return result;
}

// The first page of the file as poppler draws it at one pixel a point.
QImage renderByPoppler(const QString &path, int pageNumber)
{
    // The picture is written as render.png beside the PDF. A later call for a file in the same
    // folder overwrites it, so the image is loaded before returning.
    const QString prefix = QFileInfo(path).dir().filePath(QStringLiteral("render"));
    const QString number = QString::number(pageNumber);
    // A point is 1/72 inch, so 72 dots per inch makes a 612 by 792 point page an image of 612 by
    // 792 pixels. With -singlefile poppler adds no page number to the name, which keeps the output
    // path predictable.
    const ToolResult run = runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                                 QStringLiteral("-singlefile"), QStringLiteral("-f"), number,
                                                                 QStringLiteral("-l"), number, path, prefix});
    EXPECT_TRUE(run.available) << "pdftoppm is missing";
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Loading a file that isn't there gives a null image, in which inkInside finds nothing.
    return QImage(prefix + QStringLiteral(".png"));
}

// The rectangle (page space, y up) that holds the pixels inside `area` with a channel darker
// than `threshold`; null when there are none.
QRect inkInside(const QImage &page, const Rect &area, int threshold)
{
    // Starts null, and uniting a null rectangle with a pixel gives that pixel. Since y counts
    // upwards here, top() of the result is the lowest ink and bottom() the highest.
    QRect ink;
    const int height = page.height();
    for (int y = int(area.minY()); y <= int(area.maxY()); ++y) {
        for (int x = int(area.minX()); x <= int(area.maxX()); ++x) {
            // Image rows count from the top and page coordinates from the bottom: on a page 792
            // high, y 300 is row 491.
            const int row = height - 1 - y;
            // Parts of the area beyond the page are skipped, so callers may pass rectangles that
            // stick out.
            if (x < 0 || row < 0 || x >= page.width() || row >= height)
                continue;
            const QColor c = page.pixelColor(x, row);
            // The darkest channel decides, so strong colours count as ink as well as black: pure
            // red has two channels at 0, while white has none below 255.
            if (std::min({c.red(), c.green(), c.blue()}) < threshold)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// Whether poppler drew anything but white inside the page rectangle (page space, y up).
bool drawsInside(const QImage &page, const Rect &rect)
{
    return !inkInside(page, rect, 200).isNull();
}

TEST(UserCheck, DrawSelectMoveResizeNoteStampUndoRedoSaveAndReopen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Marked.pdf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file holds the same bytes the window is given below, and the inner block closes it
        // before the window is made.
        file.write(twoLetterPages());
    }
    ToolsWindow w(twoLetterPages(), path);
    // The foot of the first page and the head of the second in view.
    w.canvas().scrollClipTo(QPointF(0, 400));
    drainMainQueue();
    StepLog steps(w);
    const auto stepDone = [&](const QString &action) { steps.done(action); };

    w.state->setDrawColor(QColor(20, 40, 160));
    w.state->setDrawLineWidth(3);
    w.use(AnnotationTool::draw);
    w.drag(w.at(0, {80, 300}), w.at(0, {200, 350}));
    stepDone(QStringLiteral("Draw"));
    w.use(AnnotationTool::rectangle);
    // Gives a rectangle from (100, 100) to (250, 200), so its centre is (175, 150), the point
    // clicked below.
    w.drag(w.at(0, {100, 100}), w.at(0, {250, 200}));
    stepDone(QStringLiteral("Add Rectangle"));
    w.use(AnnotationTool::arrow);
    w.drag(w.at(0, {330, 300}), w.at(0, {450, 220}));
    stepDone(QStringLiteral("Add Arrow"));

    w.use(AnnotationTool::select);
    const QPoint body = w.at(0, {175, 150});
    w.click(body);
    const auto rectangle = w.canvas().selectedAnnotation();
    ASSERT_TRUE(rectangle);
    // PDF calls a rectangle annotation Square, whatever its proportions.
    ASSERT_EQ(rectangle->type(), QStringLiteral("Square"));
    // Over its own page the left edge is pulled 2 points onto the page's centre line.
    QTest::mousePress(w.viewport(), Qt::LeftButton, {}, body);
    // The left edge starts at 100, so 204 to the right puts it at 304. The centre line of a page
    // 612 wide is at 306, close enough for the guide to pull the edge over.
    QTest::mouseMove(w.viewport(), body + QPoint(204, 0));
    EXPECT_FALSE(w.canvas().overlay().alignmentGuides.empty());
    EXPECT_NEAR(rectangle->bounds().minX(), 306, 1e-6);
    // A point 20 pixels left of the page's edge, still within the same drag: away from its page
    // the annotation must show no guides.
    const QPoint offPage(w.at(0, {0, 150}).x() - 20, body.y());
    QTest::mouseMove(w.viewport(), offPage);
    EXPECT_TRUE(w.canvas().overlay().alignmentGuides.empty());
    // Only the distance between press and release is to count, whatever happened in between, and
    // the whole drag must leave a single step.
    QTest::mouseMove(w.viewport(), body + QPoint(30, 20));
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, body + QPoint(30, 20));
    drainMainQueue();
    EXPECT_TRUE(w.canvas().overlay().alignmentGuides.empty());
    stepDone(QStringLiteral("Move Annotation"));

    const Rect moved = rectangle->bounds();
    // With y counting upwards, the largest x and y are the top-right corner on screen.
    const QPoint grip = w.at(0, {moved.maxX(), moved.maxY()});
    w.drag(grip, grip + QPoint(-500, 500));
    // The grip is dragged far past the opposite corner, yet the rectangle neither flips nor
    // vanishes: it stops at 30 by 30 with its lower-left corner in place.
    expectBounds(rectangle->bounds(), Rect(moved.minX(), moved.minY(), 30, 30));
    stepDone(QStringLiteral("Resize"));

    const QPoint centre = w.at(0, rectangle->bounds().center());
    const QPoint onNext = w.at(1, {200, 600});
    // Makes sure the drop point really lies over the second page in the current scroll position;
    // otherwise the drag would test something else.
    ASSERT_EQ(w.canvas().pageForPoint(onNext, false), w.page(1));
    w.drag(centre, onNext);
    // The same annotation object must now be on the second page, not a copy of it.
    EXPECT_TRUE(w.isOn(1, rectangle));
    stepDone(QStringLiteral("Move to Another Page"));

    w.canvas().setPendingPlacement(MarkupPDFView::PendingPlacement::note());
    // The canvas has to be told after the pending placement is set; the next click then places the
    // note.
    w.canvas().pendingPlacementDidChange();
    w.click(w.at(0, {480, 350}));
    NoteEditorPopover *editor = w.canvas().noteEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->textView(), QStringLiteral("Remember the margins"));
    // Ctrl+Return finishes the note, and placing it and typing its text must count as one step.
    QTest::keyClick(editor->textView(), Qt::Key_Return, Qt::ControlModifier);
    drainMainQueue();
    EXPECT_FALSE(w.canvas().noteEditor());
    stepDone(QStringLiteral("Add Note"));

    w.canvas().setPendingPlacement(
        MarkupPDFView::PendingPlacement::stamp(std::make_shared<ImageAsset>(makeImage(StampPreset::approved))));
    w.canvas().pendingPlacementDidChange();
    w.click(w.at(0, {420, 80}));
    stepDone(QStringLiteral("Add Stamp"));
    // The first page holds the stroke, the arrow, the note and the stamp; the rectangle was moved
    // to the second.
    EXPECT_EQ(w.added(0).size(), 4u);
    EXPECT_EQ(w.added(1).size(), 1u);

    steps.undoAllThenRedoAll();

    const PdfOpenResult reopened = steps.saveAndReopen(path);
    ASSERT_TRUE(reopened.document);

    QStringList subtypes;
    for (const FileAnnotation &annotation : annotationsByQpdf(path))
        subtypes << annotation.subtype;
    subtypes.sort();
    // The names are sorted because the order of the file's objects means nothing here. The exact
    // list also rules out leftovers from the undone and redone steps.
    EXPECT_EQ(subtypes, (QStringList{"/Ink", "/Line", "/Square", "/Stamp", "/Text"}));
    // The stroke shows where it was drawn in another reader too.
    EXPECT_TRUE(drawsInside(renderByPoppler(path, 1), Rect(80, 300, 120, 50)));
}

TEST(SavedFile, EveryKindIsDrawnByOtherReaders)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Kinds.pdf"));
    // Nothing is written to the path beforehand, so the file read below can only come from the
    // save.
    ToolsWindow w(textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0, {}}}), path);
    w.state->setDrawColor(QColor(10, 10, 10));
    w.state->setDrawLineWidth(2);
    // The drags lie well apart, so that ink found within one annotation's bounds can't come from
    // its neighbour.
    const struct {
        AnnotationTool tool;
        Point from, to;
    } drags[] = {
        {AnnotationTool::draw, {60, 700}, {160, 650}},      {AnnotationTool::rectangle, {60, 560}, {160, 620}},
        {AnnotationTool::circle, {220, 560}, {320, 620}},   {AnnotationTool::arrow, {380, 560}, {480, 620}},
        {AnnotationTool::straightLine, {60, 500}, {200, 500}},
    };
    for (const auto &d : drags) {
        w.use(d.tool);
        w.drag(w.at(0, d.from), w.at(0, d.to));
    }
    w.use(AnnotationTool::select);
    w.canvas().placeNote(w.page(0), {300, 420});
    QTest::keyClicks(w.canvas().noteEditor()->textView(), QStringLiteral("Note"));
    w.canvas().noteEditor()->doneClicked();
    drainMainQueue();
    w.canvas().placeStamp(std::make_shared<ImageAsset>(makeImage(StampPreset::paid)), QStringLiteral("Add Stamp"),
                          w.page(0), 190, {150, 300});
    QImage photo(60, 40, QImage::Format_RGB32);
    // One dark colour all over, so the picture is sure to count as ink.
    photo.fill(QColor(30, 120, 60));
    w.canvas().placeStamp(std::make_shared<ImageAsset>(photo), QStringLiteral("Add Image"), w.page(0), 220, {420, 300});
    drainMainQueue();
    // Taken before the save, so the drawn page is measured against what the window meant to write.
    const std::vector<Placed> expected = placedAnnotations(*w.tab->pdfDocument());
    ASSERT_EQ(expected.size(), 8u);
    w.state->save();
    drainMainQueue();
    // Stops the test here if the save failed, since the outside tools would then have no valid
    // file to read.
    ASSERT_FALSE(w.tab->isDirty());

    const auto fileAnnotations = annotationsByQpdf(path);
    QStringList subtypes;
    bool arrowEnds = false;
    for (const FileAnnotation &annotation : fileAnnotations) {
        SCOPED_TRACE(annotation.subtype.toStdString());
        subtypes << annotation.subtype;
        EXPECT_EQ(annotation.dictionary.value(QStringLiteral("/Rect")).toArray().size(), 4);
        // /N is the normal appearance, which other readers draw as it stands instead of working
        // out their own look for the annotation.
        EXPECT_TRUE(annotation.dictionary.value(QStringLiteral("/AP")).toObject().contains(QStringLiteral("/N")));
        const QJsonArray ends = annotation.dictionary.value(QStringLiteral("/LE")).toArray();
        // /LE names the two line endings, start first, so index 1 is where the drag ended. The
        // plain line also has the subtype /Line, and only this entry tells the arrow from it.
        if (ends.size() == 2 && ends.at(1).toString() == QStringLiteral("/OpenArrow"))
            arrowEnds = true;
    }
    subtypes.sort();
    // The two lines are the arrow and the straight line; the two stamps are the preset and the
    // photo.
    EXPECT_EQ(subtypes, (QStringList{"/Circle", "/Ink", "/Line", "/Line", "/Square", "/Stamp", "/Stamp", "/Text"}));
    EXPECT_TRUE(arrowEnds);

    const QImage page = renderByPoppler(path, 1);
    ASSERT_FALSE(page.isNull());
    for (const Placed &placed : expected) {
        SCOPED_TRACE(placed.type.toStdString());
        // The negative inset widens the bounds by a point on each side, which leaves room for ink
        // on the very edge.
        EXPECT_TRUE(drawsInside(page, placed.bounds.insetBy(-1, -1)));
    }
    // Nothing drawn where nothing was put.
    EXPECT_FALSE(drawsInside(page, Rect(520, 40, 60, 60)));
}

void expectColorNear(const QColor &actual, const QColor &expected, int tolerance)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance);
    EXPECT_NEAR(actual.green(), expected.green(), tolerance);
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance);
}

TEST(UserCheck, PicturesFromFilesAndATypedTextBoxUndoRedoSaveAndReopen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray blank = textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0, {}}});
    const QString path = folder.filePath(QStringLiteral("Pictures.pdf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(blank);
    }
    // Writes a picture of one flat colour, so that its colour can be looked up at any point of the
    // rendered page later.
    const auto writePicture = [&](const QString &name, QSize size, QColor color, const char *format) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(folder.filePath(name), format));
        return folder.filePath(name);
    };
    const QColor blue(30, 60, 200), green(40, 160, 60);
    // 300 by 200 gives the ratio of 1.5 that the resize below must keep.
    const QString png = writePicture(QStringLiteral("chart.png"), QSize(300, 200), blue, "PNG");
    const QString jpeg = writePicture(QStringLiteral("photo.jpg"), QSize(160, 120), green, "JPEG");
    const QString damaged = folder.filePath(QStringLiteral("torn.jpg"));
    {
        QFile source(jpeg), target(damaged);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly));
        // Only the first 200 bytes are copied: the file starts like a JPEG but breaks off before
        // its picture is complete.
        target.write(source.read(200));
    }
    QStringList chosen;
    QStringList alerts;
    // Each opened panel takes one path from the list, so every opening needs a path added
    // beforehand, as addFromFile does; taking from an empty list is an error.
    OpenPanel::setResponderForTesting([&](const OpenPanelRequest &) { return QStringList{chosen.takeFirst()}; });
    // Answers an alert at once with a default response and keeps its text, so the test doesn't
    // wait for a user.
    Alert::setResponderForTesting([&](const AlertRequest &request) {
        alerts << request.messageText;
        return AlertResponse{};
    });

    ToolsWindow w(blank, path);
    StepLog steps(w);
    const auto stepDone = [&](const QString &action) { steps.done(action); };
    // Null when nothing is selected or the selection isn't a picture.
    const auto selectedPicture = [&] { return std::dynamic_pointer_cast<ImageStampAnnotation>(w.canvas().selectedAnnotation()); };
    const auto addFromFile = [&](const QString &file) {
        chosen << file;
        w.use(AnnotationTool::image);
        w.canvas().addImageFromFile();
        drainMainQueue();
    };
    // New pictures are expected at the middle of the view, which is why the drags below start
    // there.
    const QPoint middle = w.viewport()->rect().center();

    addFromFile(png);
    stepDone(QStringLiteral("Add Image"));
    // Moves the chart up and to the left, clearing the middle so that the next drag from there
    // takes hold of the photo and not the chart.
    w.drag(middle, middle + QPoint(-150, -250));
    stepDone(QStringLiteral("Move Annotation"));
    const auto chart = selectedPicture();
    addFromFile(jpeg);
    stepDone(QStringLiteral("Add Image"));
    w.drag(middle, middle + QPoint(150, -250));
    stepDone(QStringLiteral("Move Annotation"));
    const auto photo = selectedPicture();
    // Also makes sure that the second drag moved a picture of its own and not the chart again.
    ASSERT_TRUE(chart && photo && chart != photo);

    // A file that can't be read must give one alert with its name and leave both document and
    // history alone. No step is logged for it, so an entry made here would also upset the walk
    // through the history.
    addFromFile(damaged);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().contains(QStringLiteral("torn.jpg")));
    expectSame(placedAnnotations(*w.tab->pdfDocument()), steps.states.back(), 1e-9);
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Move Annotation"));

    // The chart larger by its bottom-right corner, keeping its proportions.
    w.use(AnnotationTool::select);
    w.click(w.at(0, chart->bounds().center()));
    ASSERT_EQ(w.canvas().selectedAnnotation(), chart);
    // The smallest y is the bottom edge, as page coordinates count upwards.
    const QPoint corner = w.at(0, {chart->bounds().maxX(), chart->bounds().minY()});
    // The drag is purely sideways, so the height can only change because the proportions are kept.
    w.drag(corner, corner + QPoint(40, 0));
    stepDone(QStringLiteral("Resize"));
    EXPECT_NEAR(selectedPicture()->bounds().width() / selectedPicture()->bounds().height(), 1.5, 0.01);
    EXPECT_GT(selectedPicture()->bounds().width(), 220);
    // Kept as a plain point, so that the chart can be clicked again after the photo has been
    // edited.
    const Point chartCentre = selectedPicture()->bounds().center();

    // The photo cropped from the left, then made half see-through.
    w.click(w.at(0, photo->bounds().center()));
    // Cropping mode makes a drag on the picture's edge cut it instead of resizing it. It is
    // switched off again below, before the next edits.
    w.state->setIsCroppingImage(true);
    drainMainQueue();
    const QPoint left = w.at(0, {photo->bounds().minX(), photo->bounds().midY()});
    w.drag(left, left + QPoint(30, 0));
    stepDone(QStringLiteral("Crop Image"));
    w.state->setIsCroppingImage(false);
    drainMainQueue();
    EXPECT_GT(selectedPicture()->edits().cropLeft, 0.1);
    // A live edit is begun, updated and then committed, in that order; the name given to the
    // commit is the one the history shows.
    ASSERT_TRUE(w.canvas().beginLiveImageEdit());
    w.canvas().updateLiveImageOpacity(0.5);
    w.canvas().commitLiveImageEdit(QStringLiteral("Image Opacity"));
    drainMainQueue();
    stepDone(QStringLiteral("Image Opacity"));

    // The chart turned a quarter.
    w.click(w.at(0, chartCentre));
    ASSERT_TRUE(selectedPicture());
    // Compared by id, so the check doesn't rely on the edits having kept the same object.
    EXPECT_EQ(selectedPicture()->id(), chart->id());
    ASSERT_TRUE(w.canvas().beginLiveImageEdit());
    w.canvas().updateLiveImageRotation(90);
    w.canvas().commitLiveImageEdit(QStringLiteral("Rotate Image"));
    drainMainQueue();
    stepDone(QStringLiteral("Rotate Image"));
    EXPECT_NEAR(selectedPicture()->edits().rotation, 90, 1e-9);

    // A text box of two lines, 20 points, dark red.
    w.use(AnnotationTool::textBox);
    w.canvas().beginInlineTextBox();
    drainMainQueue();
    InlineTextBoxEditor *editor = w.canvas().inlineTextEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->textView(), QStringLiteral("Quarterly"));
    // Shift+Return breaks the line inside the box; the contents must later hold it as a newline.
    QTest::keyClick(editor->textView(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(editor->textView(), QStringLiteral("figures"));
    InlineTextToolbar *bar = editor->toolbar();
    // The stepper needs the focus to receive the key presses; six steps up must end at the 20
    // points checked below.
    bar->sizeStepper()->setFocus();
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(bar->sizeStepper(), Qt::Key_Up);
    QTest::mouseClick(bar->colorWell(), Qt::LeftButton);
    ASSERT_TRUE(bar->colorPanel());
    bar->colorPanel()->setCurrentColor(QColor(150, 0, 0));
    bar->colorPanel()->accept();
    drainMainQueue();
    // Read while the editor is still open and after the size and colour are set, as the finished
    // box must keep exactly these bounds.
    const Rect typedBox = editor->currentPageBounds();
    QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
    drainMainQueue();
    stepDone(QStringLiteral("Add Text Box"));
    const auto box = w.firstOfType(0, QStringLiteral("FreeText"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->contents(), QStringLiteral("Quarterly\nfigures"));
    EXPECT_DOUBLE_EQ(box->fontSize(), 20);
    EXPECT_EQ(box->fontColor(), QColor(150, 0, 0));
    expectBounds(box->bounds(), typedBox);
    // Both responders refer to local variables of this test, so they are removed once no more
    // panels or alerts are expected.
    OpenPanel::setResponderForTesting({});
    Alert::setResponderForTesting({});

    steps.undoAllThenRedoAll();
    // The pictures are collected again from the page, so the checks below look at what it holds
    // after all the undoing and redoing, not at pointers from before.
    std::vector<std::shared_ptr<ImageStampAnnotation>> pictures;
    for (const auto &annotation : w.page(0)->annotations()) {
        if (const auto picture = std::dynamic_pointer_cast<ImageStampAnnotation>(annotation))
            pictures.push_back(picture);
    }
    ASSERT_EQ(pictures.size(), 2u);

    const PdfOpenResult reopened = steps.saveAndReopen(path);
    ASSERT_TRUE(reopened.document);
    // Called on the spot; gives null when the saved file has no text box.
    const auto reopenedBox = [&]() -> std::shared_ptr<PdfAnnotation> {
        for (const auto &annotation : reopened.document->page(0)->annotations())
            if (annotation->kind() == PdfAnnotationKind::freeText)
                return annotation;
        return nullptr;
    }();
    ASSERT_TRUE(reopenedBox);
    EXPECT_EQ(reopenedBox->contents(), QStringLiteral("Quarterly\nfigures"));
    EXPECT_EQ(reopenedBox->fontName(), QStringLiteral("Helvetica"));

    QStringList subtypes;
    for (const FileAnnotation &annotation : annotationsByQpdf(path))
        subtypes << annotation.subtype;
    subtypes.sort();
    EXPECT_EQ(subtypes, (QStringList{"/FreeText", "/Stamp", "/Stamp"}));

    const QImage poppler = renderByPoppler(path, 1);
    ASSERT_FALSE(poppler.isNull());
    // The pictures' own pixels fill their bounds: the chart solid blue, the photo green at half.
    for (const auto &picture : pictures) {
        // Only the chart was turned, so the rotation tells the two apart.
        const bool isChart = picture->edits().rotation != 0;
        SCOPED_TRACE(isChart ? "chart" : "photo");
        const Rect b = picture->bounds();
        // Half opacity over white paper lands midway between the colour and 255: green (40, 160,
        // 60) becomes (147, 207, 157).
        const QColor expected = isChart ? blue : QColor((green.red() + 255) / 2, (green.green() + 255) / 2, (green.blue() + 255) / 2);
        // The centre and two opposite corners, each corner 3 points inside to stay clear of
        // softened edges. The tolerance of 30 leaves room for JPEG loss and rounding.
        for (const Point p : {b.center(), Point{b.minX() + 3, b.minY() + 3}, Point{b.maxX() - 3, b.maxY() - 3}})
            expectColorNear(poppler.pixelColor(int(p.x), poppler.height() - 1 - int(p.y)), expected, 30);
    }
    // The words stand where they were typed, as this program draws them.
    const QImage ours = reopened.document->page(0)->render(PdfRenderOptions::atScale(1));
    // The dark red (150, 0, 0) has two channels at 0 and counts as ink, while the faint edge
    // pixels of the letters stay above 150 and are left out.
    const QRect popplerInk = inkInside(poppler, box->bounds(), 150);
    const QRect ourInk = inkInside(ours, box->bounds(), 150);
    ASSERT_FALSE(popplerInk.isNull());
    ASSERT_FALSE(ourInk.isNull());
    EXPECT_NEAR(popplerInk.left(), ourInk.left(), 2);
    // The right edge is allowed a point more than the left, since small differences in letter
    // spacing add up along a line.
    EXPECT_NEAR(popplerInk.right(), ourInk.right(), 3);
    EXPECT_NEAR(popplerInk.top(), ourInk.top(), 2);
    EXPECT_NEAR(popplerInk.bottom(), ourInk.bottom(), 2);
    // Two lines of 20-point text: taller than one line, inside the box.
    EXPECT_GT(popplerInk.height(), 30);
    EXPECT_GE(popplerInk.left(), box->bounds().minX());
}

} // namespace
