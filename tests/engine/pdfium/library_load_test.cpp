// Loading the engine: the outcome and status text of each kind of library file, the optional
// groups of the function table, and the one shared instance.

#include "EngineTestSupport.h"

#include "support/FixturePdfs.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace qmd {
namespace {

// One row of the partial-library table: a library file and the state it must be in after loading.
// The three flags for optional functions are read only when `loaded` is true, so rows that fail to
// load simply give them as false.
struct PartialLibraryCase {
    const char *name;
    const char *path;
    QString status;
    bool loaded;
    bool shape;
    bool hasPath;
    bool insertAtIndex;
};

// Two rules are pinned here. A missing required function leaves no function table at all, while a
// missing optional one empties just its own group and the status still reports success. Groups
// nest: without the draw mode function `shape` goes and takes `path` with it, but without the
// bezier function `path` goes alone.
TEST(PDFiumLibraryLoad, PartialLibrariesBindAllOrNothingPerGroup)
{
    const QString loaded = QStringLiteral("PDFium loaded.");
    // The trailing space matters, because the rows append the function name directly to this text.
    const QString missing = QStringLiteral("Could not load PDFium: libpdfium.so is missing ");
    const PartialLibraryCase cases[] = {
        {"complete", QMD_PARTIAL_ENGINE_COMPLETE, loaded, true, true, true, true},
        {"no save", QMD_PARTIAL_ENGINE_NO_SAVE, missing + "FPDF_SaveAsCopy", false, false, false, false},
        // The first missing name in table order is the one reported.
        {"no page count, no save", QMD_PARTIAL_ENGINE_NO_PAGE_COUNT_NO_SAVE, missing + "FPDF_GetPageCount", false,
         false, false, false},
        {"no set draw mode", QMD_PARTIAL_ENGINE_NO_SET_DRAW_MODE, loaded, true, false, false, true},
        {"no bezier", QMD_PARTIAL_ENGINE_NO_BEZIER, loaded, true, true, false, true},
        {"no insert at index", QMD_PARTIAL_ENGINE_NO_INSERT_AT_INDEX, loaded, true, true, true, false},
    };
    for (const PartialLibraryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<PDFiumLibrary> library = PDFiumLibrary::loadForTesting(QString::fromUtf8(c.path));
        EXPECT_EQ(library->statusMessage(), c.status);
        // This has to be fatal, since the lines below dereference the optional. A failure here
        // ends the whole test, not just the row.
        ASSERT_EQ(library->functions().has_value(), c.loaded);
        if (!c.loaded)
            continue;
        const PDFiumLibrary::Functions &fn = *library->functions();
        EXPECT_NE(fn.saveAsCopy, nullptr);
        EXPECT_EQ(fn.shape.has_value(), c.shape);
        // `path` lives inside `shape`, so the left operand keeps an empty `shape` from being
        // dereferenced.
        EXPECT_EQ(fn.shape && fn.shape->path.has_value(), c.hasPath);
        EXPECT_EQ(fn.insertObjectAtIndex != nullptr, c.insertAtIndex);
        if (fn.shape) {
            EXPECT_NE(fn.shape->setDrawMode, nullptr);
        }
    }
}

// Loading returns a library object even when it fails. The cause is told by the status text alone,
// because `functions()` is empty in all three cases.
TEST(PDFiumLibraryLoad, MissingFolderMissingFileAndForeignFileEachSayWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // Nothing was created below the temporary folder, so the file's parent folder is missing too.
    // That gives the install folder message instead of the missing file one.
    const auto noFolder = PDFiumLibrary::loadForTesting(dir.filePath(QStringLiteral("lib/quillmarkdesk/libpdfium.so")));
    EXPECT_FALSE(noFolder->functions());
    EXPECT_EQ(noFolder->statusMessage(), QStringLiteral("PDFium is not in the application's install folder."));

    // Here the parent folder exists, being the temporary folder itself, and just the file is
    // absent.
    const auto noFile = PDFiumLibrary::loadForTesting(dir.filePath(QStringLiteral("libpdfium.so")));
    EXPECT_FALSE(noFile->functions());
    EXPECT_EQ(noFile->statusMessage(),
              QStringLiteral(
                  "libpdfium.so is missing from the application's lib folder. Run scripts/bootstrap to install it."));

    // The file name is the expected one, so that the content is the sole reason to fail. QFile
    // does not create folders, hence the `mkpath` before opening.
    const QString textFile = dir.filePath(QStringLiteral("notes/libpdfium.so"));
    QDir().mkpath(QFileInfo(textFile).absolutePath());
    QFile file(textFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared library\n");
    // Closing flushes the buffered text to disk before the loader reads the file.
    file.close();
    const auto foreign = PDFiumLibrary::loadForTesting(textFile);
    EXPECT_FALSE(foreign->functions());
    // The loader's own explanation follows the prefix.
    EXPECT_TRUE(foreign->statusMessage().startsWith(QStringLiteral("Could not load PDFium: ")));
    EXPECT_TRUE(foreign->statusMessage().contains(textFile)) << qPrintable(foreign->statusMessage());
}

TEST(PDFiumLibraryLoad, SharedInstanceLoadsOnceAndKeepsItsOutcome)
{
    PDFiumLibrary &first = PDFiumLibrary::shared();
    // A copy taken before the second call, so the later comparison would notice a changed status.
    const QString status = first.statusMessage();
    PDFiumLibrary &second = PDFiumLibrary::shared();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.statusMessage(), status);
    if (test::engineIsAbsentInThisRun()) {
        EXPECT_FALSE(second.functions());
        EXPECT_EQ(status, QStringLiteral("PDFium is not in the application's install folder."));
    } else {
        ASSERT_TRUE(second.functions());
        EXPECT_EQ(status, QStringLiteral("PDFium loaded."));
        // The engine in use has every optional group.
        EXPECT_TRUE(second.functions()->shape && second.functions()->shape->path);
        EXPECT_NE(second.functions()->insertObjectAtIndex, nullptr);
    }
}

TEST(PDFiumLibraryLoad, WithoutStrokeFunctionsTextStillWorksAndNoShapeIsListed)
{
    QMD_REQUIRE_ENGINE();
    // This is a copy of the table, so resetting `shape` leaves the engine's own table complete for
    // other tests.
    PDFiumLibrary::Functions withoutShape = test::engineFunctions();
    withoutShape.shape.reset();

    const QByteArray shapes = test::shapesPdf();
    const auto full = PDFiumDocument::open(shapes);
    const auto reduced = PDFiumDocument::open(shapes, withoutShape);
    ASSERT_TRUE(full && reduced);
    // The count of three proves that the fixture has shapes, so the empty list below comes from
    // the missing group.
    EXPECT_EQ(full->shapes(0, Rect(0, 0, 612, 792)).size(), 3);
    EXPECT_TRUE(reduced->shapes(0, Rect(0, 0, 612, 792)).isEmpty());

    // Stamping text needs only the required functions.
    const EnginePageOwner page = reduced->loadPage(0);
    ASSERT_TRUE(page);
    PDFiumStampItem item;
    item.text = QStringLiteral("Stamped without strokes");
    item.placement = PDFiumStampItem::Baseline{72, 100, Qt::AlignLeft};
    // The reduced table is passed to every step, so none of them can lean on the stroke functions.
    // Content is generated last, because the page's new objects reach the saved bytes through it.
    ASSERT_TRUE(PDFiumDocument::stampItem(item, page.get(), reduced->handle(), withoutShape));
    PDFiumDocument::reapplyColors(withoutShape, page.get());
    ASSERT_TRUE(withoutShape.generateContent(page.get()));
    const std::optional<QByteArray> saved = reduced->savedData();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(test::extractedText(*saved).contains(QStringLiteral("Stamped without strokes")));
}

} // namespace
} // namespace qmd
