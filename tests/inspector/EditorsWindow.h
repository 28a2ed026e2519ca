#pragma once
// A window's canvas with its content editor and one section of the inspector beside it, for
// the tests of the text box, picture, shape and page element editors: selecting with real
// clicks, the undo history, saving, pages as pdftoppm draws them, and pictures of a section
// in light and dark.
#include "support/EditingWindow.h"
#include "support/FixturePdfs.h"
#include "support/WidgetTesting.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "theme/Theme.h"
#include "theme/UxDebouncer.h"
#include "workspace/PDFHistoryController.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace qmd::test {

struct EditorsWindow : EditingWindow {
    std::vector<AlertRequest> alerts;
    QTemporaryDir files;

    explicit EditorsWindow(const QByteArray &pdf) : EditingWindow(pdf)
    {
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            alerts.push_back(request);
            return AlertResponse{};
        });
        state->setSelectedTool(AnnotationTool::select);
        drainMainQueue();
    }
    ~EditorsWindow() { Alert::setResponderForTesting({}); }

    QWidget *viewport() const { return canvas().viewport(); }
    QPoint at(Point point, int pageIndex = 0) const
    {
        return canvas().convertPointFromPage(point, *page(pageIndex)).toPoint();
    }
    UndoManager &undo() const { return tab->history().undoManager(); }
    void click(Point point)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, at(point));
        drainMainQueue();
    }
    // A text box added to the first page as the text box tool leaves it.
    std::shared_ptr<PdfAnnotation> addTextBox(const Rect &bounds, const QString &text, const QString &font = "Helvetica",
                                              double size = 14)
    {
        auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, bounds);
        if (!font.isEmpty())
            box->setFont(font, size);
        box->setFontColor(Qt::black);
        box->setContents(text);
        box->setBorder(PdfBorder{0, PdfBorderStyle::solid, {}});
        PDFHistoryController::addAnnotation(page(), box);
        canvas().addedAnnotations().insert(box);
        canvas().viewport()->update();
        return box;
    }
    // Clicks the middle of an annotation with the select tool.
    void select(const std::shared_ptr<PdfAnnotation> &annotation)
    {
        state->setSelectedTool(AnnotationTool::select);
        drainMainQueue();
        const Rect b = annotation->bounds();
        click({b.midX(), b.midY()});
    }
    // The document written to a file, and that file's first page as pdftoppm draws it.
    QString save(const QString &name = QStringLiteral("saved.pdf"))
    {
        const QString path = files.filePath(name);
        EXPECT_TRUE(document()->write(path));
        return path;
    }
    static QImage rendered(const QString &path, int dpi = 72)
    {
        const ToolResult result = runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi),
                                                                       QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                                                       path, path});
        EXPECT_TRUE(result.available) << "pdftoppm is needed to check the saved appearance";
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        return QImage(path + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    }
    // Waits until no delayed change of an inspector still waits to go out (one whose section
    // is gone never will), then lets what went out settle.
    static void waitForDelayedChanges()
    {
        ASSERT_TRUE(QTest::qWaitFor([] {
            for (QWidget *window : QApplication::topLevelWidgets())
                for (const UxDebouncer *debouncer : window->findChildren<UxDebouncer *>())
                    if (debouncer->isWaiting())
                        return false;
            return true;
        }));
        drainMainQueue();
    }
    // How many pixels of the page area (page points at 72 dpi, y up) are near the colour.
    static int pixelsNear(const QImage &picture, const Rect &area, const QColor &color, int tolerance = 40)
    {
        int count = 0;
        const int height = picture.height();
        for (int y = int(height - area.maxY()); y < int(height - area.minY()); ++y)
            for (int x = int(area.minX()); x < int(area.maxX()); ++x)
                if (x >= 0 && y >= 0 && x < picture.width() && y < height
                    && pixelNear(picture.pixel(x, y), color, tolerance))
                    ++count;
        return count;
    }
};

// One notch of the wheel turned down over the middle of a widget.
inline void turnWheel(QWidget *over)
{
    const QPointF at = QRectF(over->rect()).center();
    QWheelEvent wheel(at, over->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &wheel);
    drainMainQueue();
}

// Pictures of a widget in light and dark, written to <temp>/qmd-inspector/<name>-light.png and
// -dark.png; returns the two pictures.
inline std::pair<QImage, QImage> picturesInLightAndDark(QWidget &widget, const QString &name)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("qmd-inspector"));
    QDir().mkpath(folder);
    QImage pictures[2];
    for (const bool dark : {false, true}) {
        widget.setPalette(appearancePalette(dark));
        widget.setAutoFillBackground(true);
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window,
                         Theme::surface.resolve(dark ? Theme::Appearance::dark : Theme::Appearance::light));
        widget.setPalette(palette);
        drainMainQueue();
        pictures[dark] = widget.grab().toImage();
        pictures[dark].save(QStringLiteral("%1/%2-%3.png").arg(folder, name, dark ? "dark" : "light"));
    }
    return {pictures[0], pictures[1]};
}

} // namespace qmd::test
