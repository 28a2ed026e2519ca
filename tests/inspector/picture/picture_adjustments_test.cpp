// The picture section on a real canvas: every button and menu replaces the selected picture
// with one carrying the new edits as one named step (none when nothing changes), slider drags
// preview live and record once on release, what the section shows follows the selection's
// edits, and a saved file shows the new opacity and turn to pdftoppm.
#include "inspector/EditorsWindow.h"

#include "canvas/ImageAsset.h"
#include "canvas/ImageStampAnnotation.h"
#include "canvas/MarkupPDFView.h"
#include "inspector/GeneralInspector.h"
#include "inspector/ImageInspectorSection.h"
#include "inspector/InspectorView.h"

#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

const QColor kRed(220, 0, 0);

// The section is a child of `panel`, which deletes it, so the raw pointer needs no cleanup. As a
// member, `panel` is destroyed before the EditorsWindow base, and the section thus goes before the
// window it works on.
struct PictureWindow : EditorsWindow {
    ImageInspectorSection *section;
    QWidget panel;

    PictureWindow() : EditorsWindow(shapesPdf())
    {
        // Three times as wide as high, so a quarter turn shows in the bounds: about 120 by 40
        // points becomes about 40 by 120. The single flat colour lets the saved-file test count
        // pixels of the picture.
        QImage photo(120, 40, QImage::Format_RGB32);
        photo.fill(kRed);
        // Placed 120 points wide, in the empty upper part of the page, and selected.
        canvas().placeStamp(std::make_shared<ImageAsset>(photo), QStringLiteral("Add Image"), page(), 120, {306, 700});
        // Work queued by placing the picture runs before the section is built on the state; the
        // second drain below does the same for what building and showing it queued.
        drainMainQueue();
        section = new ImageInspectorSection(state, &panel);
        panel.resize(300, 420);
        section->resize(300, 420);
        panel.show();
        drainMainQueue();
    }
    // Null when nothing is selected and also when the selection is another kind of annotation,
    // since the cast fails then.
    std::shared_ptr<ImageStampAnnotation> picture() const
    {
        return std::dynamic_pointer_cast<ImageStampAnnotation>(canvas().selectedAnnotation());
    }
    // Without a selected picture this gives default edits, so a test that must tell the two apart
    // checks picture() first.
    ImageEdits edits() const { return picture() ? picture()->edits() : ImageEdits(); }
    // Position in the undo history. The tests compare it with an earlier reading, so what was
    // recorded during setup does not matter.
    qint64 steps() const { return tab->history().changeIndex(); }
    // Goes through the section like a button does and can therefore record a step itself. Read
    // steps() after this call, not before, when counting what a later action records.
    void setRotation(double degrees)
    {
        section->applyChange([degrees](ImageEdits &e) { e.rotation = degrees; }, QStringLiteral("Rotate Image"));
        drainMainQueue();
    }
    // Drags the slider's handle by `dx` pixels with the mouse.
    static void dragSlider(QSlider *slider, int dx)
    {
        // The press has to land on the handle, because a press on the groove beside it is not a
        // drag. Two moves are sent, so a drag passes through a value in between; a section that
        // recorded on each move would show up as more than one step.
        const QPoint from = sliderHandleCenter(*slider);
        QTest::mousePress(slider, Qt::LeftButton, {}, from);
        QTest::mouseMove(slider, from + QPoint(dx / 2, 0));
        QTest::mouseMove(slider, from + QPoint(dx, 0));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, from + QPoint(dx, 0));
        drainMainQueue();
    }
};

} // namespace

TEST(PictureAdjustments, ButtonsAndMenuEditThePictureAsNamedSteps)
{
    PictureWindow w;
    ASSERT_TRUE(w.picture());
    ASSERT_TRUE(w.section->body()->isVisible());
    // The cases run in order on one picture and build on each other. "flip up" expects flipH as
    // well because "flip across" has just set it, and "reset" has the turn, both flips and the
    // quality to clear. A start rotation of 0 means "leave the rotation as it is", so the flips
    // run with the -90 left by the case before. Moving a case changes what the later ones see.
    const struct {
        const char *what;
        double startRotation;
        std::function<void()> act;
        QString action;
        std::function<bool(const ImageEdits &)> holds;
    } cases[] = {
        {"left from 90", 90, [&] { QTest::mouseClick(w.section->rotateLeftButton(), Qt::LeftButton); }, "Rotate Image",
         [](const ImageEdits &e) { return e.rotation == 0; }},
        // -180 is stored as 180.
        {"left from -90", -90, [&] { QTest::mouseClick(w.section->rotateLeftButton(), Qt::LeftButton); },
         "Rotate Image", [](const ImageEdits &e) { return e.rotation == 180; }},
        {"right from 180", 180, [&] { QTest::mouseClick(w.section->rotateRightButton(), Qt::LeftButton); },
         "Rotate Image", [](const ImageEdits &e) { return e.rotation == -90; }},
        {"flip across", 0, [&] { QTest::mouseClick(w.section->flipHorizontalButton(), Qt::LeftButton); }, "Flip Image",
         [](const ImageEdits &e) { return e.flipH && !e.flipV; }},
        {"flip up", 0, [&] { QTest::mouseClick(w.section->flipVerticalButton(), Qt::LeftButton); }, "Flip Image",
         [](const ImageEdits &e) { return e.flipH && e.flipV; }},
        {"quality",
         0,
         [&] {
             // Setting the index from code does not emit activated(), which Qt keeps for a choice
             // by the user, so the signal is sent by hand after it.
             w.section->qualityMenu()->setCurrentIndex(2);
             emit w.section->qualityMenu()->activated(2);
         },
         "Image Quality", [](const ImageEdits &e) { return e.quality == ImageQuality::sharp; }},
        {"reset", 0, [&] { QTest::mouseClick(w.section->resetImageButton(), Qt::LeftButton); }, "Reset Image",
         [](const ImageEdits &e) { return e == ImageEdits(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Setting up may or may not record a step: "right from 180" starts on the 180 left by the
        // case before, so nothing changes there. The count below is taken afterwards and holds
        // either way.
        if (c.startRotation != 0)
            w.setRotation(c.startRotation);
        // Holding the old picture keeps its address from being used again, so the pointer
        // comparison below proves that a new object took its place.
        const auto before = w.picture();
        const qint64 steps = w.steps();
        c.act();
        drainMainQueue();
        EXPECT_EQ(w.steps(), steps + 1);
        EXPECT_EQ(w.undo().undoActionName(), c.action);
        EXPECT_NE(w.picture(), before);
        EXPECT_TRUE(c.holds(w.edits()));
        // The state keeps its own copy of the selected picture's edits for the section to show; it
        // has to agree with the picture after each step.
        EXPECT_EQ(w.state->selectedImageEdits(), w.edits());
    }
    // What is already set records nothing: the same quality, Reset Image on default edits (it
    // still ends crop mode).
    w.state->setIsCroppingImage(true);
    const qint64 steps = w.steps();
    const int balanced = w.section->qualityMenu()->findText(QStringLiteral("Balanced"));
    emit w.section->qualityMenu()->activated(balanced);
    // Disabled on default edits; pressed anyway, it must still record nothing.
    EXPECT_FALSE(w.section->resetImageButton()->isEnabled());
    // A disabled button swallows the click, so it is enabled by hand to let the click reach the
    // handler.
    w.section->resetImageButton()->setEnabled(true);
    QTest::mouseClick(w.section->resetImageButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(w.steps(), steps);
    EXPECT_FALSE(w.state->isCroppingImage());

    // Undo brings back the picture before the reset.
    w.state->undo();
    drainMainQueue();
    // One undo is enough because the two actions above recorded nothing: the reset is still the
    // latest step, and before it the quality was sharp.
    EXPECT_EQ(w.edits().quality, ImageQuality::sharp);
}

TEST(PictureAdjustments, SliderDragsPreviewLiveAndRecordOnceOnRelease)
{
    PictureWindow w;
    const qint64 start = w.steps();
    QSlider *opacity = w.section->opacitySlider();
    ASSERT_EQ(opacity->value(), 1000);
    // Full opacity stands at 1000, so the drag has to go left to change anything.
    PictureWindow::dragSlider(opacity, -opacity->width() / 2);
    // Once the mouse is released, the preview must be over in both places, in the section and on
    // the canvas. The picture itself then carries the new opacity.
    EXPECT_FALSE(w.section->liveActive());
    EXPECT_FALSE(w.canvas().liveImage());
    EXPECT_EQ(w.steps(), start + 1);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Image Opacity"));
    EXPECT_LT(w.edits().opacity, 0.8);
    // 0.05 is the lowest opacity the drag may reach; the picture cannot be dragged to invisible.
    EXPECT_GE(w.edits().opacity, 0.05);
    EXPECT_NEAR(w.edits().opacity, w.section->opacity(), 0.002);

    // The angle starts at 0 with negative angles to the left, so a drag to the right gives a
    // positive one. The exact angle depends on the slider's width in pixels, hence the loose check
    // for more than 10.
    PictureWindow::dragSlider(w.section->angleSlider(), w.section->angleSlider()->width() / 5);
    EXPECT_EQ(w.steps(), start + 2);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Rotate Image"));
    EXPECT_GT(w.edits().rotation, 10);

    // Without a drag (the keyboard) the value is a change of its own: Home is -180, stored as 180.
    w.section->angleSlider()->setFocus();
    QTest::keyClick(w.section->angleSlider(), Qt::Key_Home);
    drainMainQueue();
    EXPECT_EQ(w.edits().rotation, 180);
    EXPECT_EQ(w.section->angleLabel()->text(), QStringLiteral("Rotate: 180°"));
}

TEST(PictureAdjustments, WhatTheSectionShowsFollowsTheSelectedEdits)
{
    // A state with no window or canvas behind it. The test sets the selection's kind and edits
    // itself, which lets it try combinations one at a time.
    auto state = AppState::create();
    ImageInspectorSection section(state);
    section.resize(300, 420);
    // isVisible() is false for a child of a hidden widget, so without this the checks for a hidden
    // body would pass for the wrong reason.
    section.show();
    // Nothing selected, or a picture without edits: nothing shown.
    EXPECT_FALSE(section.body()->isVisible());
    // The body needs both an image as the selected kind and edits to show. Each is tried without
    // the other first, then both together.
    state->setSelectedObjectKind(EditorObjectKind::image);
    EXPECT_FALSE(section.body()->isVisible());
    state->setSelectedObjectKind(EditorObjectKind::text);
    state->setSelectedImageEdits(ImageEdits());
    EXPECT_FALSE(section.body()->isVisible());
    state->setSelectedObjectKind(EditorObjectKind::image);
    EXPECT_TRUE(section.body()->isVisible());

    const auto edits = [](double rotation, double crop, double opacity) {
        ImageEdits e;
        e.rotation = rotation;
        e.cropLeft = crop;
        e.cropTop = crop;
        e.cropRight = crop;
        e.cropBottom = crop;
        e.opacity = opacity;
        return e;
    };
    const QString resizeHint = QStringLiteral(
        "Drag a corner to resize, a side to stretch (Shift on a corner stretches too). Use Crop to trim.");
    // Labels round while the controls work with small tolerances. 0.125 is 12.5% and reads 13%;
    // 179.6 reads 180°, and -270 is shown as the equal turn of 90°. A rotation of 0.005 still
    // counts as none and leaves Crop enabled, while 0.02 turns it off though the label reads 0° in
    // both cases. In the same way a crop of 0.0004 does not bring up the crop reset, but 0.0006
    // does.
    const struct {
        ImageEdits edits;
        QString opacity;
        QString angle;
        bool cropEnabled;
        bool resetShown;
        QString hint;
    } cases[] = {
        {edits(0, 0, 0.125), "Opacity: 13%", "Rotate: 0°", true, false, resizeHint},
        {edits(0.005, 0.0004, 1), "Opacity: 100%", "Rotate: 0°", true, false, resizeHint},
        {edits(0.02, 0.0006, 0.05), "Opacity: 5%", "Rotate: 0°", false, true,
         QStringLiteral("Set rotation to 0° to crop.")},
        {edits(179.6, 0, 1), "Opacity: 100%", "Rotate: 180°", false, false,
         QStringLiteral("Set rotation to 0° to crop.")},
        {edits(-270, 0, 1), "Opacity: 100%", "Rotate: 90°", false, false,
         QStringLiteral("Set rotation to 0° to crop.")},
    };
    for (const auto &c : cases) {
        state->setSelectedImageEdits(c.edits);
        EXPECT_EQ(section.opacityLabel()->text(), c.opacity);
        EXPECT_EQ(section.angleLabel()->text(), c.angle);
        EXPECT_EQ(section.cropButton()->isEnabled(), c.cropEnabled) << c.angle.toStdString();
        EXPECT_EQ(section.resetCropButton()->isVisible(), c.resetShown);
        EXPECT_EQ(section.cropHint()->text(), c.hint);
        // True even for the second case, which looks untouched with 100% and 0°: the tolerances
        // for cropping do not apply to Reset Image, and edits that differ at all from the defaults
        // enable it.
        EXPECT_TRUE(section.resetImageButton()->isEnabled());
    }
    // Default edits turn Reset Image off. They also bring the rotation back to 0, which enables
    // Crop again for the click further down; after the last case it would still be disabled.
    state->setSelectedImageEdits(ImageEdits());
    EXPECT_FALSE(section.resetImageButton()->isEnabled());
    // The expected text is built with the same locale call, since the decimal mark depends on the
    // machine. Units are decimal: in an English locale 48213 reads 48.2 kB and 3500000 reads 3.5
    // MB.
    for (const qint64 bytes : {qint64(0), qint64(48213), qint64(3500000)}) {
        state->setSelectedImageBytes(bytes);
        EXPECT_EQ(section.bytesLabel()->text(), QStringLiteral("Adds about ")
                                                    + QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat)
                                                    + QStringLiteral(" to the file"));
    }

    // Without a canvas the picture buttons do nothing, while crop mode still toggles and
    // Reset Image still ends it.
    QTest::mouseClick(section.cropButton(), Qt::LeftButton);
    EXPECT_TRUE(state->isCroppingImage());
    EXPECT_EQ(section.cropButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(section.cropHint()->text(), QStringLiteral("Drag any edge or corner of the picture. Cropped parts are "
                                                         "kept, so you can widen it again."));
    // An opacity other than the default keeps Reset Image enabled, so the click below gets
    // through. It also gives the last check something to lose: a reset that changed the state
    // without a canvas would put it back to 1.
    state->setSelectedImageEdits(edits(0, 0, 0.5));
    QTest::mouseClick(section.rotateLeftButton(), Qt::LeftButton);
    QTest::mouseClick(section.resetImageButton(), Qt::LeftButton);
    EXPECT_FALSE(state->isCroppingImage());
    EXPECT_EQ(state->selectedImageEdits(), edits(0, 0, 0.5));
}

TEST(PictureAdjustments, TheSavedFileShowsTheNewOpacityAndTurn)
{
    PictureWindow w;
    const Rect before = w.picture()->bounds();
    QTest::mouseClick(w.section->rotateRightButton(), Qt::LeftButton);
    drainMainQueue();
    w.section->applyChange([](ImageEdits &e) { e.opacity = 0.4; }, QStringLiteral("Image Opacity"));
    drainMainQueue();
    // Measured after both changes, so the swap of width and height also shows that the opacity
    // step kept the turn.
    const Rect after = w.picture()->bounds();
    EXPECT_NEAR(after.width(), before.height(), 1);
    EXPECT_NEAR(after.height(), before.width(), 1);

    const QImage page = EditorsWindow::rendered(w.save());
    // Red at 0.4 over white: (243, 153, 153); none of the full red is left.
    const QColor faded(243, 153, 153);
    // A strip of 20 by 100 points well inside the turned picture of about 40 by 120, so blended
    // pixels along its edges do not disturb the count.
    const Rect middle(after.midX() - 10, after.midY() - 50, 20, 100);
    EXPECT_GT(EditorsWindow::pixelsNear(page, middle, faded, 25), 1500);
    // Faded and full red differ by 153 in green and blue, far beyond the tolerance of 25, so one
    // cannot be counted as the other.
    EXPECT_EQ(EditorsWindow::pixelsNear(page, after, kRed, 25), 0);
    // The turned picture no longer reaches across its old width.
    EXPECT_EQ(EditorsWindow::pixelsNear(page, Rect(before.minX(), before.midY() - 5, 20, 10), faded, 25), 0);
}

TEST(PictureAdjustments, SectionInLightAndDark)
{
    PictureWindow w;
    // A crop brings up the crop reset button, so that the pictures show it too.
    w.section->applyChange([](ImageEdits &e) { e.cropLeft = 0.1; }, QStringLiteral("Crop"));
    drainMainQueue();
    const auto [light, dark] = picturesInLightAndDark(w.panel, QStringLiteral("picture-section"));
    ASSERT_FALSE(light.isNull());
    EXPECT_TRUE(w.section->resetCropButton()->isVisible());
    // Sampled close to the bottom left corner, where the panel's background shows and no control
    // is expected.
    EXPECT_TRUE(pixelNear(dark.pixel(2, dark.height() - 3), Theme::surface.resolve(Theme::Appearance::dark)));
}

// In the panel the wheel scrolls past the sliders and the quality menu; the picture keeps its edits.
TEST(PictureAdjustments, TheWheelOverTheSectionScrollsThePanel)
{
    PictureWindow w;
    InspectorView panel(w.state, {});
    // Lower than the section's content, so there is something to scroll. With a taller panel the
    // scroll bar would have no range and stay at 0.
    panel.resize(300, 240);
    panel.show();
    drainMainQueue();
    // The panel builds a section of its own. The one in the fixture sits in a plain widget with no
    // scroll area around it and is no use here.
    auto *section = panel.current()->findChild<ImageInspectorSection *>();
    ASSERT_TRUE(section);
    QScrollBar *scroll = panel.scrollArea()->verticalScrollBar();
    const qint64 start = w.steps();
    const ImageEdits before = w.edits();
    // Left to themselves, Qt's sliders and combo boxes take the wheel to change their value, which
    // here would edit the picture while someone scrolls past.
    for (QWidget *control : {static_cast<QWidget *>(section->opacitySlider()),
                             static_cast<QWidget *>(section->angleSlider()),
                             static_cast<QWidget *>(section->qualityMenu())}) {
        // Back to the top for each control, so the scrolling is its own and not left over from the
        // one before.
        scroll->setValue(0);
        turnWheel(control);
        EXPECT_GT(scroll->value(), 0);
    }
    EXPECT_EQ(w.steps(), start);
    EXPECT_EQ(w.edits(), before);
}

// Another document in the window: the picture selected in the first is no longer shown.
TEST(PictureAdjustments, AnotherDocumentTakesThePictureOutOfThePanel)
{
    PictureWindow w;
    InspectorView panel(w.state, {});
    panel.resize(300, 600);
    panel.show();
    drainMainQueue();
    ASSERT_TRUE(panel.current()->findChild<ImageInspectorSection *>());
    // Made from the same PDF data as the first document, so what the panel reacts to is the change
    // of tab and not a different page.
    const auto other = PDFTabDocument::create(QStringLiteral("Other.pdf"), PdfDocument::fromData(shapesPdf()).document);
    // The new tab is in the list before it is made the active one, and the host follows the state.
    // The queue is drained after all three, so the checks see the finished switch.
    w.state->setOpenTabs({w.tab, other});
    w.state->setActiveTabID(other->id());
    w.host->setTab(other);
    drainMainQueue();
    EXPECT_FALSE(w.canvas().selectedAnnotation());
    EXPECT_FALSE(w.state->hasSelectedAnnotation());
    // With nothing selected the panel falls back to the general inspector and no longer holds a
    // picture section.
    EXPECT_TRUE(qobject_cast<GeneralInspector *>(panel.current()));
    EXPECT_FALSE(panel.current()->findChild<ImageInspectorSection *>());
}
