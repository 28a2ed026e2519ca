// The annotation tools as a user works with them, on the real canvas of a window: drawing,
// selecting, moving (with guides), resizing, moving to the next page, a sticky note and a
// stamp, every step undone and redone, then saved through the safe write and read back by
// this program and by outside tools.
#include "ToolsWindow.h"

#include "canvas/ImageAsset.h"
#include "canvas/NoteEditorPopover.h"
#include "canvas/StampPreset.h"
#include "support/EngineTestBasics.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// What a page carries of the window's annotations: type and bounds, in page order. A line is
// known by its end points: a saved line's /Rect covers its stroke and arrow head, so it reads
// back larger than the drag rectangle it was drawn in.
struct Placed {
    int page;
    QString type;
    Rect bounds;
    std::optional<std::pair<Point, Point>> line;
};

std::vector<Placed> placedAnnotations(const PdfDocument &document)
{
    std::vector<Placed> result;
    for (int i = 0; i < document.pageCount(); ++i) {
        for (const auto &annotation : document.page(i)->annotations()) {
            if (annotation->kind() == PdfAnnotationKind::popup)
                continue;
            const Rect bounds = annotation->bounds();
            std::optional<std::pair<Point, Point>> line;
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
    const auto order = [](const Placed &a, const Placed &b) {
        return std::tie(a.page, a.type, a.bounds.origin.x, a.bounds.origin.y)
            < std::tie(b.page, b.type, b.bounds.origin.x, b.bounds.origin.y);
    };
    std::sort(actual.begin(), actual.end(), order);
    std::sort(expected.begin(), expected.end(), order);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(expected[i].type.toStdString());
        EXPECT_EQ(actual[i].page, expected[i].page);
        EXPECT_EQ(actual[i].type, expected[i].type);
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

// Every annotation dictionary of the file as qpdf reads it: subtype, /Rect and /AP present.
struct FileAnnotation {
    QString subtype;
    QJsonObject dictionary;
};

std::vector<FileAnnotation> annotationsByQpdf(const QString &path)
{
    const ToolResult run = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"), path});
    EXPECT_TRUE(run.available) << "qpdf is missing";
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    std::vector<FileAnnotation> result;
    const QJsonArray qpdf = QJsonDocument::fromJson(run.output).object().value(QStringLiteral("qpdf")).toArray();
    const QJsonObject objects = qpdf.size() > 1 ? qpdf.at(1).toObject() : QJsonObject();
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject value = it.value().toObject().value(QStringLiteral("value")).toObject();
        if (value.contains(QStringLiteral("/Rect")) && value.contains(QStringLiteral("/Subtype")))
            result.push_back({value.value(QStringLiteral("/Subtype")).toString(), value});
    }
    return result;
}

// The first page of the file as poppler draws it at one pixel a point.
QImage renderByPoppler(const QString &path, int pageNumber)
{
    const QString prefix = QFileInfo(path).dir().filePath(QStringLiteral("render"));
    const QString number = QString::number(pageNumber);
    const ToolResult run = runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                                 QStringLiteral("-singlefile"), QStringLiteral("-f"), number,
                                                                 QStringLiteral("-l"), number, path, prefix});
    EXPECT_TRUE(run.available) << "pdftoppm is missing";
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    return QImage(prefix + QStringLiteral(".png"));
}

// Whether poppler drew anything but white inside the page rectangle (page space, y up).
bool drawsInside(const QImage &page, const Rect &rect)
{
    const int height = page.height();
    for (int y = int(rect.minY()); y <= int(rect.maxY()); ++y) {
        for (int x = int(rect.minX()); x <= int(rect.maxX()); ++x) {
            const int row = height - 1 - y;
            if (x < 0 || row < 0 || x >= page.width() || row >= height)
                continue;
            const QColor c = page.pixelColor(x, row);
            if (c.red() < 200 || c.green() < 200 || c.blue() < 200)
                return true;
        }
    }
    return false;
}

TEST(UserCheck, DrawSelectMoveResizeNoteStampUndoRedoSaveAndReopen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Marked.pdf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(twoLetterPages());
    }
    ToolsWindow w(twoLetterPages(), path);
    // The foot of the first page and the head of the second in view.
    w.canvas().scrollClipTo(QPointF(0, 400));
    drainMainQueue();
    std::vector<std::vector<Placed>> states{placedAnnotations(*w.tab->pdfDocument())};
    QStringList actions;
    const auto stepDone = [&](const QString &action) {
        EXPECT_EQ(w.history().undoActionName(), action);
        actions << action;
        states.push_back(placedAnnotations(*w.tab->pdfDocument()));
    };

    w.state->setDrawColor(QColor(20, 40, 160));
    w.state->setDrawLineWidth(3);
    w.use(AnnotationTool::draw);
    w.drag(w.at(0, {80, 300}), w.at(0, {200, 350}));
    stepDone(QStringLiteral("Draw"));
    w.use(AnnotationTool::rectangle);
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
    ASSERT_EQ(rectangle->type(), QStringLiteral("Square"));
    // Over its own page the left edge is pulled 2 points onto the page's centre line.
    QTest::mousePress(w.viewport(), Qt::LeftButton, {}, body);
    QTest::mouseMove(w.viewport(), body + QPoint(204, 0));
    EXPECT_FALSE(w.canvas().overlay().alignmentGuides.empty());
    EXPECT_NEAR(rectangle->bounds().minX(), 306, 1e-6);
    const QPoint offPage(w.at(0, {0, 150}).x() - 20, body.y());
    QTest::mouseMove(w.viewport(), offPage);
    EXPECT_TRUE(w.canvas().overlay().alignmentGuides.empty());
    QTest::mouseMove(w.viewport(), body + QPoint(30, 20));
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, body + QPoint(30, 20));
    drainMainQueue();
    EXPECT_TRUE(w.canvas().overlay().alignmentGuides.empty());
    stepDone(QStringLiteral("Move Annotation"));

    const Rect moved = rectangle->bounds();
    const QPoint grip = w.at(0, {moved.maxX(), moved.maxY()});
    w.drag(grip, grip + QPoint(-500, 500));
    expectBounds(rectangle->bounds(), Rect(moved.minX(), moved.minY(), 30, 30));
    stepDone(QStringLiteral("Resize"));

    const QPoint centre = w.at(0, rectangle->bounds().center());
    const QPoint onNext = w.at(1, {200, 600});
    ASSERT_EQ(w.canvas().pageForPoint(onNext, false), w.page(1));
    w.drag(centre, onNext);
    EXPECT_TRUE(w.isOn(1, rectangle));
    stepDone(QStringLiteral("Move to Another Page"));

    w.canvas().setPendingPlacement(MarkupPDFView::PendingPlacement::note());
    w.canvas().pendingPlacementDidChange();
    w.click(w.at(0, {480, 350}));
    NoteEditorPopover *editor = w.canvas().noteEditor();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor->textView(), QStringLiteral("Remember the margins"));
    QTest::keyClick(editor->textView(), Qt::Key_Return, Qt::ControlModifier);
    drainMainQueue();
    EXPECT_FALSE(w.canvas().noteEditor());
    stepDone(QStringLiteral("Add Note"));

    w.canvas().setPendingPlacement(
        MarkupPDFView::PendingPlacement::stamp(std::make_shared<ImageAsset>(makeImage(StampPreset::approved))));
    w.canvas().pendingPlacementDidChange();
    w.click(w.at(0, {420, 80}));
    stepDone(QStringLiteral("Add Stamp"));
    EXPECT_EQ(w.added(0).size(), 4u);
    EXPECT_EQ(w.added(1).size(), 1u);

    // Every step undone one at a time, back to the document as it was opened.
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        SCOPED_TRACE(actions[i].toStdString());
        ASSERT_EQ(w.history().undoActionName(), actions[i]);
        w.state->undo();
        expectSame(placedAnnotations(*w.tab->pdfDocument()), states[size_t(i)], 1e-6);
    }
    EXPECT_FALSE(w.history().canUndo());
    EXPECT_FALSE(w.tab->isDirty());
    for (qsizetype i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(actions[i].toStdString());
        ASSERT_EQ(w.history().redoActionName(), actions[i]);
        w.state->redo();
        expectSame(placedAnnotations(*w.tab->pdfDocument()), states[size_t(i) + 1], 1e-6);
    }
    EXPECT_TRUE(w.tab->isDirty());

    w.state->save();
    drainMainQueue();
    EXPECT_FALSE(w.tab->isDirty());
    const PdfOpenResult reopened = PdfDocument::open(path);
    ASSERT_TRUE(reopened.document);
    expectSame(placedAnnotations(*reopened.document), states.back(), 0.5);

    QStringList subtypes;
    for (const FileAnnotation &annotation : annotationsByQpdf(path))
        subtypes << annotation.subtype;
    subtypes.sort();
    EXPECT_EQ(subtypes, (QStringList{"/Ink", "/Line", "/Square", "/Stamp", "/Text"}));
    // The stroke shows where it was drawn in another reader too.
    EXPECT_TRUE(drawsInside(renderByPoppler(path, 1), Rect(80, 300, 120, 50)));
}

TEST(SavedFile, EveryKindIsDrawnByOtherReaders)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Kinds.pdf"));
    ToolsWindow w(textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0, {}}}), path);
    w.state->setDrawColor(QColor(10, 10, 10));
    w.state->setDrawLineWidth(2);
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
    photo.fill(QColor(30, 120, 60));
    w.canvas().placeStamp(std::make_shared<ImageAsset>(photo), QStringLiteral("Add Image"), w.page(0), 220, {420, 300});
    drainMainQueue();
    const std::vector<Placed> expected = placedAnnotations(*w.tab->pdfDocument());
    ASSERT_EQ(expected.size(), 8u);
    w.state->save();
    drainMainQueue();
    ASSERT_FALSE(w.tab->isDirty());

    const auto fileAnnotations = annotationsByQpdf(path);
    QStringList subtypes;
    bool arrowEnds = false;
    for (const FileAnnotation &annotation : fileAnnotations) {
        SCOPED_TRACE(annotation.subtype.toStdString());
        subtypes << annotation.subtype;
        EXPECT_EQ(annotation.dictionary.value(QStringLiteral("/Rect")).toArray().size(), 4);
        EXPECT_TRUE(annotation.dictionary.value(QStringLiteral("/AP")).toObject().contains(QStringLiteral("/N")));
        const QJsonArray ends = annotation.dictionary.value(QStringLiteral("/LE")).toArray();
        if (ends.size() == 2 && ends.at(1).toString() == QStringLiteral("/OpenArrow"))
            arrowEnds = true;
    }
    subtypes.sort();
    EXPECT_EQ(subtypes, (QStringList{"/Circle", "/Ink", "/Line", "/Line", "/Square", "/Stamp", "/Stamp", "/Text"}));
    EXPECT_TRUE(arrowEnds);

    const QImage page = renderByPoppler(path, 1);
    ASSERT_FALSE(page.isNull());
    for (const Placed &placed : expected) {
        SCOPED_TRACE(placed.type.toStdString());
        EXPECT_TRUE(drawsInside(page, placed.bounds.insetBy(-1, -1)));
    }
    // Nothing drawn where nothing was put.
    EXPECT_FALSE(drawsInside(page, Rect(520, 40, 60, 60)));
}

} // namespace
