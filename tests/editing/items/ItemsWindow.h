#pragma once
// A window on a page holding a heading, a footnote, a filled and bordered box and a picture,
// with a second page below, for the tests of moving, resizing, restyling and deleting single
// items. Alerts and open panels are answered by the test.
#include "support/EditingWindow.h"
#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"
#include "support/WidgetTesting.h"

#include "platform/ui/Alert.h"
#include "platform/ui/OpenPanel.h"
#include "workspace/PDFHistoryController.h"

#include <QTest>

#include <vector>

namespace qmd::test {

inline const QString kHeading = QStringLiteral("Quarterly figures");
inline const QString kFootnote = QStringLiteral("Footnote stays put");
// The box: fill blue, border red 3 points wide, on (300, 520, 120, 80).
inline const Rect kBoxRect(300, 520, 120, 80);
// The picture: /Im1 drawn on (100, 380, 120, 90).
inline const Rect kPictureRect(100, 380, 120, 90);

inline QByteArray itemsPdf()
{
    return enginePdf({showText("F1", 18, 72, 700, kHeading) + showText("F1", 12, 72, 120, kFootnote)
                          + "\n1 0 0 RG 0 0 1 rg 3 w 300 520 120 80 re B\nq 120 0 0 90 100 380 cm /Im1 Do Q\n",
                      showText("F1", 12, 72, 700, QStringLiteral("Second page"))});
}

struct ItemsWindow : EditingWindow {
    std::vector<AlertRequest> alerts;
    QStringList chosenFiles; // what the open panel answers

    explicit ItemsWindow(const QByteArray &pdf = itemsPdf()) : EditingWindow(pdf)
    {
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            alerts.push_back(request);
            return AlertResponse{};
        });
        OpenPanel::setResponderForTesting([this](const OpenPanelRequest &) { return chosenFiles; });
        state->setSelectedTool(AnnotationTool::select);
        drainMainQueue();
    }
    ~ItemsWindow()
    {
        Alert::setResponderForTesting({});
        OpenPanel::setResponderForTesting({});
    }

    QWidget *viewport() const { return canvas().viewport(); }
    QPoint at(Point point, int pageIndex = 0) const
    {
        return canvas().convertPointFromPage(point, *page(pageIndex)).toPoint();
    }
    QByteArray bytes() const { return document()->dataRepresentation().value_or(QByteArray()); }
    UndoManager &undo() const { return tab->history().undoManager(); }
    // The page's shape or picture object whose bounds lie within `slack` of `rect` (a border's
    // miter corners reach 3 points past the box's rectangle on every side).
    std::optional<PDFiumShapeInfo> shapeNear(const Rect &rect, int pageIndex = 0, double slack = 16) const
    {
        for (const PDFiumShapeInfo &shape : editor().store().shapes(page(pageIndex)))
            if (edgeDistance(shape.bounds, rect) < slack)
                return shape;
        return std::nullopt;
    }
    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport(), from + (to - from) / 2);
        QTest::mouseMove(viewport(), to);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, to);
        drainMainQueue();
    }
    void click(QPoint point)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, point);
        drainMainQueue();
    }
};

} // namespace qmd::test
