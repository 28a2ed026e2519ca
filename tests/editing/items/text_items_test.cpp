// Resizing and deleting page text through the real canvas and engine, and the whole round of
// single-item edits a user makes on one page, checked against an outside text reader.
#include "ItemsWindow.h"

#include "canvas/MarkupPDFView.h"
#include "editing/ComponentEditingController.h"
#include "platform/pdf/PdfPage.h"

#include <QDir>
#include <QRegularExpression>
#include <QMenu>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// The word box pdftotext -bbox gives the first word of `word`, in page space (y up).
std::optional<Rect> popplerWordBox(const QByteArray &pdf, const QString &word)
{
    const QString path = writeTemp(pdf, QStringLiteral("items-bbox.pdf"));
    const ToolResult result = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!result.available)
        return std::nullopt;
    const QString html = QString::fromUtf8(result.output);
    const QRegularExpression pattern(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re") + QRegularExpression::escape(word)
        + QStringLiteral("</word>"));
    const QRegularExpressionMatch match = pattern.match(html);
    if (!match.hasMatch())
        return std::nullopt;
    const double x0 = match.captured(1).toDouble(), y0 = match.captured(2).toDouble();
    const double x1 = match.captured(3).toDouble(), y1 = match.captured(4).toDouble();
    return Rect(x0, 792 - y1, x1 - x0, y1 - y0);
}

// The page's content stream, decoded, as an outside reader gives it.
QByteArray pageContentBytes(const QByteArray &pdf, int pageIndex)
{
    const QString path = writeTemp(pdf, QStringLiteral("items-content.pdf"));
    const ToolResult result =
        runTool(QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("-b"), path,
                                           QStringLiteral("trailer/Root/Pages/Kids/%1/Contents").arg(pageIndex + 1)});
    // Array steps of the path count from 1; a path that leads nowhere prints "null".
    return result.available && result.exitCode == 0 && result.output.trimmed() != "null" ? result.output : QByteArray();
}

QString writePng(const QSize &size, const QColor &color, const QString &name)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = QDir::temp().filePath(name);
    image.save(path);
    return path;
}

// The heading, selected by a click; nothing when it is not found or not selected.
std::optional<EditableComponent> selectHeading(ItemsWindow &w)
{
    const std::optional<EditableComponent> heading = w.block(kHeading);
    if (!heading)
        return std::nullopt;
    w.click(w.at(heading->bounds.center()));
    return w.editor().selectedText() ? heading : std::nullopt;
}

} // namespace

TEST(TextResize, CornerHandleScalesAboutTheOppositeCorner)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    const std::optional<EditableComponent> heading = selectHeading(w);
    ASSERT_TRUE(heading);

    // Grab the bottom-right corner and pull it away from the top-left one.
    const Rect &b = heading->bounds;
    const QPoint corner = w.at(Point{b.maxX(), b.minY()});
    const double scale = w.canvas().scaleFactor();
    const QPoint pulled = corner + QPoint(int(b.width() * scale), int(b.height() * scale));
    QTest::mousePress(w.viewport(), Qt::LeftButton, {}, corner);
    ASSERT_TRUE(w.editor().textResize());
    EXPECT_EQ(w.editor().textResize()->anchor, (Point{b.minX(), b.maxY()}));
    QTest::mouseMove(w.viewport(), pulled);
    EXPECT_NEAR(w.editor().textResize()->factor, 2, 0.1);
    EXPECT_TRUE(w.canvas().overlay().dragGhostRect);
    QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, pulled);
    drainMainQueue();
    EXPECT_FALSE(w.editor().textResize());
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Resize Text"));
    ASSERT_TRUE(w.editor().selectedText());
    const Rect after = w.editor().selectedText()->component.bounds;
    EXPECT_NEAR(after.height(), 2 * b.height(), 0.2 * b.height());
    EXPECT_NEAR(after.maxY(), b.maxY(), 3);
    EXPECT_NEAR(after.minX(), b.minX(), 3);
    EXPECT_TRUE(w.alerts.empty());
}

TEST(TextResize, FactorLimitsAndTheClickThatChangesNothing)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    const std::optional<EditableComponent> heading = selectHeading(w);
    ASSERT_TRUE(heading);
    const Rect &b = heading->bounds;
    const QPoint corner = w.at(Point{b.maxX(), b.minY()});
    const QPoint far = w.at(Point{b.minX(), b.maxY()});
    const double size = heading->fontSize; // 18: the factor stays within 4/18 … 400/18
    const struct {
        const char *name;
        QPoint to;
        double factor;
    } cases[] = {
        {"across the anchor: the smallest size", far + (far - corner), 4 / size},
        {"onto the anchor: the smallest size", far, 4 / size},
        {"far out: the largest size", corner + (corner - far) * 40, 400 / size},
        {"a pixel off: within 0.02", corner + QPoint(0, 0), 1},
    };
    for (const auto &c : cases) {
        QTest::mousePress(w.viewport(), Qt::LeftButton, {}, corner);
        ASSERT_TRUE(w.editor().textResize()) << c.name;
        QTest::mouseMove(w.viewport(), c.to);
        EXPECT_NEAR(w.editor().textResize()->factor, c.factor, 0.02) << c.name;
        // Released back on the handle: nothing is written.
        QTest::mouseMove(w.viewport(), corner);
        QTest::mouseRelease(w.viewport(), Qt::LeftButton, {}, corner);
        drainMainQueue();
        EXPECT_FALSE(w.undo().canUndo()) << c.name;
        ASSERT_TRUE(w.editor().selectedText()) << c.name;
    }
}

TEST(TextMove, DropsPastTheEdgeStayOnThePageAndDropsOnAnotherPageMoveThere)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    // Both pages in view.
    w.canvas().setScaleFactor(0.5);
    drainMainQueue();
    const std::optional<EditableComponent> heading = w.block(kHeading);
    ASSERT_TRUE(heading);

    // Far left and up: the block ends on the crop box's left and top edges.
    const QPoint grip = w.at(heading->bounds.center());
    w.drag(grip, grip - QPoint(400, 400));
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Move Text"));
    ASSERT_TRUE(w.editor().selectedText());
    const Rect clamped = w.editor().selectedText()->component.bounds;
    EXPECT_NEAR(clamped.minX(), 0, 2);
    EXPECT_NEAR(clamped.maxY(), 792, 2);

    // Onto the second page: moved there, and selected there.
    const QPoint from = w.at(clamped.center());
    const QPoint to = w.at(Point{200, 500}, 1);
    ASSERT_LT(to.y(), w.viewport()->height()) << "the second page must be in view";
    w.drag(from, to);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Move Text to Another Page"));
    ASSERT_TRUE(w.editor().selectedText());
    EXPECT_EQ(w.editor().selectedText()->page, w.page(1));
    EXPECT_TRUE(w.block(kHeading, 1));
    EXPECT_FALSE(w.block(kHeading, 0));
    EXPECT_TRUE(popplerPageText(w.bytes(), 1).contains(kHeading));
    EXPECT_FALSE(popplerPageText(w.bytes(), 0).contains(kHeading));
    EXPECT_TRUE(w.alerts.empty());
}

TEST(TextDelete, DeleteKeyRemovesTheBlockAndCoverModeTextIsRefused)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    const std::optional<EditableComponent> heading = selectHeading(w);
    ASSERT_TRUE(heading);
    QTest::keyClick(w.viewport(), Qt::Key_Delete);
    drainMainQueue();
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Delete Text"));
    EXPECT_FALSE(w.editor().selectedText());
    EXPECT_FALSE(w.state->selectedElementID());
    EXPECT_FALSE(w.block(kHeading));
    EXPECT_TRUE(w.block(kFootnote));
    EXPECT_FALSE(popplerPageText(w.bytes(), 0).contains(kHeading));

    // A block without engine text references (as read from a scan) stays, and stays selected.
    EditableComponent scanned(EditableComponentKind::text, EditableComponentSource::ocr);
    scanned.text = QStringLiteral("SCANNED");
    scanned.bounds = Rect(72, 300, 100, 20);
    w.editor().setSelectedText(ComponentEditingController::TextSelection{scanned, w.page()});
    const QByteArray before = w.bytes();
    EXPECT_TRUE(w.editor().deleteSelection());
    ASSERT_EQ(w.alerts.size(), 1u);
    EXPECT_EQ(w.alerts.back().messageText, QStringLiteral("This text can't be deleted in place"));
    EXPECT_EQ(w.alerts.back().informativeText,
              QStringLiteral("It was read in cover mode (scanned or unreadable text). Double-click it and clear the "
                             "text instead."));
    EXPECT_TRUE(w.editor().selectedText());
    EXPECT_EQ(w.bytes(), before);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Delete Text"));
}

// A document too long for the engine: its text carries no engine references, and the refusal
// says the document is too long, not that the text was read from a scan.
TEST(TextDelete, TextOfADocumentTooLongForInPlaceEditingIsRefusedWithThatReason)
{
    QMD_REQUIRE_ENGINE();
    QList<QByteArray> pages(EditableComponentStore::kMaxEnginePages + 1,
                            showText("F1", 12, 72, 700, QStringLiteral("Filler page")));
    pages[0] = showText("F1", 18, 72, 700, kHeading);
    ItemsWindow w(enginePdf(pages));
    ASSERT_EQ(w.document()->pageCount(), EditableComponentStore::kMaxEnginePages + 1);
    // Such text is not picked up by a click (a click on engine text begins a drag); it is
    // chosen from the page's element list, as its row does.
    std::optional<ComponentEditingController::PageElement> heading;
    for (const ComponentEditingController::PageElement &element : w.editor().pageElements(w.page(0)))
        if (const auto *text = std::get_if<EditableComponent>(&element.payload); text && text->text.trimmed() == kHeading)
            heading = element;
    ASSERT_TRUE(heading);
    EXPECT_TRUE(std::get<EditableComponent>(heading->payload).pdfiumRefs.isEmpty());
    w.editor().selectElement(*heading);
    drainMainQueue();
    ASSERT_TRUE(w.editor().selectedText());
    const QByteArray before = w.bytes();
    QTest::keyClick(w.viewport(), Qt::Key_Delete);
    drainMainQueue();
    ASSERT_EQ(w.alerts.size(), 1u);
    EXPECT_EQ(w.alerts.back().messageText, QStringLiteral("This text can't be deleted in place"));
    EXPECT_EQ(w.alerts.back().informativeText,
              QStringLiteral("This document has more than 400 pages, which is too long for in-place editing. "
                             "Double-click the text and clear it instead."));
    EXPECT_TRUE(w.editor().selectedText());
    EXPECT_EQ(w.bytes(), before);
    EXPECT_TRUE(popplerPageText(w.bytes(), 0).contains(kHeading));
}

TEST(TextDelete, FailedDeleteStillEndsTheSelection)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    std::optional<EditableComponent> heading = w.block(kHeading);
    ASSERT_TRUE(heading);
    // References that match no object of the page: the engine refuses.
    heading->pdfiumRefs.front().text = QStringLiteral("Nothing like it");
    w.editor().setSelectedText(ComponentEditingController::TextSelection{*heading, w.page()});
    const QByteArray before = w.bytes();
    EXPECT_TRUE(w.editor().deleteSelection());
    EXPECT_FALSE(w.editor().selectedText());
    EXPECT_EQ(w.bytes(), before);
    EXPECT_FALSE(w.undo().canUndo());
    ASSERT_EQ(w.alerts.size(), 1u);
    EXPECT_EQ(w.alerts.back().messageText, QStringLiteral("This text couldn't be deleted"));
}

TEST(EditingItemsAsAUser, MoveResizeRecolourReplaceAndDeleteThenUndoEverything)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    const QByteArray original = w.bytes();
    const QImage originalRender = w.page()->render(PdfRenderOptions::atScale(1));
    const std::optional<EditableComponent> heading = w.block(kHeading);
    ASSERT_TRUE(heading);
    const double scale = w.canvas().scaleFactor();

    // 1. Drag the heading 50 points down.
    const QPoint grip = w.at(heading->bounds.center());
    w.drag(grip, grip + QPoint(0, int(std::lround(50 * scale))));
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Move Text"));
    const std::optional<EditableComponent> moved = w.block(kHeading);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->bounds.minY(), heading->bounds.minY() - 50, 1.5);
    const std::optional<Rect> seen = popplerWordBox(w.bytes(), QStringLiteral("Quarterly"));
    ASSERT_TRUE(seen) << "pdftotext -bbox missing or the word is gone";
    EXPECT_NEAR(seen->minX(), moved->bounds.minX(), 2);
    EXPECT_NEAR(seen->midY(), moved->bounds.midY(), 4);
    EXPECT_NEAR(heading->bounds.midY() - seen->midY(), 50, 4);

    // 2. Select the box and pull its bottom-right handle 30 points right and 20 down.
    w.click(w.at(Point{kBoxRect.minX() + 1, kBoxRect.midY()}));
    ASSERT_TRUE(w.editor().selectedShape());
    const Rect box = w.editor().selectedShape()->shape.bounds;
    const QPoint handle = w.at(Point{box.maxX(), box.minY()});
    w.drag(handle, handle + QPoint(int(std::lround(30 * scale)), int(std::lround(20 * scale))));
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Resize Shape"));
    ASSERT_TRUE(w.editor().selectedShape());
    const Rect resized = w.editor().selectedShape()->shape.bounds;
    EXPECT_NEAR(resized.maxX(), box.maxX() + 30, 2);
    EXPECT_NEAR(resized.minY(), box.minY() - 20, 2);
    EXPECT_NEAR(resized.maxY(), box.maxY(), 2);
    EXPECT_NEAR(w.editor().selectedShape()->shape.strokeWidth, 3, 0.1);

    // 3. Recolour it as the inspector does.
    w.editor().applyShapeChange(ComponentEditingController::ShapeChange::style(QColor(Qt::green), std::nullopt, {}),
                                std::nullopt, QStringLiteral("Change Shape Fill"), 12);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Change Shape Fill"));
    ASSERT_TRUE(w.editor().selectedShape());
    ASSERT_TRUE(w.editor().selectedShape()->shape.fill);
    EXPECT_EQ(w.editor().selectedShape()->shape.fill->green(), 255);
    EXPECT_EQ(w.editor().selectedShape()->shape.fill->blue(), 0);

    // 4. Replace the picture with a PNG through its menu.
    w.chosenFiles = {writePng(QSize(60, 30), Qt::magenta, QStringLiteral("items-replacement.png"))};
    QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, w.at(kPictureRect.center()));
    drainMainQueue();
    QMenu *menu = w.editor().pictureMenu();
    ASSERT_TRUE(menu);
    QAction *replace = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Replace Image…"))
            replace = action;
    ASSERT_TRUE(replace);
    replace->trigger();
    menu->close();
    drainMainQueue();
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Place Replacement Picture"));
    EXPECT_FALSE(w.shapeNear(kPictureRect));
    ASSERT_EQ(w.page()->annotations().size(), 1u);
    EXPECT_EQ(w.page()->annotations().front()->type(), QStringLiteral("Stamp"));

    // 5. Delete the heading with the Delete key.
    w.click(w.at(moved->bounds.center()));
    ASSERT_TRUE(w.editor().selectedText());
    QTest::keyClick(w.viewport(), Qt::Key_Delete);
    drainMainQueue();
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Delete Text"));
    EXPECT_FALSE(popplerPageText(w.bytes(), 0).contains(QStringLiteral("Quarterly")));
    EXPECT_TRUE(w.alerts.empty());

    // Six steps, newest first; undoing them all gives the original file back.
    const QStringList expected = {QStringLiteral("Delete Text"),   QStringLiteral("Place Replacement Picture"),
                                  QStringLiteral("Replace Picture"), QStringLiteral("Change Shape Fill"),
                                  QStringLiteral("Resize Shape"),  QStringLiteral("Move Text")};
    for (const QString &name : expected) {
        ASSERT_TRUE(w.undo().canUndo()) << name.toStdString();
        EXPECT_EQ(w.undo().undoActionName(), name);
        w.state->undo();
        drainMainQueue();
    }
    EXPECT_FALSE(w.undo().canUndo());
    // The saved file numbers its objects anew; the page's own bytes are the original ones.
    const QByteArray restoredContent = pageContentBytes(w.bytes(), 0);
    ASSERT_FALSE(restoredContent.isEmpty()) << "mutool missing or failed";
    EXPECT_EQ(restoredContent, pageContentBytes(original, 0));
    EXPECT_EQ(pageContentBytes(w.bytes(), 1), pageContentBytes(original, 1));
    EXPECT_TRUE(w.page()->annotations().empty());
    EXPECT_EQ(w.page()->render(PdfRenderOptions::atScale(1)), originalRender);
}
