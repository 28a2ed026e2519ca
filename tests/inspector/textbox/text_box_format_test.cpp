// The text box editors of the inspector on a real canvas: every control formats the selected
// box as one "Format Text" step (undoable, nothing recorded when nothing changes), colour
// picks wait for the last one and land on the box they were picked for, and a saved file
// shows the new look to pdftoppm.
#include "inspector/EditorsWindow.h"

#include "canvas/MarkupPDFView.h"
#include "inspector/ColorWellButton.h"
#include "inspector/FormatButton.h"
#include "inspector/InspectorView.h"
#include "inspector/TextAppearanceSection.h"
#include "inspector/TextBoxFormat.h"
#include "inspector/TextNoteSection.h"
#include "inspector/ToggleColorRow.h"
#include "theme/UxButtons.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace qmd;
using namespace qmd::test;

namespace {

// Boxes A and B share a column but not a height: A covers y 680 to 740 and B 560 to 620, so both
// can stand on one page with neither covering the other.
const Rect kBoxA(80, 680, 240, 60);
const Rect kBoxB(80, 560, 240, 60);

// Hosts the two text sections in a bare panel on the same state as the canvas, without the rest of
// the inspector. The layout makes the panel the sections' parent, so the raw pointers are only
// borrowed. The panel is a member and goes before the base class does.
struct TextBoxWindow : EditorsWindow {
    QWidget panel;
    TextNoteSection *text;
    TextAppearanceSection *appearance;

    TextBoxWindow() : EditorsWindow(shapesPdf())
    {
        auto *stack = new QVBoxLayout(&panel);
        stack->setContentsMargins(0, 0, 0, 0);
        text = new TextNoteSection(state);
        appearance = new TextAppearanceSection(state);
        stack->addWidget(text);
        stack->addWidget(appearance);
        stack->addStretch(1);
        panel.resize(340, 520);
        panel.show();
        drainMainQueue();
    }
    // The tests read this as a difference, taking the index before an action and comparing after
    // it, so steps recorded while the page was being set up do not matter.
    qint64 steps() const { return tab->history().changeIndex(); }
    std::shared_ptr<PdfAnnotation> selected() const { return canvas().selectedAnnotation(); }
    // The text box on the page whose words are `words`.
    std::shared_ptr<PdfAnnotation> box(const QString &words) const
    {
        // A format change puts a new annotation in the old one's place, so a pointer taken earlier
        // no longer names the box on the page, and the words are used to find it again. The match
        // is exact, white space included; the first hit wins and no hit gives null.
        for (const auto &annotation : page()->annotations())
            if (annotation->type() == QStringLiteral("FreeText") && annotation->contents() == words)
                return annotation;
        return nullptr;
    }
    void typeSize(const QString &value)
    {
        // Keys go to the spin box's inner line edit, so the value takes the route of real typing.
        // Selecting all first makes the digits replace the old size instead of joining it, and
        // Return commits them.
        QLineEdit *field = text->sizeBox()->findChild<QLineEdit *>();
        field->selectAll();
        QTest::keyClicks(field, value);
        QTest::keyClick(field, Qt::Key_Return);
        drainMainQueue();
    }
    // Picks each colour in turn in the well's chooser, as dragging over the chooser does.
    static void pick(ColorWellButton *well, std::initializer_list<QColor> colors)
    {
        // The chooser has to exist as soon as the click returns, so it must not block in a loop of
        // its own. A failed ASSERT here leaves only this helper; the calling test runs on.
        QTest::mouseClick(well, Qt::LeftButton);
        ASSERT_TRUE(well->chooser());
        EXPECT_FALSE(well->chooser()->testOption(QColorDialog::ShowAlphaChannel));
        for (const QColor &color : colors)
            well->chooser()->setCurrentColor(color);
        // Accepting keeps the last colour set. The main queue is deliberately left undrained, so a
        // caller can look at the box, select another or make a second change while the pick still
        // waits.
        well->chooser()->accept();
    }
};

} // namespace

TEST(TextBoxFormat, EachControlFormatsTheSelectedBoxAsOneUndoableStep)
{
    TextBoxWindow w;
    // The box starts oblique so that the bold row can show a trait being added to one already
    // there: Helvetica-Oblique has to become Helvetica-BoldOblique, not Helvetica-Bold.
    auto original = w.addTextBox(kBoxA, QStringLiteral("Hello box"), QStringLiteral("Helvetica-Oblique"), 14);
    w.select(original);
    ASSERT_EQ(w.selected(), original);
    ASSERT_EQ(w.state->selectedObjectKind(), EditorObjectKind::text);
    EXPECT_TRUE(w.state->selectedTextItalic());
    EXPECT_EQ(w.text->draft(), QStringLiteral("Hello box"));

    // The rows build on each other: each acts on the box the row before left, so their order
    // matters. Size 18 from the third row is expected in all later ones, and the centring survives
    // both the style and the family change until the last row sets right.
    const struct {
        const char *what;
        std::function<void()> act;
        QString font;
        double size;
        PdfTextAlignment alignment;
    } cases[] = {
        // Typed sizes are clamped into 6...96.
        {"size 200", [&] { w.typeSize(QStringLiteral("200")); }, "Helvetica-Oblique", 96, PdfTextAlignment::left},
        {"size 2", [&] { w.typeSize(QStringLiteral("2")); }, "Helvetica-Oblique", 6, PdfTextAlignment::left},
        {"size 18", [&] { w.typeSize(QStringLiteral("18")); }, "Helvetica-Oblique", 18, PdfTextAlignment::left},
        // Bold on an italic box keeps it italic.
        {"bold", [&] { QTest::mouseClick(w.text->boldButton(), Qt::LeftButton); }, "Helvetica-BoldOblique", 18,
         PdfTextAlignment::left},
        {"center", [&] { QTest::mouseClick(w.text->alignmentButton(Qt::AlignHCenter), Qt::LeftButton); },
         "Helvetica-BoldOblique", 18, PdfTextAlignment::center},
        // The style menu sets both traits at once.
        {"regular",
         [&] {
             // Setting the index from code does not emit activated, which Qt keeps for a choice
             // made by the user, so the signal is sent by hand after it. The same holds for the
             // family menu.
             w.text->styleMenu()->setCurrentIndex(0);
             emit w.text->styleMenu()->activated(0);
         },
         "Helvetica", 18, PdfTextAlignment::center},
        {"family",
         [&] {
             // The family is looked up by its name, so the order of the menu may change without
             // touching this row. The regular face of Times is expected as Times-Roman, not plain
             // Times.
             const int times = w.text->familyMenu()->findText(QStringLiteral("Times"));
             w.text->familyMenu()->setCurrentIndex(times);
             emit w.text->familyMenu()->activated(times);
         },
         "Times-Roman", 18, PdfTextAlignment::center},
        {"right", [&] { QTest::mouseClick(w.text->alignmentButton(Qt::AlignTrailing), Qt::LeftButton); },
         "Times-Roman", 18, PdfTextAlignment::right},
    };
    // Keeps every box alive, the original first, so eight rows leave nine entries. Because no old
    // box is freed, its address cannot be reused, and comparing pointers proves that a new object
    // was made.
    std::vector<std::shared_ptr<PdfAnnotation>> history{original};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = w.steps();
        c.act();
        drainMainQueue();
        // Exactly one more step: a control that wrote twice, for example once on the click and
        // again when the selection is republished, would give two and need two undos.
        EXPECT_EQ(w.steps(), before + 1);
        EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Format Text"));
        const auto box = w.selected();
        ASSERT_TRUE(box);
        // The box is replaced, not altered in place. Undo relies on this, since the old object
        // still has its old look and can simply go back on the page.
        EXPECT_NE(box, history.back());
        EXPECT_EQ(box->fontName(), c.font);
        EXPECT_DOUBLE_EQ(box->fontSize(), c.size);
        EXPECT_EQ(box->alignment(), c.alignment);
        EXPECT_EQ(box->contents(), QStringLiteral("Hello box"));
        EXPECT_DOUBLE_EQ(w.state->selectedTextFontSize(), c.size);
        history.push_back(box);
    }
    // The controls show the republished box.
    EXPECT_TRUE(w.text->alignmentButton(Qt::AlignTrailing)->isOn());
    EXPECT_FALSE(w.text->alignmentButton(Qt::AlignHCenter)->isOn());
    EXPECT_EQ(w.text->sizeBox()->value(), 18);
    EXPECT_EQ(w.text->familyMenu()->currentText(), QStringLiteral("Times"));

    // Choosing what the box already has records nothing.
    const qint64 before = w.steps();
    // Right alignment and size 18 are what the last rows left on the box, so both actions run the
    // full route of a control and must stop before anything is recorded.
    QTest::mouseClick(w.text->alignmentButton(Qt::AlignTrailing), Qt::LeftButton);
    w.typeSize(QStringLiteral("18"));
    drainMainQueue();
    EXPECT_EQ(w.steps(), before);

    // Undo puts the previous box back on its page, selected.
    ASSERT_TRUE(w.state->activeTab());
    w.state->undo();
    drainMainQueue();
    // The last entry is the right-aligned box, so the one before it, index 7 of 9, is the box from
    // the family row: Times-Roman 18, centred.
    const auto restored = history[history.size() - 2];
    EXPECT_EQ(w.selected(), restored);
    const auto onPage = w.page()->annotations();
    // Shared pointers compare by address, so these two checks ask for the very same object back on
    // the page and for its replacement to be gone, not merely for a box that looks alike.
    EXPECT_NE(std::find(onPage.begin(), onPage.end(), restored), onPage.end());
    EXPECT_EQ(std::find(onPage.begin(), onPage.end(), history.back()), onPage.end());
}

TEST(TextBoxFormat, TheReplacementCarriesTheOldBoxAndOnlyTheChange)
{
    // Gives the box colours, a user name and a rotation that differ from the defaults, so a
    // property lost in the copy shows up. An empty font name skips setFont altogether, and the
    // size passed with it is then unused.
    const auto boxWith = [](const QString &font, double size, PdfTextAlignment alignment) {
        auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, kBoxA);
        if (!font.isEmpty())
            box->setFont(font, size);
        box->setContents(QStringLiteral("Words"));
        box->setFontColor(QColor(10, 20, 30));
        box->setBackgroundColor(QColor(250, 240, 200));
        box->setUserName(QStringLiteral("marker"));
        box->setAlignment(alignment);
        box->setTextRotation(270);
        return box;
    };
    // Each change names only the fields it sets; the rest must come from the old box. Courier 9
    // aligned right with only italic set becomes Courier-Oblique, still 9 and still right.
    const struct {
        const char *what;
        std::shared_ptr<PdfAnnotation> box;
        TextBoxChange change;
        QString font;
        double size;
        PdfTextAlignment alignment;
    } cases[] = {
        // A box that was never given a font has the default Helvetica 12.
        {"default font", boxWith({}, 0, PdfTextAlignment::left), {.contents = QStringLiteral("Words")}, "Helvetica",
         12, PdfTextAlignment::left},
        {"default font, bold", boxWith({}, 0, PdfTextAlignment::left), {.bold = true}, "Helvetica-Bold", 12,
         PdfTextAlignment::left},
        {"times bold, size", boxWith("Times-Bold", 11, PdfTextAlignment::center), {.size = 30}, "Times-Bold", 30,
         PdfTextAlignment::center},
        {"courier, italic", boxWith("Courier", 9, PdfTextAlignment::right), {.italic = true}, "Courier-Oblique", 9,
         PdfTextAlignment::right},
        {"align", boxWith("Helvetica", 12, PdfTextAlignment::right), {.alignment = PdfTextAlignment::left},
         "Helvetica", 12, PdfTextAlignment::left},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Calls the function directly, with no window or history. It returns a separate
        // annotation, so the source box is still there to compare bounds with.
        const auto made = formattedTextBox(*c.box, c.change);
        EXPECT_EQ(made->type(), QStringLiteral("FreeText"));
        EXPECT_EQ(made->bounds(), c.box->bounds());
        EXPECT_EQ(made->fontName(), c.font);
        EXPECT_DOUBLE_EQ(made->fontSize(), c.size);
        EXPECT_EQ(made->alignment(), c.alignment);
        EXPECT_EQ(made->contents(), QStringLiteral("Words"));
        EXPECT_EQ(made->fontColor(), QColor(10, 20, 30));
        EXPECT_EQ(made->backgroundColor(), QColor(250, 240, 200));
        EXPECT_EQ(made->userName(), QStringLiteral("marker"));
        EXPECT_EQ(made->textRotation(), 270) << "a box typed on a turned page stays upright";
        ASSERT_TRUE(made->border());
        // The zero width has to be written out: in PDF an annotation that states no border gets
        // one of width 1, and viewers could then draw a line round the words.
        EXPECT_EQ(made->border()->lineWidth, 0);
    }
}

TEST(TextBoxFormat, LeavingTheEditorWritesChangedWordsOnly)
{
    TextBoxWindow w;
    auto box = w.addTextBox(kBoxA, QStringLiteral("First words"));
    auto other = w.addTextBox(kBoxB, QStringLiteral("Other box"));
    w.select(box);
    QPlainTextEdit *editor = w.text->textEditor();
    // Types over the whole text and then moves the focus to the family menu, because losing the
    // focus is what writes the words. Line breaks are sent as Return between the lines: two
    // spaces, a break and one space become two key clicks, Return and one more.
    const auto typeAndLeave = [&](const QString &typed) {
        editor->setFocus();
        drainMainQueue();
        editor->selectAll();
        const QStringList lines = typed.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, lines[i]);
        }
        w.text->familyMenu()->setFocus();
        drainMainQueue();
    };
    const qint64 start = w.steps();
    // Only white space: the box's words come back and nothing is recorded.
    typeAndLeave(QStringLiteral("  \n "));
    EXPECT_EQ(w.text->draft().trimmed(), QStringLiteral("First words"));
    EXPECT_EQ(w.steps(), start);
    // The same words: nothing.
    typeAndLeave(QStringLiteral("First words"));
    EXPECT_EQ(w.steps(), start);
    // New words, kept exactly as typed.
    typeAndLeave(QStringLiteral("  New words "));
    EXPECT_EQ(w.steps(), start + 1);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Format Text"));
    // White space counts only in deciding whether there are words at all. Once there are, the two
    // leading spaces and the trailing one are stored untrimmed.
    EXPECT_EQ(w.selected()->contents(), QStringLiteral("  New words "));

    // Words typed for one box and left by clicking another stay with the first box.
    editor->setFocus();
    drainMainQueue();
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("For the first"));
    // The selection changes while the editor still holds unwritten words, and the focus leaves
    // only afterwards. Writing them to whatever is selected at that moment would overwrite the
    // second box.
    w.select(other);
    w.text->familyMenu()->setFocus();
    drainMainQueue();
    EXPECT_TRUE(w.box(QStringLiteral("For the first")));
    EXPECT_TRUE(w.box(QStringLiteral("Other box")));
    EXPECT_EQ(w.text->draft(), QStringLiteral("Other box"));
}

TEST(TextBoxFormat, ColourPicksWaitForTheLastAndShowInTheSavedFile)
{
    TextBoxWindow w;
    // Eight wide bold letters at size 30 put plenty of solid colour on the page, which the pixel
    // counts at the end depend on.
    auto box = w.addTextBox(kBoxA, QStringLiteral("MMMMMMMM"), QStringLiteral("Helvetica-Bold"), 30);
    w.select(box);
    const qint64 start = w.steps();
    TextBoxWindow::pick(w.text->colorWell(), {QColor(0, 200, 0), QColor(0, 0, 200), QColor(220, 0, 0)});
    // The well shows the pick at once; the box changes only after the wait.
    EXPECT_EQ(w.state->selectedTextColor(), QColor(220, 0, 0));
    // Still the same object, so no replacement has been made yet: the state is already red while
    // the annotation keeps its old colour.
    EXPECT_EQ(w.selected(), box);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.steps() > start; }, 3000));
    drainMainQueue();
    // Three picks, green, blue and red, end as one step. Each new pick has to replace the waiting
    // one; otherwise a drag over the chooser would fill the undo history.
    EXPECT_EQ(w.steps(), start + 1);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Format Text"));
    EXPECT_EQ(w.selected()->fontColor(), QColor(220, 0, 0));

    // The fill, the same way, once switched on.
    EXPECT_FALSE(w.appearance->fillRow()->well()->isEnabled());
    QTest::mouseClick(w.appearance->fillRow()->toggle(), Qt::LeftButton);
    drainMainQueue();
    ASSERT_TRUE(w.state->selectedTextFill());
    // Switching the fill on writes white after a mere drain of the queue, without the wait that a
    // picked colour has.
    EXPECT_EQ(w.selected()->backgroundColor(), QColor(Qt::white));
    TextBoxWindow::pick(w.appearance->fillRow()->well(), {QColor(255, 255, 0)});
    // Waits for the colour itself and not for a new step, as the switch has already recorded one
    // of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.selected()->backgroundColor() == QColor(255, 255, 0); }, 3000));

    const QImage page = EditorsWindow::rendered(w.save());
    // The counts are lower limits, not exact areas: the red letters hide part of the yellow fill,
    // and pixels along their edges blend the two colours.
    EXPECT_GT(EditorsWindow::pixelsNear(page, kBoxA, QColor(220, 0, 0)), 100);
    EXPECT_GT(EditorsWindow::pixelsNear(page, kBoxA, QColor(255, 255, 0), 20), 1000);
}

TEST(TextBoxFormat, ADelayedPickLandsOnTheBoxItWasPickedForOrNowhere)
{
    TextBoxWindow w;
    auto first = w.addTextBox(kBoxA, QStringLiteral("First"));
    auto second = w.addTextBox(kBoxB, QStringLiteral("Second"));
    w.select(first);
    TextBoxWindow::pick(w.text->colorWell(), {QColor(0, 0, 255)});
    w.select(second);
    ASSERT_EQ(w.selected(), second);
    // Read after the selection has moved, so the step waited for next can only be the delayed
    // pick. Had changing the selection already written the colour, the wait would time out.
    const qint64 start = w.steps();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.steps() > start; }, 3000));
    drainMainQueue();
    EXPECT_EQ(w.box(QStringLiteral("First"))->fontColor(), QColor(0, 0, 255));
    EXPECT_EQ(w.box(QStringLiteral("Second"))->fontColor(), QColor(Qt::black));
    // The selection stays where the user put it.
    EXPECT_EQ(w.selected(), second);

    // A pick for a box deleted before the wait ends is dropped.
    TextBoxWindow::pick(w.text->colorWell(), {QColor(0, 160, 0)});
    w.canvas().deleteSelectedAnnotation();
    drainMainQueue();
    // Read after the deletion, so that a step recorded for the deletion itself is not mistaken for
    // the late pick.
    const qint64 afterDelete = w.steps();
    // There is no event to poll for when nothing should happen, so the whole delay is allowed to
    // pass before the index is compared.
    EditorsWindow::waitForDelayedChanges();
    EXPECT_EQ(w.steps(), afterDelete);
    EXPECT_FALSE(w.box(QStringLiteral("Second")));
}

// A change made while another still waits for its time lands on the box that one makes:
// both are kept, each its own step, whichever control comes second.
TEST(TextBoxFormat, AChangeMadeWhileAColourWaitsKeepsBoth)
{
    const QColor red(220, 0, 0), yellow(255, 255, 0);
    // One case pairs the second change with a test of its own result. The red text colour is
    // common to all cases and is checked in the loop.
    struct Case {
        const char *name;
        std::function<void(TextBoxWindow &)> second;
        std::function<bool(const PdfAnnotation &)> secondLanded;
    };
    const std::vector<Case> cases = {
        {"fill picked", [&](TextBoxWindow &w) { TextBoxWindow::pick(w.appearance->fillRow()->well(), {yellow}); },
         [&](const PdfAnnotation &box) { return box.backgroundColor() == yellow; }},
        {"bold clicked", [](TextBoxWindow &w) { QTest::mouseClick(w.text->boldButton(), Qt::LeftButton); },
         [](const PdfAnnotation &box) { return box.fontName() == QStringLiteral("Helvetica-Bold"); }},
        {"size typed", [](TextBoxWindow &w) { w.typeSize(QStringLiteral("40")); },
         [](const PdfAnnotation &box) { return box.fontSize() == 40; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so no waiting pick, selection or step carries over into the
        // next one.
        TextBoxWindow w;
        auto box = w.addTextBox(kBoxA, QStringLiteral("MMMMMMMM"), QStringLiteral("Helvetica"), 20);
        w.select(box);
        // The fill well takes picks once the fill is on.
        QTest::mouseClick(w.appearance->fillRow()->toggle(), Qt::LeftButton);
        drainMainQueue();
        // Switching the fill on is a step too, so the count starts after it. All cases switch it
        // on, though only the first needs it, which lets them share the same expected number of
        // steps.
        const qint64 start = w.steps();
        TextBoxWindow::pick(w.text->colorWell(), {red});
        // Runs while red is still waiting. Bold or a size replaces the box at once, so the red
        // pick must then find the new box; a fill pick leaves two delayed changes waiting
        // together.
        c.second(w);
        EditorsWindow::waitForDelayedChanges();
        drainMainQueue();
        ASSERT_TRUE(w.box(QStringLiteral("MMMMMMMM")));
        // The shared pointer returned here is temporary, but the page holds the annotation too, so
        // the reference stays good as long as the box is not replaced again.
        const PdfAnnotation &now = *w.box(QStringLiteral("MMMMMMMM"));
        EXPECT_EQ(now.fontColor(), red);
        EXPECT_TRUE(c.secondLanded(now));
        // Two steps, one for each change: fewer would mean that one was lost or that both were
        // merged, more that one was written twice.
        EXPECT_EQ(w.steps(), start + 2);
        EXPECT_EQ(w.selected().get(), &now);
        const QImage page = EditorsWindow::rendered(w.save());
        EXPECT_GT(EditorsWindow::pixelsNear(page, kBoxA, red), 100);
    }
}

// A character no face can draw would be lost from the box's appearance: the inspector
// changes nothing and says so, whether the words are typed in it or the box came that way.
TEST(TextBoxFormat, WordsNoFaceCanDrawAreRefusedWithTheMessage)
{
    // This character lies beyond U+FFFF, so a QString stores it as two units. The message must
    // quote it as one whole character, without the drawable word in front of it.
    const QString undrawable = QStringLiteral("Tablet \U00012000");
    const QString message = QStringLiteral("Text boxes can\u2019t hold \u201C\U00012000\u201D. Remove it to finish.");
    const struct {
        const char *name;
        QString words;
        std::function<void(TextBoxWindow &)> change;
    } cases[] = {
        {"typed in the inspector", QStringLiteral("Hello"),
         [&](TextBoxWindow &w) {
             QPlainTextEdit *editor = w.text->textEditor();
             editor->setFocus();
             drainMainQueue();
             editor->selectAll();
             // Inserted as text because QTest::keyClicks works through single QChars and cannot
             // type a character made of two.
             editor->insertPlainText(undrawable);
             w.text->familyMenu()->setFocus();
         }},
        {"a box that holds one, made bold", undrawable,
         [](TextBoxWindow &w) { QTest::mouseClick(w.text->boldButton(), Qt::LeftButton); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextBoxWindow w;
        auto box = w.addTextBox(kBoxA, c.words);
        w.select(box);
        const qint64 start = w.steps();
        c.change(w);
        drainMainQueue();
        // Exactly one alert for one refusal. The assertion also guards the call to front() that
        // follows, which must not run on an empty list.
        ASSERT_EQ(w.alerts.size(), 1u);
        EXPECT_EQ(w.alerts.front().messageText, message);
        EXPECT_EQ(w.steps(), start);
        // The same object is still selected, so nothing was replaced, and its words and font are
        // then checked to be as they were.
        EXPECT_EQ(w.selected(), box);
        EXPECT_EQ(box->contents(), c.words);
        EXPECT_EQ(box->fontName(), QStringLiteral("Helvetica"));
    }
}

TEST(TextBoxFormat, TheFillSwitchStoresAClearColourAndShowsWhiteWhileOff)
{
    TextBoxWindow w;
    auto box = w.addTextBox(kBoxA, QStringLiteral("Filled"));
    // Set straight on the annotation before it is selected, so the inspector first meets the box
    // with its fill and no step is recorded for it.
    box->setBackgroundColor(QColor(200, 220, 255));
    w.select(box);
    ToggleColorRow *fill = w.appearance->fillRow();
    ASSERT_TRUE(fill->isOn());
    EXPECT_EQ(fill->color(), QColor(200, 220, 255));
    QTest::mouseClick(fill->toggle(), Qt::LeftButton);
    drainMainQueue();
    // Off is stored as a colour with alpha 0, while the row shows opaque white. The colour in the
    // row therefore cannot tell whether there is a fill; the switch and the state can.
    EXPECT_EQ(w.selected()->backgroundColor().alpha(), 0);
    EXPECT_FALSE(w.state->selectedTextFill());
    EXPECT_FALSE(fill->isOn());
    EXPECT_FALSE(fill->toggle()->isChecked());
    EXPECT_FALSE(fill->well()->isEnabled());
    EXPECT_EQ(fill->color(), QColor(Qt::white));
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Format Text"));
}

TEST(TextBoxFormat, SectionsInLightAndDark)
{
    TextBoxWindow w;
    auto box = w.addTextBox(kBoxA, QStringLiteral("Quarterly note\nsecond line"), QStringLiteral("Helvetica-Bold"), 16);
    box->setBackgroundColor(QColor(255, 240, 180));
    w.select(box);
    const auto [light, dark] = picturesInLightAndDark(w.panel, QStringLiteral("text-box-sections"));
    ASSERT_FALSE(light.isNull());
    // The sampled pixel lies close to the panel's corner, where the bare surface colour is
    // expected, so a panel that ignored the change of appearance fails here.
    EXPECT_TRUE(pixelNear(light.pixel(4, 4), Theme::surface.resolve(Theme::Appearance::light)));
    EXPECT_TRUE(pixelNear(dark.pixel(4, 4), Theme::surface.resolve(Theme::Appearance::dark)));
    EXPECT_TRUE(w.text->boldButton()->isOn());
    EXPECT_TRUE(w.text->alignmentButton(Qt::AlignLeading)->isOn());
}

TEST(TextBoxFormat, TheInspectorPanelShowsTheSectionsForASelectedBox)
{
    EditorsWindow w(shapesPdf());
    // Uses the real inspector instead of the bare panel. It is declared after the window whose
    // state it shows, so it is destroyed first.
    InspectorView panel(w.state, {});
    panel.resize(340, 900);
    panel.show();
    auto box = w.addTextBox(kBoxA, QStringLiteral("MMMM"), QStringLiteral("Helvetica"), 30);
    w.select(box);
    auto *text = panel.current()->findChild<TextNoteSection *>();
    auto *appearance = panel.current()->findChild<TextAppearanceSection *>();
    ASSERT_TRUE(text && appearance);
    // The two clicks follow each other without draining the queue, so bold has to build on the
    // centred box. Working from the box before it would lose the alignment.
    QTest::mouseClick(text->alignmentButton(Qt::AlignHCenter), Qt::LeftButton);
    QTest::mouseClick(text->boldButton(), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Format Text"));
    const auto formatted = w.canvas().selectedAnnotation();
    EXPECT_EQ(formatted->fontName(), QStringLiteral("Helvetica-Bold"));
    EXPECT_EQ(formatted->alignment(), PdfTextAlignment::center);
    // The panel kept its sections across the replacement.
    EXPECT_EQ(panel.current()->findChild<TextNoteSection *>(), text);

    // Centred, the words sit nearer the middle of the box than its left edge.
    const QImage page = EditorsWindow::rendered(w.save());
    // Four bold Ms at size 30 are about 100 points wide. Centred on x 200 they run from about 150
    // to 250, which leaves the strip from 80 to 120 empty and crosses the one from 160 to 240.
    // Left-aligned, they would start inside the first strip.
    EXPECT_EQ(EditorsWindow::pixelsNear(page, Rect(kBoxA.minX(), kBoxA.minY(), 40, kBoxA.height()), Qt::black, 60), 0);
    EXPECT_GT(EditorsWindow::pixelsNear(page, Rect(kBoxA.midX() - 40, kBoxA.minY(), 80, kBoxA.height()), Qt::black, 60),
              100);
}

TEST(TextBoxFormat, TheWheelScrollsThePanelAndChangesOnlyAFocusedControl)
{
    EditorsWindow w(shapesPdf());
    InspectorView panel(w.state, {});
    // Short enough for the sections to scroll.
    panel.resize(340, 260);
    panel.show();
    auto box = w.addTextBox(kBoxA, QStringLiteral("Wheel"), QStringLiteral("Helvetica"), 30);
    w.select(box);
    auto *text = panel.current()->findChild<TextNoteSection *>();
    ASSERT_TRUE(text);
    QScrollBar *scroll = panel.scrollArea()->verticalScrollBar();
    // Without room to scroll, the wheel could not move the panel and the checks below would say
    // nothing about where it went.
    ASSERT_GT(scroll->maximum(), 0);
    const qint64 start = w.tab->history().changeIndex();
    const struct {
        const char *what;
        QWidget *control;
    } cases[] = {
        {"font", text->familyMenu()},
        {"style", text->styleMenu()},
        {"size", text->sizeBox()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the top for each control, so any movement seen afterwards comes from this turn
        // of the wheel.
        scroll->setValue(0);
        turnWheel(c.control);
        // Qt's combo and spin boxes by default take the focus from the wheel and change their
        // value with it, so scrolling past them would reformat the box by accident.
        EXPECT_FALSE(c.control->hasFocus());
        EXPECT_GT(scroll->value(), 0);
        EXPECT_EQ(w.tab->history().changeIndex(), start);
        EXPECT_EQ(w.canvas().selectedAnnotation(), box);
    }
    EXPECT_EQ(text->sizeBox()->value(), 30);
    EXPECT_EQ(text->familyMenu()->currentText(), QStringLiteral("Helvetica"));

    // With keyboard focus the control takes the wheel and the panel stays put.
    panel.activateWindow();
    text->sizeBox()->setFocus();
    drainMainQueue();
    ASSERT_TRUE(text->sizeBox()->hasFocus());
    scroll->setValue(0);
    turnWheel(text->sizeBox());
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_EQ(w.undo().undoActionName(), QStringLiteral("Format Text"));
    // One turn in the direction that scrolled the panel down lowers the size by one, from 30 to
    // 29.
    EXPECT_DOUBLE_EQ(w.canvas().selectedAnnotation()->fontSize(), 29);
}

TEST(TextBoxFormat, AFormatChangeKeepsASizeBeyondTheTypedRange)
{
    TextBoxWindow w;
    auto box = w.addTextBox(kBoxA, QStringLiteral("Big"), QStringLiteral("Helvetica"), 120);
    w.select(box);
    // A spin box clamps the values it is given to its own range, so that range must reach 120. The
    // limit of 96 therefore has to be applied to typed sizes, not by the box that displays them.
    EXPECT_EQ(w.text->sizeBox()->value(), 120);
    QTest::mouseClick(w.text->alignmentButton(Qt::AlignHCenter), Qt::LeftButton);
    QTest::mouseClick(w.text->boldButton(), Qt::LeftButton);
    drainMainQueue();
    ASSERT_EQ(w.selected()->alignment(), PdfTextAlignment::center);
    EXPECT_EQ(w.selected()->fontName(), QStringLiteral("Helvetica-Bold"));
    // Alignment and bold carry the size over from the annotation. Passing it through the typed
    // limits would shrink the words from 120 to 96 on a click that has nothing to do with size.
    EXPECT_DOUBLE_EQ(w.selected()->fontSize(), 120);
    // A size the user types is still kept within range.
    w.typeSize(QStringLiteral("150"));
    EXPECT_DOUBLE_EQ(w.selected()->fontSize(), 96);
}

// The chooser has OK and Cancel; Cancel takes back the colours tried while it was open.
TEST(TextBoxFormat, CancellingTheChooserPutsBackTheColourItOpenedWith)
{
    TextBoxWindow w;
    auto box = w.addTextBox(kBoxA, QStringLiteral("Cancel me"), QStringLiteral("Helvetica"), 20);
    w.select(box);
    ColorWellButton *well = w.text->colorWell();
    QTest::mouseClick(well, Qt::LeftButton);
    ASSERT_TRUE(well->chooser());
    auto *buttons = well->chooser()->findChild<QDialogButtonBox *>();
    ASSERT_TRUE(buttons && buttons->isVisible());
    ASSERT_TRUE(buttons->button(QDialogButtonBox::Ok) && buttons->button(QDialogButtonBox::Cancel));
    // The colour is tried without closing the chooser, and the well follows it at once. Cancel
    // thus has to restore the well and the state, and also stop the delayed change to the box.
    well->chooser()->setCurrentColor(QColor(0, 0, 220));
    EXPECT_EQ(well->color(), QColor(0, 0, 220));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    drainMainQueue();
    EXPECT_EQ(well->color(), QColor(Qt::black));
    EXPECT_EQ(w.state->selectedTextColor(), QColor(Qt::black));
    // Whatever the wait, the box keeps its colour.
    QTest::qWait(800);
    drainMainQueue();
    // Checked after the pause as well, because a blue change still waiting when Cancel was pressed
    // would show on the box only now.
    EXPECT_EQ(w.selected()->fontColor(), QColor(Qt::black));
}
