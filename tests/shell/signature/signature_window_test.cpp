// The signature sheet on the real window, as a person uses it: a drawn signature kept and
// placed, placed again from the kept ones, a typed one placed, the ink found by pdftoppm
// inside each stamp; a damaged kept picture shows as a blank tile that can be deleted;
// pictures of the sheet in light and dark.
#include "shell/sheets/SheetsWindow.h"
#include "support/EngineTestBasics.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "sheets/FormControls.h"
#include "sheets/SignatureSheetView.h"
#include "support/SystemFiles.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

using namespace qmd;
using namespace qmd::test;

namespace {

// Drives the signature sheet with synthetic mouse and key events, then checks the Stamp
// annotations on the first page, the list of kept signatures, and the pixels of a rendered copy.
// Kept signatures live in the user defaults under one key, shared by all tests here, so the
// fixture clears it before and after each one. A test that needs kept pictures writes them before
// it opens the sheet. Placing a signature or cancelling closes the sheet, so every round opens it
// again and takes a new pointer.
class SignatureWindowTest : public SheetsWindowTest {
protected:
    void SetUp() override
    {
        SheetsWindowTest::SetUp();
        UserDefaults::standard().removeObject(kSavedSignaturesKey);
    }
    void TearDown() override
    {
        SheetsWindowTest::TearDown();
        // Cleared after the base class has finished, so nothing stored while it tears down is left
        // for the next test.
        UserDefaults::standard().removeObject(kSavedSignaturesKey);
    }
    SignatureSheetView *openSignSheet()
    {
        clickRow(sidebar(), QStringLiteral("Sign"));
        drainMainQueue();
        // The cast gives null when no sheet is open or when it is of another type, so callers
        // assert the result before using it.
        return qobject_cast<SignatureSheetView *>(sheet());
    }
    // A null point means the widget's centre. QPoint(0, 0) is also null, so the top left corner
    // cannot be asked for. A failed assertion here leaves only this helper, and the calling test
    // goes on.
    static void click(QWidget *widget, QPoint at = {})
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        drainMainQueue();
    }
    static void drawZigzag(SignatureSheetView *sign)
    {
        QWidget *pad = sign->pad();
        QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(40, 100));
        for (int i = 1; i <= 30; ++i) {
            // Each step goes 10 to the right, with y at 40 for odd and 110 for even steps: step 1
            // is (50, 40) and step 30 is (340, 110), where the button is released.
            const QPoint at(40 + 10 * i, i % 2 ? 40 : 110);
            // A move has no button of its own; the left button is given as held down, which is
            // what makes this a drag.
            QMouseEvent move(QEvent::MouseMove, at, pad->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(pad, &move);
        }
        QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(340, 110));
        drainMainQueue();
    }
    // Returns copies of the bounds as they are now, from the first page only, so a list taken
    // earlier does not follow later changes.
    std::vector<Rect> stampBounds() const
    {
        std::vector<Rect> found;
        for (const auto &annotation : document().page(0)->annotations())
            if (annotation->type() == QStringLiteral("Stamp"))
                found.push_back(annotation->bounds());
        return found;
    }
};

// The share of dark pixels of the page picture inside the PDF rectangle.
double inkInside(const QImage &page, double pageHeight, const Rect &box)
{
    // PDF y runs upwards and picture y downwards, so the top edge is the page height minus maxY:
    // on a page 792 high, a box from y 300 to 400 covers rows from 392 to 492. Nothing is scaled,
    // so the picture must be rendered at 72 dpi, one pixel to a point. The result is clipped to
    // the page.
    const QRect pixels = QRectF(box.minX(), pageHeight - box.maxY(), box.width(), box.height()).toAlignedRect() &
                         page.rect();
    int dark = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            dark += qGray(page.pixel(x, y)) < 100;
    // A box wholly off the page counts as bare instead of dividing by zero. Otherwise 150 dark
    // pixels in a 100 by 50 box give 0.03.
    return pixels.isEmpty() ? 0 : double(dark) / (pixels.width() * pixels.height());
}

} // namespace

TEST_F(SignatureWindowTest, DrawnKeptReplacedAndTypedSignaturesLandAsInkInsideTheirStamps)
{
    openDocument(1);
    SignatureSheetView *sign = openSignSheet();
    ASSERT_TRUE(sign) << "the Sign row presents the signature sheet";
    EXPECT_TRUE(sign->isVisible());
    drawZigzag(sign);
    // The counts of kept signatures further down rely on the box being ticked without a click.
    ASSERT_TRUE(sign->keepBox()->isChecked());
    click(sign->placeButton());
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_EQ(stampBounds().size(), 1u);
    EXPECT_NEAR(stampBounds()[0].width(), 170, 0.01);
    ASSERT_EQ(loadSavedSignatures().size(), 1u);

    sign = openSignSheet();
    ASSERT_TRUE(sign);
    // The segment is found by the enum's number, so the picker's segments must keep the order of
    // Mode.
    click(sign->modePicker()->segment(int(SignatureSheetView::Mode::saved)));
    ASSERT_EQ(sign->savedTiles().size(), 1u);
    EXPECT_EQ(sign->selectedSavedID(), sign->saved()[0].id) << "listed first and chosen";
    click(sign->placeButton());
    EXPECT_EQ(sheet(), nullptr);
    // Placing a kept signature adds a stamp but must not keep a second copy of it.
    EXPECT_EQ(loadSavedSignatures().size(), 1u);

    sign = openSignSheet();
    ASSERT_TRUE(sign);
    click(sign->modePicker()->segment(int(SignatureSheetView::Mode::typed)));
    QTest::keyClicks(sign->nameField(), QStringLiteral("Ada Lovelace"));
    // Return goes to the sheet itself and stands in for the place button; the typed signature is
    // kept as well, making two.
    QTest::keyClick(sign, Qt::Key_Return);
    drainMainQueue();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(loadSavedSignatures().size(), 2u);

    const std::vector<Rect> stamps = stampBounds();
    ASSERT_EQ(stamps.size(), 3u);
    const QString saved = saveCopy(QStringLiteral("Signed.pdf"));
    ASSERT_FALSE(saved.isEmpty());
    const QString prefix = files.path(QStringLiteral("signed-page"));
    // With -singlefile, pdftoppm writes prefix.png without a page number, which is the name loaded
    // below. 72 dpi is the scale inkInside counts on.
    const ToolResult rendered = runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"),
                                                                     QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                                                     saved, prefix});
    ASSERT_TRUE(rendered.available) << "pdftoppm is needed to check the saved file";
    ASSERT_EQ(rendered.exitCode, 0) << rendered.output.toStdString();
    const QImage page = QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    const double pageHeight = document().page(0)->bounds(PdfDisplayBox::Media).height();
    // All three are centred on the same spot; each one's box holds ink, and the area around
    // the stamps stays bare.
    for (const Rect &box : stamps)
        EXPECT_GT(inkInside(page, pageHeight, box), 0.02);
    const Rect &first = stamps[0];
    // This strip lies from 60 to 20 points under the first stamp, leaving a gap of 20 so that edge
    // pixels of the ink do not count.
    const Rect below(first.minX(), first.minY() - 60, first.width(), 40);
    EXPECT_LT(inkInside(page, pageHeight, below), 0.005) << "no ink outside the stamps";
}

TEST_F(SignatureWindowTest, ADamagedKeptPictureShowsAsABlankTileThatCanBeDeleted)
{
    const QImage good = renderTypedSignature(QStringLiteral("Grace"));
    const QByteArray png = *signaturePNGData(good);
    // The first third keeps the start of a PNG but loses the rest of its data, so it cannot load
    // as a whole picture.
    const QByteArray damaged = png.left(png.size() / 3);
    // The order matters: the damaged picture becomes tile 0, the one chosen when the list is
    // shown.
    UserDefaults::standard().setDataArray(kSavedSignaturesKey, {damaged, png});
    openDocument(1);
    SignatureSheetView *sign = openSignSheet();
    ASSERT_TRUE(sign);
    click(sign->modePicker()->segment(int(SignatureSheetView::Mode::saved)));
    // The damaged entry still gets a tile; without one the user would have nothing to delete it
    // by.
    ASSERT_EQ(sign->savedTiles().size(), 2u);
    EXPECT_TRUE(sign->savedTiles()[1]->isVisible());

    // The damaged one is chosen first: placing it does nothing and the sheet stays.
    click(sign->placeButton());
    EXPECT_EQ(sheet(), sign);
    EXPECT_TRUE(stampBounds().empty());

    click(sign->deleteButton(0));
    ASSERT_EQ(loadSavedSignatures().size(), 1u);
    EXPECT_EQ(loadSavedSignatures()[0].data, png);
    // No tile is clicked after the deletion, so this also checks that the choice passes to the
    // remaining signature.
    click(sign->placeButton());
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(stampBounds().size(), 1u);
}

TEST_F(SignatureWindowTest, PicturesOfTheSheetInLightAndDark)
{
    const QByteArray png = *signaturePNGData(renderTypedSignature(QStringLiteral("Grace Hopper")));
    UserDefaults::standard().setDataArray(kSavedSignaturesKey, {png, QByteArray("damaged"), png, png});
    openDocument(1);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        SignatureSheetView *sign = openSignSheet();
        ASSERT_TRUE(sign);
        // Set on the sheet alone, and anew in each round, because the sheet from the round before
        // has been closed.
        sign->setPalette(appearancePalette(dark));
        drawZigzag(sign);
        const auto grabPane = [&](const char *name) {
            // Repaints and layout changes still queued must run first, or the picture would show
            // the pane before.
            drainMainQueue();
            const QImage picture = sign->grab().toImage();
            EXPECT_FALSE(picture.isNull());
            picture.save(QStringLiteral("%1/signature-%2-%3.png")
                             .arg(picturesFolder(), QString::fromUtf8(name),
                                  dark ? QStringLiteral("dark") : QStringLiteral("light")));
            return picture;
        };
        const QImage draw = grabPane("draw");
        // The pad stays white with black ink in both appearances.
        const QPoint padCentre = sign->pad()->mapTo(sign, QPoint(12, 12));
        // The sampled point is 12 pixels in from the pad's corner, clear of the zigzag, which
        // starts at x 40. It is scaled because the grab holds device pixels, and the mask drops
        // alpha.
        EXPECT_EQ(QColor(draw.pixel(padCentre * draw.devicePixelRatio())).rgb() & 0xFFFFFF, 0xFFFFFFu);
        click(sign->modePicker()->segment(int(SignatureSheetView::Mode::typed)));
        QTest::keyClicks(sign->nameField(), QStringLiteral("Ada Lovelace"));
        grabPane("type");
        click(sign->modePicker()->segment(int(SignatureSheetView::Mode::saved)));
        grabPane("saved");
        QTest::keyClick(sign, Qt::Key_Escape);
        drainMainQueue();
        EXPECT_EQ(sheet(), nullptr);
    }
}
