// The real-world corpus: documents and reduced reproducers of other readers' bug reports, each
// taken the way a user's file goes. It opens (or is refused with a reason), every page draws
// and gives its text and annotations, it saves through the workspace's verified safe write and
// reopens with the same pages, text and annotations, and the item store reads every page with
// and without the engine. The files are dealt round-robin into shards that CTest runs side by
// side.

#include "support/OutsideReaders.h"
#include "support/EngineFixtures.h"
#include "support/FixturePdfs.h"
#include "support/SharedFixtures.h"

#include "engine/EditableComponentStore.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfTextPage.h"
#include "workspace/AppState.h"
#include "workspace/SafeWrite.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>

namespace qmd {
namespace {

constexpr int kShards = 24;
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

const ExpectedFile *find(std::span<const ExpectedFile> table, const QString &name)
{
    for (const ExpectedFile &file : table)
        if (name == QLatin1String(file.name))
            return &file;
    return nullptr;
}

QStringList shardFiles(int shard)
{
    const QStringList all = test::realWorldFixtures();
    QStringList mine;
    for (int i = shard; i < all.size(); i += kShards)
        mine.append(all.at(i));
    return mine;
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

class RealWorldFiles : public ::testing::TestWithParam<int> {};

TEST_P(RealWorldFiles, OpenDrawReadSaveAndReopen)
{
    const QStringList files = shardFiles(GetParam());
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString &path : files)
        openDrawReadSaveAndReopen(path, folder.path());
}

TEST_P(RealWorldFiles, GiveTheirItemsToTheStore)
{
    const QStringList files = shardFiles(GetParam());
    ASSERT_FALSE(files.isEmpty());
    for (const QString &path : files)
        giveItemsOfEveryPage(path);
}

// The store's run without the engine, shard by shard.
TEST_P(RealWorldFiles, GiveTheirItemsToTheStoreWithoutTheEngine)
{
    test::runSuiteWithoutEngine(QStringLiteral("*RealWorldFiles.GiveTheirItemsToTheStore/") + QString::number(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Shards, RealWorldFiles, ::testing::Range(0, kShards));

TEST(RealWorldFileTables, NameFilesOfTheCorpus)
{
    const QStringList files = test::realWorldFixtures();
    ASSERT_FALSE(files.isEmpty()) << "the corpus is missing";
    QStringList names;
    for (const QString &path : files)
        names.append(QFileInfo(path).fileName());
    for (const auto &table : {std::span<const ExpectedFile>(kRefused), std::span<const ExpectedFile>(kLocked)})
        for (const ExpectedFile &file : table)
            EXPECT_TRUE(names.contains(QLatin1String(file.name))) << file.name;
}

} // namespace
} // namespace qmd
