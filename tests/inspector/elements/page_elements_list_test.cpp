// The page elements list on a real canvas: its segment counts and rows come from the content
// editor, a click on a row selects that element on the canvas (with the text tool), the
// selected row offers Edit and Delete, the list stops at 250 rows, its empty lines say what is
// missing, and a deleted shape is gone from the saved file.
#include "inspector/EditorsWindow.h"

#include "canvas/MarkupPDFView.h"
#include "editing/ComponentEditingController.h"
#include "inspector/PageElementsSection.h"
#include "support/EngineFixtures.h"
#include "support/EngineTestBasics.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

const Rect kBox(300, 520, 120, 80);

QByteArray elementsPdf()
{
    return enginePdf({showText("F1", 18, 72, 700, QStringLiteral("Quarterly figures"))
                      + showText("F1", 12, 72, 120, QStringLiteral("Footnote stays put"))
                      + "\n0 0 1 rg 300 520 120 80 re f\n0 g 72 400 200 2 re f\n"});
}

struct ElementsWindow : EditorsWindow {
    PageElementsSection section;

    explicit ElementsWindow(const QByteArray &pdf = elementsPdf()) : EditorsWindow(pdf), section(state)
    {
        section.resize(300, 480);
        section.show();
        drainMainQueue();
    }
    PageElementsList *list() const { return section.list(); }
    QAbstractButton *rowButton(QWidget *row) const { return row->findChild<QAbstractButton *>(); }
    QWidget *row(const QString &title) const
    {
        for (QWidget *row : list()->rows())
            if (rowButton(row)->text() == title)
                return row;
        return nullptr;
    }
    QStringList titles() const
    {
        QStringList titles;
        for (QWidget *row : list()->rows())
            titles << rowButton(row)->text();
        return titles;
    }
    QStringList actions(QWidget *row) const
    {
        QStringList names;
        for (QPushButton *button : row->findChildren<QPushButton *>())
            names << button->text();
        return names;
    }
    void show(PageElementsList::Filter filter)
    {
        QTest::mouseClick(list()->segment(filter), Qt::LeftButton);
        drainMainQueue();
    }
};

} // namespace

TEST(PageElementsList, RowsComeFromTheEditorAndAClickSelectsOnTheCanvas)
{
    QMD_REQUIRE_ENGINE();
    ElementsWindow w;
    ASSERT_TRUE(w.list());
    EXPECT_EQ(w.list()->segment(PageElementsList::Filter::shapes)->text(), QStringLiteral("Shapes (2)"));
    EXPECT_EQ(w.list()->segment(PageElementsList::Filter::text)->text(), QStringLiteral("Text (2)"));
    EXPECT_EQ(w.titles(), (QStringList{QStringLiteral("Filled box"), QStringLiteral("Line")}));
    EXPECT_FALSE(w.list()->emptyLine()->isVisible());

    // A click with the select tool switches to the text tool and selects the shape.
    ASSERT_EQ(w.state->selectedTool(), AnnotationTool::select);
    QTest::mouseClick(w.rowButton(w.row(QStringLiteral("Filled box"))), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(w.state->selectedTool(), AnnotationTool::text);
    ASSERT_TRUE(w.editor().selectedShape());
    EXPECT_LT(edgeDistance(w.editor().selectedShape()->shape.bounds, kBox), 2);
    ASSERT_TRUE(w.state->pageShape());
    ASSERT_TRUE(w.state->selectedElementID());
    // Only the selected row has buttons, and a shape has no Edit.
    EXPECT_EQ(w.actions(w.row(QStringLiteral("Filled box"))), QStringList{QStringLiteral("Delete")});
    EXPECT_TRUE(w.actions(w.row(QStringLiteral("Line"))).isEmpty());

    // The counts do not follow the filter.
    w.show(PageElementsList::Filter::text);
    EXPECT_EQ(w.list()->segment(PageElementsList::Filter::shapes)->text(), QStringLiteral("Shapes (2)"));
    EXPECT_EQ(w.titles(), (QStringList{QStringLiteral("Quarterly figures"), QStringLiteral("Footnote stays put")}));
    // With the text tool current the tool is left alone.
    QTest::mouseClick(w.rowButton(w.row(QStringLiteral("Footnote stays put"))), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(w.state->selectedTool(), AnnotationTool::text);
    ASSERT_TRUE(w.editor().selectedText());
    EXPECT_EQ(w.editor().selectedText()->component.text.trimmed(), QStringLiteral("Footnote stays put"));
    EXPECT_FALSE(w.state->pageShape());
    QWidget *selected = w.row(QStringLiteral("Footnote stays put"));
    EXPECT_EQ(w.actions(selected), (QStringList{QStringLiteral("Edit"), QStringLiteral("Delete")}));

    // Edit opens the in-place editor and the row loses its highlight.
    QTest::mouseClick(selected->findChildren<QPushButton *>().front(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_TRUE(w.editor().isEditing());
    EXPECT_FALSE(w.state->selectedElementID());
    for (QWidget *row : w.list()->rows())
        EXPECT_TRUE(w.actions(row).isEmpty());
    w.editor().endEditing(false);
}

TEST(PageElementsList, DeleteRemovesTheSelectedShapeFromTheSavedFile)
{
    QMD_REQUIRE_ENGINE();
    ElementsWindow w;
    QTest::mouseClick(w.rowButton(w.row(QStringLiteral("Filled box"))), Qt::LeftButton);
    drainMainQueue();
    QPushButton *remove = w.row(QStringLiteral("Filled box"))->findChild<QPushButton *>();
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Delete Shape"));
    EXPECT_TRUE(w.alerts.empty());
    EXPECT_EQ(w.titles(), QStringList{QStringLiteral("Line")});
    EXPECT_EQ(w.list()->segment(PageElementsList::Filter::shapes)->text(), QStringLiteral("Shapes (1)"));
    const QImage page = EditorsWindow::rendered(w.save());
    EXPECT_EQ(EditorsWindow::pixelsNear(page, kBox.insetBy(5, 5), QColor(0, 0, 255)), 0);
    EXPECT_GT(EditorsWindow::pixelsNear(page, Rect(72, 400, 200, 2), QColor(0, 0, 0)), 100);
}

TEST(PageElementsList, ShowsAtMost250RowsButCountsThemAll)
{
    QMD_REQUIRE_ENGINE();
    QByteArray content = "0 0 1 rg\n";
    for (int i = 0; i < 300; ++i)
        content += QByteArray::number(40 + (i % 20) * 26) + ' ' + QByteArray::number(60 + (i / 20) * 44)
                   + " 20 20 re f\n";
    ElementsWindow w(enginePdf({content}));
    EXPECT_EQ(w.list()->segment(PageElementsList::Filter::shapes)->text(), QStringLiteral("Shapes (300)"));
    EXPECT_EQ(w.list()->rows().size(), 250);
}

// Every change reloads the list (a zoom step too): at 250 rows a rebuild of every row took
// 41.5 ms. Rows are kept and only those showing something new are redrawn.
TEST(PageElementsList, ReloadsKeepTheirRowsAndRedrawOnlyWhatChanged)
{
    QMD_REQUIRE_ENGINE();
    QByteArray content = "0 0 1 rg\n";
    for (int i = 0; i < 260; ++i)
        content += QByteArray::number(40 + (i % 20) * 26) + ' ' + QByteArray::number(60 + (i / 20) * 44)
                   + " 20 20 re f\n";
    ElementsWindow w(enginePdf({content + "0 g 72 740 200 2 re f\n"}));
    const int made = w.list()->rowsMade();
    ASSERT_EQ(made, PageElementsList::kRowLimit);
    QList<QPointer<QWidget>> rows;
    for (QWidget *row : w.list()->rows())
        rows << row;

    // Zoom steps and reloads that show nothing new make no rows and keep every one.
    for (int step = 0; step < 10; ++step) {
        w.tab->setZoomPercent(100 + 10 * (step % 2 + 1));
        drainMainQueue();
    }
    w.list()->reload();
    EXPECT_EQ(w.list()->rowsMade(), made);
    const QList<QWidget *> after = w.list()->rows();
    ASSERT_EQ(after.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        ASSERT_EQ(after[i], rows[i].data()) << i;

    // Selecting a row, and deleting what it shows, change only the rows concerned: the line
    // that came first is gone and every other row moved up in place, Delete under none.
    QTest::mouseClick(w.rowButton(w.row(QStringLiteral("Line"))), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(w.actions(w.list()->rows().front()), QStringList{QStringLiteral("Delete")});
    QTest::mouseClick(w.list()->rows().front()->findChild<QPushButton *>(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(w.list()->segment(PageElementsList::Filter::shapes)->text(), QStringLiteral("Shapes (260)"));
    EXPECT_EQ(w.list()->rowsMade(), made);
    const QStringList titles = w.titles();
    ASSERT_EQ(titles.size(), PageElementsList::kRowLimit);
    EXPECT_EQ(titles.count(QStringLiteral("Filled box")), PageElementsList::kRowLimit);
    for (QWidget *row : w.list()->rows())
        EXPECT_TRUE(w.actions(row).isEmpty());
    EXPECT_TRUE(rows.front()) << "the first row was kept for the next element";
}

TEST(PageElementsList, EmptyLinesSayWhatIsMissing)
{
    ElementsWindow w(enginePdf({"% nothing drawn\n"}));
    ASSERT_TRUE(w.list());
    EXPECT_TRUE(w.list()->rows().isEmpty());
    EXPECT_TRUE(w.list()->emptyLine()->isVisible());
    EXPECT_EQ(w.list()->emptyLine()->text(),
              engineIsAbsentInThisRun() ? QStringLiteral("Shapes need the PDFium engine, which could not be loaded.")
                                        : QStringLiteral("No drawn shapes were found on this page."));
    w.show(PageElementsList::Filter::text);
    EXPECT_EQ(w.list()->emptyLine()->text(), QStringLiteral("No editable text was found on this page."));
    EXPECT_EQ(w.list()->segment(PageElementsList::Filter::text)->text(), QStringLiteral("Text (0)"));

    // A PDF view that is not the canvas: an empty list. No document: no list at all.
    PdfView plain;
    plain.setDocument(w.document());
    w.state->setActivePDFView(&plain);
    w.list()->reload();
    EXPECT_TRUE(w.list()->rows().isEmpty());
    EXPECT_TRUE(w.list()->emptyLine()->isVisible());
    w.state->setActivePDFView(&w.canvas());
    w.state->setOpenTabs({});
    w.state->setActiveTabID(std::nullopt);
    drainMainQueue();
    EXPECT_FALSE(w.section.list());
}

TEST(PageElementsList, ListInLightAndDark)
{
    QMD_REQUIRE_ENGINE();
    ElementsWindow w;
    QTest::mouseClick(w.rowButton(w.row(QStringLiteral("Filled box"))), Qt::LeftButton);
    drainMainQueue();
    const auto [light, dark] = picturesInLightAndDark(w.section, QStringLiteral("page-elements"));
    ASSERT_FALSE(light.isNull());
    // Every row is on screen in full: the list is as high as its rows.
    for (QWidget *row : w.list()->rows())
        EXPECT_EQ(row->visibleRegion().boundingRect().size(), row->size()) << w.rowButton(row)->text().toStdString();
    EXPECT_TRUE(pixelNear(light.pixel(2, light.height() - 3), Theme::surface.resolve(Theme::Appearance::light)));
}

QMD_ENGINE_ABSENT_PASS(PageElementsList)
