// Edits still under way when the document is written, closed or swapped, as a person leaves
// them: a text box's editor still open at Ctrl+S or at the close button, a picture's slider
// still held, words typed in the inspector with the focus still there, a colour picked just
// before clicking elsewhere, an inline box typed before another file is opened, and one file
// opened from a second window. Each ends with the written file read by outside tools.
#include "journeys/JourneyWindow.h"

#include "editing/ComponentEditingController.h"
#include "editing/ComponentTextEditor.h"
#include "inspector/ColorWellButton.h"
#include "inspector/ImageInspectorSection.h"
#include "inspector/InspectorView.h"
#include "inspector/TextNoteSection.h"
#include "platform/pdf/PdfAnnotation.h"
#include "shell/WindowManagement.h"
#include "workspace/PDFHistoryController.h"

#include <QPointer>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>

using namespace qmd;
using namespace qmd::test;

namespace {

// In page coordinates: x runs from 72 to 332 and y from 560 to 610. The tests click its centre,
// (202, 585), to hit the box and (300, 300) to miss it, as that y lies well below 560.
const Rect kBox(72, 560, 260, 50);

// One lettered page with one text box saying "Old words" over kBox.
QByteArray boxPdf()
{
    // The file is made with the program's own document classes, so the box starts as an ordinary
    // saved annotation. The check is an EXPECT because gtest's ASSERT macros do not compile in a
    // function that returns a value.
    const PdfOpenResult opened = PdfDocument::fromData(numberedPdf(1, QStringLiteral("Letter")));
    EXPECT_TRUE(opened.document);
    auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, kBox);
    box->setFont(QStringLiteral("Helvetica"), 14);
    box->setContents(QStringLiteral("Old words"));
    opened.document->page(0)->addAnnotation(box);
    return opened.document->dataRepresentation().value_or(QByteArray());
}

// The annotation dictionaries of the file as qpdf reads them, by subtype ("/FreeText", ...).
QList<QJsonObject> annotationsInFile(const QString &path, const QString &subtype)
{
    // In version 2 of qpdf's JSON the "qpdf" key holds an array: a header first, then a map of the
    // file's objects by number. This walks that map and not the pages' /Annots, so an annotation
    // object left behind in the file is counted even when no page shows it.
    const ToolResult run =
        runTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"), path});
    EXPECT_TRUE(run.available) << "qpdf is needed to read written files";
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QJsonArray qpdf = QJsonDocument::fromJson(run.output).object().value(QStringLiteral("qpdf")).toArray();
    // Output that is not JSON parses to an empty document and ends here as an empty map. The list
    // is then empty too, and the callers' counts fail.
    const QJsonObject objects = qpdf.size() > 1 ? qpdf.at(1).toObject() : QJsonObject();
    QList<QJsonObject> found;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        // Stream objects have "stream" where others have "value", so they come out empty here and
        // are passed over.
        const QJsonObject value = it.value().toObject().value(QStringLiteral("value")).toObject();
        // Fonts and other dictionaries also carry /Subtype; /Rect, which an annotation must have,
        // narrows the match to annotations.
        if (value.value(QStringLiteral("/Subtype")).toString() == subtype && value.contains(QStringLiteral("/Rect")))
            found << value;
    }
    return found;
}

QString fileText(const QString &path)
{
    return pdfTextPages(path).join(QLatin1Char('\n'));
}

// Puts window bookkeeping and page helpers on top of JourneyTest. Windows made through
// menuWindow() here are remembered in `shown`, so a test that repeats its steps can close them
// between passes. Set `window` before using the helpers that look at the canvas, the inspector or
// the document.
class UnfinishedEditsTest : public JourneyTest {
protected:
    std::shared_ptr<PdfPage> page() const { return document().page(0); }
    // Worked out anew on each call, since scrolling, zooming or another document changes where a
    // page point falls in the viewport.
    QPoint at(Point point) const { return canvas().convertPointFromPage(point, *page()).toPoint(); }
    void click(Point point)
    {
        QTest::mouseClick(canvas().viewport(), Qt::LeftButton, {}, at(point));
        drainMainQueue();
    }
    ComponentEditingController &editing() const
    {
        // The canvas must already have its editing controller, of this type, when this is called:
        // the result of the cast is dereferenced without a look.
        return *dynamic_cast<ComponentEditingController *>(canvas().componentEditing());
    }
    // Guarded pointers, because a closed window deletes itself; its entry then turns null and
    // closeWindows() skips it.
    QList<QPointer<QWidget>> shown;

    template <typename T>
    T *inInspector() const
    {
        // Null when there is no inspector or it has no such section at the moment. The tests use
        // this both to wait for a section to appear and to see that it has gone.
        return content().inspector() ? content().inspector()->findChild<T *>() : nullptr;
    }
    // Takes the type without a slash ("FreeText"), unlike annotationsInFile(), which compares with
    // the PDF name ("/FreeText"). This one reads the document in memory, the other the file on
    // disk.
    std::vector<std::shared_ptr<PdfAnnotation>> onPage(const QString &type) const
    {
        std::vector<std::shared_ptr<PdfAnnotation>> found;
        for (const auto &annotation : page()->annotations())
            if (annotation->type() == type)
                found.push_back(annotation);
        return found;
    }
    // A window showing the file with the text box, the box selected with a click.
    QString openBoxFile()
    {
        // On return the box is not yet selected; selectBox() does that, and the test that edits in
        // place double-clicks the box straight away.
        window = menuWindow();
        const QString file = files.write(QStringLiteral("Box.pdf"), boxPdf());
        openFromStartScreen(file);
        EXPECT_TRUE(state().activeTab());
        return file;
    }
    void selectBox()
    {
        click(kBox.center());
        // The section is built some time after the click, so its arrival is waited for. A failure
        // here leaves this helper but not the test that called it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return inInspector<TextNoteSection>() != nullptr; }));
    }
    // Closes the test's windows, those that closed themselves already left out.
    void closeWindows()
    {
        QList<QWidget *> open;
        for (const QPointer<QWidget> &each : shown)
            if (each)
                open << each;
        // Emptied before the closing, so the call from TearDown() after a test that has already
        // closed its windows passes on an empty list.
        shown.clear();
        windows.clear();
        closeWindowsAsAtQuit(open);
    }
    void TearDown() override
    {
        // The windows go while the base fixture is still whole; its own teardown comes after.
        closeWindows();
        JourneyTest::TearDown();
    }
    DocumentWindow *menuWindow()
    {
        // The qualified name reaches the base version; a plain call would come back to this
        // function without end.
        DocumentWindow *made = JourneyTest::menuWindow();
        shown << made;
        return made;
    }
    // The page's one text box in the saved file says `words`, and nothing else is left of it.
    static void expectOneBoxSaying(const QString &file, const QString &words)
    {
        // Works from the path alone, because after the close button there may be no window left to
        // ask.
        const QString text = fileText(file);
        EXPECT_TRUE(text.contains(words)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Old words"))) << text.toStdString();
        // The text alone would not show a second box object left in the file; the count does.
        EXPECT_EQ(annotationsInFile(file, QStringLiteral("/FreeText")).size(), 1);
    }
};

} // namespace

TEST_F(UnfinishedEditsTest, ATextBoxEditedInPlaceIsWrittenWithItsEditorStillOpen)
{
    const struct {
        const char *how;
        bool closeWindow;
    } ways[] = {{"Ctrl+S", false}, {"the close button, answered Save", true}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        const QString file = openBoxFile();
        QTest::mouseDClick(canvas().viewport(), Qt::LeftButton, {}, at(kBox.center()));
        drainMainQueue();
        ASSERT_TRUE(editing().textEditor()) << "a double-click opens the box's editor";
        QTextEdit *field = editing().textEditor()->textView();
        // Typing over the selection replaces the old words. No Return follows, so the editor is
        // still open when the save or the close begins.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Fresh words"));

        if (way.closeWindow) {
            // The answer has to be in place before close(), because the question is asked while
            // the window is closing.
            ui.alertAnswers = {pressButton(0)};
            // A closed window deletes itself; only a guarded pointer may look at it afterwards.
            const QPointer<QWidget> closing = window;
            window->close();
            drainMainQueue();
            ASSERT_EQ(ui.alertTitles(), QStringList{QStringLiteral("Save changes to \"Box.pdf\"?")})
                << "the words in the editor are a change to save";
            // Either outcome counts as closed: the window already deleted, or still there but
            // hidden.
            EXPECT_TRUE(!closing || !closing->isVisible());
        } else {
            saveDocument();
            EXPECT_TRUE(ui.alerts.empty()) << ui.alertTitles().join(QLatin1Char('|')).toStdString();
            EXPECT_FALSE(editing().textEditor()) << "the save ended the edit";
            EXPECT_FALSE(state().activeTab()->isDirty());
            ASSERT_EQ(onPage(QStringLiteral("FreeText")).size(), 1u) << "the box is back on the page";
            // The save commits the words as a normal undoable edit, under the same name as one
            // ended with Return.
            EXPECT_EQ(state().activeTab()->history().undoActionName(), QStringLiteral("Edit Text"));
        }
        expectOneBoxSaying(file, QStringLiteral("Fresh words"));
        closeWindows();
        // The recorded alerts pile up over the test, and the next pass compares the whole list of
        // titles, so it has to start empty.
        ui.alerts.clear();
    }
}

TEST_F(UnfinishedEditsTest, APictureWhoseSliderIsHeldStaysInTheSavedFile)
{
    window = menuWindow();
    const QString file = files.write(QStringLiteral("Letters.pdf"), numberedPdf(1, QStringLiteral("Letter")));
    openFromStartScreen(file);
    QImage red(120, 80, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString picture = files.path(QStringLiteral("Red.png"));
    ASSERT_TRUE(red.save(picture));
    ui.openPanelAnswers = {QStringList{picture}};
    clickRow(sidebar(), QStringLiteral("Add Image"));
    drainMainQueue();
    ASSERT_TRUE(QTest::qWaitFor([this] { return inInspector<ImageInspectorSection>() != nullptr; }));
    saveDocument();
    // The starting point: one picture in the file before the slider is touched, so the same count
    // later shows that the second save neither lost nor doubled it.
    ASSERT_EQ(annotationsInFile(file, QStringLiteral("/Stamp")).size(), 1);

    // The opacity handle pressed and dragged left; Ctrl+S while the button is still down.
    QSlider *slider = inInspector<ImageInspectorSection>()->opacitySlider();
    const QPoint handle = sliderHandleCenter(*slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    // A third of the slider's width to the left, with no release, so the drag is still going on
    // when the file is saved.
    QTest::mouseMove(slider, handle - QPoint(slider->width() / 3, 0));
    drainMainQueue();
    ASSERT_TRUE(slider->isSliderDown());
    ASSERT_TRUE(canvas().liveImage()) << "the picture shows the slider's edits live";
    saveDocument();
    EXPECT_FALSE(state().activeTab()->isDirty());
    // Released at the point the drag had reached, so letting go does not move the handle any
    // further.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle - QPoint(slider->width() / 3, 0));
    drainMainQueue();

    EXPECT_EQ(annotationsInFile(file, QStringLiteral("/Stamp")).size(), 1) << "the picture is in the file";
    EXPECT_EQ(onPage(QStringLiteral("Stamp")).size(), 1u) << "and on the page";
    expectQpdfCheckPasses(file);
}

TEST_F(UnfinishedEditsTest, WordsTypedInTheInspectorAreSavedWhileItKeepsTheFocus)
{
    const QString file = openBoxFile();
    selectBox();
    QPlainTextEdit *editor = inInspector<TextNoteSection>()->textEditor();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton);
    ASSERT_TRUE(editor->hasFocus());
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Inspector words"));
    saveDocument();
    // With the focus still here, the words cannot have been committed by the editor losing it; the
    // save itself had to collect them.
    EXPECT_TRUE(editor->hasFocus()) << "the focus never left the editor";
    EXPECT_FALSE(state().activeTab()->isDirty());
    EXPECT_EQ(state().activeTab()->history().undoActionName(), QStringLiteral("Format Text"));
    expectOneBoxSaying(file, QStringLiteral("Inspector words"));
}

TEST_F(UnfinishedEditsTest, AColourPickedJustBeforeClickingElsewhereReachesTheBox)
{
    // The pick waits its time after the section has gone, or is applied by a save at once.
    for (const bool saveAtOnce : {false, true}) {
        SCOPED_TRACE(saveAtOnce ? "saved at once" : "waited for");
        const QString file = openBoxFile();
        selectBox();
        ColorWellButton *well = inInspector<TextNoteSection>()->colorWell();
        QTest::mouseClick(well, Qt::LeftButton);
        ASSERT_TRUE(well->chooser());
        well->chooser()->setCurrentColor(QColor(255, 0, 0));
        // OK keeps the pick (Cancel would put the old colour back).
        auto *buttons = well->chooser()->findChild<QDialogButtonBox *>();
        ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Ok));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        // A click on the page, far from the box, also brings its window back to the front.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        click({300, 300});
        ASSERT_FALSE(inInspector<TextNoteSection>()) << "the text section went with the selection";

        // The first pass polls the page until the colour arrives on its own. The second goes
        // straight to the save, so a pick still waiting has to be applied before the file is
        // written.
        if (!saveAtOnce) {
            ASSERT_TRUE(QTest::qWaitFor([this] {
                const auto boxes = onPage(QStringLiteral("FreeText"));
                return boxes.size() == 1 && boxes.front()->fontColor() == QColor(255, 0, 0);
            }, 5000));
        }
        saveDocument();
        const auto boxes = onPage(QStringLiteral("FreeText"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes.front()->fontColor(), QColor(255, 0, 0));
        EXPECT_EQ(state().activeTab()->history().undoActionName(), QStringLiteral("Format Text"));
        EXPECT_FALSE(state().activeTab()->isDirty());

        const QList<QJsonObject> saved = annotationsInFile(file, QStringLiteral("/FreeText"));
        ASSERT_EQ(saved.size(), 1);
        // /DA is the box's default appearance string, and "rg" sets the fill colour from three
        // parts between 0 and 1, so QColor(255, 0, 0) is written as "1 0 0 rg".
        EXPECT_TRUE(saved[0].value(QStringLiteral("/DA")).toString().contains(QStringLiteral("1 0 0 rg")))
            << saved[0].value(QStringLiteral("/DA")).toString().toStdString();
        // Changing the colour must leave the words as they were.
        EXPECT_TRUE(fileText(file).contains(QStringLiteral("Old words")));
        closeWindows();
    }
}

TEST_F(UnfinishedEditsTest, AnInlineBoxTypedBeforeAnotherFileOpensStaysWithItsOwnDocument)
{
    window = menuWindow();
    const QString first = files.write(QStringLiteral("First.pdf"), numberedPdf(1, QStringLiteral("First")));
    const QByteArray secondBytes = numberedPdf(1, QStringLiteral("Second"));
    const QString second = files.write(QStringLiteral("Second.pdf"), secondBytes);
    openFromStartScreen(first);
    clickRow(sidebar(), QStringLiteral("Add Text"));
    drainMainQueue();
    ASSERT_TRUE(canvas().inlineTextEditor());
    QTest::keyClicks(canvas().inlineTextEditor()->textView(), QStringLiteral("Hello there"));

    ui.openPanelAnswers = {QStringList{second}};
    ui.alertAnswers = {pressButton(0)};
    pressKeys(QKeySequence(QStringLiteral("Ctrl+O")));
    // The box was never ended with Return or a click elsewhere, yet it must already count when the
    // program decides whether to ask. Answer 0 saves it, which the reading of First.pdf below
    // confirms.
    ASSERT_EQ(ui.alertTitles(), QStringList{QStringLiteral("Save changes to \"First.pdf\"?")})
        << "the typed box is a change of the first document";
    ASSERT_TRUE(state().activeTab());
    EXPECT_EQ(state().activeTab()->title(), QStringLiteral("Second.pdf"));
    EXPECT_FALSE(canvas().inlineTextEditor());

    // Clicking the second document's page adds nothing to it.
    click({300, 300});
    EXPECT_FALSE(state().activeTab()->isDirty());
    // Looks at the undo stack as well as the dirty flag, so a box added and taken away again would
    // also be noticed.
    EXPECT_FALSE(state().activeTab()->history().undoManager().canUndo());
    EXPECT_TRUE(onPage(QStringLiteral("FreeText")).empty());

    EXPECT_TRUE(fileText(first).contains(QStringLiteral("Hello there"))) << fileText(first).toStdString();
    EXPECT_EQ(annotationsInFile(first, QStringLiteral("/FreeText")).size(), 1);
    QFile secondFile(second);
    ASSERT_TRUE(secondFile.open(QIODevice::ReadOnly));
    // Compared byte for byte, so even a rewrite with the same content would show.
    EXPECT_EQ(secondFile.readAll(), secondBytes) << "the second file is as it was";
    EXPECT_FALSE(fileText(second).contains(QStringLiteral("Hello")));

    // A document put into the window without the prompt: the canvas itself commits the box to
    // the document it was typed on before it shows the next one.
    const std::shared_ptr<PDFTabDocument> typedOn = state().activeTab();
    clickRow(sidebar(), QStringLiteral("Add Text"));
    drainMainQueue();
    ASSERT_TRUE(canvas().inlineTextEditor());
    QTest::keyClicks(canvas().inlineTextEditor()->textView(), QStringLiteral("Second words"));
    state().open(first);
    drainMainQueue();
    // Without a real change of document, the checks that nothing landed on the next one would be
    // looking at the wrong one.
    ASSERT_NE(state().activeTab(), typedOn);
    EXPECT_FALSE(canvas().inlineTextEditor());
    click({300, 300});
    EXPECT_FALSE(state().activeTab()->history().undoManager().canUndo()) << "nothing lands on the next document";
    EXPECT_FALSE(state().activeTab()->isDirty());
    EXPECT_EQ(typedOn->history().undoActionName(), QStringLiteral("Add Text Box"));
    EXPECT_TRUE(typedOn->isDirty());
    // Nobody saved this document, so its words exist only in memory; a copy under a new name lets
    // pdftotext read them.
    ASSERT_TRUE(typedOn->pdfDocument()->write(files.path(QStringLiteral("Typed on.pdf"))));
    EXPECT_TRUE(fileText(files.path(QStringLiteral("Typed on.pdf"))).contains(QStringLiteral("Second words")));
}

TEST_F(UnfinishedEditsTest, AFileOpenInOneWindowIsBroughtForwardFromEveryWayIn)
{
    DocumentWindow *holder = menuWindow();
    window = holder;
    const QString file = files.write(QStringLiteral("Shared.pdf"), numberedPdf(1, QStringLiteral("Shared")));
    openFromStartScreen(file);
    clickRow(sidebar(), QStringLiteral("Add Text"));
    drainMainQueue();
    QTest::keyClicks(canvas().inlineTextEditor()->textView(), QStringLiteral("Kept words"));
    // Return ends the box, leaving an unsaved edit in the holder. Loading the file afresh would
    // lose it, which is how the loop below tells a window brought forward from a file opened
    // again.
    QTest::keyClick(canvas().inlineTextEditor()->textView(), Qt::Key_Return);
    drainMainQueue();
    ASSERT_TRUE(state().activeTab()->isDirty());

    DocumentWindow *other = menuWindow();
    // Through a link and a relative part, still the same file.
    const QString sameFile = files.path(QStringLiteral("Link.pdf"));
    ASSERT_TRUE(QFile::link(file, sameFile));
    const struct {
        const char *way;
        std::function<void()> open;
    } ways[] = {
        {"File › Open",
         [&] {
             ui.openPanelAnswers = {QStringList{sameFile}};
             // Sent to the second window directly, as `window` still means the holder.
             QTest::keySequence(other, QKeySequence(QStringLiteral("Ctrl+O")));
         }},
        {"Open Recent",
         [&] {
             QAction *recent = menuItem(*other->menuBar(), {QStringLiteral("File"), QStringLiteral("Open Recent"),
                                                            QStringLiteral("Shared.pdf")});
             // Inside a lambda this leaves only the lambda; the checks in the loop still run.
             ASSERT_TRUE(recent);
             recent->trigger();
         }},
        {"the start screen",
         [&] {
             // filePath() joins without tidying, so the path keeps its "./" and differs as text
             // from the one first opened.
             ui.openPanelAnswers = {QStringList{QFileInfo(file).dir().filePath(QStringLiteral("./Shared.pdf"))}};
             HomeView *home = other->content()->homeView();
             ASSERT_TRUE(home) << "the other window still shows its start screen";
             press(home->openButton());
         }},
        {"a hand-over from another launch", [&] { WindowRegistry::shared().open(sameFile); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        // The way before has brought the holder to the front. Unless the other window is active
        // again first, the later check that the holder comes forward would prove nothing.
        other->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(other));
        way.open();
        drainMainQueue();
        EXPECT_TRUE(ui.alerts.empty()) << ui.alertTitles().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(other->appState()->activeTab()) << "the other window keeps its start screen";
        EXPECT_TRUE(WindowRegistry::shared().pendingURLs().isEmpty()) << "no new window is asked for";
        EXPECT_TRUE(QTest::qWaitForWindowActive(holder)) << "the window showing the file comes forward";
        EXPECT_TRUE(holder->appState()->activeTab()->isDirty()) << "its edit is still there";
    }

    window = holder;
    // The holder can still save after all four ways, and the edit made before them reaches the
    // file.
    saveDocument();
    EXPECT_TRUE(fileText(file).contains(QStringLiteral("Kept words")));
    expectQpdfCheckPasses(file);
}
