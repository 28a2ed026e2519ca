// Every tool that rewrites, removes or adds pages, on a document in which everything points
// at pages: after the change, its undo and its redo, the saved file must still hold every
// bookmark, link, named destination and form field where it was, pass qpdf's check, and
// not grow by copies of the picture all pages share; in the window, every bookmark and link
// still leads to its page.
#include "tools/ToolTesting.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfOutline.h"
#include "platform/pdf/PdfPage.h"
#include "support/EngineTestBasics.h"
#include "support/HandWrittenPdf.h"
#include "support/LinkedFormPdf.h"
#include "tools/Decorations.h"
#include "tools/FindReplace.h"
#include "tools/PageTools.h"
#include "tools/Redaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace qmd;
using namespace qmd::test;

namespace {

const QMap<QString, QString> kFields = {{QStringLiteral("Name"), QStringLiteral("Ann")},
                                        {QStringLiteral("Agree"), QStringLiteral("/Yes")},
                                        {QStringLiteral("City"), QStringLiteral("Oslo")},
                                        {QStringLiteral("Submit"), QString()}};
const QList<int> kWidths = {601, 602, 603, 604};
// The picture is 270 KB: a copy of it in a saved file is far above this.
constexpr qint64 kSlack = 40 * 1024;

// A one-page form of its own, 700 points wide, with the text field "Remark".
QByteArray remarkFormPdf()
{
    return pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 700 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Remark) /V (Fine) /Rect [72 600 300 624] /P 3 0 R "
        "/DA (/Helv 12 Tf 0 g) >>",
    });
}

// In the window, as in the saved file: every bookmark "Page k" and every link of page k leads
// to the page that is 600 + k wide (page k links to the next page, the last to the first, and
// page 2 also to page 3); where no page of that width is left, it may lead anywhere.
void expectReferencesInTheWindow(const PdfDocument &document)
{
    QList<int> widths;
    for (int i = 0; i < document.pageCount(); ++i)
        widths << qRound(document.page(i)->bounds(PdfDisplayBox::Media).width());
    const auto widthOf = [&](const std::optional<PdfDestination> &destination) {
        const std::shared_ptr<PdfPage> page = destination ? destination->page.lock() : nullptr;
        const std::optional<int> index = page ? document.index(*page) : std::nullopt;
        return index ? widths[*index] : 0;
    };
    const auto root = document.outlineRoot();
    ASSERT_TRUE(root);
    for (int i = 0; i < root->numberOfChildren(); ++i) {
        const auto item = root->child(i);
        const int wanted = 600 + item->label().section(QLatin1Char(' '), 1).toInt();
        if (widths.contains(wanted))
            EXPECT_EQ(widthOf(item->destination()), wanted) << item->label().toStdString();
    }
    for (int i = 0; i < document.pageCount(); ++i) {
        const int from = widths[i] - 600;
        if (from < 1 || from > kWidths.size())
            continue;
        QList<int> targets = {600 + from % int(kWidths.size()) + 1};
        if (from == 2)
            targets << 603;
        const bool targetGone = std::any_of(targets.begin(), targets.end(), [&](int t) { return !widths.contains(t); });
        for (const auto &annotation : document.page(i)->annotations())
            if (annotation->type() == QStringLiteral("Link"))
                EXPECT_TRUE(targetGone || targets.contains(widthOf(annotation->destination())))
                    << "a link of page " << from << " leads to a page " << widthOf(annotation->destination()) << " wide";
    }
}

struct Outcome {
    QList<int> widths;
    QMap<QString, QString> fields;
};

class LinkedPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString path = w.save(QStringLiteral("Opened.pdf"));
        const LinkedFileCheck opened = checkLinkedFile(path);
        ASSERT_TRUE(opened.ran);
        ASSERT_TRUE(opened.problems.isEmpty()) << opened.problems.join(QLatin1Char('\n')).toStdString();
        baseSize = opened.size;
        // Read as the window shows them: the bookmarks and every page's links.
        ASSERT_TRUE(w.document->outlineRoot());
        for (int i = 0; i < w.document->pageCount(); ++i)
            w.document->page(i)->annotations();
        expectReferencesInTheWindow(*w.document);
        w.tab->setCurrentPageIndex(1);
    }

    // Saves and checks against the expected pages and fields.
    void expectFile(const QString &when, const Outcome &expected)
    {
        SCOPED_TRACE(when.toStdString());
        expectReferencesInTheWindow(*w.document);
        const LinkedFileCheck saved = checkLinkedFile(w.save(QStringLiteral("Saved.pdf")));
        ASSERT_TRUE(saved.ran) << "qpdf is needed";
        EXPECT_TRUE(saved.problems.isEmpty()) << saved.problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(saved.pageWidths, expected.widths);
        EXPECT_EQ(saved.fields, expected.fields);
        EXPECT_EQ(saved.sharedPictures, 1);
        // A few kilobytes and the pictures the change brought (a redacted page is one).
        EXPECT_LT(saved.size, baseSize + saved.otherPictureBytes + kSlack) << "opened at " << baseSize;
    }

    // The change, then its undo and redo, each saved and checked.
    void expectRoundTrip(const std::function<void()> &change, const Outcome &after)
    {
        const int before = w.tab->history().changeIndex();
        change();
        ASSERT_NE(w.tab->history().changeIndex(), before) << "the change was made";
        expectFile(QStringLiteral("after the change"), after);
        w.endTurn();
        w.state->undo();
        expectFile(QStringLiteral("after undo"), {kWidths, kFields});
        w.endTurn();
        w.state->redo();
        expectFile(QStringLiteral("after redo"), after);
    }

    CanvasWorkspace w{linkedFormPdf(4, 300)};
    qint64 baseSize = 0;
};

TEST_F(LinkedPages, PageRewritesKeepEverythingThatPointsAtThePages)
{
    if (engineIsAbsentInThisRun())
        GTEST_SKIP() << "the rewrites need the engine";
    const auto decoration = [this](DecorationOptions::Kind kind) {
        return [this, kind] {
            DecorationOptions options;
            options.headerCenter = QStringLiteral("Minutes");
            EXPECT_EQ(applyDecoration(*w.state, options, kind, QStringLiteral("Decorate")), std::nullopt);
        };
    };
    const struct {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"find and replace",
         [this] { runReplaceJobs(*w.state, w.tab, QStringLiteral("alpha"), QStringLiteral("omega"), PdfFindOption::Literal); }},
        {"watermark", decoration(DecorationOptions::Kind::watermark)},
        {"header and footer", decoration(DecorationOptions::Kind::headerFooter)},
        {"page numbers", decoration(DecorationOptions::Kind::pageNumbers)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectRoundTrip(c.change, {kWidths, kFields});
        w.endTurn();
        w.state->undo();
    }
}

TEST_F(LinkedPages, RedactionAndReplacePageTakeTheOldPagesFieldsAndBringTheNewOnes)
{
    // Redacting on page 2 makes it a picture without annotations: its fields leave the form.
    expectRoundTrip(
        [this] {
            const auto page = w.document->page(1);
            w.view.setCurrentSelection(page->selection(page->bounds(PdfDisplayBox::Media)));
            EXPECT_TRUE(redactSelection(*w.state, false).redacted);
        },
        {kWidths, {{QStringLiteral("Name"), QStringLiteral("Ann")}, {QStringLiteral("Agree"), QStringLiteral("/Yes")}}});
    w.endTurn();
    w.state->undo();

    // Page 2 replaced by a page of another form: its field comes in, page 2's go.
    w.ui.openPanelAnswers = {{w.files.write(QStringLiteral("Remark.pdf"), remarkFormPdf())}};
    expectRoundTrip([this] { replacePage(*w.state); },
                    {{601, 700, 603, 604},
                     {{QStringLiteral("Name"), QStringLiteral("Ann")},
                      {QStringLiteral("Agree"), QStringLiteral("/Yes")},
                      {QStringLiteral("Remark"), QStringLiteral("Fine")}}});
}

TEST_F(LinkedPages, PageDeleteMoveDuplicateAndInsertKeepEverythingThatPointsAtThePages)
{
    QMap<QString, QString> withRemark = kFields;
    withRemark.insert(QStringLiteral("Remark"), QStringLiteral("Fine"));
    const QString remark = w.files.write(QStringLiteral("Remark.pdf"), remarkFormPdf());
    const struct {
        const char *name;
        std::function<void()> change;
        Outcome after;
    } cases[] = {
        {"delete page 3",
         [this] {
             w.tab->setCurrentPageIndex(2);
             w.ui.alertAnswers = {pressButton(1)};
             w.state->deleteCurrentPage();
         },
         {{601, 602, 604}, kFields}},
        {"move page 1 to the end", [this] { w.state->reorderPage(0, 3); }, {{602, 603, 604, 601}, kFields}},
        // The copy shares the page's content and picture; a form field has one place, so the
        // copy's widgets stay behind.
        {"duplicate page 2",
         [this] {
             w.tab->setCurrentPageIndex(1);
             w.state->duplicateCurrentPage();
         },
         {{601, 602, 602, 603, 604}, kFields}},
        {"insert a form's page after page 2",
         [this, remark] {
             w.tab->setCurrentPageIndex(1);
             w.ui.openPanelAnswers = {{remark}};
             w.state->insertPagesFromFile();
         },
         {{601, 602, 700, 603, 604}, withRemark}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectRoundTrip(c.change, c.after);
        w.endTurn();
        w.state->undo();
    }
}

} // namespace
