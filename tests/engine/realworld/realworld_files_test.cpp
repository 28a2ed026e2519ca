// The real-world corpus: documents and reduced reproducers of other readers' bug reports, each
// taken the way a user's file goes. It opens (or is refused with a reason), every page draws
// and gives its text and annotations, it saves through the workspace's verified safe write and
// reopens with the same pages, text and annotations; its pages organised (turned, duplicated,
// moved, removed, another file's page put in) and its first page annotated save to copies
// outside readers read whole; the item store reads every page with and without the engine; and
// one text block of its first page with text is rewritten with its own words plus one word,
// leaving every other word and pixel of the page as it was (or the rewrite is refused, as the
// editor would then cover the words instead). The files are dealt round-robin into shards that
// CTest runs side by side.

#include "support/OutsideReaders.h"
#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"
#include "support/OutsideJudge.h"
#include "support/RealWorldJudge.h"
#include "support/SharedFixtures.h"

#include "engine/EditableComponentStore.h"
#include "engine/PDFiumTextRewrite.h"
#include "engine/RenderDifference.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfTextPage.h"
#include "workspace/AppState.h"
#include "workspace/SafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <span>

namespace qmd {
namespace {

// Small enough to stay quick, large enough that every page's content is really drawn.
constexpr double kDrawScale = 0.25;

struct ExpectedFile {
    const char *name;
    const char *reason;
};

// Files the layer refuses, each with what is wrong with it. Neither outside reader gets a
// page out of any of them either (the test checks that).
const ExpectedFile kRefused[] = {
    {"REDHAT-1531897-0.pdf", "cross-reference stream cut short; its data does not inflate"},
    {"bug1020226.pdf", "no startxref and dictionaries with non-name keys; repair finds no page"},
    {"issue15590.pdf", "no startxref and a page tree with no page in it"},
    {"issue19484_2.pdf", "the object stream holding the catalog does not inflate"},
    {"poppler-85140-0.pdf", "no startxref, broken generation numbers; repair finds no page tree"},
    {"poppler-937-0-fuzzed.pdf", "fuzzed cross-reference table and dictionaries; repair finds no page"},
};

// Files that open locked: the user is asked for a password, which the test does not know.
const ExpectedFile kLocked[] = {
    {"auth-event-ef-open.pdf", "only its attachments are encrypted, but MuPDF asks a password for it all"},
    {"issue21579.pdf", "AES-256 (revision 5) with a user password"},
    {"issue6010_1.pdf", "AES-256 with a user password"},
    {"pr6531_2.pdf", "AES-256 whose empty password is the owner's, which MuPDF does not accept"},
    {"saslprep-r6.pdf", "AES-256 with a non-ASCII user password"},
};

// Files whose save is refused, each with why: what would be written doesn't read as the file.
const ExpectedFile kUnsaved[] = {
    {"secHandler.pdf", "AES-256 that opens without a password: the engine library writes its kept protection "
                       "wrongly (the page content comes out as garbage), so the protected save is refused"},
};

// Files whose edited page the outside readers can't be asked about.
const ExpectedFile kNotJudged[] = {
    {"bomb_giant.pdf", "its content inflates without end; pdftoppm runs past its time drawing it"},
};

const ExpectedFile *find(std::span<const ExpectedFile> table, const QString &name)
{
    for (const ExpectedFile &file : table)
        if (name == QLatin1String(file.name))
            return &file;
    return nullptr;
}

struct AnnotationRecord {
    QString type;
    QString contents;
    int left, bottom, width, height; // whole points

    friend bool operator==(const AnnotationRecord &, const AnnotationRecord &) = default;
};

struct PageRecord {
    bool textRead = false;
    QString text;
    std::vector<AnnotationRecord> annotations;
};

void PrintTo(const AnnotationRecord &a, std::ostream *out)
{
    *out << a.type.toStdString() << " [" << a.left << ' ' << a.bottom << ' ' << a.width << ' ' << a.height << "] \""
         << a.contents.toStdString() << '"';
}

int whole(double value)
{
    return std::isfinite(value) ? int(std::lround(std::clamp(value, -1e9, 1e9))) : INT_MIN;
}

// Draws every page and reads its text and annotations.
std::vector<PageRecord> readPages(PdfDocument &document)
{
    std::vector<PageRecord> pages;
    for (int i = 0; i < document.pageCount(); ++i) {
        SCOPED_TRACE(i);
        const auto page = document.page(i);
        PageRecord record;
        EXPECT_TRUE(page) << "page " << i;
        if (!page) {
            pages.push_back(record);
            continue;
        }
        EXPECT_FALSE(page->render(PdfRenderOptions::atScale(kDrawScale)).isNull()) << "page " << i << " not drawn";
        const auto text = page->textPage();
        record.textRead = text != nullptr;
        if (text)
            record.text = text->string();
        for (const auto &annotation : page->annotations()) {
            const Rect bounds = annotation->bounds();
            record.annotations.push_back({annotation->type(), annotation->contents(), whole(bounds.minX()),
                                          whole(bounds.minY()), whole(bounds.width()), whole(bounds.height())});
        }
        pages.push_back(std::move(record));
    }
    return pages;
}

test::ToolResult runReader(const QString &program, const QStringList &args)
{
    const test::ToolResult result = test::runTool(program, args);
    EXPECT_TRUE(result.available) << program.toStdString() << " is needed";
    return result;
}

// mutool reading the file's text; its output names the damage it met.
test::ToolResult mutoolText(const QString &path)
{
    return runReader(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"),
                                                QStringLiteral("-o"), QStringLiteral("/dev/null"), path});
}

// True when both outside readers read the file without failing.
bool outsideReadersRead(const QString &path)
{
    return mutoolText(path).exitCode == 0
        && runReader(QStringLiteral("pdftotext"), {path, QStringLiteral("/dev/null")}).exitCode == 0;
}

// True when every line of `before` is in `after`, in the same order.
bool linesKept(const QString &before, const QString &after)
{
    const QStringList kept = after.split(QLatin1Char('\n'));
    qsizetype at = 0;
    for (const QString &line : before.split(QLatin1Char('\n'))) {
        while (at < kept.size() && kept.at(at) != line)
            ++at;
        if (at == kept.size())
            return false;
        ++at;
    }
    return true;
}

void openDrawReadSaveAndReopen(const QString &path, const QString &folder)
{
    const QString name = QFileInfo(path).fileName();
    SCOPED_TRACE(name.toStdString());
    const PdfOpenResult opened = PdfDocument::open(path);
    const ExpectedFile *refusal = find(kRefused, name);
    if (!opened) {
        EXPECT_FALSE(opened.failureReason.isEmpty());
        EXPECT_TRUE(refusal) << "refused: " << opened.failureReason.toStdString();
        EXPECT_FALSE(outsideReadersRead(path)) << "refused, but mutool and pdftotext both read it";
        return;
    }
    EXPECT_FALSE(refusal) << "opens now, expected refused because " << refusal->reason;
    PdfDocument &document = *opened.document;
    const ExpectedFile *locked = find(kLocked, name);
    EXPECT_EQ(document.isLocked(), locked != nullptr);
    if (document.isLocked()) {
        EXPECT_FALSE(document.unlock(QString()));
        return;
    }
    ASSERT_GT(document.pageCount(), 0);

    const std::vector<PageRecord> before = readPages(document);
    const QString saved = folder + QLatin1Char('/') + name;
    const std::optional<SaveError> error = AppState::writeSafely(document, saved, document.pageCount());
    if (find(kUnsaved, name)) {
        EXPECT_TRUE(error) << "saves now, expected refused because " << find(kUnsaved, name)->reason;
        return;
    }
    ASSERT_FALSE(error) << error->localizedDescription().toStdString();

    const PdfOpenResult reopened = PdfDocument::open(saved);
    ASSERT_TRUE(reopened) << reopened.failureReason.toStdString();
    ASSERT_EQ(reopened.document->pageCount(), document.pageCount());
    // Outside readers, which do not repair as quietly as ours, read the copy: qpdf's check
    // passes on the copy of a file it passes on, and what a damaged file carries over as it
    // was (a broken picture or drawing) still sits in a sound structure with every page.
    test::expectOutsideReadersAcceptCopy(path, saved, document.pageCount());
    const std::vector<PageRecord> after = readPages(*reopened.document);
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        // Where the original could not be read whole (the save may have repaired what the
        // reading stumbled on), the copy may give more text, but nothing read before is lost.
        if (before[i].textRead && after[i].text != before[i].text) {
            EXPECT_TRUE(mutoolText(path).output.contains("error:") && linesKept(before[i].text, after[i].text))
                << "page " << i << " read before:\n" << before[i].text.toStdString() << "\nafter saving:\n"
                << after[i].text.toStdString();
        }
        EXPECT_EQ(after[i].annotations, before[i].annotations) << "page " << i;
    }
}

bool isFinite(const Rect &r)
{
    return std::isfinite(r.minX()) && std::isfinite(r.minY()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

void giveItemsOfEveryPage(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    SCOPED_TRACE(name.toStdString());
    const PdfOpenResult opened = PdfDocument::open(path);
    if (!opened || opened.document->isLocked())
        return; // both are checked by the test above
    const std::shared_ptr<PdfDocument> &document = opened.document;
    const int pageCount = document->pageCount();
    EditableComponentStore store;
    store.attach(document);
    bool anyUpright = false;
    for (int i = 0; i < pageCount; ++i) {
        const auto page = document->page(i);
        if (!page)
            continue;
        anyUpright = anyUpright || page->rotation() == 0;
        for (const EditableComponent &component : store.components(page, false))
            EXPECT_TRUE(isFinite(component.bounds)) << "page " << i;
        for (const PDFiumShapeInfo &shape : store.shapes(page))
            EXPECT_TRUE(isFinite(shape.bounds)) << "page " << i;
    }
    // The engine reads the items of upright pages (it is never asked about turned ones), so
    // with it every such file must have opened in it.
    if (anyUpright && pageCount <= EditableComponentStore::kMaxEnginePages) {
        EXPECT_EQ(store.hasEngineDocument(), !test::engineIsAbsentInThisRun());
    }
    // Reading items leaves the document as it was.
    EXPECT_EQ(document->pageCount(), pageCount);
}

// ---------------------------------------------------------------------------------------
// The edit step

enum class EditResult { edited, refused, damaged, notEditable };

struct EditRecord {
    EditResult result = EditResult::notEditable;
    QString why;
};

// A block the rewrite can take line for line: engine text whose lines are its text's lines
// (a paragraph joined across soft wraps is not), with a word in it.
bool rewritable(const EditableComponent &block)
{
    return block.kind() == EditableComponentKind::text && !block.pdfiumRefs.isEmpty()
        && block.text.split(QLatin1Char('\n')).size() == block.lines.size()
        && block.text.contains(QRegularExpression(QStringLiteral("\\w"), QRegularExpression::UseUnicodePropertiesOption));
}

// The request the editor makes for the block set in its own look: its lines, the last one with
// one more word (its own first word).
PDFiumEditRequest ownWordsPlusOne(const EditableComponent &block, int pageIndex)
{
    PDFiumEditRequest request;
    request.pageIndex = pageIndex;
    request.refs = block.pdfiumRefs;
    request.lines = block.text.split(QLatin1Char('\n'));
    const QString firstWord = block.text.simplified().section(QLatin1Char(' '), 0, 0);
    request.lines.last() += QLatin1Char(' ') + firstWord;
    request.family = block.family;
    request.bold = block.isBold;
    request.italic = block.isItalic;
    request.fontSize = block.fontSize;
    request.color = block.color.value_or(QColor(Qt::black));
    request.alignment = block.alignment;
    request.originX = block.originX;
    request.leftX = block.bounds.minX();
    request.centerX = block.bounds.midX();
    request.rightX = block.bounds.maxX();
    request.firstBaselineY = block.baselineY.value_or(block.bounds.minY() + 0.2 * block.fontSize);
    request.linePitch = block.linePitch.value_or(1.2 * block.fontSize);
    request.keepOwnFont = true;
    return request;
}

QString firstDifferences(const QStringList &changes)
{
    return changes.mid(0, 6).join(QLatin1Char(' '));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

EditRecord rewriteOneBlock(const QString &path, const QString &folder)
{
    if (const ExpectedFile *skipped = find(kNotJudged, QFileInfo(path).fileName()))
        return {EditResult::notEditable, QString::fromLatin1(skipped->reason)};
    const PdfOpenResult opened = PdfDocument::open(path);
    if (!opened || opened.document->isLocked())
        return {EditResult::notEditable, QStringLiteral("does not open")};
    const std::shared_ptr<PdfDocument> &document = opened.document;
    EditableComponentStore store;
    store.attach(document);
    std::shared_ptr<PdfPage> page;
    int pageIndex = -1;
    std::optional<EditableComponent> block;
    QList<Rect> others;
    const int pages = std::min(document->pageCount(), EditableComponentStore::kMaxEnginePages);
    for (int i = 0; i < pages && !block; ++i) {
        page = document->page(i);
        if (!page || page->rotation() != 0)
            continue;
        const QList<EditableComponent> components = store.components(page, false);
        for (const EditableComponent &component : components) {
            if (!block && rewritable(component))
                block = component;
            else if (component.kind() == EditableComponentKind::text && !component.pdfiumRefs.isEmpty())
                others.append(component.bounds);
        }
        pageIndex = i;
        if (!block)
            others.clear();
    }
    if (!block)
        return {EditResult::notEditable, QStringLiteral("no engine text block")};
    // A page drawn at 72 dpi in full must stay a picture the readers can make.
    constexpr double kLargestComparedSide = 14400; // points: 200 inches
    const Rect shownPage = page->bounds(PdfDisplayBox::Crop);
    if (shownPage.width() > kLargestComparedSide || shownPage.height() > kLargestComparedSide)
        return {EditResult::notEditable, QStringLiteral("page too large to compare at 72 dpi")};

    // The file as the editor hands it to the engine is what the edit is judged against.
    const std::optional<QByteArray> bytes = document->dataRepresentation();
    const QString name = QFileInfo(path).completeBaseName();
    const QString before = folder + QLatin1Char('/') + name + QStringLiteral("-before.pdf");
    const QString after = folder + QLatin1Char('/') + name + QStringLiteral("-edited.pdf");
    if (!bytes || !writeFile(before, *bytes))
        return {EditResult::notEditable, QStringLiteral("not written")};
    const PDFiumEditRequest request = ownWordsPlusOne(*block, pageIndex);
    const std::optional<QByteArray> edited = PDFiumTextEngine::apply(*bytes, request);
    if (!edited)
        return {EditResult::refused, QStringLiteral("the engine refused the rewrite")};

    // What may change: the block, and its last line's band across the page (a centred or
    // right-aligned line grows to the left as well), and one line below it, which a paragraph
    // set again may take where the page is free.
    const Rect crop = page->bounds(PdfDisplayBox::Crop);
    const Rect lastLine = block->lines.isEmpty() ? block->bounds : block->lines.last();
    const double pitch = block->linePitch.value_or(1.2 * block->fontSize);
    const Rect grown(std::min(crop.minX(), lastLine.minX()), lastLine.minY() - pitch,
                     std::max(crop.maxX(), lastLine.maxX()) - std::min(crop.minX(), lastLine.minX()),
                     lastLine.height() + pitch);
    const QList<Rect> changed = {block->bounds, grown};
    // The editor's safety net: a rewrite that visibly disturbs other text is not taken.
    const PdfOpenResult reopened = PdfDocument::fromData(*edited);
    const std::shared_ptr<PdfPage> newPage = reopened ? reopened.document->page(pageIndex) : nullptr;
    if (!newPage)
        return {EditResult::damaged, QStringLiteral("the rewritten file does not open")};
    QList<Rect> untouched;
    for (const Rect &other : others)
        if (!other.intersects(block->bounds) && !other.intersects(grown))
            untouched.append(other);
    if (!untouched.isEmpty() && rewriteDamagesText(*page, *newPage, changed, untouched))
        return {EditResult::refused, QStringLiteral("the damage check refused the rewrite")};

    if (!writeFile(after, *edited))
        return {EditResult::damaged, QStringLiteral("not written")};
    const test::OutsidePage was = test::readOutside(before, pageIndex);
    const test::OutsidePage is = test::readOutside(after, pageIndex);
    if (!was.read || !is.read)
        return {EditResult::damaged, QStringLiteral("an outside reader failed")};
    QList<QRectF> areas;
    for (const Rect &rect : changed)
        areas.append(test::shownRect(rect, crop));
    const QStringList words = test::wordsChangedOutside(was, is, areas);
    const qsizetype pixels = test::pixelsChangedOutside(was.picture, is.picture, areas);
    if (!words.isEmpty() || pixels > 0)
        return {EditResult::damaged, QStringLiteral("page %1: %2 pixels and %3 words changed outside the block: %4")
                                         .arg(pageIndex + 1)
                                         .arg(pixels)
                                         .arg(words.size())
                                         .arg(firstDifferences(words))};
    return {EditResult::edited, {}};
}

// Saves the changed document to `saved` through the safe write and has the outside readers
// read the copy whole. False when there is no copy: a file whose save is refused, as its table
// says, or a failed save (then a failure too).
bool saveAndReadCopy(PdfDocument &document, const QString &path, const QString &saved)
{
    const std::optional<SaveError> error = AppState::writeSafely(document, saved, document.pageCount());
    if (const ExpectedFile *unsaved = find(kUnsaved, QFileInfo(path).fileName())) {
        EXPECT_TRUE(error) << "saves now, expected refused because " << unsaved->reason;
        return false;
    }
    if (error) {
        ADD_FAILURE() << error->localizedDescription().toStdString();
        return false;
    }
    test::expectOutsideReadersAcceptCopy(path, saved, document.pageCount());
    return true;
}

class RealWorldFiles : public ::testing::TestWithParam<int> {};

TEST_P(RealWorldFiles, OpenDrawReadSaveAndReopen)
{
    const QStringList files = test::realWorldShard(GetParam());
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString &path : files)
        openDrawReadSaveAndReopen(path, folder.path());
}

TEST_P(RealWorldFiles, GiveTheirItemsToTheStore)
{
    const QStringList files = test::realWorldShard(GetParam());
    ASSERT_FALSE(files.isEmpty());
    for (const QString &path : files)
        giveItemsOfEveryPage(path);
}

// Each file's figure goes to the output as "edit: <result> <file> <why>", for the shards'
// totals; none may be damaged.
TEST_P(RealWorldFiles, RewriteOneBlockLeavingTheRestAsItWas)
{
    if (test::engineIsAbsentInThisRun())
        GTEST_SKIP() << "rewriting page text needs the engine";
    const QStringList files = test::realWorldShard(GetParam());
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    static const char *const names[] = {"edited", "refused", "damaged", "not-editable"};
    QStringList damaged;
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        const EditRecord record = rewriteOneBlock(path, folder.path());
        std::cout << "edit: " << names[int(record.result)] << ' ' << name.toStdString() << ' '
                  << record.why.toStdString() << std::endl;
        if (record.result == EditResult::damaged)
            damaged.append(name + QStringLiteral(": ") + record.why);
    }
    EXPECT_EQ(damaged, QStringList()) << "edits that changed what was not edited";
}

// Each file's pages organised as a user does (the first turned, duplicated and moved to the
// end, the copy removed, a page of another file put first) and saved: outside readers read
// the copy with every page.
TEST_P(RealWorldFiles, OrganiseThePagesAndSave)
{
    const QStringList files = test::realWorldShard(GetParam());
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const PdfOpenResult other = PdfDocument::open(test::sharedFixturesDir() + QStringLiteral("/producers/bulletin-groff-ghostscript.pdf"));
    ASSERT_TRUE(other);
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        const PdfOpenResult opened = PdfDocument::open(path);
        if (!opened || opened.document->isLocked())
            continue; // the refused and locked files of the tables above
        PdfDocument &document = *opened.document;
        const int count = document.pageCount();
        const std::shared_ptr<PdfPage> first = document.page(0);
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->setRotation((first->rotation() + 90) % 360));
        EXPECT_TRUE(document.insertPage(first, 1));
        EXPECT_TRUE(document.movePage(0, document.pageCount() - 1));
        EXPECT_TRUE(document.removePage(0));
        EXPECT_TRUE(document.insertPage(other.document->page(0), 0));
        ASSERT_EQ(document.pageCount(), count + 1);
        saveAndReadCopy(document, path, folder.path() + QLatin1Char('/') + name);
    }
}

// Each file's first page takes a text box (Latin and Cyrillic words) and a square and saves:
// outside readers read the copy whole, and it holds both on that page.
TEST_P(RealWorldFiles, AnnotateTheFirstPageAndSave)
{
    const QStringList files = test::realWorldShard(GetParam());
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString words = QStringLiteral("Checked \u00e9t\u00e9 \u041f\u0440\u0438\u0432\u0435\u0442");
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        SCOPED_TRACE(name.toStdString());
        const PdfOpenResult opened = PdfDocument::open(path);
        if (!opened || opened.document->isLocked())
            continue; // the refused and locked files of the tables above
        PdfDocument &document = *opened.document;
        const std::shared_ptr<PdfPage> first = document.page(0);
        ASSERT_TRUE(first);
        const Rect crop = first->bounds(PdfDisplayBox::Crop);
        auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText,
                                                   Rect(crop.minX() + 10, crop.minY() + 10, 160, 30));
        box->setFont(QStringLiteral("Helvetica"), 12);
        box->setContents(words);
        first->addAnnotation(box);
        auto square = std::make_shared<PdfAnnotation>(PdfAnnotationKind::square,
                                                      Rect(crop.minX() + 20, crop.minY() + 50, 40, 40));
        square->setColor(QColor(255, 0, 0));
        first->addAnnotation(square);
        const QString saved = folder.path() + QLatin1Char('/') + name;
        if (!saveAndReadCopy(document, path, saved))
            continue;
        const PdfOpenResult reopened = PdfDocument::open(saved);
        ASSERT_TRUE(reopened);
        const std::vector<std::shared_ptr<PdfAnnotation>> listed = reopened.document->page(0)->annotations();
        // The reader lists 20,000 annotations a page at most; on a page that full the new ones
        // are past the list.
        if (listed.size() >= 20000)
            continue;
        const auto holds = [&](const QString &type, const QString &contents) {
            return std::any_of(listed.begin(), listed.end(), [&](const std::shared_ptr<PdfAnnotation> &a) {
                return a->type() == type && a->contents() == contents;
            });
        };
        EXPECT_TRUE(holds(QStringLiteral("FreeText"), words));
        EXPECT_TRUE(holds(QStringLiteral("Square"), square->contents()));
    }
}

// The store's run without the engine, shard by shard.
TEST_P(RealWorldFiles, GiveTheirItemsToTheStoreWithoutTheEngine)
{
    test::runSuiteWithoutEngine(QStringLiteral("*RealWorldFiles.GiveTheirItemsToTheStore/") + QString::number(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Shards, RealWorldFiles, ::testing::Range(0, test::kRealWorldShards));

TEST(RealWorldFileTables, NameFilesOfTheCorpus)
{
    const QStringList files = test::realWorldFixtures();
    ASSERT_FALSE(files.isEmpty()) << "the corpus is missing";
    QStringList names;
    for (const QString &path : files)
        names.append(QFileInfo(path).fileName());
    for (const auto &table : {std::span<const ExpectedFile>(kRefused), std::span<const ExpectedFile>(kLocked),
                              std::span<const ExpectedFile>(kUnsaved), std::span<const ExpectedFile>(kNotJudged)})
        for (const ExpectedFile &file : table)
            EXPECT_TRUE(names.contains(QLatin1String(file.name))) << file.name;
}

} // namespace
} // namespace qmd
