// Form fields written as a field with kid widgets, the way most producers write them: a text
// field shown on two pages and a radio group of two buttons. A change through one widget
// reaches every widget of the field, on every page, with its appearance; a value put back
// (undo) does the same.
#include "platform/pdf/PdfFormFields.h"
#include "platform/pdf/PdfTestSupport.h"
#include "support/HandWrittenPdf.h"
#include "support/OutsideReaders.h"

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace qmd;
using namespace qmd::test;

namespace {

// Page 1: the "city" text field's first widget (object 6) and the "pick" radio buttons "a"
// (object 9) and "b" (object 10); page 2: the city field's second widget (object 7).
QByteArray twoPageForm()
{
    const QByteArray on = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 15 >>\nstream\n0 0 20 20 re f\n\nendstream";
    const QByteArray off = "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 0 >>\nstream\n\nendstream";
    return pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 8 0 R] /DA (/Helv 12 Tf 0 g)"
        " /DR << /Font << /Helv 11 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [6 0 R 9 0 R 10 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [7 0 R] >>",
        "<< /FT /Tx /T (city) /Kids [6 0 R 7 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [20 20 200 50] /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [20 20 200 50] /P 4 0 R >>",
        "<< /FT /Btn /Ff 49152 /T (pick) /Kids [9 0 R 10 0 R] /V /Off >>",
        "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /Rect [20 100 40 120] /P 3 0 R /AS /Off"
        " /AP << /N << /a 12 0 R /Off 13 0 R >> >> >>",
        "<< /Type /Annot /Subtype /Widget /Parent 8 0 R /Rect [60 100 80 120] /P 3 0 R /AS /Off"
        " /AP << /N << /b 12 0 R /Off 13 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        on,
        off,
    });
}

std::optional<PdfFormWidget> widgetOf(const PdfPage &page, int object)
{
    for (const PdfFormWidget &widget : pdfFormWidgets(page))
        if (widget.object == object)
            return widget;
    return std::nullopt;
}

// How many widget appearances of the written file draw the text.
int appearancesDrawing(const PdfDocument &document, const QByteArray &text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("form.pdf"));
    EXPECT_TRUE(document.write(path));
    return int(everyByteDecoded(path).count("(" + text + ") Tj"));
}

} // namespace

TEST(FormFields, AChangeReachesEveryWidgetOfTheFieldOnEveryPage)
{
    const std::shared_ptr<PdfDocument> document = openBytes(twoPageForm());
    ASSERT_TRUE(document);
    const std::shared_ptr<PdfPage> first = document->page(0), second = document->page(1);
    const std::vector<PdfFormWidget> widgets = pdfFormWidgets(*first);
    ASSERT_EQ(widgets.size(), 3u);
    EXPECT_EQ(widgets[0].kind, PdfFormFieldKind::text);
    EXPECT_EQ(widgets[0].name, QStringLiteral("city"));
    EXPECT_EQ(widgets[1].kind, PdfFormFieldKind::radioButton);
    EXPECT_EQ(widgets[2].name, QStringLiteral("pick"));

    QSignalSpy secondChanged(second.get(), &PdfPage::changed);
    const std::optional<PdfFormChange> typed = setPdfFormText(*first, 6, QStringLiteral("Oslo"));
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->field, QStringLiteral("city"));
    EXPECT_EQ(typed->before, QStringList{QString()});
    EXPECT_EQ(typed->after, QStringList{QStringLiteral("Oslo")});
    EXPECT_EQ(widgetOf(*second, 7)->value, QStringList{QStringLiteral("Oslo")});
    EXPECT_GE(secondChanged.count(), 1) << "the other page shows the new value";
    EXPECT_EQ(appearancesDrawing(*document, "Oslo"), 2) << "both widgets draw it";
    EXPECT_FALSE(setPdfFormText(*first, 6, QStringLiteral("Oslo"))) << "the same text is no change";

    ASSERT_TRUE(togglePdfFormWidget(*first, 10));
    EXPECT_TRUE(widgetOf(*first, 10)->on);
    EXPECT_FALSE(widgetOf(*first, 9)->on);
    const std::optional<PdfFormChange> picked = togglePdfFormWidget(*first, 9);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->before, QStringList{QStringLiteral("b")});
    EXPECT_EQ(picked->after, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(widgetOf(*first, 9)->on);
    EXPECT_FALSE(widgetOf(*first, 10)->on) << "one button of the group at a time";
    EXPECT_FALSE(togglePdfFormWidget(*first, 9)) << "the group doesn't allow none on";
    EXPECT_FALSE(setPdfFormText(*first, 9, QStringLiteral("text"))) << "a button takes no text";

    // Undo: the values before, on every widget again.
    ASSERT_TRUE(restorePdfFormValue(*first, QStringLiteral("pick"), picked->before));
    EXPECT_TRUE(widgetOf(*first, 10)->on);
    EXPECT_FALSE(widgetOf(*first, 9)->on);
    ASSERT_TRUE(restorePdfFormValue(*second, QStringLiteral("city"), typed->before));
    EXPECT_EQ(widgetOf(*first, 6)->value, QStringList{QString()});
    EXPECT_EQ(appearancesDrawing(*document, "Oslo"), 0);
    EXPECT_FALSE(restorePdfFormValue(*second, QStringLiteral("pick"), picked->after)) << "page 2 has no such field";
}
