// Edits of one page in the window, on a document in which everything points at pages: a
// line fixed in place, stamps placed with the mouse, a page deleted and brought back. The
// saved file keeps every bookmark, link, named destination and form field where it was, and
// a picture that every page shows stays one picture.
#include "journeys/JourneyWindow.h"

#include "editing/ComponentEditingController.h"
#include "editing/ComponentTextEditor.h"
#include "panels/OutlineList.h"
#include "panels/ThumbnailPanelView.h"
#include "support/LinkedFormPdf.h"

#include <QFileInfo>
#include <QTextDocument>
#include <QTextEdit>

#include <iostream>

using namespace qmd;
using namespace qmd::test;

namespace {

const QMap<QString, QString> kFields = {{QStringLiteral("Name"), QStringLiteral("Ann")},
                                        {QStringLiteral("Agree"), QStringLiteral("/Yes")},
                                        {QStringLiteral("City"), QStringLiteral("Oslo")},
                                        {QStringLiteral("Submit"), QString()}};

void expectIntact(const LinkedFileCheck &saved, const QList<int> &widths)
{
    ASSERT_TRUE(saved.ran) << "qpdf is needed to read the saved file";
    EXPECT_TRUE(saved.problems.isEmpty()) << saved.problems.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(saved.pageWidths, widths);
    EXPECT_EQ(saved.fields, kFields);
    EXPECT_EQ(saved.sharedPictures, 1);
}

QList<int> widthsOf(int pages)
{
    QList<int> widths;
    for (int k = 1; k <= pages; ++k)
        widths << linkedPageWidth(k);
    return widths;
}

} // namespace

class LinkedPagesJourney : public JourneyTest {
protected:
    // The file opened from the start screen, and its size as the program first saves it.
    QString openLinked(int pages, int pictureSide)
    {
        window = menuWindow();
        const QString path = files.write(QStringLiteral("Linked.pdf"), linkedFormPdf(pages, pictureSide));
        openFromStartScreen(path);
        EXPECT_TRUE(state().activeTab());
        canvas().setScaleFactor(1);
        drainMainQueue();
        return path;
    }

    // A stamp from the sidebar, placed with a click in the middle of page `index`.
    void placeApproved(int index)
    {
        state().goToPage(index);
        drainMainQueue();
        clickRow(sidebar(), QStringLiteral("Approved"));
        drainMainQueue();
        const auto page = document().page(index);
        const Rect box = page->bounds(PdfDisplayBox::Crop);
        const QPointF at = canvas().convertPointFromPage(Point(box.midX(), box.midY()), *page);
        QTest::mouseClick(canvas().viewport(), Qt::LeftButton, {}, at.toPoint());
        drainMainQueue();
        ASSERT_TRUE(canvas().selectedAnnotation()) << "the click placed the stamp";
    }
};

TEST_F(LinkedPagesJourney, EditALineInPlaceAndSave)
{
    const QString path = openLinked(4, 300);
    ASSERT_TRUE(state().activeTab());
    const qint64 opened = QFileInfo(path).size();

    clickRow(sidebar(), QStringLiteral("Edit Text"));
    waitForStripsToSettle();
    auto *editor = dynamic_cast<ComponentEditingController *>(canvas().componentEditing());
    ASSERT_TRUE(editor);
    const QPoint line = wordsOnCanvas(QStringLiteral("Hello page 1 alpha")).center().toPoint();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QTest::mouseMove(canvas().viewport(), line);
        return editor->hover().has_value();
    })) << "the line shows as editable under the pointer";
    QTest::mouseDClick(canvas().viewport(), Qt::LeftButton, {}, line);
    drainMainQueue();
    ASSERT_TRUE(editor->textEditor()) << "the double-click opens the line for editing";
    QTextEdit *field = editor->textEditor()->textView();
    const QTextCursor word = field->document()->find(QStringLiteral("alpha"));
    ASSERT_FALSE(word.isNull()) << field->toPlainText().toStdString();
    QTextCursor inWord(field->document());
    inWord.setPosition(word.selectionStart() + 1);
    QTest::mouseDClick(field->viewport(), Qt::LeftButton, {}, field->cursorRect(inWord).center());
    ASSERT_EQ(field->textCursor().selectedText(), QStringLiteral("alpha"));
    QTest::keyClicks(field, QStringLiteral("omega"));
    QTest::keyClick(field, Qt::Key_Return);
    drainMainQueue();
    ASSERT_EQ(state().activeTab()->history().undoManager().undoActionName(), QStringLiteral("Edit Text"));

    // The bookmark of the edited page still shows it, from another page.
    state().goToPage(2);
    drainMainQueue();
    if (!state().showThumbnailsPanel())
        state().toggleThumbnailsPanel();
    drainMainQueue();
    auto *panel = window->findChild<ThumbnailPanelView *>();
    ASSERT_TRUE(panel);
    QTest::mouseClick(panel->segment(true), Qt::LeftButton);
    OutlineList &outline = *panel->outlineList();
    ASSERT_TRUE(outline.isVisible());
    ASSERT_EQ(outline.item(0)->text(), QStringLiteral("Page 1"));
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, {}, outline.visualItemRect(outline.item(0)).center());
    drainMainQueue();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas().currentPage() == document().page(0); }))
        << "the bookmark leads to the edited page";
    saveDocument();

    EXPECT_TRUE(pdfTextPages(path).value(0).contains(QStringLiteral("Hello page 1 omega")));
    const LinkedFileCheck saved = checkLinkedFile(path);
    expectIntact(saved, widthsOf(4));
    // The one changed line, not another copy of the 270 KB picture.
    EXPECT_LT(saved.size, opened + 20 * 1024) << "opened at " << opened;
}

TEST_F(LinkedPagesJourney, AStampOnEveryPageOfASharedPictureAddsOnlyTheStamps)
{
    // Ten pages showing one picture of about 1.9 MB.
    const QString path = openLinked(10, 800);
    ASSERT_TRUE(state().activeTab());
    const qint64 opened = QFileInfo(path).size();
    clickRow(sidebar(), QStringLiteral("Annotate"));
    clickRow(sidebar(), QStringLiteral("Stamps"));
    for (int index = 0; index < 10; ++index)
        placeApproved(index);
    saveDocument();

    const LinkedFileCheck saved = checkLinkedFile(path);
    expectIntact(saved, widthsOf(10));
    std::cout << "shared-picture file: " << opened << " bytes opened, " << saved.size
              << " bytes after a stamp on each of its 10 pages\n";
    EXPECT_LT(saved.size, opened + 200 * 1024) << "opened at " << opened;
}

TEST_F(LinkedPagesJourney, DeleteAPageUndoAndSave)
{
    const QString path = openLinked(4, 300);
    ASSERT_TRUE(state().activeTab());
    state().goToPage(2);
    drainMainQueue();
    ui.alertAnswers = {pressButton(1)};
    pressKeys(QKeySequence(QStringLiteral("Ctrl+Shift+Del")));
    ASSERT_EQ(document().pageCount(), 3) << "page 3 was deleted";
    saveDocument();
    expectIntact(checkLinkedFile(path), {601, 602, 604});

    pressKeys(QKeySequence::Undo);
    ASSERT_EQ(document().pageCount(), 4) << "undo brought the page back";
    saveDocument();
    // Page 2's link to page 3, its bookmark and the named destination reach it again.
    expectIntact(checkLinkedFile(path), widthsOf(4));
}
