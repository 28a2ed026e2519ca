/*
 * Checks the application state on its own: its starting values, how it finds the active tab, which
 * assignments send signals, and how the protection settings travel to and from the stored
 * defaults. Each test gets a store in its own temporary folder, so settings pass from one state to
 * another only through that store. The tests of those settings therefore create states in turn and
 * compare what a new one reads with what was stored before. Signals are counted by spies, which
 * have to be attached before the assignment they watch.
 */
#include "workspace/AppState.h"

#include "platform/defaults/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

using namespace qmd;

namespace {

class AppStateTest : public ::testing::Test {
protected:
    // `dir` is a member, so it exists before this body runs, and the store is redirected before a
    // test can create a state. The destructor switches away again before `dir` deletes the folder.
    AppStateTest() { UserDefaults::useStorageForTesting(dir.filePath("defaults.bin")); }
    ~AppStateTest() override { UserDefaults::useStorageForTesting({}); }
    UserDefaults &defaults() { return UserDefaults::standard(); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(AppStateTest, StartsWithTheDocumentedDefaults)
{
    const auto state = AppState::create();
    EXPECT_TRUE(state->openTabs().empty());
    EXPECT_EQ(state->activeTabID(), std::nullopt);
    EXPECT_EQ(state->activeTab(), nullptr);
    EXPECT_EQ(state->selectedTool(), AnnotationTool::select);
    EXPECT_EQ(state->drawLineWidth(), 3);
    EXPECT_EQ(state->drawOpacity(), 1.0);
    EXPECT_EQ(state->highlightOpacity(), 0.4);
    EXPECT_EQ(state->selectedTextFontSize(), 14);
    EXPECT_EQ(state->selectedTextFamily(), StandardFontFamily::helvetica);
    EXPECT_TRUE(state->showThumbnailsPanel());
    EXPECT_TRUE(state->showInspectorPanel());
    EXPECT_TRUE(state->showComponentOutlines());
    EXPECT_EQ(state->layoutMode(), EditorLayoutMode::large);
    EXPECT_EQ(state->displayMode(), PdfDisplayMode::SinglePageContinuous);
    EXPECT_EQ(state->inspectorTab(), InspectorTab::inspector);
    EXPECT_EQ(state->activeSheet(), std::nullopt);
    EXPECT_EQ(state->busyMessage(), std::nullopt);
    EXPECT_EQ(state->searchIndex(), 0);
    EXPECT_FALSE(state->searchDebounce().has_value());
    EXPECT_EQ(state->activePDFView(), nullptr);
    EXPECT_FALSE(state->deleteSelectedAnnotationAction());
}

TEST_F(AppStateTest, ProtectionSettingsReadFromDefaultsOfTheRightTypeOnly)
{
    {
        // This state is gone before the settings below are stored, and the store is still empty,
        // so these are the built-in values.
        const auto state = AppState::create();
        EXPECT_FALSE(state->protectionOverlay());
        EXPECT_FALSE(state->protectPrints());
        EXPECT_EQ(state->protectionText(), "CONFIDENTIAL");
    }
    // Construction writes nothing back.
    EXPECT_FALSE(defaults().objectForKey(AppState::kProtectionTextKey).isValid());

    // Qt would convert the text "true" to a true Boolean. The setting must stay off all the same,
    // so the stored type is looked at before the value.
    defaults().setString(AppState::kProtectionScreenKey, "true");
    defaults().setBool(AppState::kProtectionPrintsKey, true);
    defaults().setString(AppState::kProtectionTextKey, "DRAFT");
    const auto state = AppState::create();
    EXPECT_FALSE(state->protectionOverlay()) << "a text is not a Boolean";
    EXPECT_TRUE(state->protectPrints());
    EXPECT_EQ(state->protectionText(), "DRAFT");
}

TEST_F(AppStateTest, ProtectionAssignmentsPersistAtOnce)
{
    // Starts with a value of the wrong type, so the assignment below has to replace the type along
    // with the value.
    defaults().setString(AppState::kProtectionScreenKey, "true");
    const auto state = AppState::create();
    QSignalSpy spy(state.get(), &AppState::protectionTextChanged);

    // Unchanged text is still written.
    state->setProtectionText("CONFIDENTIAL");
    // The text equals the default, yet it is announced and stored; creating the state alone leaves
    // this key unset.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(defaults().stringForKey(AppState::kProtectionTextKey), "CONFIDENTIAL");

    state->setProtectionOverlay(true);
    const QVariant stored = defaults().objectForKey(AppState::kProtectionScreenKey);
    EXPECT_EQ(stored.typeId(), QMetaType::Bool);
    EXPECT_TRUE(stored.toBool());
    state->setProtectPrints(true);
    state->setProtectionText("INTERNAL");

    // Created while the first state is still alive, so the values must have been stored on
    // assignment and not when that state was destroyed.
    const auto next = AppState::create();
    EXPECT_TRUE(next->protectionOverlay());
    EXPECT_TRUE(next->protectPrints());
    EXPECT_EQ(next->protectionText(), "INTERNAL");
}

TEST_F(AppStateTest, ActiveTabFollowsTheIdentifier)
{
    const auto state = AppState::create();
    const auto first = PDFTabDocument::create("First.pdf", nullptr);
    const auto second = PDFTabDocument::create("Second.pdf", nullptr);
    state->setOpenTabs({first, second});
    // Open tabs alone make none active; an identifier has to be set.
    EXPECT_EQ(state->activeTab(), nullptr);
    state->setActiveTabID(second->id());
    EXPECT_EQ(state->activeTab(), second);

    // The named document is no longer open.
    state->setOpenTabs({first});
    // The identifier still names the second tab. The tab is looked up among the open ones, so a
    // stale identifier gives null instead of a closed document.
    EXPECT_EQ(state->activeTab(), nullptr);
}

TEST_F(AppStateTest, PublishedAssignmentsAnnounceEvenWhenUnchanged)
{
    const auto state = AppState::create();
    // `changed` fires for both assignments below and the tool's own signal only for the first,
    // hence counts of 2 and 1.
    QSignalSpy any(state.get(), &AppState::changed);
    QSignalSpy tool(state.get(), &AppState::selectedToolChanged);
    state->setSelectedTool(AnnotationTool::select);
    state->setBusyMessage(std::nullopt);
    EXPECT_EQ(tool.count(), 1);
    EXPECT_EQ(any.count(), 2);

    // Plain properties announce nothing.
    state->setAvailableWidth(1200);
    state->setSearchDebounce(DispatchWorkItem([] {}));
    // Still 2, so neither the width nor the search timer added a signal.
    EXPECT_EQ(any.count(), 2);
}

TEST_F(AppStateTest, CanvasIsHeldWeakly)
{
    const auto state = AppState::create();
    // The test owns the canvas and deletes it itself; the state must neither delete it nor keep
    // the old address.
    auto *canvas = new PdfView;
    state->setActivePDFView(canvas);
    EXPECT_EQ(state->activePDFView(), canvas);
    delete canvas;
    EXPECT_EQ(state->activePDFView(), nullptr);
}
