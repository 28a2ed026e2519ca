// Annotation objects on and off pages: removing and adding back (undo), moving to another
// page or document, and what the file keeps of them meanwhile.

#include "AnnotationTestSupport.h"

#include "support/FixturePdfs.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

// A triangle with corners (50,50), (150,50) and (100,150), filled with green 0.6, which is 153 of
// 255. At height 140 it spans only x 95 to 105, so (100,70) lies inside it while (60,140) lies in
// the square's bounds but outside the triangle. The tests tell the two drawings apart by these
// points.
const QByteArray kHandMadeAppearance = "0 0.6 0 rg 50 50 m 150 50 l 100 150 l f";

// One 300 x 300 page with: a blue square whose appearance is a hand-made green triangle and
// which carries keys we don't model; a note with its pop-up; a file attachment.
QByteArray handMadeFile()
{
    // Object numbers follow the position in this list, starting at 1, so an entry put in the
    // middle shifts the references after it. /Annots fixes the indexes the tests use: 0 the
    // square, 1 the note, 2 its pop-up, 3 the attachment. /QmdTag serves as the key that finds the
    // square in a saved file, /FS as the one that finds the attachment.
    return assemblePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 6 0 R 7 0 R 8 0 R] >>",
        "<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /C [0 0 1] /NM (square-1) "
        "/QmdTag (kept as written) /AP << /N 5 0 R >> /P 3 0 R >>",
        stream("/Type /XObject /Subtype /Form /BBox [50 50 150 150]", kHandMadeAppearance),
        "<< /Type /Annot /Subtype /Text /Rect [200 200 220 220] /Contents (Note text) /Name /Comment "
        "/Popup 7 0 R /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [220 150 290 210] /Parent 6 0 R /Open false >>",
        "<< /Type /Annot /Subtype /FileAttachment /Rect [20 250 40 270] /FS 9 0 R /Contents (Attached) "
        "/AP << /N 11 0 R >> >>",
        "<< /Type /Filespec /F (hello.txt) /UF (hello.txt) /EF << /F 10 0 R >> >>",
        stream("/Type /EmbeddedFile", "Hello attachment"),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "1 0 0 rg 0 0 20 20 re f"),
    });
}

// Compares pointers, so it answers whether this very object is listed, not whether one with equal
// properties is.
bool contains(const std::vector<std::shared_ptr<PdfAnnotation>> &list, const std::shared_ptr<PdfAnnotation> &a)
{
    return std::find(list.begin(), list.end(), a) != list.end();
}

// Finds an annotation by a key it alone carries, because its position changes when it is taken off
// and added back. Keys have the leading slash qpdf prints. The result is an empty object when no
// annotation of the page has the key, which the tests also use as proof of absence.
QJsonObject dictWithKey(const FileObjects &file, int page, const QString &key)
{
    for (const QJsonObject &d : file.annotations(page))
        if (d.contains(key))
            return d;
    return {};
}

// Meant for unturned pages whose crop box starts at the origin. The page height matters because
// page space counts y upwards and picture rows count downwards: the same point on a 792-point page
// needs 792 passed here. A point outside the picture, or a null picture, gives an invalid colour.
QColor pixelAt(const QImage &image, Point p, int dpi, double pageHeight = 300)
{
    const QPoint px = pixelFor(p, Rect(0, 0, 300, pageHeight), 0, dpi);
    return image.rect().contains(px) ? image.pixelColor(px) : QColor();
}

} // namespace

TEST(PdfAnnotationBinding, RemovedAndAddedBackKeepsWhatWeDoNotModel)
{
    for (bool saveBetween : {false, true}) {
        SCOPED_TRACE(saveBetween ? "saved while removed" : "not saved");
        auto doc = openBytes(handMadeFile());
        ASSERT_TRUE(doc);
        auto page = doc->page(0);
        // A shared pointer of our own, which keeps the annotation alive after the page lets go of
        // it. The later checks depend on adding back this same object.
        const auto square = page->annotations().at(0);
        ASSERT_EQ(square->kind(), PdfAnnotationKind::square);

        page->removeAnnotation(square);
        EXPECT_FALSE(contains(page->annotations(), square));
        EXPECT_EQ(square->page(), nullptr);
        const QByteArray whileRemoved = saved(*doc);
        if (saveBetween) {
            const auto file = FileObjects::read(whileRemoved);
            ASSERT_TRUE(file);
            EXPECT_TRUE(dictWithKey(*file, 0, QStringLiteral("/QmdTag")).isEmpty()) << "removed, yet in the file";
        }

        page->addAnnotation(square);
        // Adding appends, so the square goes from index 0 to the end of the list instead of back
        // to its old place.
        EXPECT_EQ(page->annotations().back(), square);
        EXPECT_EQ(square->page(), page);
        const QByteArray bytes = saved(*doc);
        EXPECT_TRUE(qpdfChecks(bytes));
        const auto file = FileObjects::read(bytes);
        ASSERT_TRUE(file);
        // Looked up by its key, since the square is now the last of four annotations in the file.
        const QJsonObject dict = dictWithKey(*file, 0, QStringLiteral("/QmdTag"));
        // qpdf's JSON marks text strings with "u:", so the expected value has that prefix while
        // the file itself holds the bare text.
        EXPECT_EQ(dict.value(QStringLiteral("/QmdTag")).toString(), QStringLiteral("u:kept as written"));
        EXPECT_EQ(dict.value(QStringLiteral("/NM")).toString(), QStringLiteral("u:square-1"));
        // /AP is resolved because it may be written in place or as an object of its own. /N is
        // left as its reference text, since streamData() takes a reference and not a dictionary.
        const QString ap = file->resolve(dict.value(QStringLiteral("/AP"))).toObject().value(QStringLiteral("/N")).toString();
        // Trimmed because a writer may end the stream data with a line break. Apart from that the
        // drawing instructions must be the original ones, which shows that the appearance was not
        // generated again.
        EXPECT_EQ(file->streamData(ap).trimmed(), kHandMadeAppearance);
        // Other readers still draw the hand-made triangle, not a square of the blue colour.
        EXPECT_TRUE(near(pixelAt(renderWithPoppler(bytes, 0, 72), {100, 70}, 72), QColor(0, 153, 0)));
    }
}

// The counterpart of the test above: a changed property that is visible in the picture has to
// replace the hand-made appearance, even when the change is made while the annotation is on no
// page.
TEST(PdfAnnotationBinding, ChangingWhatTheAppearanceShowsDrawsItAnew)
{
    auto doc = openBytes(handMadeFile());
    ASSERT_TRUE(doc);
    auto page = doc->page(0);
    const auto square = page->annotations().at(0);
    page->removeAnnotation(square);
    square->setInteriorColor(Qt::red); // while off the page
    page->addAnnotation(square);
    const QByteArray bytes = saved(*doc);
    // At 72 dpi one pixel is one point, and two independent renderers have to agree on the saved
    // appearance.
    for (const QImage &image : {renderWithPoppler(bytes, 0, 72), renderWithMupdf(bytes, 0, 72)}) {
        // This point was green in the old triangle, so red here means that the old picture is gone
        // and not merely painted around.
        EXPECT_TRUE(near(pixelAt(image, {100, 70}, 72), Qt::red));
        EXPECT_TRUE(near(pixelAt(image, {60, 140}, 72), Qt::red)); // outside the old triangle
    }
    const auto file = FileObjects::read(bytes);
    ASSERT_TRUE(file);
    // Keys the change doesn't concern stay.
    EXPECT_FALSE(dictWithKey(*file, 0, QStringLiteral("/QmdTag")).isEmpty());
}

// Covers both ways to another document, with two annotations that depend on further objects: the
// square on its appearance stream, the attachment on a file specification and the embedded file
// behind it. Those objects have to be copied into the target, or its references would lead
// nowhere.
TEST(PdfAnnotationBinding, MovedToAPageOfAnotherDocumentLandsThereWithEverythingItCarries)
{
    auto source = openBytes(handMadeFile());
    auto target = openBytes(textPdf({PageSpec{}}));
    ASSERT_TRUE(source && target);
    auto from = source->page(0);
    auto to = target->page(0);
    const auto square = from->annotations().at(0);
    const auto attachment = from->annotations().at(3);
    // type() gives the subtype without the slash. It also guards the index, so a reordered fixture
    // stops the test here.
    ASSERT_EQ(attachment->type(), QStringLiteral("FileAttachment"));

    // Taken off first (an undoable move), or added straight from its page.
    from->removeAnnotation(square);
    to->addAnnotation(square);
    // Still on the source page at this point: adding it to another page has to take it off the
    // first one, which the checks below confirm from both sides.
    to->addAnnotation(attachment);
    EXPECT_EQ(square->page(), to);
    EXPECT_EQ(attachment->page(), to);
    EXPECT_FALSE(contains(from->annotations(), attachment));
    EXPECT_EQ(to->annotations().size(), 2u);

    const QByteArray targetBytes = saved(*target);
    QByteArray report;
    // The report is streamed into the failure message, so a broken reference in the copied objects
    // shows up as qpdf words it.
    EXPECT_TRUE(qpdfChecks(targetBytes, &report)) << report.constData();
    const auto targetFile = FileObjects::read(targetBytes);
    ASSERT_TRUE(targetFile);
    const QJsonObject squareDict = dictWithKey(*targetFile, 0, QStringLiteral("/QmdTag"));
    ASSERT_FALSE(squareDict.isEmpty());
    const QString ap = targetFile->resolve(squareDict.value(QStringLiteral("/AP"))).toObject().value(QStringLiteral("/N")).toString();
    EXPECT_EQ(targetFile->streamData(ap).trimmed(), kHandMadeAppearance);
    const QJsonObject attachmentDict = dictWithKey(*targetFile, 0, QStringLiteral("/FS"));
    const QJsonObject spec = targetFile->resolve(attachmentDict.value(QStringLiteral("/FS"))).toObject();
    // Follows the chain /FS, /EF, /F from the annotation to the embedded file. The last step stays
    // a reference because the stream's data is wanted, not its dictionary.
    const QString embedded = targetFile->resolve(spec.value(QStringLiteral("/EF"))).toObject().value(QStringLiteral("/F")).toString();
    EXPECT_EQ(targetFile->streamData(embedded), QByteArray("Hello attachment"));
    // Its /P names the new page.
    EXPECT_EQ(targetFile->resolve(squareDict.value(QStringLiteral("/P"))).toObject().value(QStringLiteral("/Type")).toString(),
              QStringLiteral("/Page"));
    // The square keeps its page-space bounds on the taller page, so the probe is the same point,
    // but 792 has to be passed for the height. With the default of 300 the row would be counted
    // from the wrong top edge.
    EXPECT_TRUE(near(pixelAt(renderWithMupdf(targetBytes, 0, 72), {100, 70}, 72, 792), QColor(0, 153, 0)));

    // The source no longer holds them, nor the file they carried.
    const auto sourceFile = FileObjects::read(saved(*source));
    ASSERT_TRUE(sourceFile);
    // The note and its pop-up are what remains of the four.
    EXPECT_EQ(sourceFile->annotations(0).size(), 2);
    // The name stood in the file specification, which was reached through the attachment alone.
    // Saving drops objects nothing refers to, so the name has to be gone from the bytes as well.
    EXPECT_FALSE(saved(*source).contains("hello.txt"));

    // Changes now reach the new document.
    square->setContents(QStringLiteral("Moved over"));
    // The square was added to the target first, so it is at index 0 after reopening.
    auto reopened = openBytes(saved(*target));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->page(0)->annotations().at(0)->contents(), QStringLiteral("Moved over"));
}

TEST(PdfAnnotationBinding, NoteAndPopupStayPairedThroughRemoveAndAddBack)
{
    auto doc = openBytes(handMadeFile());
    ASSERT_TRUE(doc);
    auto page = doc->page(0);
    const auto note = page->annotations().at(1);
    const auto popup = page->annotations().at(2);
    // The pop-up is the same object as the one in the page's list, not a second object for the
    // same dictionary.
    ASSERT_EQ(note->popup(), popup);

    // Both go off before either comes back, so for a while neither is on a page and the pairing
    // has to survive in the objects themselves. The list then reads square, attachment, note,
    // pop-up, hence the indexes 2 and 3 below.
    page->removeAnnotation(note);
    page->removeAnnotation(popup);
    page->addAnnotation(note);
    page->addAnnotation(popup);

    auto reopened = openBytes(saved(*doc));
    ASSERT_TRUE(reopened);
    const auto list = reopened->page(0)->annotations();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[2]->kind(), PdfAnnotationKind::text);
    EXPECT_EQ(list[2]->popup(), list[3]);
    EXPECT_EQ(list[3]->parent(), list[2]);

    // A removed pop-up leaves no reference behind.
    page->removeAnnotation(popup);
    auto without = openBytes(saved(*doc));
    ASSERT_TRUE(without);
    // With the pop-up off again the order is square, attachment, note. The note stays at index 2
    // and must report no pop-up.
    const auto remaining = without->page(0)->annotations();
    ASSERT_EQ(remaining.size(), 3u);
    EXPECT_EQ(remaining[2]->kind(), PdfAnnotationKind::text);
    EXPECT_EQ(remaining[2]->popup(), nullptr);
}

TEST(PdfAnnotationBinding, TheSameObjectGoesOnAndOffAndMovesBetweenPages)
{
    QList<PageSpec> specs(2);
    specs[0].lines = {QStringLiteral("First")};
    specs[1].lines = {QStringLiteral("Second")};
    auto doc = openBytes(textPdf(specs));
    ASSERT_TRUE(doc);
    auto first = doc->page(0), second = doc->page(1);
    // Made in memory, so unlike the annotations above it has no dictionary from a file to fall
    // back on.
    auto note = std::make_shared<PdfAnnotation>(PdfAnnotationKind::text, Rect(100, 100, 24, 24));
    note->setContents(QStringLiteral("Hello"));

    // Repeated because an undo and redo can put the same object on and off any number of times; a
    // leftover from one round would show as a wrong count or page in the next.
    for (int round = 0; round < 3; ++round) {
        first->addAnnotation(note);
        first->addAnnotation(note); // already there: nothing changes
        EXPECT_EQ(first->annotations().size(), 1u);
        EXPECT_EQ(note->page(), first);
        first->removeAnnotation(note);
        EXPECT_TRUE(first->annotations().empty());
        EXPECT_EQ(note->page(), nullptr);
    }

    first->addAnnotation(note);
    note->setBounds(Rect(200, 300, 24, 24));
    second->addAnnotation(note); // moves it
    EXPECT_TRUE(first->annotations().empty());
    // The vectors compare by pointer, so this asks for the very same object on the second page,
    // listed once.
    EXPECT_EQ(second->annotations(), std::vector<std::shared_ptr<PdfAnnotation>>{note});

    auto reopened = openBytes(saved(*doc));
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->page(0)->annotations().empty());
    const auto list = reopened->page(1)->annotations();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->contents(), QStringLiteral("Hello"));
    // The bounds were changed while the note was on the first page, so this shows that the move
    // carried the current state and not the one it was first added with.
    EXPECT_EQ(list[0]->bounds(), Rect(200, 300, 24, 24));
}

TEST(PdfAnnotationBinding, AnnotationsOutliveTheirPageAndGoOnAnother)
{
    // Declared outside the block so that it is the one thing left of the document when the block
    // ends.
    std::shared_ptr<PdfAnnotation> square;
    {
        auto doc = openBytes(handMadeFile());
        ASSERT_TRUE(doc);
        square = doc->page(0)->annotations().at(0);
    } // document and page gone; the annotation is held by an undo step, say

    // An annotation does not keep its page alive: once the page is gone it reports none, instead
    // of a pointer to something destroyed.
    EXPECT_EQ(square->page(), nullptr);
    auto target = openBytes(textPdf({PageSpec{}}));
    ASSERT_TRUE(target);
    target->page(0)->addAnnotation(square);
    auto reopened = openBytes(saved(*target));
    ASSERT_TRUE(reopened);
    const auto list = reopened->page(0)->annotations();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->kind(), PdfAnnotationKind::square);
    // The file gives corners, [50 50 150 150], while Rect takes origin and size, hence 100 by 100.
    EXPECT_EQ(list[0]->bounds(), Rect(50, 50, 100, 100));
}

TEST(PdfAnnotationBinding, AnnotationsOfARemovedPageStayWithIt)
{
    auto doc = openBytes(annotatedPdf());
    ASSERT_TRUE(doc);
    auto page = doc->page(0);
    const auto square = page->annotations().at(4);
    ASSERT_TRUE(doc->removePage(0));
    // Taking a page out of its document is not the same as taking the annotation off the page: the
    // link between the two stays, and the page lives on through the pointer held here.
    EXPECT_EQ(square->page(), page);

    square->setContents(QStringLiteral("Changed while detached"));
    // The detached page is written as a document of its own. An empty array takes the place of a
    // failed write, and the check on the next line then ends the test.
    auto alone = openBytes(page->dataRepresentation().value_or(QByteArray()));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->page(0)->annotations().at(4)->contents(), QStringLiteral("Changed while detached"));

    // Put back: the same objects are on the page in the document again.
    ASSERT_TRUE(doc->insertPage(page, 0));
    square->setColor(Qt::green);
    auto reopened = openBytes(saved(*doc));
    ASSERT_TRUE(reopened);
    const auto list = reopened->page(0)->annotations();
    // Still seven, so putting the page back has not listed its annotations twice.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[4]->contents(), QStringLiteral("Changed while detached"));
    // The tolerance is tight because the colour is read back from the file as numbers, not taken
    // from a rendered picture.
    EXPECT_TRUE(near(list[4]->color(), Qt::green, 2));
}
