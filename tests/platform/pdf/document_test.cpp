// Opening, protection, page identity and page-sequence changes of PdfDocument.
#include "PdfTestSupport.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfOutline.h"
#include "support/HandWrittenPdf.h"
#include "support/SharedFixtures.h"

#include <QFile>
#include <QSignalSpy>

using namespace qmd;
using namespace qmd::test;

namespace {

// Each page has its own wording, so a page's text is enough to tell which page sits at an index
// after moves, removals and copies.
QByteArray threePages()
{
    return textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0, {"First page words"}},
                    PageSpec{612, 792, 0, 0, 0, 0, 0, {"Second page words"}},
                    PageSpec{612, 792, 0, 0, 0, 0, 0, {"Third page words"}}});
}

// The page order as a list of texts. Every index below the page count must give a page, since the
// result is dereferenced unchecked.
QStringList pageTexts(const PdfDocument &doc)
{
    QStringList texts;
    for (int i = 0; i < doc.pageCount(); ++i)
        texts << doc.page(i)->string().trimmed();
    return texts;
}

} // namespace

TEST(PdfDocumentOpen, AcceptsGoodBytesAndRefusesDamagedOnesWithAReason)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        int pages; // -1: refused
    };
    // Damage alone does not mean refusal: a file with a broken cross-reference table must still
    // open with all its pages, while a truncated one must not.
    const Case cases[] = {
        {"text", threePages(), 3},
        {"broken xref (repaired)", brokenXrefPdf(), 3},
        {"truncated", truncatedPdf(), -1},
        {"not a pdf", notAPdf(), -1},
        {"empty", QByteArray(), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfOpenResult r = PdfDocument::fromData(c.bytes);
        if (c.pages < 0) {
            EXPECT_FALSE(r);
            // A refusal must carry a reason as well as convert to false.
            EXPECT_FALSE(r.failureReason.isEmpty());
        } else {
            ASSERT_TRUE(r) << r.failureReason.toStdString();
            EXPECT_EQ(r.document->pageCount(), c.pages);
        }
    }
}

TEST(PdfDocumentOpen, OpensFromPathAndRefusesMissingFiles)
{
    const QString path = writeTemp(threePages(), QStringLiteral("open-path.pdf"));
    PdfOpenResult r = PdfDocument::open(path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.document->pageCount(), 3);
    EXPECT_EQ(r.document->page(1)->string().trimmed(), QStringLiteral("Second page words"));

    // Nothing was written under this name, so opening fails at the file itself and not on its
    // contents.
    PdfOpenResult missing = PdfDocument::open(path + QStringLiteral(".missing"));
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.failureReason.isEmpty());
}

// A file read from its path, far larger than what the file reader keeps of it at once, reads
// as its bytes do: every object it writes back is the same, every page's text too.
TEST(PdfDocumentOpen, FileReadFromItsPathReadsLikeItsBytes)
{
    const QByteArray bytes = manyTextPagesPdf(1000);
    // Guards the premise of the test: a smaller file might be held whole, and the reads would then
    // prove nothing.
    ASSERT_GT(bytes.size(), 256 * 1024);
    const QString path = writeTemp(bytes, QStringLiteral("open-path-long.pdf"));
    const std::shared_ptr<PdfDocument> fromPath = PdfDocument::open(path).document;
    const std::shared_ptr<PdfDocument> fromBytes = openBytes(bytes);
    ASSERT_TRUE(fromPath && fromBytes);
    ASSERT_EQ(fromPath->pageCount(), 1000);
    // From the end backwards, so reads jump around the file.
    for (int i = fromPath->pageCount() - 1; i >= 0; i -= 37) {
        // Steps of 37 from 999 end exactly on 0 (999 = 27 × 37), so 28 pages are compared, the
        // last and the first among them.
        SCOPED_TRACE(i);
        EXPECT_EQ(fromPath->page(i)->string(), fromBytes->page(i)->string());
    }
    // Writing visits objects the sampled pages may not have touched, so this comparison covers the
    // rest of the file.
    EXPECT_EQ(fromPath->dataRepresentation(), fromBytes->dataRepresentation());
}

TEST(PdfDocumentProtection, LockedUntilTheRightPasswordThenPermissionsApply)
{
    auto doc = openBytes(encryptedPdf(QStringLiteral("user"), QStringLiteral("owner")));
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->isEncrypted());
    EXPECT_TRUE(doc->isLocked());
    // A locked document reports no pages; the real count appears only once it is unlocked.
    EXPECT_EQ(doc->pageCount(), 0);
    EXPECT_FALSE(doc->unlock(QStringLiteral("wrong")));
    EXPECT_TRUE(doc->isLocked());

    // Attached after the failed attempt, so the single signal counted below belongs to the
    // successful unlock.
    QSignalSpy unlocked(doc.get(), &PdfDocument::unlocked);
    EXPECT_TRUE(doc->unlock(QStringLiteral("user")));
    EXPECT_FALSE(doc->isLocked());
    EXPECT_EQ(unlocked.count(), 1);
    EXPECT_EQ(doc->pageCount(), 2);
    EXPECT_TRUE(doc->page(1)->string().contains(QStringLiteral("Secret words live here")));
    // The user password opens the file with its restrictions in force: printing is granted,
    // copying is not.
    EXPECT_TRUE(doc->allowsPrinting());
    EXPECT_FALSE(doc->allowsCopying());
}

TEST(PdfDocumentProtection, SharedEncryptedFixturesOpen)
{
    auto aes128 = PdfDocument::open(validFixture(QStringLiteral("V4-aes.pdf"))).document;
    ASSERT_TRUE(aes128);
    EXPECT_TRUE(aes128->isEncrypted());
    EXPECT_FALSE(aes128->isLocked()); // empty user password
    EXPECT_GT(aes128->pageCount(), 0);
    EXPECT_FALSE(aes128->page(0)->render(PdfRenderOptions::atScale(0.5)).isNull());

    auto aes256 = PdfDocument::open(validFixture(QStringLiteral("enc-XI-R6,V5,U=view,O=master.pdf"))).document;
    ASSERT_TRUE(aes256);
    // Unlike the file above, this one has a user password that isn't empty, so it stays locked
    // until that password is given.
    EXPECT_TRUE(aes256->isLocked());
    EXPECT_TRUE(aes256->unlock(QStringLiteral("view")));
    EXPECT_GT(aes256->pageCount(), 0);
    EXPECT_FALSE(aes256->page(0)->render(PdfRenderOptions::atScale(0.5)).isNull());
}

// A page object stands for the page and not for a position: asking again gives the same pointer,
// and its index follows the page when the order changes.
TEST(PdfDocumentPages, PageObjectsKeepTheirIdentityWhenPagesMove)
{
    auto doc = openBytes(threePages());
    ASSERT_TRUE(doc);
    auto first = doc->page(0);
    auto third = doc->page(2);
    EXPECT_EQ(doc->page(0), first);
    EXPECT_EQ(doc->index(*third), 2);

    // The target is the index the page has afterwards: first, second, third becomes second, third,
    // first, so the third page slips from 2 to 1.
    ASSERT_TRUE(doc->movePage(0, 2));
    EXPECT_EQ(doc->page(2), first);
    EXPECT_EQ(first->index(), 2);
    EXPECT_EQ(third->index(), 1);
    EXPECT_EQ(pageTexts(*doc), (QStringList{"Second page words", "Third page words", "First page words"}));

    // An exchange swaps the two ends and leaves the middle alone: second, third, first becomes
    // first, third, second.
    ASSERT_TRUE(doc->exchangePage(0, 2));
    EXPECT_EQ(pageTexts(*doc), (QStringList{"First page words", "Third page words", "Second page words"}));
    EXPECT_EQ(doc->page(0), first);

    // With three pages, 3 is past the last valid target. A move can't use it, though an insertion
    // may use an index equal to the page count.
    EXPECT_FALSE(doc->movePage(0, 3));
    EXPECT_FALSE(doc->exchangePage(-1, 0));
    EXPECT_EQ(doc->page(3), nullptr);
}

TEST(PdfDocumentPages, RemovedPageStaysUsableAndComesBackAsTheSameObject)
{
    auto doc = openBytes(threePages());
    ASSERT_TRUE(doc);
    auto second = doc->page(1);
    // A value kept on the page object, used below to show that its state survives leaving the
    // document and coming back.
    second->setAttachedValue(QStringLiteral("id"), QStringLiteral("stable"));
    QSignalSpy removed(doc.get(), &PdfDocument::pageRemoved);
    QSignalSpy inserted(doc.get(), &PdfDocument::pageInserted);

    ASSERT_TRUE(doc->removePage(1));
    EXPECT_EQ(removed.count(), 1);
    // The signal's second argument is the index the page had before it was removed.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(doc->pageCount(), 2);
    // Out of the document, the page has neither owner nor index; the index is an empty optional,
    // not -1.
    EXPECT_EQ(second->document(), nullptr);
    EXPECT_FALSE(second->index().has_value());
    // Detached, its content is frozen but readable and drawable.
    EXPECT_EQ(second->string().trimmed(), QStringLiteral("Second page words"));
    EXPECT_FALSE(second->render(PdfRenderOptions::atScale(0.5)).isNull());
    ASSERT_TRUE(second->dataRepresentation().has_value());

    // A page that belongs to no document is taken in as it is, so the same pointer comes back. A
    // page that still has a document is copied instead.
    auto back = doc->insertPage(second, 0);
    EXPECT_EQ(back, second);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(second->document(), doc);
    EXPECT_EQ(doc->page(0), second);
    EXPECT_EQ(second->attachedValue(QStringLiteral("id")).toString(), QStringLiteral("stable"));
    EXPECT_EQ(pageTexts(*doc), (QStringList{"Second page words", "First page words", "Third page words"}));

    // Once more, as repeated undo and redo do.
    ASSERT_TRUE(doc->removePage(0));
    // Two pages remain after the removal, so index 2 appends.
    EXPECT_EQ(doc->insertPage(second, 2), second);
    EXPECT_EQ(pageTexts(*doc), (QStringList{"First page words", "Third page words", "Second page words"}));
}

TEST(PdfDocumentPages, PageOfAnotherDocumentIsCopiedAndTheSourceIsUntouched)
{
    auto source = openBytes(threePages());
    auto target = openBytes(textPdf({PageSpec{300, 400, 0, 0, 0, 0, 0, {"Target page"}}}));
    ASSERT_TRUE(source && target);
    auto sourcePage = source->page(2);
    // Taken before the insertion, to compare the source byte for byte afterwards. This relies on
    // an unchanged document being written the same way twice.
    const QByteArray sourceBefore = *source->dataRepresentation();

    // The page still belongs to `source`, so the target must make a copy. Index 1 equals the
    // target's page count and appends.
    auto copy = target->insertPage(sourcePage, 1);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, sourcePage);
    EXPECT_EQ(copy->document(), target);
    EXPECT_EQ(sourcePage->document(), source);
    EXPECT_EQ(source->pageCount(), 3);
    EXPECT_EQ(*source->dataRepresentation(), sourceBefore);
    EXPECT_EQ(copy->string().trimmed(), QStringLiteral("Third page words"));
    EXPECT_EQ(copy->bounds(PdfDisplayBox::Media), sourcePage->bounds(PdfDisplayBox::Media));

    // Changing the copy leaves the source page alone.
    copy->setRotation(90);
    EXPECT_EQ(sourcePage->rotation(), 0);

    // A page of the same document is copied too (duplicating).
    auto duplicate = target->insertPage(target->page(0), 2);
    ASSERT_TRUE(duplicate);
    // The duplicate went in at the end, so index 0 still holds the original to compare with.
    EXPECT_NE(duplicate, target->page(0));
    EXPECT_EQ(target->pageCount(), 3);
    EXPECT_EQ(duplicate->string().trimmed(), QStringLiteral("Target page"));
}

TEST(PdfDocumentPages, PageLeavingItsDocumentKeepsLinksOfOtherPagesWorking)
{
    // Outline items point at page objects; a page removed and put back (undo) must still be
    // the target of its outline item in the written file.
    auto doc = openBytes(outlinePdf());
    ASSERT_TRUE(doc);
    auto second = doc->page(1);
    ASSERT_TRUE(doc->removePage(1));
    // Put back at its old index, so the outline item should lead to index 1 again, this time
    // through the reinserted page object.
    ASSERT_EQ(doc->insertPage(second, 1), second);

    auto reopened = openBytes(*doc->dataRepresentation());
    ASSERT_TRUE(reopened);
    auto root = reopened->outlineRoot();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->numberOfChildren(), 2);
    auto section = root->child(0)->child(0);
    ASSERT_TRUE(section && section->destination());
    // A destination holds its page weakly. `reopened` has to stay alive here, or the lock could
    // give null.
    auto target = section->destination()->page.lock();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->index(), 1);
}

TEST(PdfDocumentPages, EmptyDocumentTakesPagesAndWritesThem)
{
    auto doc = PdfDocument::create();
    EXPECT_EQ(doc->pageCount(), 0);
    auto source = openBytes(threePages());
    // The pages stay attached to `source` and are copied, so its indices don't shift while the
    // loop runs.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(doc->insertPage(source->page(i), i));
    auto reopened = openBytes(*doc->dataRepresentation());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(pageTexts(*reopened), (QStringList{"First page words", "Second page words", "Third page words"}));
    // Three pages allow insertion at 0 to 3 and removal at 0 to 2; both calls lie outside and must
    // be refused.
    EXPECT_FALSE(doc->insertPage(source->page(0), 5));
    EXPECT_FALSE(doc->removePage(3));
}

TEST(PdfDocumentInformation, AttributesRoundTripThroughTheFile)
{
    auto doc = openBytes(threePages());
    ASSERT_TRUE(doc);
    PdfDocumentAttributes attributes = doc->documentAttributes();
    // Characters outside ASCII, so the title also tests how text is encoded in the file.
    attributes.title = QStringLiteral("Résumé — 2024");
    attributes.author = QStringLiteral("Ann Author");
    attributes.subject = QString(); // present but empty
    // Removes the entry altogether. The subject above is set but empty, and the two cases must
    // stay distinct after reading back.
    attributes.keywords.reset();
    attributes.creator = QStringLiteral("Creator app");
    // Whole seconds in UTC: a PDF date holds no fractions of a second, so the value can come back
    // equal.
    attributes.creationDate = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
    doc->setDocumentAttributes(attributes);

    auto reopened = openBytes(*doc->dataRepresentation());
    ASSERT_TRUE(reopened);
    const PdfDocumentAttributes read = reopened->documentAttributes();
    EXPECT_EQ(read.title, attributes.title);
    EXPECT_EQ(read.author, attributes.author);
    ASSERT_TRUE(read.subject.has_value());
    EXPECT_TRUE(read.subject->isEmpty());
    EXPECT_FALSE(read.keywords.has_value());
    EXPECT_EQ(read.creator, attributes.creator);
    EXPECT_EQ(read.creationDate, attributes.creationDate);
}

TEST(PdfDocumentSearch, FindsEveryOccurrenceInDocumentOrder)
{
    auto doc = openBytes(textPdf({PageSpec{612, 792, 0, 0, 0, 0, 0, {"alpha beta Alpha", "gamma ALPHA"}},
                                  PageSpec{612, 792, 0, 0, 0, 0, 0, {"nothing here"}},
                                  PageSpec{612, 792, 0, 0, 0, 0, 0, {"last alpha"}}}));
    ASSERT_TRUE(doc);
    // Three matches on the first page (alpha, Alpha, ALPHA), none on the second and one on the
    // third.
    const auto any = doc->findString(QStringLiteral("alpha"), PdfFindOption::CaseInsensitive);
    ASSERT_EQ(any.size(), 4u);
    const int pages[] = {0, 0, 0, 2};
    // Left of anything on the page, so the first match passes the comparison.
    double lastX = -1;
    for (size_t i = 0; i < any.size(); ++i) {
        ASSERT_EQ(any[i].pages().size(), 1u);
        EXPECT_EQ(any[i].pages()[0]->index(), pages[i]);
        EXPECT_EQ(any[i].string().toLower(), QStringLiteral("alpha"));
        // The third match is on the second line, where x starts again from the left, so it is left
        // out of the ordering check.
        if (i < 2) { // the first line, left to right
            EXPECT_GT(any[i].bounds(*any[i].pages()[0]).minX(), lastX);
            lastX = any[i].bounds(*any[i].pages()[0]).minX();
        }
    }
    // The literal search respects case: one match is left on the first page, and the second result
    // is already the one on the third page.
    const auto exact = doc->findString(QStringLiteral("alpha"), PdfFindOption::Literal);
    ASSERT_EQ(exact.size(), 2u);
    EXPECT_EQ(exact[1].pages()[0]->index(), 2);
    // A phrase may run over a line break.
    EXPECT_EQ(doc->findString(QStringLiteral("alpha gamma"), PdfFindOption::CaseInsensitive).size(), 1u);
    EXPECT_TRUE(doc->findString(QStringLiteral("absent"), PdfFindOption::CaseInsensitive).empty());
}

TEST(PdfOutlineTree, ReadsEditsAndWritesTheOutline)
{
    auto doc = openBytes(outlinePdf());
    ASSERT_TRUE(doc);
    auto root = doc->outlineRoot();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->numberOfChildren(), 2);
    auto chapter1 = root->child(0);
    EXPECT_EQ(chapter1->label(), QStringLiteral("Chapter 1"));
    ASSERT_EQ(chapter1->numberOfChildren(), 1);
    EXPECT_EQ(chapter1->child(0)->label(), QStringLiteral("Section 1.1"));
    EXPECT_EQ(root->child(1)->label(), QStringLiteral("Chapter 2"));
    ASSERT_TRUE(chapter1->destination());
    // The destination gives the very page object the document hands out, not an equal one.
    EXPECT_EQ(chapter1->destination()->page.lock(), doc->page(0));
    EXPECT_DOUBLE_EQ(chapter1->destination()->point.x, 72);
    EXPECT_DOUBLE_EQ(chapter1->destination()->point.y, 720);
    EXPECT_EQ(root->child(1)->destination()->page.lock(), doc->page(2));

    // Edit: rename, move the section to the top level, add an item for page 2.
    chapter1->setLabel(QStringLiteral("Intro"));
    auto section = chapter1->child(0);
    // Inserting an item that already has a parent moves it: the section leaves Chapter 1 and
    // becomes the third item at the top level.
    ASSERT_TRUE(root->insertChild(section, 2));
    EXPECT_EQ(chapter1->numberOfChildren(), 0);
    auto added = PdfOutline::create(QStringLiteral("Appendix"));
    added->setDestination(PdfDestination(doc->page(1), Point{10, 20}));
    root->insertChild(added, 3);
    // The root is an ancestor of the section, so placing it underneath would close a loop in the
    // tree.
    EXPECT_FALSE(section->insertChild(root, 0)); // no cycles

    auto reopened = openBytes(*doc->dataRepresentation());
    ASSERT_TRUE(reopened);
    auto read = reopened->outlineRoot();
    ASSERT_TRUE(read);
    QStringList labels;
    for (int i = 0; i < read->numberOfChildren(); ++i)
        labels << read->child(i)->label();
    // Shows the rename, the move and the new item together, in sibling order.
    EXPECT_EQ(labels, (QStringList{"Intro", "Chapter 2", "Section 1.1", "Appendix"}));
    auto appendix = read->child(3)->destination();
    ASSERT_TRUE(appendix);
    EXPECT_EQ(appendix->page.lock(), reopened->page(1));
    EXPECT_DOUBLE_EQ(appendix->point.y, 20);

    // Removing the outline removes it from the file.
    doc->setOutlineRoot(nullptr);
    // A null root stands for no outline at all, and that is also what a file without one reads
    // back as.
    EXPECT_FALSE(openBytes(*doc->dataRepresentation())->outlineRoot());
}

TEST(PdfDocumentPages, AnnotationsFollowTheirPageOutOfTheDocumentAndBack)
{
    auto doc = openBytes(annotatedPdf());
    ASSERT_TRUE(doc);
    auto page = doc->page(0);
    // The list holds shared pointers, so the comparisons below ask for the same annotation objects
    // in the same order, not merely equal ones.
    const auto before = page->annotations();
    ASSERT_EQ(before.size(), 7u);
    std::shared_ptr<PdfAnnotation> square;
    for (const auto &a : before) {
        if (a->kind() == PdfAnnotationKind::square)
            square = a;
    }
    ASSERT_TRUE(square);

    ASSERT_TRUE(doc->removePage(0)); // the only page
    EXPECT_EQ(doc->pageCount(), 0);
    EXPECT_EQ(page->annotations(), before);
    // The annotation still leads to its page although that page has no document now.
    EXPECT_EQ(square->page(), page);
    // Changed while detached: the change lands in the detached page and comes back with it.
    square->setColor(QColor(0, 0, 255));
    const QImage detached = page->render(PdfRenderOptions::atScale(1));
    // At scale 1 a pixel is a point, but image rows count down from the top while PDF y counts up:
    // y 450 on a page 792 high is row 342. The point must lie on the square's outline.
    const QRgb edge = detached.pixel(350, 792 - 450);
    EXPECT_GT(qBlue(edge), 150);
    // White paper is high in blue too, so only the low red shows that the new colour was drawn.
    EXPECT_LT(qRed(edge), 100);

    ASSERT_EQ(doc->insertPage(page, 0), page);
    EXPECT_EQ(page->annotations(), before);
    auto reopened = openBytes(*doc->dataRepresentation());
    ASSERT_TRUE(reopened);
    const auto written = reopened->page(0)->annotations();
    ASSERT_EQ(written.size(), 7u);
    bool blueSquare = false;
    // The new colour must belong to the square itself; another annotation in blue would not count.
    for (const auto &a : written)
        blueSquare = blueSquare || (a->kind() == PdfAnnotationKind::square && a->color() == QColor(0, 0, 255));
    EXPECT_TRUE(blueSquare);
}

TEST(PdfDocumentPages, PageOutlivingItsDocumentStaysReadableAndMovesInAsItself)
{
    // Declared outside the block so that it outlives the document, whose only owner here goes away
    // at the closing brace.
    std::shared_ptr<PdfPage> page;
    {
        auto doc = openBytes(threePages());
        page = doc->page(1);
    }
    // Losing the document leaves the page in the same state as removing it: no owner and no index.
    EXPECT_EQ(page->document(), nullptr);
    EXPECT_FALSE(page->index().has_value());
    EXPECT_EQ(page->string().trimmed(), QStringLiteral("Second page words"));
    EXPECT_FALSE(page->render(PdfRenderOptions::atScale(0.25)).isNull());

    auto target = PdfDocument::create();
    // With its document gone the page counts as detached, so it is adopted and not copied, even
    // though the target never held it before.
    EXPECT_EQ(target->insertPage(page, 0), page);
    EXPECT_EQ(page->document(), target);
    EXPECT_EQ(openBytes(*target->dataRepresentation())->page(0)->string().trimmed(),
              QStringLiteral("Second page words"));
}

// A bookmark without /Title reads as having no label, so the list can call it "Untitled";
// one whose title is empty keeps its empty label.
TEST(PdfOutlineTree, AMissingTitleReadsAsNoLabelAndAnEmptyOneStaysEmpty)
{
    // Objects are numbered from 1 in list order, as the references require. Object 5 has no /Title
    // and object 6 has an empty one.
    auto doc = openBytes(pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Outlines /First 5 0 R /Last 6 0 R /Count 2 >>",
        "<< /Parent 4 0 R /Next 6 0 R /Dest [3 0 R /Fit] >>",
        "<< /Title () /Parent 4 0 R /Prev 5 0 R /Dest [3 0 R /Fit] >>",
    }));
    ASSERT_TRUE(doc);
    auto root = doc->outlineRoot();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->numberOfChildren(), 2);
    // A null QString is also empty, so isEmpty() could not tell the two bookmarks apart; isNull()
    // does.
    EXPECT_TRUE(root->child(0)->label().isNull());
    EXPECT_FALSE(root->child(1)->label().isNull());
    EXPECT_TRUE(root->child(1)->label().isEmpty());
}
