/*
 * Checks the starting values of a new tab document and the thread on which shared objects are
 * destroyed. Two documents made from equal arguments compare unequal, so equality follows the
 * object and not its title or path.
 */
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

using namespace qmd;

TEST(PDFTabDocument, NewDocumentIsCleanAtFirstPage)
{
    const auto a = PDFTabDocument::create("Report.pdf", nullptr, QStringLiteral("docs/Report.pdf"));
    const auto b = PDFTabDocument::create("Report.pdf", nullptr, QStringLiteral("docs/Report.pdf"));
    EXPECT_FALSE(*a == *b) << "documents of one file are still distinct";
    EXPECT_TRUE(*a == *a);
    EXPECT_EQ(a->title(), "Report.pdf");
    EXPECT_EQ(a->fileURL(), "docs/Report.pdf");
    EXPECT_FALSE(a->isDirty());
    EXPECT_EQ(a->currentPageIndex(), 0);
    EXPECT_EQ(a->zoomPercent(), 100);
    EXPECT_FALSE(a->holdsSecurityScope());
    // The starting value must lie in the past, so that no hold is running on a new document.
    EXPECT_LT(a->suppressPageSyncUntil(), PDFTabDocument::Clock::now());
    EXPECT_EQ(a->history().changeIndex(), 0);
    EXPECT_EQ(a->history().savedChangeIndex(), 0);
    EXPECT_EQ(PDFTabDocument::create("Untitled.pdf", nullptr)->fileURL(), std::nullopt);
}

// Whoever drops the last reference, the object is torn down on the main thread.
TEST(PDFTabDocument, LastReferenceDroppedElsewhereTearsDownOnMainThread)
{
    auto check = [](std::shared_ptr<QObject> object) {
        QThread *destroyedOn = nullptr;
        // Without a receiver context the lambda runs directly in the emitting thread, which is the
        // thread being recorded.
        QObject::connect(object.get(), &QObject::destroyed, [&] { destroyedOn = QThread::currentThread(); });
        std::thread worker([held = std::move(object)]() mutable { held.reset(); });
        worker.join();
        // Destruction may arrive through the event loop, so up to ten rounds are pumped; a pointer
        // still null afterwards fails the comparison.
        for (int i = 0; i < 10 && !destroyedOn; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(destroyedOn, QCoreApplication::instance()->thread());
    };
    check(PDFTabDocument::create("Doc.pdf", nullptr));
    check(AppState::create());
}
