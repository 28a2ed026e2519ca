// Opening files into a window: the refusal of what is not a readable PDF, the password
// prompt, and what a successful open does to the window's state.

#include "ScriptedWorkspace.h"

#include "platform/pdf/PdfDocument.h"
#include "support/SharedFixtures.h"
#include "workspace/AppState.h"
#include "workspace/PasswordPrompt.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>

using namespace qmd;
using namespace qmd::test;

namespace {

// Runs AppState::open and the open panel on real files in a temporary folder while scripted
// answers stand in for a person. Answers are queued before the call and used up in the order the
// alerts appear, and the recorded alerts are compared afterwards, so tests clear the record
// between steps. showFirstDocument puts up a document with notices and search text, which a
// successful open must clear and a refused one must leave alone. Some tests go on to save what
// opened and have qpdf read the result.
const QString kUnableTitle = QStringLiteral("Unable to Open This PDF");
const QString kUnableText = QStringLiteral("The file may be corrupted, or isn't a valid PDF.");

// Holds one window state for a test. Tests that need a document to be replaced or kept call
// showFirstDocument themselves; the others start with an empty window.
class OpenDocumentTest : public ::testing::Test {
protected:
    // A window already showing a document with both notices up and a search going, to see
    // what an open keeps.
    void showFirstDocument()
    {
        // An ASSERT in here ends only this helper, not the calling test, which goes on with
        // whatever state was reached.
        state->open(files.write(QStringLiteral("First.pdf"), numberedPdf(1)));
        ASSERT_EQ(state->openTabs().size(), 1u);
        first = state->activeTab();
        state->setCoverModeNotice(true);
        state->setRewriteNotice(true);
        state->setShowSearchBar(true);
        state->setSearchText(QStringLiteral("needle"));
        // Later checks count alerts exactly, so the record has to start empty after the setup.
        ui.alerts.clear();
    }

    // The order of these members matters. The defaults are redirected and the responders installed
    // before AppState is created, and since members are destroyed in reverse, the fixture lets go
    // of its documents and state before either is put back.
    WorkspaceFiles files;
    ScriptedUi ui;
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> first;
};

} // namespace

TEST_F(OpenDocumentTest, OpeningReplacesTheWindowsDocumentAndNotesTheFile)
{
    showFirstDocument();
    const QString path = files.write(QStringLiteral("Report.pdf"), numberedPdf(3));
    // Only a weak reference may stay here. The fixture's own shared pointer is dropped on the next
    // line, because it would keep the old document alive and the expiry check below could not
    // pass.
    std::weak_ptr<PDFTabDocument> previous = first;
    first.reset();

    state->open(path);

    ASSERT_EQ(state->openTabs().size(), 1u);
    const auto tab = state->activeTab();
    ASSERT_TRUE(tab);
    EXPECT_EQ(state->openTabs().front(), tab);
    EXPECT_EQ(tab->title(), "Report.pdf");
    EXPECT_EQ(tab->fileURL(), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(tab->pdfDocument()->pageCount(), 3);
    EXPECT_FALSE(tab->isDirty());
    EXPECT_FALSE(tab->holdsSecurityScope());
    EXPECT_TRUE(previous.expired()) << "the replaced document is released";
    EXPECT_FALSE(state->coverModeNotice());
    EXPECT_FALSE(state->rewriteNotice());
    EXPECT_FALSE(state->showSearchBar());
    EXPECT_TRUE(state->searchText().isEmpty());
    // value(0) gives an empty string for an empty list, so a missing entry fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(state->recentURLs().value(0), QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(OpenDocumentTest, TheWindowFollowsTheHistoryOfTheNewDocumentOnly)
{
    showFirstDocument();
    state->open(files.write(QStringLiteral("Second.pdf"), numberedPdf(1)));
    const auto second = state->activeTab();
    // Opening may leave deliveries queued for a later turn. They are run off before the spy is
    // attached, so that it counts only what the two history changes below cause.
    QCoreApplication::processEvents();
    QSignalSpy changes(state.get(), &AppState::changed);

    // The fixture still holds the old document, so its history can report changes even though the
    // window has moved on.
    first->history().setCanUndo(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0) << "the old document's history is no longer followed";

    second->history().setCanUndo(true);
    EXPECT_EQ(changes.count(), 0) << "republished on a later turn, not inside the history's update";
    QCoreApplication::processEvents();
    // The count is a lower bound because only the fact of republishing matters, not how many
    // signals one history change leads to.
    EXPECT_GE(changes.count(), 1);
}

TEST_F(OpenDocumentTest, WhatIsNotAReadablePdfIsRefusedAndTheWindowKeepsItsDocument)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        // When false, the path is only computed and nothing is written: Missing.pdf stays absent,
        // and Folder.pdf is the directory made before the loop.
        bool create = true;
    };
    // The first three fail by their content. The two named Report hold a valid one-page PDF, so
    // only the missing .pdf extension can cause their refusal.
    const std::vector<Case> cases = {
        {"Truncated.pdf", truncatedPdf()},
        {"Text.pdf", notAPdf()},
        {"Empty.pdf", QByteArray()},
        {"Missing.pdf", QByteArray(), false},
        {"Report.txt", numberedPdf(1)}, // a valid PDF under another extension
        {"Report", numberedPdf(1)},
        {"Folder.pdf", QByteArray(), false},
    };
    QDir(files.dir.path()).mkdir(QStringLiteral("Folder.pdf"));
    showFirstDocument();
    // Taken after the first document is open, so the list already holds First.pdf; a refused path
    // must neither be added nor change the order.
    const QStringList recentsBefore = state->recentURLs();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui.alerts.clear();
        const QString path = c.create ? files.write(QString::fromUtf8(c.name), c.bytes) : files.path(c.name);
        state->open(path);
        ASSERT_EQ(ui.alerts.size(), 1u);
        EXPECT_EQ(ui.alerts[0].messageText, kUnableTitle);
        EXPECT_EQ(ui.alerts[0].informativeText, kUnableText);
        EXPECT_EQ(ui.alerts[0].style, AlertStyle::warning);
        ASSERT_EQ(state->openTabs().size(), 1u);
        // Compares pointers, so reopening an equal document would not pass. The notices and search
        // text checked next are ones a successful open clears, which shows that the refusal comes
        // before any of the window's state is touched.
        EXPECT_EQ(state->activeTab(), first);
        EXPECT_TRUE(state->coverModeNotice());
        EXPECT_TRUE(state->rewriteNotice());
        EXPECT_EQ(state->searchText(), QStringLiteral("needle"));
        EXPECT_EQ(state->recentURLs(), recentsBefore);
    }
}

TEST_F(OpenDocumentTest, TheExtensionIsTakenInAnyCase)
{
    for (const QString &name : {QStringLiteral("SCAN.PDF"), QStringLiteral("Mixed.Pdf")}) {
        state->open(files.write(name, numberedPdf(2)));
        ASSERT_TRUE(state->activeTab()) << name.toStdString();
        // The extension is matched without regard to case, but the title keeps the file name
        // exactly as written.
        EXPECT_EQ(state->activeTab()->title(), name);
    }
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(OpenDocumentTest, DamagedFilesThatCanBeRepairedOpen)
{
    state->open(files.write(QStringLiteral("Broken.pdf"), brokenXrefPdf()));
    ASSERT_TRUE(state->activeTab());
    // The page count shows that the pages were recovered, not merely that some document object
    // came back.
    EXPECT_EQ(state->activeTab()->pdfDocument()->pageCount(), 3);
    EXPECT_TRUE(ui.alerts.empty());
}

// Every hostile input opens or is refused with the one message; whatever opens saves through
// the safe write to a file whose structure qpdf reads without repair, or reports why it could
// not. (Stream data the input could not decode is carried over as it was, so qpdf's full check
// would only repeat the input's faults.)
TEST_F(OpenDocumentTest, HostileFilesOpenOrAreRefusedAndWhatOpensSaves)
{
    const QStringList hostile = hostileFixtures();
    // An empty list would let the loop pass without testing anything.
    ASSERT_FALSE(hostile.isEmpty());
    int opened = 0;
    for (const QString &source : hostile) {
        SCOPED_TRACE(source.toStdString());
        // A new state for each file means that a null active tab can only be this file's refusal,
        // never a document left over from the one before.
        state = AppState::create();
        ui.alerts.clear();
        // The copy is needed because save() writes back to the opened path, and the .pdf ending
        // because other extensions are refused. completeBaseName drops only the last suffix, so
        // "a.b.pdf" stays "a.b.pdf".
        const QString path = files.write(QFileInfo(source).completeBaseName() + QStringLiteral(".pdf"), readAll(source));
        ASSERT_FALSE(path.isEmpty());
        // Runs at the end of each pass, also after the continue below or a failed ASSERT, so the
        // folder holds one copy at a time and the stray file check can name just that one.
        const auto removeCopy = qScopeGuard([&] { QFile::remove(path); });
        state->open(path);
        const auto tab = state->activeTab();
        if (!tab) {
            // No answers are scripted here, so each alert gets its last button, which for a
            // password prompt is Cancel.
            ASSERT_FALSE(ui.alerts.empty());
            // A file that asks for a password was cancelled; any other refusal has the one text.
            if (ui.alerts[0].messageText != QStringLiteral("Password Required")) {
                ASSERT_EQ(ui.alerts.size(), 1u);
                EXPECT_EQ(ui.alerts[0].messageText, kUnableTitle);
            }
            EXPECT_TRUE(state->openTabs().empty());
            continue;
        }
        ++opened;
        EXPECT_TRUE(ui.alerts.empty());
        const QByteArray before = readAll(path);
        state->save();
        // An alert is the sign of a failed save. Without one, the document must be clean and qpdf
        // must count the same pages as the open document; with one, the file must still have the
        // bytes read before the save.
        if (ui.alerts.empty()) {
            EXPECT_FALSE(tab->isDirty());
            expectQpdfReadsStructure(path, tab->pdfDocument()->pageCount());
        } else {
            ASSERT_EQ(ui.alerts.size(), 1u);
            EXPECT_EQ(ui.alerts[0].messageText, QStringLiteral("Save Failed"));
            EXPECT_EQ(readAll(path), before) << "a failed save leaves the file as it was";
        }
        // Hidden files are listed too, so a temporary file left by the write would show up. The
        // defaults file lies in a folder of its own and is not counted.
        const QStringList stray = strayFiles(files.dir.path(), {QFileInfo(path).fileName()});
        EXPECT_TRUE(stray.isEmpty()) << "left in the folder: " << stray.join(", ").toStdString();
    }
    // If every file were refused, the saving half of the loop would never have run.
    EXPECT_GT(opened, 0);
}

TEST_F(OpenDocumentTest, ValidSharedFilesOpenWithTheirPasswordsAndSave)
{
    struct Case {
        const char *name;
        const char *password; // nullptr: opens without asking
        // The exact page count, or -1 where it is enough that there are pages at all.
        int pages;
    };
    const Case cases[] = {
        {"11-pages-with-labels.pdf", nullptr, 11},
        {"V4-aes.pdf", nullptr, -1}, // protected, but with an empty user password
        {"annotations-rotated-90.pdf", nullptr, -1},
        {"appearances-1.pdf", nullptr, -1},
        {"enc-XI-R6,V5,U=view,O=master.pdf", "view", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui.alerts.clear();
        if (c.password)
            ui.alertAnswers = {unlockWith(QString::fromUtf8(c.password))};
        state->open(validFixture(QString::fromUtf8(c.name)));
        const auto tab = state->activeTab();
        ASSERT_TRUE(tab);
        // The state is shared by the cases, so a refused file would leave the previous document
        // active; the title tells the two apart.
        EXPECT_EQ(tab->title(), QString::fromUtf8(c.name));
        EXPECT_FALSE(tab->pdfDocument()->isLocked());
        EXPECT_GT(tab->pdfDocument()->pageCount(), 0);
        if (c.pages > 0) {
            EXPECT_EQ(tab->pdfDocument()->pageCount(), c.pages);
        }
        // A document that needs a password asks exactly once when the right one is typed, and the
        // others, including the one protected with an empty user password, do not ask at all.
        EXPECT_EQ(ui.alerts.size(), c.password ? 1u : 0u);

        // And they save, elsewhere (the shared folder is never written), keeping their protection.
        ui.alerts.clear();
        const QString copy = files.path(QString::fromUtf8(c.name));
        ui.savePanelAnswers = {copy};
        state->saveAs();
        EXPECT_TRUE(ui.alerts.empty());
        EXPECT_EQ(tab->fileURL(), copy);
        expectQpdfCheckPasses(copy, c.password ? QString::fromUtf8(c.password) : QString());
    }
}

TEST_F(OpenDocumentTest, WrongPasswordsAskAgainUntilTheRightOne)
{
    const QString path = files.write(QStringLiteral("Locked.pdf"), encryptedPdf("user", "owner"));
    // Each wrong try uses two answers, one for the prompt and one for the "Incorrect Password"
    // alert. Three wrong tries, "one", an empty password and "USER", take six answers, and the
    // seventh opens the file, which gives the seven titles below. "USER" shows that case counts.
    ui.alertAnswers = {unlockWith("one"), pressButton(0), unlockWith(""), pressButton(0), unlockWith("USER"),
                       pressButton(0), unlockWith("user")};

    state->open(path);

    ASSERT_TRUE(state->activeTab());
    EXPECT_FALSE(state->activeTab()->pdfDocument()->isLocked());
    EXPECT_EQ(state->activeTab()->pdfDocument()->pageCount(), 2);
    EXPECT_EQ(ui.alertTitles(),
              QStringList({"Password Required", "Incorrect Password", "Password Required", "Incorrect Password",
                           "Password Required", "Incorrect Password", "Password Required"}));
    const AlertRequest &prompt = ui.alerts[0];
    EXPECT_EQ(prompt.informativeText, "This PDF is password-protected.");
    EXPECT_EQ(prompt.buttons, QStringList({"Unlock", "Cancel"}));
    ASSERT_EQ(prompt.accessories.size(), 1u);
    EXPECT_EQ(prompt.accessories[0].kind, AlertAccessory::Kind::secureTextField);
    EXPECT_EQ(prompt.accessories[0].width, 260);
    EXPECT_TRUE(prompt.accessories[0].text.isEmpty()) << "every prompt starts empty";
    // The records hold the prompt as it was shown, not what was typed, so this checks that the
    // last prompt did not carry over an earlier try.
    EXPECT_TRUE(ui.alerts.back().accessories[0].text.isEmpty());
    const AlertRequest &wrong = ui.alerts[1];
    EXPECT_EQ(wrong.informativeText, "Try again.");
    EXPECT_EQ(wrong.style, AlertStyle::warning);
}

TEST_F(OpenDocumentTest, TheOwnerPasswordOpensTooAndCancellingKeepsTheWindow)
{
    const QString path = files.write(QStringLiteral("Locked.pdf"), encryptedPdf("user", "owner"));
    ui.alertAnswers = {unlockWith("owner")};
    state->open(path);
    ASSERT_TRUE(state->activeTab());
    const auto opened = state->activeTab();

    ui.alerts.clear();
    // A wrong password, OK on the alert, then Cancel (button 1) on the second prompt, which ends
    // the loop without opening anything.
    ui.alertAnswers = {unlockWith("wrong"), pressButton(0), pressButton(1)};
    state->open(path);
    EXPECT_EQ(ui.alertTitles(), QStringList({"Password Required", "Incorrect Password", "Password Required"}));
    // The path is the one already open, so only comparing the objects shows that the window kept
    // its document and did not load the file again.
    EXPECT_EQ(state->activeTab(), opened);
    ASSERT_EQ(state->openTabs().size(), 1u);
}

TEST(PasswordPrompt, AnUnlockedDocumentIsNotAskedFor)
{
    // Installed so that a prompt, if one came, would be recorded here and could be checked.
    ScriptedUi ui;
    const PdfOpenResult plain = PdfDocument::fromData(numberedPdf(1));
    ASSERT_TRUE(plain);
    // True means the document can be used; one that is not locked gives it without showing an
    // alert.
    EXPECT_TRUE(promptForPassword(*plain.document));
    EXPECT_TRUE(ui.alerts.empty());
}

TEST_F(OpenDocumentTest, TheOpenPanelOffersOnePdfAndAsksToSaveFirst)
{
    showFirstDocument();
    first->setIsDirty(true);
    const QString second = files.write(QStringLiteral("Second.pdf"), numberedPdf(2));

    // Cancelled panel: nothing happens.
    state->openDocumentPanel();
    ASSERT_EQ(ui.openPanels.size(), 1u);
    EXPECT_EQ(ui.openPanels[0].allowedExtensions, QStringList({"pdf"}));
    EXPECT_FALSE(ui.openPanels[0].allowsMultipleSelection);
    // The document has unsaved changes, yet nothing is asked: the save question comes only once a
    // file has been chosen.
    EXPECT_TRUE(ui.alerts.empty());

    // A file chosen, the save prompt cancelled: the window keeps its changed document.
    ui.openPanelAnswers = {{second}};
    // The buttons are Save, Don't Save and Cancel, so 2 cancels here and 1 below goes on without
    // saving.
    ui.alertAnswers = {pressButton(2)};
    state->openDocumentPanel();
    EXPECT_EQ(ui.alertTitles(), QStringList({"Save changes to \"First.pdf\"?"}));
    EXPECT_EQ(ui.alerts[0].informativeText, "Your changes will be lost if you open a new file without saving.");
    EXPECT_EQ(state->activeTab(), first);

    // "Don't Save": the chosen file opens.
    ui.openPanelAnswers = {{second}};
    ui.alertAnswers = {pressButton(1)};
    state->openDocumentPanel();
    ASSERT_TRUE(state->activeTab());
    EXPECT_EQ(state->activeTab()->title(), "Second.pdf");
}
