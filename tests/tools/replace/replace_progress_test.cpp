// Replace All over many lines, with the real engine, as a person sees it: the run goes on
// between the window's events, a long run shows how far it has come on a sheet, and stopping
// it there leaves the document exactly as it was.

#include "tools/ToolTesting.h"

#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "support/EngineTestBasics.h"
#include "support/FixturePdfs.h"
#include "support/WidgetTesting.h"
#include "tools/FindReplace.h"
#include "tools/ReplaceProgressSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Pages of `lines` separate one-line blocks "Lantern n", each a job of its own.
QByteArray lanternPages(int pageCount, int lines)
{
    QList<PageSpec> pages;
    for (int p = 0; p < pageCount; ++p) {
        PageSpec page;
        page.height = 144 + lines * 3 * kTextLeading;
        for (int line = 0; line < lines; ++line)
            page.lines << QStringLiteral("Lantern %1").arg(line) << QString() << QString();
        pages << page;
    }
    return textPdf(pages);
}

AlertResponse replaceLanternByLamp()
{
    AlertResponse response = pressButton(0);
    response.accessories = {AlertAccessory::textField(QStringLiteral("Lantern")),
                            AlertAccessory::textField(QStringLiteral("Lamp")),
                            AlertAccessory::checkBox(QStringLiteral("Match case"), true)};
    return response;
}

// The progress sheet on screen, or null.
ReplaceProgressSheet *shownSheet()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *sheet = dynamic_cast<ReplaceProgressSheet *>(widget); sheet && sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

class ReplaceProgress : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (engineIsAbsentInThisRun())
            GTEST_SKIP() << "needs the engine; its absence has its own test";
    }
};

// While the run goes, other work of the window gets its turns: a timer due at once keeps
// firing between the run's pieces, and through them all nothing of the document has changed.
// The report and the file afterwards are those of a run done in one go.
TEST_F(ReplaceProgress, TheWindowTakesEventsWhileTheRunGoes)
{
    ToolWorkspace w(lanternPages(2, 100));
    ASSERT_TRUE(w.document);
    const std::shared_ptr<PdfPage> first = w.document->page(0);
    w.ui.alertAnswers = {replaceLanternByLamp()};
    findAndReplace(*w.state);
    ASSERT_TRUE(isReplaceRunning(*w.state)) << "the command returns before the work is done";

    int turnsWhileRunning = 0;
    bool documentAsItWas = true;
    QTimer other;
    other.setInterval(0);
    QObject::connect(&other, &QTimer::timeout, [&] {
        if (!isReplaceRunning(*w.state))
            return other.stop();
        ++turnsWhileRunning;
        documentAsItWas = documentAsItWas && w.document->page(0) == first
            && !w.tab->history().undoManager().canUndo();
    });
    other.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isReplaceRunning(*w.state); }, 300000));
    // The run's first piece may come after the timer's first turn; any more turns than two
    // came between its pieces.
    EXPECT_GT(turnsWhileRunning, 2);
    EXPECT_TRUE(documentAsItWas);

    ASSERT_EQ(w.ui.alerts.size(), 2u);
    EXPECT_EQ(w.ui.alerts[1].messageText, QStringLiteral("Find and Replace"));
    EXPECT_EQ(w.ui.alerts[1].informativeText, QStringLiteral("Replaced 200 occurrences on 2 pages."));
    EXPECT_EQ(w.tab->history().undoActionName(), QStringLiteral("Replace All"));
    const QStringList pages = pdfTextPages(w.save(QStringLiteral("replaced.pdf")));
    ASSERT_EQ(pages.size(), 2);
    for (const QString &page : pages) {
        EXPECT_FALSE(page.contains(QStringLiteral("Lantern")));
        EXPECT_TRUE(page.contains(QStringLiteral("Lamp 99")));
    }
}

// A change of the document while the run goes (here a page turned before the sheet shows)
// makes the run's pages stale: it stops, says so, and installs nothing over the change.
TEST_F(ReplaceProgress, AChangeOfTheDocumentDuringTheRunStopsItWithNothingReplaced)
{
    ToolWorkspace w(lanternPages(2, 100));
    ASSERT_TRUE(w.document);
    w.ui.alertAnswers = {replaceLanternByLamp()};
    findAndReplace(*w.state);
    ASSERT_TRUE(isReplaceRunning(*w.state));
    w.state->rotateCurrentPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !isReplaceRunning(*w.state); }, 300000));
    ASSERT_EQ(w.ui.alerts.size(), 2u);
    EXPECT_EQ(w.ui.alerts[1].messageText, QStringLiteral("Nothing Replaced"));
    EXPECT_EQ(w.ui.alerts[1].informativeText,
              QStringLiteral("The document changed while the text was being replaced, so nothing was replaced. "
                             "Choose Replace All again."));
    EXPECT_EQ(w.document->page(0)->rotation(), 90);
    EXPECT_NE(w.tab->history().undoActionName(), QStringLiteral("Replace All"));
    for (const QString &page : pdfTextPages(w.save(QStringLiteral("turned.pdf"))))
        EXPECT_FALSE(page.contains(QStringLiteral("Lamp")));
}

// A long run shows its sheet: where it is in words and a bar that fills as lines are
// replaced. Stopping it with the sheet's Cancel button, or with Escape, takes the sheet away
// at once and leaves the document as it was: the same pages, no undo step, not edited, no
// report, and a saved file that reads as the original.
TEST_F(ReplaceProgress, ALongRunShowsItsProgressAndStoppingItChangesNothing)
{
    const QByteArray pdf = lanternPages(8, 100);
    const QString pictures = QDir::temp().filePath(QStringLiteral("qmd-replace-progress"));
    QDir().mkpath(pictures);
    const struct {
        const char *name;
        std::function<void(ReplaceProgressSheet &)> stop;
    } cases[] = {
        {"Cancel", [](ReplaceProgressSheet &sheet) { QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton); }},
        {"Escape", [](ReplaceProgressSheet &sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ToolWorkspace w(pdf);
        ASSERT_TRUE(w.document);
        const QByteArray before = w.bytes();
        std::vector<std::shared_ptr<PdfPage>> pages;
        for (int i = 0; i < w.document->pageCount(); ++i)
            pages.push_back(w.document->page(i));
        w.ui.alertAnswers = {replaceLanternByLamp()};
        findAndReplace(*w.state);

        ASSERT_TRUE(QTest::qWaitFor([] { return shownSheet() != nullptr; }, 60000)) << "no progress shown";
        ReplaceProgressSheet *sheet = shownSheet();
        const QRegularExpression replacing(QStringLiteral("^Replacing line (\\d+) of 800\u2026$"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return replacing.match(sheet->detail()).hasMatch(); }, 60000))
            << sheet->detail().toStdString();
        const int line = replacing.match(sheet->detail()).captured(1).toInt();
        const int filled = sheet->bar().value();
        EXPECT_GT(filled, sheet->bar().minimum());
        EXPECT_LT(filled, sheet->bar().maximum());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->bar().value() > filled; }, 60000)) << "the bar stands still";
        EXPECT_GT(replacing.match(sheet->detail()).captured(1).toInt(), line);
        ASSERT_TRUE(isReplaceRunning(*w.state)) << "the run ended before it could be stopped";
        for (const bool dark : {false, true}) {
            sheet->setPalette(appearancePalette(dark));
            EXPECT_TRUE(sheet->grab().save(QStringLiteral("%1/%2-%3.png").arg(pictures, QLatin1String(c.name),
                                                                              dark ? "dark" : "light")));
        }

        c.stop(*sheet);
        EXPECT_FALSE(isReplaceRunning(*w.state));
        EXPECT_EQ(shownSheet(), nullptr);
        for (int turn = 0; turn < 5; ++turn)
            w.endTurn();
        EXPECT_EQ(w.ui.alertTitles(), QStringList{QStringLiteral("Find and Replace")}) << "only the dialog";
        for (int i = 0; i < w.document->pageCount(); ++i)
            EXPECT_EQ(w.document->page(i), pages[std::size_t(i)]) << "page " << i;
        EXPECT_FALSE(w.tab->history().undoManager().canUndo());
        EXPECT_FALSE(w.tab->isDirty());
        EXPECT_EQ(w.bytes(), before);
        const QStringList saved = pdfTextPages(w.save(QStringLiteral("stopped.pdf")));
        ASSERT_EQ(saved.size(), 8);
        for (const QString &page : saved) {
            EXPECT_TRUE(page.contains(QStringLiteral("Lantern 99")));
            EXPECT_FALSE(page.contains(QStringLiteral("Lamp")));
        }
    }
}

} // namespace
