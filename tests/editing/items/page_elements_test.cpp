// The page element list the inspector will show: rows built from a hand-written page of
// rules, boxes, a thin picture and text blocks, their reading order, and what selecting or
// editing a row does on the real canvas. A border's miter corners make a bordered box's
// bounds larger than its rectangle by the border width on every side.
#include "ItemsWindow.h"

#include "canvas/MarkupPDFView.h"
#include "editing/ComponentEditingController.h"
#include "platform/pdf/PdfPage.h"

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

const QString kLong = QStringLiteral("Fifty characters of text make up this long line!!");

QByteArray elementsPdf()
{
    return enginePdf({"0 g 100 740 120 2 re f\n"                       // a rule 120 × 2
                      "0 g 300 600 2 120 re f\n"                       // an upright rule 2 × 120
                      "0 g 400 650 2 5 re f\n"                         // a 2 × 5 mark
                      "0 0 1 RG 1 w 50 400 100 50 re S\n"              // a box with a border only
                      "1 0 0 rg 0 0 1 RG 2 w 250 400 100 50 re B\n"    // filled with a border
                      "q 100 0 0 2 400 300 cm /Im1 Do Q\n"             // a thin picture
                      "0 g\n"                                          // black text
                      + showText("F1", 12, 72, 200, QStringLiteral("Left lower"))
                      + showText("F1", 12, 400, 200.8, QStringLiteral("Right higher by 0.8"))
                      + showText("F1", 12, 72, 150, QStringLiteral("Left lower by 1.5"))
                      + showText("F1", 12, 400, 151.5, QStringLiteral("Right higher"))
                      + showText("F1", 12, 72, 80, kLong)});
}

} // namespace

TEST(PageElements, RowsNameEachShapeAndTextInReadingOrder)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w(elementsPdf());
    const QList<ComponentEditingController::PageElement> rows = w.editor().pageElements(w.page());
    QStringList shapeTitles, texts;
    for (const auto &row : rows)
        (row.isShape() ? shapeTitles : texts) << row.title;
    // Shapes first, top to bottom.
    EXPECT_EQ(shapeTitles, (QStringList{QStringLiteral("Line"), QStringLiteral("Line (vertical)"),
                                        QStringLiteral("Filled box"), QStringLiteral("Box"),
                                        QStringLiteral("Filled box with border"), QStringLiteral("Picture")}));
    ASSERT_GE(rows.size(), 6);
    EXPECT_TRUE(rows[0].isShape());
    EXPECT_FALSE(rows.back().isShape());
    // Tops 0.8 apart read left to right; 1.5 apart, top to bottom. The long line is cut at 34.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Left lower"), QStringLiteral("Right higher by 0.8"),
                                  QStringLiteral("Right higher"), QStringLiteral("Left lower by 1.5"),
                                  kLong.left(34)}));

    const auto row = [&](const QString &title) {
        for (const auto &r : rows)
            if (r.title == title)
                return r;
        return rows.front();
    };
    const struct {
        QString title;
        QString symbol;
        QString detail;
        std::optional<QColor> swatch;
    } cases[] = {
        {QStringLiteral("Line"), QStringLiteral("minus"), QStringLiteral("120 × 2 pt · at 100, 740"), QColor(Qt::black)},
        {QStringLiteral("Line (vertical)"), QStringLiteral("arrow.up.and.down"), QStringLiteral("2 × 120 pt · at 300, 600"),
         QColor(Qt::black)},
        {QStringLiteral("Box"), QStringLiteral("rectangle"), QStringLiteral("102 × 52 pt · at 49, 399"),
         QColor(Qt::blue)},
        {QStringLiteral("Filled box with border"), QStringLiteral("rectangle.fill"),
         QStringLiteral("104 × 54 pt · at 248, 398"), QColor(Qt::red)},
        {QStringLiteral("Picture"), QStringLiteral("photo"), QStringLiteral("100 × 2 pt · at 400, 300"), std::nullopt},
        {QStringLiteral("Left lower"), QStringLiteral("textformat"), QStringLiteral("Helvetica 12 pt"), QColor(Qt::black)},
    };
    for (const auto &c : cases) {
        const auto r = row(c.title);
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.symbol, c.symbol) << c.title.toStdString();
        EXPECT_EQ(r.detail, c.detail) << c.title.toStdString();
        EXPECT_EQ(r.swatch.has_value(), c.swatch.has_value()) << c.title.toStdString();
        if (r.swatch && c.swatch) {
            EXPECT_EQ(r.swatch->rgb(), c.swatch->rgb()) << c.title.toStdString();
        }
        EXPECT_EQ(r.id(), r.isShape() ? std::get<PDFiumShapeInfo>(r.payload).id
                                      : std::get<EditableComponent>(r.payload).id());
    }
}

TEST(PageElements, SelectingAndEditingRows)
{
    QMD_REQUIRE_ENGINE();
    ItemsWindow w;
    const QList<ComponentEditingController::PageElement> rows = w.editor().pageElements(w.page());
    const auto find = [&](const QString &title) {
        for (const auto &r : rows)
            if (r.title == title)
                return std::optional(r);
        return std::optional<ComponentEditingController::PageElement>();
    };
    const auto heading = find(kHeading);
    const auto box = find(QStringLiteral("Filled box with border"));
    ASSERT_TRUE(heading);
    ASSERT_TRUE(box);

    // A row selected while a text edit is open closes the edit first.
    w.editor().beginEditing(*w.block(kFootnote), w.page());
    ASSERT_TRUE(w.editor().isEditing());
    w.editor().selectElement(*box);
    drainMainQueue();
    EXPECT_FALSE(w.editor().isEditing());
    ASSERT_TRUE(w.editor().selectedShape());
    EXPECT_EQ(w.editor().selectedShape()->shape.id, box->id());
    EXPECT_EQ(w.state->selectedElementID(), box->id());
    ASSERT_TRUE(w.state->pageShape());
    EXPECT_EQ(w.state->pageShape()->bounds, box->bounds);

    // A text row drops the shape.
    w.editor().selectElement(*heading);
    drainMainQueue();
    EXPECT_FALSE(w.editor().selectedShape());
    EXPECT_FALSE(w.state->pageShape());
    ASSERT_TRUE(w.editor().selectedText());
    EXPECT_EQ(w.state->selectedElementID(), heading->id());

    // Editing a shape row changes nothing; a text row opens the editor on it.
    w.editor().editElement(*box);
    EXPECT_FALSE(w.editor().isEditing());
    EXPECT_TRUE(w.editor().selectedText());
    w.editor().editElement(*heading);
    drainMainQueue();
    EXPECT_TRUE(w.editor().isEditing());
    EXPECT_FALSE(w.editor().selectedText());
    EXPECT_FALSE(w.state->selectedElementID());
    w.editor().endEditing(false);
}

TEST(PageElements, WithoutTheEngineOnlyTextRowsAreListed)
{
    if (!engineIsAbsentInThisRun())
        GTEST_SKIP() << "checked in the run without the engine";
    ItemsWindow w(elementsPdf());
    const QList<ComponentEditingController::PageElement> rows = w.editor().pageElements(w.page());
    ASSERT_FALSE(rows.isEmpty());
    for (const auto &row : rows) {
        EXPECT_FALSE(row.isShape()) << row.title.toStdString();
        EXPECT_TRUE(row.detail.endsWith(QStringLiteral(" · cover mode"))) << row.detail.toStdString();
    }
}

TEST(EngineAbsent, PageElementsListOnlyText)
{
    runSuiteWithoutEngine(QStringLiteral("PageElements.WithoutTheEngine*"));
}
