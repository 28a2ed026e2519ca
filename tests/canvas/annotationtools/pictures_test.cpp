// Pictures on the canvas: added from a file in the middle of the view (a file that does not
// decode is named in an alert and changes nothing), and live opacity and rotation edits that
// record one step on release, nothing when they end where they began, and put the picture
// back unchanged when they are abandoned.
#include "ToolsWindow.h"

#include "canvas/ImageStampAnnotation.h"
#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"
#include "workspace/PageIdentity.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Answers the Open panel with one path (none: cancelled) and records the alerts shown.
struct Responders {
    // Each entry joins the message and the informative text with " / ", so a test can search one
    // string for words from either part.
    QStringList alerts;
    // Stays empty until the Open panel is asked for, which lets a test check that the request was
    // made before it reads the details.
    std::optional<OpenPanelRequest> panel;
    explicit Responders(const QString &path)
    {
        // The path is captured by copy because callers pass a temporary, while this is captured as
        // a pointer. The object must therefore stay where it was built for as long as the
        // responders are installed.
        OpenPanel::setResponderForTesting([this, path](const OpenPanelRequest &request) {
            panel = request;
            return path.isEmpty() ? QStringList() : QStringList{path};
        });
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            alerts << request.messageText + QStringLiteral(" / ") + request.informativeText;
            return AlertResponse{};
        });
    }
    ~Responders()
    {
        // Empty functions take the responders out again. They hold a pointer to this object, so a
        // dialog shown after its scope would otherwise write into destroyed members.
        OpenPanel::setResponderForTesting({});
        Alert::setResponderForTesting({});
    }
};

QString writePicture(const QTemporaryDir &folder, const QString &name, int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 30));
    const QString path = folder.filePath(name);
    // EXPECT and not ASSERT: a fatal gtest check returns without a value, which does not compile
    // in a function that returns a QString.
    EXPECT_TRUE(image.save(path, format));
    return path;
}

std::shared_ptr<ImageStampAnnotation> selectedPicture(const ToolsWindow &w)
{
    // Null when nothing is selected and also when the selection is some other kind of annotation,
    // so callers assert on the result before they use it.
    return std::dynamic_pointer_cast<ImageStampAnnotation>(w.canvas().selectedAnnotation());
}

// A 200 × 100 picture placed in the middle of the first page's view, selected.
std::shared_ptr<ImageStampAnnotation> placeSelectedPicture(ToolsWindow &w)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The picture is 200 wide, under the limit of 220, so it keeps its own size of 200 × 100
    // points. The rotation test relies on the two sides being different.
    w.canvas().placeImageAtVisibleCenter(std::make_shared<ImageAsset>(image), QStringLiteral("Add Image"), 220);
    drainMainQueue();
    return selectedPicture(w);
}

TEST(AddImage, PicturesFromFilesArePlacedAtMost220WideInTheMiddleOfTheView)
{
    QTemporaryDir folder;
    const struct {
        const char *name;
        const char *format;
        int width, height;
        // The expected size keeps the picture's proportions and is only ever reduced. 3000 × 2000
        // becomes 220 × 146.67, while 120 × 90 is already narrower than 220 and stays as it is.
        double placedWidth, placedHeight;
    } cases[] = {
        {"photo.jpg", "JPEG", 3000, 2000, 220, 220 * 2000.0 / 3000},
        {"small.png", "PNG", 120, 90, 120, 90},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ToolsWindow w;
        const Responders responders(writePicture(folder, QString::fromLatin1(c.name), c.width, c.height, c.format));
        // Starting from the image tool gives the later check on the selected tool its meaning:
        // placing the picture has to switch back to select.
        w.use(AnnotationTool::image);
        const QPointF middle = QRectF(w.viewport()->rect()).center();
        // The centre of the viewport in page coordinates, taken before anything is placed. The
        // expected bounds are built around it by subtracting half the placed width and height.
        const Point centre = w.canvas().convertPointToPage(middle, *w.page(0));
        w.canvas().addImageFromFile();
        drainMainQueue();
        // Fatal, because the lines below dereference the optional. If the panel was not requested
        // there is nothing to read.
        ASSERT_TRUE(responders.panel);
        EXPECT_FALSE(responders.panel->allowsMultipleSelection);
        // Only asks that these extensions are offered. Further ones in the list do not fail the
        // test.
        for (const char *type : {"png", "jpeg", "tiff", "heic", "gif", "bmp", "webp"})
            EXPECT_TRUE(responders.panel->allowedExtensions.contains(QString::fromLatin1(type)));
        const auto picture = selectedPicture(w);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(w.isOn(0, picture));
        expectBounds(picture->bounds(),
                     Rect(centre.x - c.placedWidth / 2, centre.y - c.placedHeight / 2, c.placedWidth, c.placedHeight),
                     1e-3);
        EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Add Image"));
        EXPECT_EQ(w.state->selectedTool(), AnnotationTool::select);
        EXPECT_TRUE(responders.alerts.isEmpty());
    }
}

TEST(AddImage, ADamagedFileIsNamedInAnAlertAndCancellingChangesNothing)
{
    QTemporaryDir folder;
    const QString good = writePicture(folder, QStringLiteral("good.png"), 40, 40, "PNG");
    QFile source(good);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString damaged = folder.filePath(QStringLiteral("broken.png"));
    QFile target(damaged);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    // A PNG starts with an 8 byte signature and a 25 byte header chunk, 33 bytes together. A cut
    // at 60 leaves both whole, so the file still looks like a PNG but its picture data cannot be
    // read.
    target.write(source.read(60)); // the signature and header, then nothing
    // Closing writes out what QFile still buffers, so the canvas finds the 60 bytes when it opens
    // the file by its path.
    target.close();

    // The null path makes the responder return an empty list, which is how a cancelled panel looks
    // to the canvas. Both rounds must leave the page, the history and the dirty flag untouched,
    // and only the damaged file may raise an alert.
    for (const QString &path : {damaged, QString()}) {
        SCOPED_TRACE(path.toStdString());
        ToolsWindow w;
        const Responders responders(path);
        w.canvas().addImageFromFile();
        drainMainQueue();
        EXPECT_TRUE(w.page(0)->annotations().empty());
        EXPECT_FALSE(w.history().canUndo());
        EXPECT_FALSE(w.tab->isDirty());
        if (path.isEmpty()) {
            EXPECT_TRUE(responders.alerts.isEmpty());
        } else {
            ASSERT_EQ(responders.alerts.size(), 1);
            EXPECT_TRUE(responders.alerts.first().contains(QStringLiteral("broken.png")));
            EXPECT_TRUE(responders.alerts.first().contains(QStringLiteral("damaged")));
        }
    }
}

TEST(AddImage, WithoutADocumentNothingIsPlaced)
{
    ToolsWindow w;
    w.canvas().setDocument(nullptr);
    // The pixels are left unfilled because they do not matter: with no document the picture is not
    // placed anywhere.
    QImage image(10, 10, QImage::Format_RGB32);
    w.canvas().placeImageAtVisibleCenter(std::make_shared<ImageAsset>(image), QStringLiteral("Add Image"), 220);
    EXPECT_FALSE(w.canvas().selectedAnnotation());
    EXPECT_FALSE(w.history().canUndo());
}

TEST(LiveImageEdit, OpacityIsPreviewedOffThePageAndRecordedOnceOnRelease)
{
    ToolsWindow w;
    const auto picture = placeSelectedPicture(w);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(w.canvas().beginLiveImageEdit());
    // Only one live edit can run at a time. The second call is refused and the first edit goes on,
    // as the following updates show.
    EXPECT_FALSE(w.canvas().beginLiveImageEdit());
    // While the edit runs the picture is off the page and the overlay's preview takes its place,
    // so the page does not show it a second time underneath.
    EXPECT_FALSE(w.isOn(0, picture));
    EXPECT_TRUE(w.canvas().overlay().livePreview);

    w.canvas().updateLiveImageOpacity(0.5);
    EXPECT_NEAR(w.canvas().overlay().livePreview->alpha, 0.5, 1e-9);
    // Opacity has a floor of 0.05, so asking for 0 stores 0.05 and the picture stays faintly
    // visible.
    w.canvas().updateLiveImageOpacity(0);
    EXPECT_NEAR(w.canvas().liveImage()->edits.opacity, 0.05, 1e-9);
    w.canvas().commitLiveImageEdit(QStringLiteral("Image Opacity"));
    drainMainQueue();
    EXPECT_FALSE(w.canvas().liveImage());
    EXPECT_FALSE(w.canvas().overlay().livePreview);

    const auto edited = selectedPicture(w);
    ASSERT_TRUE(edited);
    // Committing puts a new annotation with the same id on the page instead of changing the old
    // one. The old object keeps its former opacity, and undo simply puts it back.
    ASSERT_NE(edited, picture);
    EXPECT_EQ(edited->id(), picture->id());
    EXPECT_NEAR(edited->edits().opacity, 0.05, 1e-9);
    EXPECT_TRUE(w.isOn(0, edited));
    EXPECT_FALSE(w.isOn(0, picture));
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Image Opacity"));

    w.state->undo();
    EXPECT_TRUE(w.isOn(0, picture));
    EXPECT_FALSE(w.isOn(0, edited));
    // Two opacity updates were made, yet one undo already leads back to the step that added the
    // picture. The updates themselves record nothing; the commit records one step.
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Add Image"));
    w.state->redo();
    EXPECT_TRUE(w.isOn(0, edited));
}

TEST(LiveImageEdit, RotationIsWrappedAndTheFrameTurnsAboutTheCentre)
{
    const struct {
        // Stored angles lie above -180 and go up to and including 180, in whole turns from the
        // angle asked for. So 190 - 360 = -170, -180 + 360 = 180, 540 - 360 = 180 and -450 + 360 =
        // -90.
        double degrees, stored;
        bool sideways;
    } cases[] = {{190, -170, false}, {-180, 180, false}, {540, 180, false}, {90, 90, true}, {-450, -90, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        ToolsWindow w;
        const auto picture = placeSelectedPicture(w);
        ASSERT_TRUE(picture && w.canvas().beginLiveImageEdit());
        const Rect before = picture->bounds();
        w.canvas().updateLiveImageRotation(c.degrees);
        // A reference into the running edit, so it may only be read before the commit below ends
        // that edit.
        const auto &live = *w.canvas().liveImage();
        EXPECT_NEAR(live.edits.rotation, c.stored, 1e-9);
        // After a quarter turn the frame swaps its sides: 200 × 100 becomes 100 wide and 200 high
        // around the same centre.
        if (c.sideways) {
            EXPECT_NEAR(live.rect.width(), before.height(), 1e-6);
            EXPECT_NEAR(live.rect.height(), before.width(), 1e-6);
        }
        EXPECT_NEAR(live.rect.midX(), before.midX(), 1e-6);
        EXPECT_NEAR(live.rect.midY(), before.midY(), 1e-6);
        // The outline follows the live frame, without handles.
        const QRectF outline = w.canvas().convertRectFromPage(live.rect, *w.page(0)).adjusted(-3, -3, 3, 3);
        ASSERT_TRUE(w.canvas().overlay().selectionPreview);
        // The outline is the live frame in view coordinates, grown by 3 on each side. Being
        // compared exactly, it has to come from the same conversion as here.
        EXPECT_EQ(w.canvas().overlay().selectionPreview->rect, outline);
        EXPECT_TRUE(w.canvas().overlay().extraHandles.empty());
        w.canvas().commitLiveImageEdit(QStringLiteral("Rotate Image"));
        EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Rotate Image"));
        EXPECT_NEAR(selectedPicture(w)->edits().rotation, c.stored, 1e-9);
    }
}

TEST(LiveImageEdit, EndingWhereItBeganOrDeselectingLeavesThePictureAsItWas)
{
    // Two ways to end without a result: one commits values equal to the starting ones, the other
    // clicks elsewhere and makes no commit call.
    for (const bool deselect : {false, true}) {
        SCOPED_TRACE(deselect ? "deselected" : "back to the start");
        ToolsWindow w;
        const auto picture = placeSelectedPicture(w);
        ASSERT_TRUE(picture && w.canvas().beginLiveImageEdit());
        // Both values are moved away from their defaults first, so there is a real change to take
        // back or to drop.
        w.canvas().updateLiveImageRotation(40);
        w.canvas().updateLiveImageOpacity(0.3);
        if (deselect) {
            w.click(w.at(0, {40, 40}));
            EXPECT_FALSE(w.canvas().selectedAnnotation());
        } else {
            w.canvas().updateLiveImageRotation(0);
            w.canvas().updateLiveImageOpacity(1);
            w.canvas().commitLiveImageEdit(QStringLiteral("Rotate Image"));
            // The very same object is still selected. A commit that changes nothing does not swap
            // in a new annotation, unlike one that does.
            EXPECT_EQ(w.canvas().selectedAnnotation(), picture);
        }
        EXPECT_FALSE(w.canvas().liveImage());
        EXPECT_FALSE(w.canvas().overlay().livePreview);
        EXPECT_TRUE(w.isOn(0, picture));
        EXPECT_EQ(picture->edits(), ImageEdits{});
        EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Add Image"));
    }
}

TEST(LiveImageEdit, AHandleDragDuringALiveEditPutsThePictureBackBeforeResizingIt)
{
    ToolsWindow w;
    w.use(AnnotationTool::select);
    const auto picture = placeSelectedPicture(w);
    ASSERT_TRUE(picture && w.canvas().beginLiveImageEdit());
    w.canvas().updateLiveImageOpacity(0.4);
    const Rect before = picture->bounds();
    // Page coordinates have y pointing up, so the largest x with the smallest y is the lower right
    // corner. Dragging it 40 to the right widens the picture.
    const QPoint corner = w.at(0, {before.maxX(), before.minY()});
    w.drag(corner, corner + QPoint(40, 0));
    EXPECT_FALSE(w.canvas().liveImage());
    const auto resized = selectedPicture(w);
    ASSERT_TRUE(resized);
    EXPECT_TRUE(w.isOn(0, resized));
    EXPECT_GT(resized->bounds().width(), before.width());
    // The opacity of 0.4 from the unfinished edit is dropped. The resize starts from the picture
    // as it was before the live edit, and one undo is enough to get that picture back.
    EXPECT_EQ(resized->edits(), ImageEdits{});
    EXPECT_EQ(w.history().undoActionName(), QStringLiteral("Resize"));
    w.state->undo();
    EXPECT_TRUE(w.isOn(0, picture));
    EXPECT_FALSE(w.isOn(0, resized));
}

TEST(LiveImageEdit, IsRefusedWithoutASelectedPictureOrOnARotatedPage)
{
    ToolsWindow w;
    EXPECT_FALSE(w.canvas().beginLiveImageEdit());
    // A rectangle is drawn and selected to show that having a selection is not enough; it has to
    // be a picture.
    w.use(AnnotationTool::rectangle);
    w.drag(w.at(0, {100, 100}), w.at(0, {200, 200}));
    w.use(AnnotationTool::select);
    w.click(w.at(0, {150, 150}));
    ASSERT_TRUE(w.canvas().selectedAnnotation());
    EXPECT_FALSE(w.canvas().beginLiveImageEdit());

    const auto picture = placeSelectedPicture(w);
    ASSERT_TRUE(picture);
    // The picture remains selected, so the rotation of the page is the only thing left that can
    // cause the refusal.
    livePage(w.page(0))->setRotation(90);
    EXPECT_FALSE(w.canvas().beginLiveImageEdit());
    // Beginning a live edit takes the picture off the page, so a refusal must come before that
    // step or the picture would be lost from view.
    EXPECT_TRUE(w.isOn(0, picture));
}

} // namespace
