// The picture menu on the real canvas with the real engine: a picture the engine sees as a
// page object is changed in the content; one it cannot reach (drawn inside a form) is
// covered, and says so. The menu itself is drawn in light and dark for a look.
#include "ItemsWindow.h"

#include "canvas/ImageStampAnnotation.h"
#include "canvas/MarkupPDFView.h"
#include "editing/ComponentEditingController.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "support/HandWrittenPdf.h"

#include <QDir>
#include <QMenu>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// The 2 × 2 picture drawn on kPictureRect from inside a form, where the engine lists only
// the form, not the picture; the page is dark grey around it when `dark`.
QByteArray picturePdfInForm(bool dark = false)
{
    // Three bytes for each of 2 × 2 pixels make 12, the amount that /Width 2, /Height 2,
    // /DeviceRGB and 8 bits per component promise below; change them together.
    const QByteArray pixels = QByteArray::fromHex("ff000000ff000000ffffff00");
    // The grey fill has to come before the form is drawn, since later content paints over earlier.
    // The page names only /Fm1; /Im1 appears in the form's own resources alone.
    const QByteArray page = QByteArray(dark ? "0.2 g 0 0 612 792 re f\n" : "") + "q /Fm1 Do Q\n";
    // The matrix stretches the unit square an image is drawn in to 120 × 90 and puts its corner at
    // (100, 380). The form has no /Matrix and its /BBox is the whole page, so these are page
    // coordinates too.
    const QByteArray form = "q 120 0 0 90 100 380 cm /Im1 Do Q\n";
    // References such as 5 0 R rely on the order of this list: catalog 1, page tree 2, page 3,
    // page content 4, form 5, image 6. An object inserted in the middle would shift every number
    // after it.
    return pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Fm1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(page.size()) + " >>\nstream\n" + page + "\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /Im1 6 0 R >> >> /Length "
            + QByteArray::number(form.size()) + " >>\nstream\n" + form + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length "
            + QByteArray::number(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
    });
}

// Double-clicks the picture and returns its menu.
QMenu *openMenu(ItemsWindow &w)
{
    // The centre is the point pictureComponent() asks about as well, so the menu and the component
    // found there concern the same picture. Callers check the returned pointer before using it.
    QTest::mouseDClick(w.viewport(), Qt::LeftButton, {}, w.at(kPictureRect.center()));
    drainMainQueue();
    return w.editor().pictureMenu();
}

QStringList titles(const QMenu &menu)
{
    QStringList result;
    // Separators have no text to compare, so each one becomes a dash; one list comparison then
    // covers the wording, the order and the grouping.
    for (const QAction *action : menu.actions())
        result << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return result;
}

// Asks the editor what lies under the picture's centre and gives nothing unless that is an image
// component. The tests use it both to read the picture's bounds and to see whether it can still be
// edited after a cover or an undo.
std::optional<EditableComponent> pictureComponent(ItemsWindow &w)
{
    const auto target = w.editor().hitTarget(w.at(kPictureRect.center()));
    if (!target || !target->component || target->component->kind() != EditableComponentKind::image)
        return std::nullopt;
    return target->component;
}

// Only the proportions of `size` matter to the callers, which check how the picture is fitted. The
// returned path goes into chosenFiles; a second call with the same name writes over the first
// file.
QString writePicture(const QSize &size, const QString &name)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = QDir::temp().filePath(name);
    image.save(path);
    return path;
}

} // namespace

TEST(PictureActions, MenuOfAPageObjectSelectsItForMovingAndIsDrawnInBothThemes)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    QMenu *menu = openMenu(w);
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu), (QStringList{QStringLiteral("Move or Resize Picture"), QStringLiteral("—"),
                                          QStringLiteral("Replace Image…"), QStringLiteral("Remove Image")}));
    // Opening the menu is enough to set the pending image; no action has been chosen yet.
    ASSERT_TRUE(w.editor().pendingImage());
    EXPECT_EQ(w.editor().pendingImage()->component.kind(), EditableComponentKind::image);

    const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-picture-menu"));
    QDir().mkpath(pictures);
    // Light has to come first: each pass starts from the palette the menu has at that moment, so
    // after a dark pass the light one would inherit the dark colours.
    for (const bool dark : {false, true}) {
        QPalette palette = menu->palette();
        if (dark) {
            palette.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2a));
            palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
            palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
            palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
            palette.setColor(QPalette::Base, QColor(0x28, 0x28, 0x28));
        }
        menu->setPalette(palette);
        const QImage picture = menu->grab().toImage();
        // The test only requires that something was drawn; the saved files are there to be looked
        // at.
        ASSERT_FALSE(picture.isNull());
        picture.save(pictures + (dark ? QStringLiteral("/dark.png") : QStringLiteral("/light.png")));
    }

    // Triggered by position: the title check above has shown that the first entry is the move or
    // resize one.
    menu->actions().front()->trigger();
    menu->close();
    drainMainQueue();
    ASSERT_TRUE(w.editor().selectedShape());
    EXPECT_TRUE(w.editor().selectedShape()->shape.isImage);
    EXPECT_EQ(w.canvas().overlay().pageShapeHandles.size(), 8u);
    // Selecting is not an edit, so it must not leave an undo step.
    EXPECT_FALSE(w.undo().canUndo());
}

TEST(PictureActions, ReplacingAPageObjectFitsTheNewPictureAndLeavesTwoSteps)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    // Without this check, the later one that no shape is near the rectangle could pass on a page
    // that never had the picture.
    ASSERT_TRUE(w.shapeNear(kPictureRect));
    // Taken before any change, so that the last line can ask for an identical rendering after both
    // undo steps.
    const QImage originalRender = w.page()->render(PdfRenderOptions::atScale(1));
    // Twice as wide as high into a 120 × 90 place: 120 × 60, centred, touching left and right.
    const std::optional<EditableComponent> old = pictureComponent(w);
    ASSERT_TRUE(old);
    const Rect place = old->bounds;
    w.chosenFiles = {writePicture(QSize(80, 40), QStringLiteral("picture-wide.png"))};
    QMenu *menu = openMenu(w);
    ASSERT_TRUE(menu);
    w.editor().replaceImageAction();
    menu->close();
    drainMainQueue();
    // A single annotation means there is no cover: the old picture has left the content, so
    // nothing needs hiding.
    ASSERT_EQ(w.page()->annotations().size(), 1u);
    const auto stamp = std::dynamic_pointer_cast<ImageStampAnnotation>(w.page()->annotations().front());
    ASSERT_TRUE(stamp);
    const Rect frame = stamp->bounds();
    EXPECT_NEAR(frame.minX(), place.minX(), 0.01);
    EXPECT_NEAR(frame.maxX(), place.maxX(), 0.01);
    // The scale is the smaller of 120 / 80 = 1.5 and 90 / 40 = 2.25, so 80 × 40 becomes 120 × 60,
    // with 15 points free above and below.
    EXPECT_NEAR(frame.height(), place.width() / 2, 0.01);
    EXPECT_NEAR(frame.midY(), place.midY(), 0.01);
    // The stamp standing in the same place is an annotation and does not count as a shape of the
    // page content.
    EXPECT_FALSE(w.shapeNear(kPictureRect));

    // Undo once: the new picture goes, and the page shows no picture at all.
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Place Replacement Picture"));
    w.state->undo();
    drainMainQueue();
    EXPECT_TRUE(w.page()->annotations().empty());
    EXPECT_FALSE(w.shapeNear(kPictureRect));
    // Undo again: the old picture is back.
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Replace Picture"));
    w.state->undo();
    drainMainQueue();
    EXPECT_TRUE(w.shapeNear(kPictureRect));
    EXPECT_EQ(w.page()->render(PdfRenderOptions::atScale(1)), originalRender);
}

TEST(PictureActions, AFileThatIsNoPictureIsNamedAndChangesNothing)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    // The name ends like a picture's but the content is plain text, so the refusal has to come
    // from reading the file and not from its extension.
    const QString path = writeTemp("this is not a picture", QStringLiteral("holiday.png"));
    w.chosenFiles = {path};
    const QByteArray before = w.bytes();
    QMenu *menu = openMenu(w);
    ASSERT_TRUE(menu);
    w.editor().replaceImageAction();
    menu->close();
    drainMainQueue();
    ASSERT_EQ(w.alerts.size(), 1u);
    EXPECT_TRUE(w.alerts.front().messageText.contains(QStringLiteral("holiday.png")));
    EXPECT_EQ(w.bytes(), before);
    EXPECT_TRUE(w.page()->annotations().empty());
    EXPECT_FALSE(w.undo().canUndo());

    // A cancelled panel ends silently.
    w.chosenFiles = {};
    // The count stays at the one alert from the unreadable file above, so the empty answer has
    // added none.
    w.editor().replaceImageAction();
    EXPECT_EQ(w.alerts.size(), 1u);
    EXPECT_FALSE(w.undo().canUndo());
}

TEST(PictureActions, RemovingAPageObjectTakesItOutOfTheContent)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    QMenu *menu = openMenu(w);
    ASSERT_TRUE(menu);
    // The return value tells the two outcomes apart: `removed` when the picture has left the
    // content, `coveredOnly` when it is merely hidden.
    EXPECT_EQ(w.editor().removeImageAction(), ComponentEditingController::PictureRemoval::removed);
    menu->close();
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Remove Picture"));
    EXPECT_FALSE(w.shapeNear(kPictureRect));
    // Looks at the document's written bytes, not at the editor's own shape list, so a picture
    // dropped only from that list would still be found here.
    EXPECT_FALSE(engineObjectTypes(w.bytes(), 0).contains(kEngineObjectImage));
    EXPECT_TRUE(w.page()->annotations().empty());
}

TEST(PictureActions, APictureTheEngineCannotReachIsOnlyCovered)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w(picturePdfInForm());
    // These two checks set up the case: the engine's shape list lacks the picture while the page
    // analysis has it, and that difference leads to the covering route.
    ASSERT_FALSE(w.shapeNear(kPictureRect));
    ASSERT_TRUE(pictureComponent(w)) << "the page analysis finds the picture inside the form";
    QMenu *menu = openMenu(w);
    ASSERT_TRUE(menu);
    EXPECT_EQ(titles(*menu).front(), QStringLiteral("Make Movable & Resizable"));
    EXPECT_EQ(w.editor().removeImageAction(), ComponentEditingController::PictureRemoval::coveredOnly);
    menu->close();
    drainMainQueue();
    // The covering route names its step "Remove Image"; taking out a page object gives "Remove
    // Picture".
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Remove Image"));
    ASSERT_EQ(w.page()->annotations().size(), 1u);
    const std::shared_ptr<PdfAnnotation> cover = w.page()->annotations().front();
    EXPECT_EQ(cover->type(), QStringLiteral("Square"));
    EXPECT_EQ(cover->interiorColor().rgb(), QColor(Qt::white).rgb());
    EXPECT_FALSE(pictureComponent(w)) << "hidden from editing while covered";
    // Still in the file's content underneath.
    const ToolResult listed = runTool(
        QStringLiteral("mutool"), {QStringLiteral("show"), writeTemp(w.bytes(), QStringLiteral("covered.pdf")),
                                   QStringLiteral("trailer/Root/Pages/Kids/1/Resources/XObject/Fm1/Resources/XObject/Im1")});
    // The path follows the form's resources down to /Im1. /Kids has one entry, so the 1 in the
    // path counts from one. Without the tool the test stops here.
    ASSERT_TRUE(listed.available);
    EXPECT_TRUE(listed.output.contains("/Image")) << listed.output.constData();

    w.state->undo();
    drainMainQueue();
    EXPECT_TRUE(w.page()->annotations().empty());
    EXPECT_TRUE(pictureComponent(w)) << "editable again";
}

TEST(PictureActions, MakeMovableCutsTheRenderingIntoAStampOverADarkCover)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w(picturePdfInForm(true));
    // Starts from another tool so that the check for the select tool at the end proves a switch.
    w.state->setSelectedTool(AnnotationTool::text);
    drainMainQueue();
    // Read before the action, because a covered picture is no longer found by a hit test.
    const std::optional<EditableComponent> picture = pictureComponent(w);
    ASSERT_TRUE(picture);
    QMenu *menu = openMenu(w);
    ASSERT_TRUE(menu);
    w.editor().makeMovableAction();
    menu->close();
    drainMainQueue();
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Make Image Movable"));
    ASSERT_EQ(w.page()->annotations().size(), 2u);
    // The order matters: annotations are painted from first to last, so the cover must precede the
    // stamp or it would hide it.
    const std::shared_ptr<PdfAnnotation> cover = w.page()->annotations()[0];
    const auto stamp = std::dynamic_pointer_cast<ImageStampAnnotation>(w.page()->annotations()[1]);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(cover->type(), QStringLiteral("Square"));
    // The page's dark grey (0.2), not white.
    EXPECT_NEAR(cover->interiorColor().redF(), 0.2, 0.02);
    // A negative inset enlarges: the cover reaches half a point past the picture on each side, so
    // 120 × 90 would give 121 × 91.
    EXPECT_EQ(cover->bounds(), picture->bounds.insetBy(-0.5, -0.5));
    EXPECT_NEAR(stamp->bounds().width(), picture->bounds.width(), 0.5);
    EXPECT_NEAR(stamp->bounds().height(), picture->bounds.height(), 0.5);
    EXPECT_TRUE(w.canvas().addedAnnotations().count(stamp));
    EXPECT_EQ(w.state->selectedTool(), AnnotationTool::select);
}

TEST(PictureActions, ReplacingAPictureTheEngineCannotReachCoversItWithTheNewOne)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w(picturePdfInForm());
    const std::optional<EditableComponent> picture = pictureComponent(w);
    ASSERT_TRUE(picture);
    // Taller than wide into a 120 × 90 place: 45 × 90, centred, touching top and bottom.
    w.chosenFiles = {writePicture(QSize(20, 40), QStringLiteral("picture-tall.png"))};
    QMenu *menu = openMenu(w);
    ASSERT_TRUE(menu);
    w.editor().replaceImageAction();
    menu->close();
    drainMainQueue();
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Replace Image"));
    ASSERT_EQ(w.page()->annotations().size(), 2u);
    EXPECT_EQ(w.page()->annotations()[0]->type(), QStringLiteral("Square"));
    const auto stamp = std::dynamic_pointer_cast<ImageStampAnnotation>(w.page()->annotations()[1]);
    ASSERT_TRUE(stamp);
    EXPECT_NEAR(stamp->bounds().minY(), picture->bounds.minY(), 0.01);
    EXPECT_NEAR(stamp->bounds().maxY(), picture->bounds.maxY(), 0.01);
    // Here the height limits: the smaller of 120 / 20 = 6 and 90 / 40 = 2.25 gives 45 × 90, with
    // 37.5 points free at left and right.
    EXPECT_NEAR(stamp->bounds().width(), picture->bounds.height() / 2, 0.01);
    EXPECT_NEAR(stamp->bounds().midX(), picture->bounds.midX(), 0.01);
    // One undo takes away cover and stamp together, whereas replacing a page object needs two.
    w.state->undo();
    drainMainQueue();
    EXPECT_TRUE(w.page()->annotations().empty());
    EXPECT_TRUE(pictureComponent(w));
}
