// Pictures placed, moved and resized on a document in which everything points at pages: the
// page is only drawn again, so the saved file keeps every bookmark, link and form field, and
// the picture all pages share stays one object.
#include "ToolsWindow.h"

#include "canvas/ImageAsset.h"
#include "support/LinkedFormPdf.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

std::shared_ptr<ImageAsset> asset(QColor colour)
{
    QImage image(80, 40, QImage::Format_ARGB32);
    image.fill(colour);
    return std::make_shared<ImageAsset>(image);
}

TEST(LinkedPictures, PlacedMovedAndResizedPicturesLeaveThePagesAsTheyAre)
{
    ToolsWindow w(linkedFormPdf(4, 300));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Saved.pdf"));
    ASSERT_TRUE(w.tab->pdfDocument()->write(path));
    const qint64 opened = QFileInfo(path).size();
    // Drawn again, never taken out of the document and put back.
    QSignalSpy removals(w.tab->pdfDocument().get(), &PdfDocument::pageRemoved);

    // A stamp, a picture and a signature, each its own step.
    w.canvas().placeStamp(asset(Qt::red), QStringLiteral("Add Stamp"), w.page(0), 190, {400, 200});
    drainMainQueue();
    w.canvas().placeImageAtVisibleCenter(asset(Qt::blue), QStringLiteral("Add Image"), 220);
    drainMainQueue();
    w.canvas().placeImageAtVisibleCenter(asset(Qt::green), QStringLiteral("Add Signature"), 220);
    drainMainQueue();
    const auto signature = w.canvas().selectedAnnotation();
    ASSERT_TRUE(signature);
    // The signature dragged by its middle, then by its top right grip.
    w.use(AnnotationTool::select);
    const Rect placed = signature->bounds();
    const QPoint middle = w.at(0, {placed.midX(), placed.midY()});
    w.drag(middle, middle + QPoint(30, 40));
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Move Annotation"));
    const Rect moved = signature->bounds();
    const QPoint grip = w.at(0, {moved.maxX(), moved.maxY()});
    w.drag(grip, grip + QPoint(40, -20));
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Resize"));

    const auto check = [&](const char *when, int stamps) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(w.tab->pdfDocument()->write(path));
        const LinkedFileCheck saved = checkLinkedFile(path);
        ASSERT_TRUE(saved.ran) << "qpdf is needed";
        EXPECT_TRUE(saved.problems.isEmpty()) << saved.problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(saved.pageWidths, (QList<int>{601, 602, 603, 604}));
        EXPECT_EQ(saved.fields.size(), 4);
        EXPECT_EQ(saved.sharedPictures, 1);
        EXPECT_EQ(int(w.page(0)->annotations().size()), 3 + stamps);
        EXPECT_LT(saved.size, opened + saved.otherPictureBytes + 20 * 1024) << "opened at " << opened;
    };
    check("after placing, moving and resizing", 3);
    EXPECT_EQ(removals.count(), 0);
    for (int step = 0; step < 5; ++step) {
        drainMainQueue();
        w.state->undo();
    }
    check("after undoing all of it", 0);
    for (int step = 0; step < 5; ++step) {
        drainMainQueue();
        w.state->redo();
    }
    check("after redoing all of it", 3);
}

} // namespace
