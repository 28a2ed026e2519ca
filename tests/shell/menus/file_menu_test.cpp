// The File menu's places: Open Recent tells same-named files apart, and the panels of the
// exported copies and of Pages as Images start in the document's own folder.
#include "MenuWindows.h"

#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <QToolTip>

using namespace qmd;
using namespace qmd::test;

namespace {

using FileMenuTest = MenuWindows;

// Answers the next file panel once it is up: notes the folder it shows, then cancels it.
void noteFolderAndCancel(QString &folder)
{
    // Opening the panel holds up trigger() until it is answered, so this timer has to be running
    // beforehand. Each tick does nothing until the active modal widget is a QFileDialog. The
    // lambda keeps folder by reference, so the caller's string must outlive the panel.
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &folder] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            // The timer is stopped before the dialog is rejected so that no further tick answers
            // it twice. It is still emitting timeout here, hence deleteLater() and not delete.
            timer->stop();
            timer->deleteLater();
            folder = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    timer->start();
}

} // namespace

TEST_F(FileMenuTest, RecentFilesWithOneNameShowTheirPathsAsTips)
{
    QDir(dir.path()).mkpath(QStringLiteral("2025"));
    QDir(dir.path()).mkpath(QStringLiteral("2026"));
    const QString older = writeNamedPagesPdf(dir.filePath(QStringLiteral("2025")), QStringLiteral("Report.pdf"));
    const QString newer = writeNamedPagesPdf(dir.filePath(QStringLiteral("2026")), QStringLiteral("Report.pdf"));
    DocumentWindow *w = window();
    activate(w);
    w->appState()->setRecentURLs({newer, older});
    QAction *first = item(w, {"File", "Open Recent", "Report.pdf"});
    ASSERT_TRUE(first);
    auto *menu = qobject_cast<QMenu *>(first->parent());
    ASSERT_TRUE(menu);
    menu->popup(w->mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QStringList tips;
    for (QAction *action : menu->actions()) {
        if (action->text() != QStringLiteral("Report.pdf"))
            continue;
        // The pointer rests on the item until its tip shows.
        const QPoint middle = menu->actionGeometry(action).center();
        // The second move, one pixel further, gives the menu a real pointer movement even if the
        // pointer was already at the middle.
        QTest::mouseMove(menu, middle);
        QTest::mouseMove(menu, middle + QPoint(1, 0));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == action->data().toString(); }, 5000))
            << action->data().toString().toStdString();
        tips << QToolTip::text();
        // With this tip hidden, the wait for the next item cannot start from a tip left over from
        // this one.
        QToolTip::hideText();
    }
    menu->close();
    // Comparing lists checks the order as well as the paths: the 2026 file first, then the 2025
    // one, as they were set.
    EXPECT_EQ(tips, (QStringList{newer, older}));
}

TEST_F(FileMenuTest, ExportPanelsStartInTheDocumentsFolder)
{
    QDir(dir.path()).mkpath(QStringLiteral("letters"));
    const QString document = writeNamedPagesPdf(dir.filePath(QStringLiteral("letters")), QStringLiteral("Letter.pdf"), 2);
    // The program was started elsewhere.
    const QString startedIn = QDir::currentPath();
    // The working directory becomes the parent of "letters", so a panel that started there would
    // show a different folder from the expected one.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    DocumentWindow *w = window();
    activate(w);
    w->appState()->open(document);
    drainMainQueue();
    const QString expected = QFileInfo(document).absolutePath();
    for (const QStringList &path : QList<QStringList>{{"File", "Export", "Compressed Copy\u2026"},
                                                      {"File", "Export", "Flattened Copy\u2026"},
                                                      {"File", "Export", "Pages as Images\u2026"}}) {
        QAction *action = item(w, path);
        ASSERT_TRUE(action && action->isEnabled()) << path.join(" > ").toStdString();
        QString shown;
        noteFolderAndCancel(shown);
        action->trigger();
        // If no panel was answered, shown is still empty and this fails too.
        EXPECT_EQ(shown, expected) << path.join(" > ").toStdString();
        drainMainQueue();
    }
    // The working directory belongs to the whole process, so later tests would inherit the change.
    QDir::setCurrent(startedIn);
}
