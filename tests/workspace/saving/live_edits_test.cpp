// The list of a window's edits under way: each registered edit ends once per call, oldest
// first; an owner that goes takes its registration with it, also while the edits are being
// ended; and a save, a Save As and the save prompt each end them before they look at the
// document.
#include "workspace/LiveEdits.h"

#include "workspace/AppState.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace qmd;
using namespace qmd::test;

TEST(LiveEdits, EachEditEndsOnceOldestFirstAndAGoneOwnerIsSkipped)
{
    const std::shared_ptr<AppState> window = AppState::create();
    LiveEdits &edits = LiveEdits::of(*window);
    EXPECT_EQ(&LiveEdits::of(*window), &edits) << "one list per window";
    QStringList ended;
    QObject first, replaced;
    auto *second = new QObject;
    edits.add(&first, [&] {
        ended << QStringLiteral("first");
        delete second; // ending one edit may end another's owner
    });
    edits.add(second, [&] { ended << QStringLiteral("second"); });
    edits.add(&replaced, [&] { ended << QStringLiteral("old"); });
    edits.add(&replaced, [&] { ended << QStringLiteral("replaced"); });
    edits.endAll();
    EXPECT_EQ(ended, (QStringList{QStringLiteral("first"), QStringLiteral("replaced")}));

    ended.clear();
    edits.remove(&first);
    endLiveEdits(*window);
    EXPECT_EQ(ended, QStringList{QStringLiteral("replaced")});
}

TEST(LiveEdits, SavingAndTheSavePromptEndTheEditsBeforeTheyLookAtTheDocument)
{
    WorkspaceFiles files;
    ScriptedUi ui;
    const std::shared_ptr<AppState> window = AppState::create();
    window->open(files.write(QStringLiteral("Letters.pdf"), numberedPdf(1)));
    ASSERT_TRUE(window->activeTab());
    QObject editor;
    int ended = 0;
    // The edit under way changes the document when it ends, as an applied edit does.
    LiveEdits::of(*window).add(&editor, [&] {
        ++ended;
        window->activeTab()->setIsDirty(true);
    });
    const struct {
        const char *what;
        std::function<void()> act;
        int alerts;
    } cases[] = {
        {"the save prompt", [&] { EXPECT_TRUE(window->confirmSaveChanges(QStringLiteral("close it"))); }, 1},
        {"Save", [&] { window->save(); }, 0},
        {"Save As", [&] { window->saveAs(); }, 0},
        {"the file to share", [&] { EXPECT_TRUE(window->shareableFileURL()); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        window->activeTab()->setIsDirty(false);
        ended = 0;
        ui.alerts.clear();
        ui.alertAnswers = {pressButton(1)}; // "Don't Save"
        ui.savePanelAnswers = {files.path(QStringLiteral("Copy.pdf"))};
        c.act();
        EXPECT_GE(ended, 1);
        EXPECT_EQ(int(ui.alerts.size()), c.alerts) << "a prompt only where the ended edit changed the document";
    }
}
