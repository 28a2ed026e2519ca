// Printing with and without the protection text: the protected copy carries the text on
// every page as real text (pdftotext finds it), prints to a PDF file differ from prints
// without protection where the text lies, pages are shrunk but never enlarged and turned to
// fit the sheet, and the protection text dialog refuses what cannot be printed.

#include "tools/ToolTesting.h"

#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfView.h"
#include "platform/ui/Beep.h"
#include "support/EngineTestBasics.h"
#include "tools/ProtectedPrinting.h"

#include <QImage>
#include <QPrinter>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Builds small PDFs in memory, sends them through the app's protection and print code, and judges
// the outcome from extracted text, alerts and pixels. The helpers make pages of chosen size and
// rotation, measure where ink lies and compare two renders. PrintingWindow stands between the
// print command and a real printer: its responder answers the print dialog by pointing the
// QPrinter at a Letter PDF file, which the tests then reopen. Where the PDF engine is absent, the
// tests that need a protected copy expect a null copy or an alert instead.
const QString kCantPrint = QStringLiteral("Can't Print With the Watermark");

// Makes one page per entry in `sizes`, each with a single line numbered from 1. `rotations` may be
// shorter than `sizes`: pages past its end get 0, so callers name rotations only when they matter.
QByteArray sizedPdf(QList<std::pair<double, double>> sizes, QList<int> rotations = {})
{
    QList<PageSpec> pages;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        PageSpec page;
        page.width = sizes[i].first;
        page.height = sizes[i].second;
        page.rotation = i < rotations.size() ? rotations[i] : 0;
        page.lines = {QStringLiteral("Printed page %1").arg(i + 1)};
        pages << page;
    }
    return textPdf(pages);
}

// The smallest rectangle holding every pixel darker than light grey.
QRect inkBounds(const QImage &image)
{
    // Starts as a null rectangle, which QRect's union ignores, so the first dark pixel sets the
    // bounds. An image with no pixel under grey 200 returns it still null, with width and height
    // 0.
    QRect bounds;
    // A scan line can be read as an array of QRgb only in a 32-bit format, hence the conversion
    // before the cast.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (qGray(line[x]) < 200)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Returns the share of pixels, from 0 to 1, whose grey values lie more than 24 apart, so slight
// differences in smoothing at glyph edges don't count. Grey 255 against 231 is equal, 255 against
// 230 differs.
double differingShare(const QImage &a, const QImage &b)
{
    // Images that can't be compared count as wholly different, so a failed render can't pass a
    // check that two pages look alike. This also keeps the division below from meeting an empty
    // image.
    if (a.size() != b.size() || a.isNull())
        return 1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            differing += std::abs(qGray(p[column]) - qGray(q[column])) > 24;
    }
    return double(differing) / (double(x.width()) * x.height());
}

// A window's workspace with its canvas, printing into PDF files instead of to a printer.
struct PrintingWindow : ToolWorkspace {
    explicit PrintingWindow(const QByteArray &pdf) : ToolWorkspace(pdf)
    {
        view.setDocument(document);
        state->setActivePDFView(&view);
        // The responder captures `this` and reads `nextOutput` only when the dialog would open, so
        // the name must be set before the print starts. Counting calls in `dialogs` lets a test
        // tell a print stopped before the dialog from one that failed after it.
        setPrintDialogResponderForTesting([this](QPrinter &printer) {
            ++dialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::Letter));
            printer.setPageOrientation(QPageLayout::Portrait);
            printer.setOutputFileName(nextOutput);
            return true;
        });
    }
    // The responder outlives the window unless it is cleared here, and would then write through a
    // dangling `this` at the next print.
    ~PrintingWindow() { setPrintDialogResponderForTesting({}); }

    // Prints through the "Print…" command into `name`; the path, or empty when nothing printed.
    QString printTo(const QString &name)
    {
        nextOutput = files.path(name);
        const int before = dialogs;
        print(*state);
        // Both conditions are needed: the counter shows that this call reached the dialog, which a
        // file left by an earlier print of the same name would not, and the file shows that the
        // printer produced something.
        return dialogs > before && QFile::exists(nextOutput) ? nextOutput : QString();
    }

    PdfView view;
    QString nextOutput;
    int dialogs = 0;
};

// Gives a null image when the file can't be opened or has no pages, which differingShare then
// reports as 1.
QImage firstPageRender(const QString &path)
{
    const std::shared_ptr<PdfDocument> printed = PdfDocument::open(path).document;
    return printed && printed->pageCount() > 0 ? printed->page(0)->render(PdfRenderOptions::atScale(1)) : QImage();
}

TEST(ProtectedPrinting, TheProtectedCopyCarriesTheTextOnEveryPage)
{
    ToolWorkspace w(sizedPdf({{612, 792}, {200, 200}, {595, 842}}, {0, 0, 90}));
    ASSERT_TRUE(w.document);
    const QByteArray before = w.bytes();
    const std::shared_ptr<PdfDocument> copy = makeProtectedPrintCopy(*w.document, QStringLiteral("  CONFIDENTIAL "));
    EXPECT_EQ(w.bytes(), before) << "the document itself is never changed";
    if (engineIsAbsentInThisRun()) {
        EXPECT_EQ(copy, nullptr);
        return;
    }
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->pageCount(), 3);
    const QString path = w.files.path(QStringLiteral("protected.pdf"));
    ASSERT_TRUE(copy->write(path));
    const QStringList pages = pdfTextPages(path);
    ASSERT_EQ(pages.size(), 3);
    for (const QString &page : pages) {
        // Spaces are dropped before the search because text extraction may break up slanted or
        // overlapping text. The page's own line is looked for as well, so a copy that replaced the
        // content instead of adding to it would fail.
        EXPECT_TRUE(withoutSpace(page).contains(QStringLiteral("CONFIDENTIAL"))) << page.toStdString();
        EXPECT_TRUE(withoutSpace(page).contains(QStringLiteral("Printedpage"))) << page.toStdString();
    }
}

TEST(ProtectedPrinting, CopiesOfTheTextFollowThePageSize)
{
    struct Case {
        double width, height;
        int rotation;
        double fontSize; // 0: no copies
    };
    // The expected sizes fit a twentieth of the width, held between 14 and 40: 612 gives 30.6, 200
    // would give 10 and is raised to 14, and 1191 would give 59.55 and is lowered to 40. A side of
    // 20 leaves no room for a copy, whichever side it is. The turned page counts as 600 wide,
    // hence 30.
    const Case cases[] = {
        {612, 792, 0, 30.6}, {200, 200, 0, 14}, {1191, 1684, 0, 40}, {20, 500, 0, 0}, {500, 20, 0, 0},
        // Turned: sized from the square on the longer edge.
        {300, 600, 90, 30},
    };
    for (const Case &c : cases) {
        const std::shared_ptr<PdfDocument> document =
            PdfDocument::fromData(sizedPdf({{c.width, c.height}}, {c.rotation})).document;
        ASSERT_TRUE(document);
        const QList<PDFiumStampItem> items = protectionItems(*document->page(0), QStringLiteral(" SECRET\t"));
        if (c.fontSize == 0) {
            EXPECT_TRUE(items.isEmpty()) << c.width << "x" << c.height;
            continue;
        }
        ASSERT_FALSE(items.isEmpty()) << c.width << "x" << c.height;
        double rightmost = 0;
        for (const PDFiumStampItem &item : items) {
            EXPECT_EQ(item.text, QStringLiteral("SECRET"));
            EXPECT_NEAR(item.fontSize, c.fontSize, 1e-9);
            EXPECT_TRUE(item.bold);
            EXPECT_EQ(item.alpha, 0.22);
            EXPECT_EQ(std::get<PDFiumStampItem::Centered>(item.placement).degrees, 30);
            rightmost = std::max(rightmost, std::get<PDFiumStampItem::Centered>(item.placement).point.x);
        }
        if (c.rotation != 0) {
            // For the 300 by 600 page some copy must be centred beyond 300 + 30 = 330. Copies laid
            // out over the page's own width alone would stop short of that and leave part of the
            // turned page bare.
            EXPECT_GT(rightmost, c.width + c.fontSize) << "the square reaches past the shorter side";
        }
    }
    const std::shared_ptr<PdfDocument> letter = PdfDocument::fromData(sizedPdf({{612, 792}})).document;
    EXPECT_TRUE(protectionItems(*letter->page(0), QStringLiteral(" \t ")).isEmpty());
}

TEST(ProtectedPrinting, CopyRefusals)
{
    ToolWorkspace w(sizedPdf({{612, 792}}));
    // Neither page has room for a single copy of the text, so the whole document is refused even
    // though its text is printable. All three refusals give null with or without the engine, so
    // this test needs no branch for its absence.
    ToolWorkspace tiny(sizedPdf({{20, 20}, {15, 400}}));
    EXPECT_EQ(makeProtectedPrintCopy(*w.document, QStringLiteral("ΑΠΟΡΡΗΤΟ")), nullptr);
    EXPECT_EQ(makeProtectedPrintCopy(*w.document, QStringLiteral("   ")), nullptr);
    EXPECT_EQ(makeProtectedPrintCopy(*tiny.document, QStringLiteral("CONFIDENTIAL")), nullptr);
}

TEST(ProtectedPrinting, APrintWithProtectionShowsTheTextAndOneWithoutDoesNot)
{
    PrintingWindow w(sizedPdf({{612, 792}, {612, 792}}));
    ASSERT_TRUE(w.document);
    const QByteArray before = w.bytes();
    w.state->setProtectionText(QStringLiteral("CONFIDENTIAL"));
    // The text is set while the switch is off, which shows that the switch decides and not the
    // mere presence of a text. This print is also the baseline for the protected one.
    w.state->setProtectPrints(false);
    const QString plain = w.printTo(QStringLiteral("plain.pdf"));
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_EQ(pagesInFile(plain), 2);

    w.state->setProtectPrints(true);
    const QString protectedPrint = w.printTo(QStringLiteral("protected.pdf"));
    // The plain print above has already worked without the engine. Only the protected one depends
    // on it, and it must stop with an alert rather than fall back to printing unprotected.
    if (engineIsAbsentInThisRun()) {
        EXPECT_TRUE(protectedPrint.isEmpty());
        ASSERT_EQ(w.ui.alerts.size(), 1u);
        EXPECT_EQ(w.ui.alerts[0].messageText, kCantPrint);
        return;
    }
    ASSERT_FALSE(protectedPrint.isEmpty());
    EXPECT_EQ(pagesInFile(protectedPrint), 2);
    EXPECT_TRUE(w.ui.alerts.empty());
    EXPECT_EQ(w.bytes(), before);

    const QImage original = w.document->page(0)->render(PdfRenderOptions::atScale(1));
    const QImage withoutProtection = firstPageRender(plain);
    const QImage withProtection = firstPageRender(protectedPrint);
    // A Letter page on a Letter sheet is neither scaled nor turned, so the two renders match in
    // size and can be compared pixel by pixel. The limits are a factor of ten apart: under 0.2%
    // differing counts as the same page, over 2% as visibly marked.
    ASSERT_EQ(withoutProtection.size(), original.size());
    EXPECT_LT(differingShare(withoutProtection, original), 0.002) << "the plain print is the page itself";
    EXPECT_GT(differingShare(withProtection, withoutProtection), 0.02) << "the protection text is printed";
}

TEST(ProtectedPrinting, BlankOrUnprintableProtectionText)
{
    {
        // Only spaces: printed directly, without protection.
        PrintingWindow w(sizedPdf({{612, 792}}));
        w.state->setProtectPrints(true);
        w.state->setProtectionText(QStringLiteral("   "));
        const QString printed = w.printTo(QStringLiteral("spaces.pdf"));
        ASSERT_FALSE(printed.isEmpty());
        const QImage original = w.document->page(0)->render(PdfRenderOptions::atScale(1));
        EXPECT_LT(differingShare(firstPageRender(printed), original), 0.002);
        EXPECT_TRUE(w.ui.alerts.empty());
    }
    {
        PrintingWindow w(sizedPdf({{612, 792}}));
        w.state->setProtectPrints(true);
        w.state->setProtectionText(QStringLiteral("Ωmega"));
        EXPECT_TRUE(w.printTo(QStringLiteral("greek.pdf")).isEmpty());
        // The refusal comes before the print dialog, so the user never chooses a printer for a job
        // that can't run. The Greek capital alone is enough to refuse the whole text.
        EXPECT_EQ(w.dialogs, 0) << "nothing is printed";
        ASSERT_EQ(w.ui.alerts.size(), 1u);
        EXPECT_EQ(w.ui.alerts[0].messageText, kCantPrint);
        EXPECT_EQ(w.ui.alerts[0].style, AlertStyle::warning);
        EXPECT_EQ(w.ui.alerts[0].informativeText,
                  QStringLiteral("The protection watermark couldn't be added, so printing was stopped. Use Protection ▸ "
                                 "Set Watermark Text… to check the text (Western European characters only), or turn "
                                 "off \"Watermark When Printing\" in the Protection menu to print without it."));
    }
}

TEST(ProtectedPrinting, PagesAreShrunkNeverEnlargedAndTurnedToFit)
{
    // Against the 612 by 792 sheet, the first page is smaller both ways, the second fits exactly
    // once turned by a quarter, and the third needs a scale of 612 / 1224 = 0.5. Each printed line
    // is measured against the same line in the source document, with a few pixels allowed for
    // rounding.
    PrintingWindow w(sizedPdf({{200, 200}, {792, 612}, {1224, 1584}}));
    ASSERT_TRUE(w.document);
    const QString path = w.printTo(QStringLiteral("fit.pdf"));
    ASSERT_FALSE(path.isEmpty());
    const std::shared_ptr<PdfDocument> printed = PdfDocument::open(path).document;
    ASSERT_TRUE(printed);
    ASSERT_EQ(printed->pageCount(), 3);
    const auto ink = [&](const std::shared_ptr<PdfDocument> &document, int index) {
        return inkBounds(document->page(index)->render(PdfRenderOptions::atScale(1)));
    };
    // Small page: its line keeps its printed size.
    EXPECT_NEAR(ink(printed, 0).width(), ink(w.document, 0).width(), 3);
    // Landscape page on a portrait sheet: turned, so its line runs down the sheet.
    EXPECT_GT(ink(printed, 1).height(), ink(printed, 1).width());
    // A page twice the sheet's size: shrunk to about half.
    EXPECT_NEAR(ink(printed, 2).width(), ink(w.document, 2).width() / 2.0, 4);
}

TEST(ProtectedPrinting, SetWatermarkTextRefusesWhatCannotBePrinted)
{
    ToolWorkspace w(sizedPdf({{612, 792}}));
    const auto answer = [](const QString &text) {
        AlertResponse response = pressButton(0);
        response.accessories = {AlertAccessory::textField(text)};
        return response;
    };
    const QString thirty = QStringLiteral("A").repeated(30);
    struct Case {
        QString typed;
        bool accepted;
    };
    // Length is judged after trimming: the first entry is 34 characters as typed but 30 trimmed,
    // and passes, while 31 letters fail. The euro sign is accepted although it lies outside
    // Latin-1. The last entry must stay an accepted one, since the stored setting is checked after
    // the loop.
    const Case cases[] = {
        {QStringLiteral("  ") + thirty + QStringLiteral("  "), true},
        {thirty + QStringLiteral("B"), false},
        {QStringLiteral("ΑΠΟΡΡΗΤΟ"), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("Do not copy © €"), true},
    };
    for (const Case &c : cases) {
        w.state->setProtectionText(QStringLiteral("CONFIDENTIAL"));
        w.ui.alerts.clear();
        // The second answer is used only after a refusal, when the dialog opens again: it presses
        // the other button, which ends the loop and leaves the old text in place. An accepted text
        // shows one alert and leaves that answer unused.
        w.ui.alertAnswers = {answer(c.typed), pressButton(1)};
        BeepRecorder beeps;
        editProtectionText(*w.state);
        const QString trimmed = c.typed.trimmed();
        EXPECT_EQ(w.state->protectionText(), c.accepted ? trimmed : QStringLiteral("CONFIDENTIAL"))
            << c.typed.toStdString();
        ASSERT_EQ(w.ui.alerts.size(), c.accepted ? 1u : 2u) << c.typed.toStdString();
        EXPECT_EQ(w.ui.alerts[0].messageText, QStringLiteral("Watermark text"));
        EXPECT_EQ(w.ui.alerts[0].accessories[0].text, QStringLiteral("CONFIDENTIAL"));
        if (!c.accepted) {
            EXPECT_EQ(beeps.count(), 1);
            EXPECT_EQ(w.ui.alerts[1].informativeText,
                      QStringLiteral("Use 1–30 characters (letters, numbers and common punctuation)."));
            EXPECT_EQ(w.ui.alerts[1].accessories[0].text, c.typed) << "the field stays as the user left it";
        }
    }
    EXPECT_EQ(UserDefaults::standard().stringForKey(AppState::kProtectionTextKey), QStringLiteral("Do not copy © €"))
        << "the accepted text is kept for the next run";
}

QMD_ENGINE_ABSENT_PASS(ProtectedPrinting)

} // namespace

// A printer that cannot print (here: its file cannot be made) is reported, not passed over.
TEST(ProtectedPrinting, AFailedPrintIsReported)
{
    // The folder is never created, so the printer can't open its output. The dialog has been
    // answered by then, which makes this a failure of the printing itself, and with protection off
    // no watermark problem can be the cause.
    PrintingWindow w(sizedPdf({{612, 792}}));
    w.state->setProtectPrints(false);
    const QString unreachable = w.files.path(QStringLiteral("missing-folder/out.pdf"));
    EXPECT_TRUE(w.printTo(QStringLiteral("missing-folder/out.pdf")).isEmpty());
    EXPECT_FALSE(QFile::exists(unreachable));
    ASSERT_EQ(w.ui.alerts.size(), 1u);
    EXPECT_EQ(w.ui.alerts[0].messageText, QStringLiteral("Can't Print"));
    EXPECT_FALSE(w.ui.alerts[0].informativeText.isEmpty());

    // A print that works says nothing.
    w.ui.alerts.clear();
    EXPECT_FALSE(w.printTo(QStringLiteral("works.pdf")).isEmpty());
    EXPECT_TRUE(w.ui.alerts.empty());
}
