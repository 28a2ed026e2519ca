// The no-selection inspector on its own, offscreen: the tool section each tool gets, the
// drawing settings bound to the workspace, the engine line, and the document sections
// (comments and facts) while a document is active.
#include "inspector/ColorWellButton.h"
#include "inspector/CommentsSection.h"
#include "inspector/DocumentInfo.h"
#include "inspector/GeneralInspector.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/EngineTestBasics.h"
#include "support/HandWrittenPdf.h"
#include "support/WidgetTesting.h"
#include "theme/UxButtons.h"
#include "theme/UxSection.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/documents/ScriptedWorkspace.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QStyle>
#include <QStyleOptionButton>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// Fixture shared by the tests below: a fresh workspace state and a shown inspector observing it.
// Tests drive it by changing the state or sending input to the widgets, then read back the other
// side. `state` is declared before `view`, so the view is destroyed first, while the fixture still
// holds the state it was built on.
struct Inspector {
    std::shared_ptr<AppState> state = AppState::create();
    std::unique_ptr<GeneralInspector> view;

    Inspector()
    {
        // The view is really shown and exposed before a test starts, because later checks ask for
        // visibility, focus, key handling and grabbed pixels.
        view = std::make_unique<GeneralInspector>(state);
        view->resize(340, 700);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Shortcut for raw PDF bytes. It keeps only the document from the load result, so the bytes
    // have to be a loadable PDF; tests that must touch the document first use the other overload.
    std::shared_ptr<PDFTabDocument> open(const QByteArray &pdf, const QString &title = QStringLiteral("Doc.pdf"))
    {
        return open(PdfDocument::fromData(pdf).document, title);
    }

    // Makes the document the active tab the way the workspace does and returns the tab, so a test
    // can change its page, zoom or dirty flag afterwards.
    std::shared_ptr<PDFTabDocument> open(std::shared_ptr<PdfDocument> document,
                                         const QString &title = QStringLiteral("Doc.pdf"))
    {
        auto tab = PDFTabDocument::create(title, std::move(document));
        // The list is set before the active ID, so the ID names a tab that is already open. The
        // list is replaced, not extended: a second call leaves one tab.
        state->setOpenTabs({tab});
        state->setActiveTabID(tab->id());
        // The document sections appear on a later turn of the event loop; without this, a caller
        // would look for them too early.
        drainMainQueue();
        return tab;
    }

    // New sections are shown by their layout on a later turn of the event loop.
    QStringList texts() const
    {
        // Collects the text of the labels a user could see. `isVisibleTo` asks whether a label
        // would show given its ancestors up to the view, so labels inside hidden parts are left
        // out.
        drainMainQueue();
        QStringList all;
        for (QLabel *label : view->findChildren<QLabel *>())
            if (label->isVisibleTo(view.get()))
                all << label->text();
        return all;
    }
    template <typename W>
    W *find(const QString &accessibleName) const
    {
        // Returns the first widget of type W with exactly this accessible name, or null. Unlike
        // `texts()`, it doesn't look at visibility. Sections are replaced when the tool changes
        // row, so a pointer found here is good only until then; look it up again after such a
        // change.
        drainMainQueue();
        for (W *widget : view->findChildren<W *>())
            if (widget->accessibleName() == accessibleName)
                return widget;
        return nullptr;
    }
};

TEST(GeneralInspector, EachToolGetsItsSection)
{
    Inspector in;
    // A null title stands for a tool without a section. Underline, strike and squiggly share one
    // title, as do the five drawing tools.
    const std::pair<AnnotationTool, const char *> cases[] = {
        {AnnotationTool::select, "Select"},
        {AnnotationTool::hand, nullptr},
        {AnnotationTool::text, "Edit Text"},
        {AnnotationTool::highlight, "Highlight"},
        {AnnotationTool::underline, "Underline / Strikethrough"},
        {AnnotationTool::strike, "Underline / Strikethrough"},
        {AnnotationTool::squiggly, "Underline / Strikethrough"},
        {AnnotationTool::draw, "Draw & Shapes"},
        {AnnotationTool::rectangle, "Draw & Shapes"},
        {AnnotationTool::circle, "Draw & Shapes"},
        {AnnotationTool::arrow, "Draw & Shapes"},
        {AnnotationTool::straightLine, "Draw & Shapes"},
        {AnnotationTool::textBox, "Add Text"},
        {AnnotationTool::image, nullptr},
    };
    // One inspector goes through the whole table, so each row also checks the change from the row
    // before: hand, coming after select, passes only if the "Select" section is taken away again.
    for (const auto &[tool, title] : cases) {
        in.state->setSelectedTool(tool);
        if (!title) {
            EXPECT_EQ(in.view->toolSection(), nullptr) << rawValue(tool).toStdString();
            // The section count can be zero only because no tab is open; with a document, the
            // comments and document sections would be found here.
            EXPECT_TRUE(in.view->findChildren<UxSection *>().isEmpty()) << "no document: nothing at all";
            continue;
        }
        ASSERT_NE(in.view->toolSection(), nullptr) << title;
        EXPECT_EQ(in.view->toolSection()->title(), QString::fromUtf8(title));
        EXPECT_TRUE(in.view->toolSection()->isExpanded());
    }
    // The table ends on the image tool, which has no section, so the select tool is chosen again
    // before its hint is read.
    in.state->setSelectedTool(AnnotationTool::select);
    EXPECT_TRUE(in.texts().join(' ').contains(QStringLiteral("Double-click text to edit it.")));
}

// Tools of one row share their section, collapsed or not; another row starts expanded.
TEST(GeneralInspector, ToolsOfOneRowShareTheirSection)
{
    Inspector in;
    in.state->setSelectedTool(AnnotationTool::underline);
    // The pointer is kept to compare identity: a rebuilt section with the same title would not
    // satisfy the check after the tool changes.
    UxSection *shared = in.view->toolSection();
    // The first button inside a section is its header; clicking it collapses the section, which
    // the next line confirms before the test relies on it.
    QTest::mouseClick(shared->findChild<QAbstractButton *>(), Qt::LeftButton);
    ASSERT_FALSE(shared->isExpanded());
    in.state->setSelectedTool(AnnotationTool::strike);
    EXPECT_EQ(in.view->toolSection(), shared);
    EXPECT_FALSE(in.view->toolSection()->isExpanded());
    // Draw belongs to another row, so the collapsed state must not carry over to its section.
    in.state->setSelectedTool(AnnotationTool::draw);
    EXPECT_TRUE(in.view->toolSection()->isExpanded());
}

// Captions cut the fraction off instead of rounding. 0.29 shows why it matters: 0.29 * 100 in
// double arithmetic is slightly under 29, so the caption reads 28%. Likewise a width of 3.9 reads
// 3 pt, where rounding would give 4.
TEST(GeneralInspector, SliderCaptionsTruncateTheValue)
{
    const std::pair<double, const char *> opacity[] = {{0.4, "Opacity: 40%"}, {1.0, "Opacity: 100%"},
                                                       {0.29, "Opacity: 28%"}, {0.1, "Opacity: 10%"}};
    for (const auto &[value, caption] : opacity)
        EXPECT_EQ(GeneralInspector::opacityCaption(value), QString::fromLatin1(caption)) << value;
    const std::pair<double, const char *> widths[] = {{3.9, "Line width: 3 pt"}, {1, "Line width: 1 pt"},
                                                      {12, "Line width: 12 pt"}};
    for (const auto &[value, caption] : widths)
        EXPECT_EQ(GeneralInspector::lineWidthCaption(value), QString::fromLatin1(caption)) << value;
}

// The sliders write the workspace as they move and follow it; they stay in their ranges.
TEST(GeneralInspector, SlidersAreBoundToTheWorkspace)
{
    Inspector in;
    in.state->setSelectedTool(AnnotationTool::draw);
    // Both sliders are found by accessible name, so this also checks that they carry one. The
    // captions read next show the starting values, 3 pt and full opacity, that the key steps below
    // count from.
    QSlider *width = in.find<QSlider>(QStringLiteral("Line width"));
    QSlider *opacity = in.find<QSlider>(QStringLiteral("Opacity"));
    ASSERT_TRUE(width && opacity);
    EXPECT_TRUE(in.texts().contains(QStringLiteral("Line width: 3 pt")));
    EXPECT_TRUE(in.texts().contains(QStringLiteral("Opacity: 100%")));

    // Keys move in fine steps: a hundredth of a point, then a tenth with Page Up.
    width->setFocus();
    // The slider counts in thousandths, so one arrow step is 10 units and one page step 100: 3000
    // becomes 3010 (3.01 pt), then 3110 (3.11 pt). The caption would still say 3 pt, which is why
    // the state is read instead.
    QTest::keyClick(width, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(in.state->drawLineWidth(), 3.01);
    QTest::keyClick(width, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(in.state->drawLineWidth(), 3.11);
    // End jumps to the slider's maximum, the upper limit of 12 pt.
    QTest::keyClick(width, Qt::Key_End);
    EXPECT_DOUBLE_EQ(in.state->drawLineWidth(), 12);
    EXPECT_TRUE(in.texts().contains(QStringLiteral("Line width: 12 pt")));
    opacity->setFocus();
    // Home shows the lower limit: opacity stops at 0.1, so it can't be dragged to fully
    // transparent here.
    QTest::keyClick(opacity, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(in.state->drawOpacity(), 0.1);

    // A change from elsewhere moves the slider and its caption.
    in.state->setDrawLineWidth(3.9);
    // The slider keeps the exact value, 3.9 * 1000 = 3900, while the caption truncates it to 3 pt.
    EXPECT_EQ(width->value(), 3900);
    EXPECT_TRUE(in.texts().contains(QStringLiteral("Line width: 3 pt")));

    // Highlight has its own section, so its slider is looked up anew. Its opacity is also a
    // separate setting: drawing opacity was just set to 0.1, yet this slider stands at 400, which
    // is 40%.
    in.state->setSelectedTool(AnnotationTool::highlight);
    QSlider *highlight = in.find<QSlider>(QStringLiteral("Opacity"));
    ASSERT_TRUE(highlight);
    EXPECT_EQ(highlight->value(), 400);
    EXPECT_TRUE(in.texts().contains(QStringLiteral("Opacity: 40%")));
}

// "Text color" of Add Text and "Color" of Draw & Shapes are one colour; the chooser edits
// it with its opacity.
TEST(GeneralInspector, ColourWellsWriteTheSharedColour)
{
    Inspector in;
    in.state->setSelectedTool(AnnotationTool::textBox);
    ColorWellButton *text = in.find<ColorWellButton>(QStringLiteral("Text color"));
    ASSERT_TRUE(text);
    // The click opens the chooser, and `chooser()` returns it from then on. The test sets the
    // colour on that dialog directly, without confirming it, so the state has to follow the
    // current colour as it changes.
    QTest::mouseClick(text, Qt::LeftButton);
    ASSERT_TRUE(text->chooser());
    EXPECT_TRUE(text->chooser()->testOption(QColorDialog::ShowAlphaChannel));
    // The alpha of 128 is part of the comparison: a colour that lost its opacity on the way to the
    // workspace or back would not be equal.
    const QColor chosen(10, 120, 200, 128);
    text->chooser()->setCurrentColor(chosen);
    EXPECT_EQ(in.state->drawColor(), chosen);
    in.state->setSelectedTool(AnnotationTool::rectangle);
    // Changing to the rectangle tool replaces the section, so this is a different well. It can
    // show the chosen colour only by reading it from the workspace.
    ColorWellButton *draw = in.find<ColorWellButton>(QStringLiteral("Color"));
    ASSERT_TRUE(draw);
    EXPECT_EQ(draw->color(), chosen);

    // Underline and strike change one colour.
    in.state->setSelectedTool(AnnotationTool::strike);
    // Both this well and the drawing one are named "Color", so the tool has to be changed before
    // the search; the name alone doesn't tell them apart.
    ColorWellButton *strike = in.find<ColorWellButton>(QStringLiteral("Color"));
    ASSERT_TRUE(strike);
    QTest::mouseClick(strike, Qt::LeftButton);
    strike->chooser()->setCurrentColor(QColor(0, 200, 0));
    EXPECT_EQ(in.state->underlineStrikeColor(), QColor(0, 200, 0));
    // The drawing colour must still be the earlier one, which shows that the two settings don't
    // overwrite each other.
    EXPECT_EQ(in.state->drawColor(), chosen);
}

TEST(GeneralInspector, EditTextShowsTheOutlineSwitchAndTheEngine)
{
    Inspector in;
    in.state->setSelectedTool(AnnotationTool::text);
    // A check box can show text without having an accessible name set, since Qt's property stays
    // empty unless assigned. The fallback takes the first check box, and the text check below
    // makes sure it is the right one.
    QCheckBox *outline = in.find<QCheckBox>(QStringLiteral("Outline all editable items"));
    if (!outline)
        outline = in.view->findChild<QCheckBox *>();
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->text(), QStringLiteral("Outline all editable items"));
    EXPECT_TRUE(outline->isChecked());
    // The binding is checked in both directions: the click unticks the box and writes the state,
    // then setting the state ticks the same box again.
    QTest::mouseClick(outline, Qt::LeftButton);
    EXPECT_FALSE(in.state->showComponentOutlines());
    in.state->setShowComponentOutlines(true);
    EXPECT_TRUE(outline->isChecked());

    // The box shows on either panel: unticked, its edge stands out from the panel in both.
    QStyleOptionButton option;
    option.initFrom(outline);
    // The style is asked where it draws the indicator, so the pixel search covers the box alone
    // and not the caption beside it. The rectangle is in widget coordinates.
    const QRect box = outline->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, outline);
    // Unticked, the box has no tick or filled look to make it visible, so its edge has to do that
    // alone.
    outline->setChecked(false);
    // The pictures go to the temporary folder for looking at by eye; no check reads them back.
    const QString folder = QDir::temp().filePath(QStringLiteral("qmd-inspector"));
    QDir().mkpath(folder);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The palette is set on the whole view and the queue drained before the grab, so the
        // picture shows the new appearance and not the one before.
        in.view->setPalette(appearancePalette(dark));
        drainMainQueue();
        const QImage picture = outline->grab().toImage();
        picture.save(QStringLiteral("%1/outline-switch-%2.png").arg(folder, dark ? "dark" : "light"));
        const Theme::Appearance look = dark ? Theme::Appearance::dark : Theme::Appearance::light;
        int edge = 0;
        // A grab can have more pixels than the widget has points, so coordinates are scaled: at a
        // device ratio of 2, x = 5 reads pixel 10. Each point of the box is sampled once, and
        // those close to the theme's `textTertiary` for this appearance are counted.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                edge += bool(pixelNear(picture.pixel(x * picture.width() / outline->width(), y * picture.height() / outline->height()),
                                       Theme::textTertiary.resolve(look), 24));
        // More than a dozen matching samples are required, so a few stray pixels of a similar
        // shade don't pass for an edge.
        EXPECT_GT(edge, 12);
    }
    // The light palette and the ticked box are put back before the rest of the section is read.
    in.view->setPalette(appearancePalette(false));
    in.state->setShowComponentOutlines(true);

    const QString status = PDFiumLibrary::shared().statusMessage();
    QLabel *line = nullptr;
    // The label is found by its tooltip because its text depends on whether the engine loaded. An
    // empty status is ruled out, as it would match every label without a tooltip.
    for (QLabel *label : in.view->findChildren<QLabel *>())
        if (label->toolTip() == status && !status.isEmpty())
            line = label;
    ASSERT_TRUE(line) << "the engine line carries the engine's own words as its tooltip";
    // The same test runs with or without the engine. When it is absent, the line must say that
    // edits only cover the old text, and the status must mention the bootstrap script or
    // installing.
    if (engineIsAbsentInThisRun()) {
        EXPECT_EQ(line->text(),
                  QStringLiteral("Basic mode: edits cover the old text. The PDFium engine could not be loaded."));
        EXPECT_TRUE(status.contains(QStringLiteral("scripts/bootstrap")) || status.contains(QStringLiteral("install")))
            << status.toStdString();
    } else {
        EXPECT_EQ(line->text(), QStringLiteral("PDFium engine: text is replaced for real."));
    }
    EXPECT_TRUE(in.texts().join(' ').contains(QStringLiteral("Scanned pages are read with OCR.")));
}

TEST(GeneralInspector, DocumentSectionsComeAndGoWithTheDocument)
{
    Inspector in;
    // The hand tool has no section of its own, so whatever appears after opening comes from the
    // document.
    in.state->setSelectedTool(AnnotationTool::hand);
    EXPECT_EQ(in.view->commentsSection(), nullptr);
    auto tab = in.open(numberedPdf(3));
    ASSERT_TRUE(in.view->commentsSection() && in.view->documentSection());
    EXPECT_EQ(in.view->commentsSection()->title(), QStringLiteral("Comments"));
    EXPECT_EQ(in.view->documentSection()->title(), QStringLiteral("Document"));
    EXPECT_EQ(in.view->toolSection(), nullptr) << "the hand tool has no section";
    // Changing the tool leaves them alone.
    QTest::mouseClick(in.view->documentSection()->findChild<QAbstractButton *>(), Qt::LeftButton);
    // Hand to select adds a tool section above or beside the others. The document section staying
    // collapsed shows that it was kept and not built again, since a new one starts expanded.
    in.state->setSelectedTool(AnnotationTool::select);
    EXPECT_FALSE(in.view->documentSection()->isExpanded());

    DocumentInfo *info = in.view->documentInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value(QStringLiteral("Pages")), QStringLiteral("3"));
    EXPECT_EQ(info->value(QStringLiteral("Current page")), QStringLiteral("1"));
    EXPECT_EQ(info->value(QStringLiteral("Status")), QStringLiteral("Saved"));
    tab->setZoomPercent(100);
    // The page index counts from 0 and the shown page from 1, so index 2 reads "3". The values are
    // read without draining the queue: the facts have to follow the tab's changes at once.
    tab->setCurrentPageIndex(2);
    tab->setIsDirty(true);
    EXPECT_EQ(info->value(QStringLiteral("Zoom")), QStringLiteral("100%"));
    EXPECT_EQ(info->value(QStringLiteral("Current page")), QStringLiteral("3"));
    EXPECT_EQ(info->value(QStringLiteral("Status")), QStringLiteral("Edited"));
    tab->setIsDirty(false);
    EXPECT_EQ(info->value(QStringLiteral("Status")), QStringLiteral("Saved"));

    // Both the tab list and the active ID are cleared. The sections go away with the document, so
    // `info` must not be used after this point.
    in.state->setOpenTabs({});
    in.state->setActiveTabID(std::nullopt);
    drainMainQueue();
    EXPECT_EQ(in.view->commentsSection(), nullptr);
    EXPECT_EQ(in.view->documentSection(), nullptr);
    // Back with a document, they start expanded again.
    in.open(numberedPdf(1));
    // The document section was collapsed earlier, so being expanded now shows that it is a new one
    // and not the old one shown again.
    ASSERT_TRUE(in.view->documentSection());
    EXPECT_TRUE(in.view->documentSection()->isExpanded());
}

// A page tree claiming a page it doesn't hold: "Pages" shows what the file states at first,
// then what the check after the open finds.
TEST(GeneralInspector, PagesFollowsACountFoundWrong)
{
    // The same page text serves as objects 3 and 4. The tree lists these two under /Kids but
    // states /Count 3, so the stated and the real number differ by one.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
    Inspector in;
    in.open(pdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
                            page, page}));
    DocumentInfo *info = in.view->documentInfo();
    ASSERT_TRUE(info);
    // The correction arrives while the event loop runs, so the value is polled for up to 20
    // seconds. On failure the message gives the value last shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return info->value(QStringLiteral("Pages")) == QStringLiteral("2"); }, 20000))
        << info->value(QStringLiteral("Pages")).toStdString();
}

// Notes in page order, "(empty note)" for none, "Page n" from 1; a row shows its page.
// A sticky note with `text` on page `page` of `document`.
void addNote(PdfDocument &document, int page, const QString &text)
{
    // `page` counts from 0 and has to exist in the document, as the result is used without a
    // check. Nothing announces the new note; once the document is open, the test has to raise the
    // comments version itself.
    auto annotation = std::make_shared<PdfAnnotation>(PdfAnnotationKind::text, Rect{50, 50, 20, 20});
    annotation->setContents(text);
    document.page(page)->addAnnotation(annotation);
}

TEST(CommentsSection, ListsTheNotesAndGoesToTheirPages)
{
    Inspector in;
    // The document is made here, not by `open(bytes)`, so that the notes are in place before the
    // inspector first reads them.
    auto document = PdfDocument::fromData(numberedPdf(3)).document;
    const auto note = [&](int page, const QString &text) { addNote(*document, page, text); };
    // The notes are added last page first, so the order of adding can't pass for page order. On
    // page index 0 the empty note comes first and stays first in the list.
    note(2, QStringLiteral("Last page"));
    note(0, QString());
    note(0, QStringLiteral("One\nTwo\nThree\nFour\nFive"));
    auto tab = in.open(document, QStringLiteral("Notes.pdf"));
    CommentsSection *comments = in.view->comments();
    ASSERT_TRUE(comments);
    ASSERT_EQ(comments->rows().size(), 3);
    EXPECT_FALSE(comments->emptyText()->isVisible());
    EXPECT_EQ(comments->rows()[0]->pageLabel(), QStringLiteral("Page 1"));
    EXPECT_EQ(comments->rows()[0]->shownText(), QStringLiteral("(empty note)"));
    // Two line breaks mean three lines: the five-line note is cut after "Three" and ends with an
    // ellipsis.
    EXPECT_EQ(comments->rows()[1]->shownText().count(QLatin1Char('\n')), 2) << "three lines at most";
    EXPECT_TRUE(comments->rows()[1]->shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(comments->rows()[2]->pageLabel(), QStringLiteral("Page 3"));
    // The third row is labelled "Page 3" and takes the tab to index 2, one less than the label.
    QTest::mouseClick(comments->rows()[2], Qt::LeftButton);
    EXPECT_EQ(tab->currentPageIndex(), 2);

    // A new note is read when the canvas raises the version; the list is new.
    note(1, QStringLiteral("Middle"));
    // Kept only to compare addresses. After the version goes up, the rows are new objects and this
    // pointer must not be followed.
    NoteRowButton *before = comments->rows()[0];
    in.state->setCommentsVersion(in.state->commentsVersion() + 1);
    ASSERT_EQ(comments->rows().size(), 4);
    EXPECT_NE(comments->rows()[0], before);
    // The new note sits on index 1, so it goes after the two notes of the first page and before
    // the one on the last: third of four.
    EXPECT_EQ(comments->rows()[2]->shownText(), QStringLiteral("Middle"));

    // Another document object: a new list.
    tab->setPdfDocument(PdfDocument::fromData(numberedPdf(2)).document);
    drainMainQueue();
    // From here `comments` serves only for this comparison. The test goes through
    // `in.view->comments()` because the section was replaced along with the document.
    ASSERT_NE(in.view->comments(), comments);
    EXPECT_TRUE(in.view->comments()->rows().isEmpty());
    EXPECT_TRUE(in.view->comments()->emptyText()->isVisible());
    EXPECT_EQ(qobject_cast<QLabel *>(in.view->comments()->emptyText())->text(),
              QStringLiteral("No comments yet. Choose Sticky Note, then click on the page."));
    EXPECT_EQ(in.view->documentInfo()->value(QStringLiteral("Pages")), QStringLiteral("2"));
}

// A long document's list appears before its last pages are read, and fills in page order.
TEST(CommentsSection, ALongDocumentsNotesComeInAfterTheListAppears)
{
    Inspector in;
    auto document = PdfDocument::fromData(numberedPdf(600)).document;
    // Indexes 3, 450 and 599 put one note near the start and two far into the 600 pages, where a
    // first short stretch of reading doesn't reach.
    for (const int page : {3, 450, 599})
        addNote(*document, page, QStringLiteral("Note on %1").arg(page + 1));
    in.open(document, QStringLiteral("Long.pdf"));
    CommentsSection *comments = in.view->comments();
    ASSERT_TRUE(comments);
    // Read afresh, as a change of the notes has it: the list is there before the last pages are read.
    in.state->setCommentsVersion(in.state->commentsVersion() + 1);
    // Checked before the event loop runs again: the first stretch has found the note on index 3
    // and not yet the one on 450. Draining the queue before this line would let more pages in and
    // spoil the check.
    EXPECT_EQ(comments->rows().size(), 1) << "the whole document was read before the list appeared";
    // The remaining pages are read in later turns, so the test waits for all three rows, and looks
    // the section up afresh each time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return in.view->comments()->rows().size() == 3; }, 20000));
    QStringList labels;
    for (NoteRowButton *row : in.view->comments()->rows())
        labels << row->pageLabel();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Page 4"), QStringLiteral("Page 451"), QStringLiteral("Page 600")}));
    EXPECT_FALSE(in.view->comments()->emptyText()->isVisible());
}

TEST(CommentsSection, AddStickyNoteWithoutCanvasDoesNothing)
{
    Inspector in;
    in.open(numberedPdf(1));
    // The hand tool is chosen first so that a change would show: had the click switched to another
    // tool, the last check would fail.
    in.state->setSelectedTool(AnnotationTool::hand);
    ASSERT_TRUE(in.view->comments());
    QTest::mouseClick(in.view->comments()->addButton(), Qt::LeftButton);
    EXPECT_EQ(in.state->selectedTool(), AnnotationTool::hand);
}

} // namespace

QMD_ENGINE_ABSENT_PASS(GeneralInspector)
