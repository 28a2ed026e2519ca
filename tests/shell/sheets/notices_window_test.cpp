// The strips over the canvas of a real window: the hint for every tool and for a pending
// placement, "Add Image", the cover-mode banner after a real cover-mode edit, and the
// rewrite banner's "Undo", which undoes the step it reports and nothing else; pictures of
// the strips in light and dark.
#include "shell/sheets/SheetsWindow.h"
#include "support/EngineTestBasics.h"

#include "canvas/MarkupPDFView.h"
#include "canvas/PDFKitRepresentedView.h"
#include "editing/ComponentTextEditor.h"
#include "engine/EditableComponentStore.h"
#include "panels/ThemedText.h"
#include "platform/pdf/PdfPage.h"
#include "shell/EditingNotices.h"
#include "shell/ViewerToolbarView.h"
#include "theme/UxButtons.h"
#include "tools/Decorations.h"
#include "tools/ToolTesting.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QPushButton>
#include <QTextEdit>

using namespace qmd;
using namespace qmd::test;

namespace {

class NoticesWindowTest : public SheetsWindowTest {
protected:
    EditingNotices &notices() const { return *content().notices(); }
    // Whether the strip shows once the hint strip has finished moving in or out.
    bool shown(QWidget *strip) const
    {
        drainMainQueue();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return notices().hintAnimation()->state() != QAbstractAnimation::Running; }, 3000));
        return strip->isVisibleTo(&notices());
    }
    MarkupPDFView &canvas() const { return *content().documentArea()->canvas(); }

    // A watermark dark and large enough to change most of the current page: the page's
    // drawing is rewritten and the rewrite banner raised.
    void rewriteCurrentPage()
    {
        DecorationOptions heavy;
        heavy.scope = DecorationOptions::PageScope::current;
        heavy.watermarkOpacity = 1;
        heavy.watermarkColor = Qt::black;
        heavy.watermarkSize = 500;
        heavy.watermarkAngle = 90;
        heavy.watermarkText = QStringLiteral("WWW");
        ASSERT_EQ(applyDecoration(state(), heavy, DecorationOptions::Kind::watermark, QStringLiteral("Add Watermark")),
                  std::nullopt);
        drainMainQueue();
        ASSERT_TRUE(state().rewriteNotice());
    }
    QString firstPageText() const { return document().page(0)->string(); }
};

void press(QAbstractButton *button)
{
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    drainMainQueue();
}

} // namespace

TEST_F(NoticesWindowTest, HintStripFollowsTheToolThePopoverAndThePlacementPrompt)
{
    openDocument(1);
    using T = AnnotationTool;
    const std::pair<T, const char *> cases[] = {
        {T::select, nullptr},
        {T::hand, nullptr},
        {T::text, "Hover over any text, picture or shape to see what's editable, then click or double-click it. "
                  "Return applies, Shift+Return adds a new line, Esc cancels."},
        {T::highlight, "Select text on the page, then click Highlight to apply it."},
        {T::underline, nullptr},
        {T::strike, nullptr},
        {T::squiggly, nullptr},
        {T::draw, "Draw anywhere on the page."},
        {T::rectangle, "Drag on the page to draw the shape."},
        {T::circle, "Drag on the page to draw the shape."},
        {T::arrow, "Drag on the page to draw the shape."},
        {T::straightLine, "Drag on the page to draw the shape."},
        {T::textBox, "Type directly on the page. Return finishes, Shift+Return adds a new line. Press Ctrl+T to add "
                     "another text box."},
        {T::image, "Press Ctrl+I to add an image."},
    };
    for (const auto &[tool, hint] : cases) {
        SCOPED_TRACE(rawValue(tool).toStdString());
        state().setSelectedTool(tool);
        drainMainQueue();
        EXPECT_EQ(shown(notices().hintStrip()), hint != nullptr);
        if (hint)
            EXPECT_EQ(notices().hintStrip()->message(), QString::fromUtf8(hint));
        EXPECT_EQ(shown(notices().addImageButton()), tool == T::image);
    }

    // The edit popover of the text tools takes the strip away; closing it brings it back.
    for (const T tool : {T::text, T::textBox}) {
        state().setSelectedTool(tool);
        state().setIsEditTextPopoverOpen(true);
        drainMainQueue();
        EXPECT_FALSE(shown(notices().hintStrip()));
        state().setIsEditTextPopoverOpen(false);
        drainMainQueue();
        EXPECT_TRUE(shown(notices().hintStrip()));
    }

    // A pending sticky note shows the canvas's prompt with every tool, "Add Image" still with
    // the picture tool.
    state().setSelectedTool(T::hand);
    clickRow(sidebar(), QStringLiteral("Sticky Note"));
    drainMainQueue();
    const QString prompt = QStringLiteral("Click on the page where the sticky note should go. Esc cancels.");
    EXPECT_TRUE(shown(notices().hintStrip()));
    EXPECT_EQ(notices().hintStrip()->message(), prompt);
    state().setSelectedTool(T::image);
    drainMainQueue();
    EXPECT_EQ(notices().hintStrip()->message(), prompt);
    EXPECT_TRUE(shown(notices().addImageButton()));
}

TEST_F(NoticesWindowTest, AddImageCancelledKeepsThePictureToolAndItsHint)
{
    openDocument(1);
    state().setSelectedTool(AnnotationTool::image);
    drainMainQueue();
    ui.openPanelAnswers = {QStringList()};
    press(notices().addImageButton());
    ASSERT_EQ(ui.openPanels.size(), 1u) << "the canvas asks for a picture";
    EXPECT_EQ(state().selectedTool(), AnnotationTool::image);
    EXPECT_EQ(notices().hintStrip()->message(), QStringLiteral("Press Ctrl+I to add an image."));
    EXPECT_FALSE(state().activeTab()->history().canUndo());
}

// A real cover-mode edit: words the page's font cannot write (or any words without the
// engine) go into a box over the old text, and the banner says so until dismissed.
TEST_F(NoticesWindowTest, CoverModeEditShowsTheBannerUntilDismissed)
{
    openDocument(1);
    EXPECT_FALSE(shown(notices().coverBanner()));
    canvas().setScaleFactor(1);
    drainMainQueue();
    auto *editor = dynamic_cast<ComponentEditingController *>(canvas().componentEditing());
    ASSERT_TRUE(editor);
    std::optional<EditableComponent> line;
    for (const EditableComponent &component : editor->store().components(document().page(0), false))
        if (component.text.trimmed() == QStringLiteral("Letter page 1"))
            line = component;
    ASSERT_TRUE(line);
    QTest::mouseDClick(canvas().viewport(), Qt::LeftButton, {},
                       canvas().convertPointFromPage(line->bounds.center(), *document().page(0)).toPoint());
    drainMainQueue();
    ASSERT_TRUE(editor->textEditor());
    QTextEdit *field = editor->textEditor()->textView();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    field->insertPlainText(QStringLiteral("件名 配達"));
    QTest::keyClick(field, Qt::Key_Return);
    drainMainQueue();
    ASSERT_TRUE(state().coverModeNotice());
    EXPECT_TRUE(shown(notices().coverBanner()));
    EXPECT_EQ(notices().coverBanner()->message(),
              QStringLiteral("That edit was applied in cover mode: the old text is hidden, but it is still inside the "
                             "file and can be found by search or copy. To remove text for good, select it and use "
                             "Redact Selection."));
    press(notices().coverDismissButton());
    EXPECT_FALSE(state().coverModeNotice());
    EXPECT_FALSE(shown(notices().coverBanner()));
}

// The banner's "Undo" takes back the rewrite it reports; once another step follows, it
// is disabled and takes back nothing (it used to undo whatever came last).
TEST_F(NoticesWindowTest, RewriteUndoTakesBackOnlyTheStepItReports)
{
    QMD_REQUIRE_ENGINE();
    openDocument(2);
    state().setCoverModeNotice(true);
    rewriteCurrentPage();
    EXPECT_TRUE(shown(notices().rewriteBanner()));
    EXPECT_EQ(notices().rewriteBanner()->message(),
              QStringLiteral("The edit was applied. This page's drawing was rewritten, so other parts of it may look "
                             "slightly different. Press Ctrl+Z to undo if you don't like the result."));
    EXPECT_TRUE(notices().rewriteUndoButton()->isEnabled());
    EXPECT_TRUE(firstPageText().contains(QStringLiteral("WWW")));

    // Another step: the banner stays, its Undo no longer applies.
    clickRow(sidebar(), QStringLiteral("Rotate Pages"));
    drainMainQueue();
    ASSERT_EQ(document().page(0)->rotation(), 90);
    EXPECT_TRUE(shown(notices().rewriteBanner()));
    EXPECT_FALSE(notices().rewriteUndoButton()->isEnabled());
    notices().rewriteUndoButton()->click();
    drainMainQueue();
    EXPECT_EQ(document().page(0)->rotation(), 90) << "the rotation was not the reported step";
    EXPECT_TRUE(firstPageText().contains(QStringLiteral("WWW")));

    // Undoing by other means also ends it.
    state().undo();
    drainMainQueue();
    EXPECT_FALSE(notices().rewriteUndoButton()->isEnabled());

    // A fresh rewrite: Undo takes it back, hides only the rewrite banner.
    state().undo(); // the first watermark
    drainMainQueue();
    ASSERT_FALSE(firstPageText().contains(QStringLiteral("WWW")));
    rewriteCurrentPage();
    ASSERT_TRUE(notices().rewriteUndoButton()->isEnabled());
    press(notices().rewriteUndoButton());
    EXPECT_FALSE(firstPageText().contains(QStringLiteral("WWW")));
    EXPECT_FALSE(state().rewriteNotice());
    EXPECT_FALSE(shown(notices().rewriteBanner()));
    EXPECT_TRUE(shown(notices().coverBanner())) << "the cover-mode banner is independent";
    EXPECT_FALSE(state().activeTab()->history().canUndo());

    rewriteCurrentPage();
    press(notices().rewriteDismissButton());
    EXPECT_FALSE(state().rewriteNotice());
    EXPECT_TRUE(firstPageText().contains(QStringLiteral("WWW"))) << "Dismiss undoes nothing";
}

TEST_F(NoticesWindowTest, PicturesOfTheStripsInLightAndDark)
{
    openDocument(1);
    state().setCoverModeNotice(true);
    state().setRewriteNotice(true);
    state().setSelectedTool(AnnotationTool::image);
    drainMainQueue();
    ASSERT_TRUE(shown(notices().coverBanner()) && shown(notices().rewriteBanner()) && shown(notices().hintStrip()));
    const int top = notices().mapTo(window, QPoint()).y();
    EXPECT_LT(notices().coverBanner()->y(), notices().rewriteBanner()->y());
    EXPECT_LT(notices().rewriteBanner()->y(), notices().hintStrip()->y());
    EXPECT_LT(top, content().documentArea()->mapTo(window, QPoint()).y()) << "the strips sit above the canvas";
    // Each message wraps in the window's width, never cut short and no taller than its lines,
    // also after the window was narrow: each strip is one row of symbol, message and buttons.
    for (const int width : {420, 1400}) {
        window->resize(width, window->height());
        drainMainQueue();
        for (ThemedText *text : notices().findChildren<ThemedText *>())
            if (text->isVisibleTo(&notices()))
                EXPECT_EQ(text->height(), text->heightForWidth(text->width())) << width << " " << text->text().toStdString();
    }
    for (const bool dark : {false, true}) {
        window->setPalette(appearancePalette(dark));
        drainMainQueue();
        const QImage picture = notices().grab().toImage();
        picture.save(QStringLiteral("%1/strips-%2.png").arg(picturesFolder(), dark ? "dark" : "light"));
        const Theme::Appearance look = dark ? Theme::Appearance::dark : Theme::Appearance::light;
        EXPECT_TRUE(pixelNear(picture.pixel(picture.width() - 3, notices().hintStrip()->y() + 3),
                              Theme::accentSoft.resolve(look)));
        window->grab().save(QStringLiteral("%1/window-%2.png").arg(picturesFolder(), dark ? "dark" : "light"));
    }
}



// The hint strip moves in from the top edge while fading in, and out the same way, eased in
// and out over 0.18 seconds; the move is looked at halfway by setting its time.
TEST_F(NoticesWindowTest, TheHintStripSlidesAndFadesInAndOut)
{
    openDocument(1);
    state().setSelectedTool(AnnotationTool::select);
    ASSERT_FALSE(shown(notices().hintStrip()));
    NoticeStrip *strip = notices().hintStrip();
    QVariantAnimation *move = notices().hintAnimation();
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(strip->graphicsEffect());
    ASSERT_TRUE(fade);
    for (const bool in : {true, false}) {
        SCOPED_TRACE(in ? "in" : "out");
        state().setSelectedTool(in ? AnnotationTool::draw : AnnotationTool::select);
        drainMainQueue();
        ASSERT_EQ(move->state(), QAbstractAnimation::Running);
        EXPECT_TRUE(strip->isVisibleTo(&notices())) << "visible while it moves";
        EXPECT_EQ(move->duration(), 180);
        EXPECT_EQ(move->easingCurve().type(), QEasingCurve::InOutQuad);
        move->pause();
        move->setCurrentTime(90);
        EXPECT_NEAR(fade->opacity(), 0.5, 0.02);
        const int full = strip->sizeHint().height();
        EXPECT_GT(full, 20);
        EXPECT_NEAR(strip->maximumHeight(), full / 2.0, 1.5);
        move->setCurrentTime(30);
        EXPECT_LT(std::abs(fade->opacity() - (in ? 0.0 : 1.0)), 0.1) << "eased: slow at the start";
        move->resume();
        EXPECT_EQ(shown(strip), in);
        EXPECT_DOUBLE_EQ(fade->opacity(), in ? 1.0 : 0.0);
        drainMainQueue();
        if (in)
            EXPECT_EQ(strip->height(), strip->sizeHint().height()) << "whole again once in";
    }
}

// The page under the pointer stays where it is on screen while the hint strip moves in
// (Select to Edit Text) and out again, at every step of its slide, so a click made just
// then lands where the person aimed.
TEST_F(NoticesWindowTest, ThePageUnderThePointerStaysPutWhileAStripComesAndGoes)
{
    openDocument(3);
    state().setSelectedTool(AnnotationTool::select);
    ASSERT_FALSE(shown(notices().hintStrip()));
    MarkupPDFView &view = canvas();
    view.scrollClipTo(QPointF(0, 300));
    drainMainQueue();
    const QPointF aim(view.viewport()->width() / 2.0, view.viewport()->height() / 2.0);
    const std::shared_ptr<PdfPage> page = view.pageForPoint(aim, true);
    ASSERT_TRUE(page);
    const Point onPage = view.convertPointToPage(aim, *page);
    const auto onScreen = [&] {
        return view.viewport()->mapToGlobal(view.convertPointFromPage(onPage, *page));
    };
    const QPointF before = onScreen();
    QVariantAnimation *move = notices().hintAnimation();
    for (const bool in : {true, false}) {
        SCOPED_TRACE(in ? "in" : "out");
        if (in)
            clickRow(sidebar(), QStringLiteral("Edit Text"));
        else
            press(content().viewerToolbar()->button(QStringLiteral("cursorarrow")));
        ASSERT_EQ(state().selectedTool(), in ? AnnotationTool::text : AnnotationTool::select);
        ASSERT_EQ(move->state(), QAbstractAnimation::Running);
        move->pause();
        for (const int time : {45, 90, 135}) {
            move->setCurrentTime(time);
            QApplication::processEvents();
            EXPECT_NEAR(onScreen().y(), before.y(), 1.0) << "at " << time << " ms";
        }
        move->resume();
        EXPECT_EQ(shown(notices().hintStrip()), in);
        EXPECT_NEAR(onScreen().y(), before.y(), 1.0);
        EXPECT_NEAR(onScreen().x(), before.x(), 1.0);
    }
}
