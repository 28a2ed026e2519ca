#pragma once
// A real document window, offscreen, driven as a person drives it: files come in through the
// start screen's open button, tools through the sidebar's rows and sheets, words through the
// canvas with mouse and keys, and commands through the window's menu bar, by shortcut where
// the command has one.
#include "shell/sheets/SheetsWindow.h"

#include "canvas/MarkupPDFView.h"
#include "canvas/PDFKitRepresentedView.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfSelection.h"
#include "shell/ActiveWindowRouter.h"
#include "shell/EditingNotices.h"
#include "shell/HomeView.h"
#include "shell/MenuBuilder.h"
#include "tools/OutputCopies.h"
#include "tools/ToolTesting.h"

#include <QAbstractAnimation>
#include <QAction>
#include <QVariantAnimation>
#include <QFile>
#include <QMenuBar>

namespace qmd::test {

class JourneyTest : public SheetsWindowTest {
protected:
    MarkupPDFView &canvas() const { return *content().documentArea()->canvas(); }

    // A document window with its menu bar, as the application makes one, made active.
    DocumentWindow *menuWindow()
    {
        DocumentWindow *w = newWindow();
        w->setMenuBar(makeMenuBar(router, [] {}, w));
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        drainMainQueue();
        return w;
    }

    // Once the strips over the canvas stand still. The page stays put on screen while one
    // slides in, so its place in the canvas's own coordinates is read only after that.
    void waitForStripsToSettle()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return content().notices()->hintAnimation()->state() != QAbstractAnimation::Running; }));
        drainMainQueue();
    }

    // A shortcut pressed in the window, wherever its focus is.
    void pressKeys(const QKeySequence &keys)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keySequence(target, keys);
        drainMainQueue();
    }

    // The start screen's open button with `path` chosen in the open panel.
    void openFromStartScreen(const QString &path)
    {
        HomeView *home = content().homeView();
        ASSERT_TRUE(home && home->isVisible()) << "the start screen shows while no document is open";
        ui.openPanelAnswers = {QStringList{path}};
        press(home->openButton());
    }

    // The words on page `pageIndex` where `text` first appears, in the canvas's coordinates.
    QRectF wordsOnCanvas(const QString &text, int pageIndex = 0) const
    {
        const auto page = document().page(pageIndex);
        for (const PdfSelection &match : document().findString(text, PdfFindOption::Literal)) {
            if (match.pages().empty() || match.pages().front()->index() != pageIndex)
                continue;
            const Rect bounds = match.bounds(*page).standardized();
            const QPointF a = canvas().convertPointFromPage(bounds.origin, *page);
            const QPointF b =
                canvas().convertPointFromPage(bounds.origin.offsetBy(bounds.size.width, bounds.size.height), *page);
            return QRectF(a, b).normalized();
        }
        ADD_FAILURE() << "not on the page: " << text.toStdString();
        return {};
    }

    // A press at the start of the words, a drag to their end and a release, as a person
    // selects them.
    void dragAcross(const QString &text, int pageIndex = 0)
    {
        const QRectF words = wordsOnCanvas(text, pageIndex);
        const QPoint from(int(words.left()) + 1, int(words.center().y()));
        const QPoint to(int(words.right()) - 1, int(words.center().y()));
        QTest::mousePress(canvas().viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas().viewport(), (from + to) / 2);
        QTest::mouseMove(canvas().viewport(), to);
        QTest::mouseRelease(canvas().viewport(), Qt::LeftButton, {}, to);
        drainMainQueue();
    }

    static void press(QAbstractButton *button)
    {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        drainMainQueue();
    }

    // File › Save.
    void saveDocument() { pressKeys(QKeySequence(QStringLiteral("Ctrl+S"))); }

    // Go › Last Page.
    void goToLastPage() { pressKeys(QKeySequence(QStringLiteral("Ctrl+Alt+]"))); }

    // File › Export › Searchable Copy (OCR)…, chosen in the menu. The copy is made in the
    // background; this waits for its closing alert.
    void exportSearchableCopy(const QString &destination)
    {
        QAction *item = menuItem(*window->menuBar(), {QStringLiteral("File"), QStringLiteral("Export"),
                                                      QStringLiteral("Searchable Copy (OCR)…")});
        ASSERT_TRUE(item && item->isEnabled());
        ui.savePanelAnswers = {destination};
        const size_t alertsBefore = ui.alerts.size();
        item->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui.alerts.size() > alertsBefore && !isCopyRunning(state()); },
                                    120000));
    }

    ActiveWindowRouter router;
};

} // namespace qmd::test
