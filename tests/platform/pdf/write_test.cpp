// Bytes out: complete garbage-collected rewrites, protection, and a live document that keeps
// working after every save. Outside tools check what we write.
#include "PdfTestSupport.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfSelection.h"
#include "support/HandWrittenPdf.h"
#include "support/OutsideReaders.h"
#include "support/SharedFixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>

using namespace qmd;
using namespace qmd::test;

namespace {

QByteArray pagesWithWords(const QStringList &words)
{
    QList<PageSpec> specs;
    for (const QString &w : words)
        specs.append(PageSpec{612, 792, 0, 0, 0, 0, 0, {w}});
    return textPdf(specs);
}

// The file with every stream decoded, as qpdf writes it, objects nothing refers to included.
QByteArray decoded(const QString &path, const QString &password = {})
{
    QStringList args = {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                        QStringLiteral("--preserve-unreferenced")};
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    args << path << QStringLiteral("-");
    return runTool(QStringLiteral("qpdf"), args).output;
}

} // namespace

TEST(PdfWrite, RewriteHoldsNothingRemovedAndPassesOutsideChecks)
{
    auto doc = openBytes(pagesWithWords({"Keep this page", "Vanishing secret words", "Also kept"}));
    ASSERT_TRUE(doc);
    auto removed = doc->page(1); // held, as an undo step would
    ASSERT_TRUE(doc->removePage(1));
    doc->page(0)->setRotation(90);

    const QString path = writeTemp(QByteArray(), QStringLiteral("rewrite.pdf"));
    ASSERT_TRUE(doc->write(path));
    const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_FALSE(everyByteDecoded(path).contains("Vanishing secret words"));
    const QString text = popplerText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Keep this page")));
    EXPECT_TRUE(text.contains(QStringLiteral("Also kept")));
    EXPECT_FALSE(text.contains(QStringLiteral("Vanishing")));
    EXPECT_EQ(openBytes(*doc->dataRepresentation())->page(0)->rotation(), 90);
}

TEST(PdfWrite, EqualPagesStayDistinctPageObjects)
{
    // A duplicated page is a dictionary equal to its original; merging equal objects on write
    // would list one page object twice in the page tree.
    auto doc = openBytes(pagesWithWords({"Twin"}));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->insertPage(doc->page(0), 1));
    ASSERT_TRUE(doc->insertPage(doc->page(0), 2));
    const QString path = writeTemp(QByteArray(), QStringLiteral("twins.pdf"));
    ASSERT_TRUE(doc->write(path));
    const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    const ToolResult pages = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-pages"), path});
    const QRegularExpression pageLine(QStringLiteral("^page \\d+: (\\d+) 0 R"), QRegularExpression::MultilineOption);
    QSet<QString> objects;
    for (auto it = pageLine.globalMatch(QString::fromUtf8(pages.output)); it.hasNext();)
        objects.insert(it.next().captured(1));
    EXPECT_EQ(objects.size(), 3) << pages.output.toStdString();
}

TEST(PdfWrite, LiveDocumentKeepsWorkingAfterSaves)
{
    // Saving must not renumber or compact the open document under its page objects.
    auto doc = openBytes(pagesWithWords({"One", "Two", "Three", "Four"}));
    ASSERT_TRUE(doc);
    std::vector<std::shared_ptr<PdfPage>> pages;
    for (int i = 0; i < 4; ++i)
        pages.push_back(doc->page(i));
    auto held = pages[1];
    ASSERT_TRUE(doc->removePage(1));
    ASSERT_TRUE(doc->dataRepresentation());

    // Mutate and read everything after the save.
    ASSERT_TRUE(doc->movePage(2, 0));
    pages[0]->setRotation(180);
    ASSERT_EQ(doc->insertPage(held, 1), held);
    ASSERT_TRUE(doc->dataRepresentation());
    QStringList texts;
    for (int i = 0; i < doc->pageCount(); ++i) {
        texts << doc->page(i)->string().trimmed();
        EXPECT_FALSE(doc->page(i)->render(PdfRenderOptions::atScale(0.25)).isNull());
    }
    EXPECT_EQ(texts, (QStringList{"Four", "Two", "One", "Three"}));

    auto reopened = openBytes(*doc->dataRepresentation());
    ASSERT_TRUE(reopened);
    QStringList written;
    for (int i = 0; i < reopened->pageCount(); ++i)
        written << reopened->page(i)->string().trimmed();
    EXPECT_EQ(written, texts);
    EXPECT_EQ(reopened->page(2)->rotation(), 180);
}

TEST(PdfWrite, PasswordsEncryptWithAes256AndPermissions)
{
    auto doc = openBytes(pagesWithWords({"Protected words"}));
    ASSERT_TRUE(doc);
    PdfWriteOptions options;
    options.userPassword = QStringLiteral("u-pass");
    options.ownerPassword = QStringLiteral("o-pass");
    options.permissions = PdfPermission::Print | PdfPermission::PrintHighQuality;
    const QString path = writeTemp(QByteArray(), QStringLiteral("protected.pdf"));
    ASSERT_TRUE(doc->write(path, options));

    const ToolResult withUser = runTool(QStringLiteral("qpdf"),
                                        {QStringLiteral("--show-encryption"), QStringLiteral("--password=u-pass"), path});
    ASSERT_EQ(withUser.exitCode, 0) << withUser.output.toStdString();
    const QString shown = QString::fromUtf8(withUser.output);
    EXPECT_TRUE(shown.contains(QStringLiteral("R = 6"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("AESv3"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("print high resolution: allowed")));
    EXPECT_TRUE(shown.contains(QStringLiteral("extract for any purpose: not allowed")));
    EXPECT_TRUE(shown.contains(QStringLiteral("modify other: not allowed")));
    const ToolResult withOwner = runTool(QStringLiteral("qpdf"),
                                         {QStringLiteral("--show-encryption"), QStringLiteral("--password=o-pass"), path});
    EXPECT_TRUE(QString::fromUtf8(withOwner.output).contains(QStringLiteral("Supplied password is owner password")));
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), path}).exitCode, 0);

    auto reopened = PdfDocument::open(path).document;
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->isLocked());
    ASSERT_TRUE(reopened->unlock(QStringLiteral("u-pass")));
    EXPECT_TRUE(reopened->allowsPrinting());
    EXPECT_FALSE(reopened->allowsCopying());
    EXPECT_EQ(reopened->page(0)->string().trimmed(), QStringLiteral("Protected words"));
    // The open document itself stays unprotected.
    EXPECT_FALSE(doc->isEncrypted());
    EXPECT_FALSE(openBytes(*doc->dataRepresentation())->isEncrypted());
}

TEST(PdfWrite, EmptyOwnerPasswordMeansTheUserPassword)
{
    auto doc = openBytes(pagesWithWords({"Same password"}));
    PdfWriteOptions options;
    options.userPassword = QStringLiteral("only");
    const QString path = writeTemp(QByteArray(), QStringLiteral("same-password.pdf"));
    ASSERT_TRUE(doc->write(path, options));
    const ToolResult r = runTool(QStringLiteral("qpdf"),
                                 {QStringLiteral("--show-encryption"), QStringLiteral("--password=only"), path});
    EXPECT_TRUE(QString::fromUtf8(r.output).contains(QStringLiteral("Supplied password is owner password")))
        << r.output.toStdString();
}

TEST(PdfWrite, DocumentOpenedWithAPasswordWritesItselfProtectedAgain)
{
    auto doc = openBytes(encryptedPdf(QStringLiteral("user"), QStringLiteral("owner")));
    ASSERT_TRUE(doc && doc->unlock(QStringLiteral("user")));
    doc->page(0)->setRotation(90);
    const QString path = writeTemp(QByteArray(), QStringLiteral("kept-protection.pdf"));
    ASSERT_TRUE(doc->write(path));

    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), path}).exitCode, 0);
    const ToolResult owner = runTool(QStringLiteral("qpdf"),
                                     {QStringLiteral("--show-encryption"), QStringLiteral("--password=owner"), path});
    EXPECT_TRUE(QString::fromUtf8(owner.output).contains(QStringLiteral("Supplied password is owner password")));
    EXPECT_TRUE(QString::fromUtf8(owner.output).contains(QStringLiteral("extract for any purpose: not allowed")));
    const ToolResult check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("--password=user"), path});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    auto reopened = PdfDocument::open(path).document;
    ASSERT_TRUE(reopened && reopened->unlock(QStringLiteral("user")));
    EXPECT_EQ(reopened->page(0)->rotation(), 90);

    // The plain data representation (for the content engine) is never protected.
    auto plain = openBytes(*doc->dataRepresentation());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isEncrypted());
    EXPECT_EQ(plain->pageCount(), 2);
    // Making that copy leaves the document protected: a later save keeps the protection (the
    // copy used to take it from the document, so a save in place failed its check).
    const QString after = writeTemp(QByteArray(), QStringLiteral("kept-after-plain.pdf"));
    ASSERT_TRUE(doc->write(after));
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), after}).exitCode, 0);
    auto afterReopened = PdfDocument::open(after).document;
    ASSERT_TRUE(afterReopened && afterReopened->unlock(QStringLiteral("user")));
    EXPECT_EQ(afterReopened->pageCount(), 2);

    // The AES-256 file with user "view" and owner "master" keeps both after a save.
    auto shared = PdfDocument::open(validFixture(QStringLiteral("enc-XI-R6,V5,U=view,O=master.pdf"))).document;
    ASSERT_TRUE(shared && shared->unlock(QStringLiteral("view")));
    const QString sharedPath = writeTemp(QByteArray(), QStringLiteral("kept-shared.pdf"));
    ASSERT_TRUE(shared->write(sharedPath));
    const ToolResult master = runTool(QStringLiteral("qpdf"),
                                      {QStringLiteral("--show-encryption"), QStringLiteral("--password=master"), sharedPath});
    EXPECT_TRUE(QString::fromUtf8(master.output).contains(QStringLiteral("Supplied password is owner password")))
        << master.output.toStdString();
    const ToolResult sharedCheck =
        runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("--password=view"), sharedPath});
    EXPECT_EQ(sharedCheck.exitCode, 0) << sharedCheck.output.toStdString();
}

TEST(PdfWrite, PageDataRepresentationIsAOnePageDocumentWithItsAnnotations)
{
    auto doc = openBytes(annotatedPdf());
    ASSERT_TRUE(doc);
    const auto bytes = doc->page(0)->dataRepresentation();
    ASSERT_TRUE(bytes);
    const QString path = writeTemp(*bytes, QStringLiteral("one-page.pdf"));
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).exitCode, 0);
    // Every annotation came along, and their /P point at the new page.
    const QByteArray qdf = decoded(path);
    EXPECT_EQ(qdf.count("/Subtype /Highlight"), 1);
    EXPECT_EQ(qdf.count("/Subtype /Ink"), 1);
    EXPECT_EQ(qdf.count("/Subtype /Link"), 1);
    auto single = openBytes(*bytes);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->pageCount(), 1);
    EXPECT_TRUE(single->page(0)->string().contains(QStringLiteral("This sentence is highlighted.")));
}

TEST(PdfWrite, RemovedPageStillNamedByTheOutlineLeavesNoContentBehind)
{
    // The outline's second item points at page 2; deleting the page must not keep its
    // content in the file through that reference.
    auto doc = openBytes(outlinePdf());
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->removePage(1));
    const QString path = writeTemp(*doc->dataRepresentation(), QStringLiteral("outline-removed.pdf"));
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}).exitCode, 0);
    const QByteArray qdf = everyByteDecoded(path);
    EXPECT_TRUE(qdf.contains("Outline page 1"));
    EXPECT_FALSE(qdf.contains("Outline page 2"));
    auto reopened = PdfDocument::open(path).document;
    ASSERT_TRUE(reopened && reopened->outlineRoot());
    EXPECT_EQ(reopened->pageCount(), 2);
}

TEST(PdfWrite, ACutOffFileWritesWhatWasReadOrNothing)
{
    // A file cut off part way opens with what could be read. Its written copy holds those
    // pages, or there is no copy: never one that opens with fewer pages.
    const QByteArray whole = embeddedFontPdf();
    ASSERT_GT(whole.size(), 300 * 1024);
    for (const qsizetype cut : {qsizetype(256 * 1024), whole.size() / 2, whole.size() - 100}) {
        SCOPED_TRACE(cut);
        auto doc = openBytes(whole.left(cut));
        ASSERT_TRUE(doc);
        ASSERT_GT(doc->pageCount(), 0);
        const std::optional<QByteArray> saved = doc->dataRepresentation();
        if (!saved)
            continue;
        auto reopened = openBytes(*saved);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->pageCount(), doc->pageCount());
        expectOutsideReadersReadStructure(writeTemp(*saved, QStringLiteral("cut.pdf")), doc->pageCount());
    }
}

TEST(PdfWrite, AnObjectFoundBrokenOnlyOnSaveCostsNoEdit)
{
    // A one-page file whose cross-reference table gives object /Extra (named by nothing the
    // page needs) a wrong place: the file opens and shows, and the broken object is met first
    // when everything is read to be written. The file is mended from a scan then, and the
    // edits made before must come through it, in the copy and in the open document: for a
    // plain file, a protected one that opens without a password, and one unlocked with it.
    const QByteArray plain = pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R /Extra 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Note (far away) >>",
    });
    const struct {
        const char *name;
        bool protect;
        QString user, owner;
    } cases[] = {
        {"plain", false, {}, {}},
        {"protected, opened without a password", true, {}, QStringLiteral("owner")},
        {"protected, unlocked with its password", true, QStringLiteral("secret"), QStringLiteral("owner")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = plain;
        if (c.protect) {
            // qpdf protects it (AES-256, a plain cross-reference table); the /Extra object keeps
            // whatever number qpdf gives it.
            const QString in = writeTemp(plain, QStringLiteral("unprotected.pdf"));
            const QString out = writeTemp(QByteArray(), QStringLiteral("protected-damaged.pdf"));
            const ToolResult made = runTool(QStringLiteral("qpdf"), {"--encrypt", c.user, c.owner, "256", "--",
                                                                     "--object-streams=disable", in, out});
            ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
            QFile file(out);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            bytes = file.readAll();
        }
        const auto objectOf = [&](const QString &which, const QByteArray &key) {
            const QString path = writeTemp(bytes, QStringLiteral("find-object.pdf"));
            const ToolResult shown =
                runTool(QStringLiteral("qpdf"), {"--password=" + c.owner, "--show-object=" + which, path});
            const QRegularExpressionMatch m =
                QRegularExpression(QString::fromLatin1(key) + QStringLiteral(" (\\d+) 0 R")).match(QString::fromUtf8(shown.output));
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        const int extra = objectOf(QString::number(objectOf(QStringLiteral("trailer"), "/Root")), "/Extra");
        ASSERT_GT(extra, 0);
        const qsizetype table = bytes.lastIndexOf("\nxref\n") + 1;
        ASSERT_GT(table, 0);
        const qsizetype entry = bytes.indexOf('\n', table + 5) + 1 + 20 * extra;
        const qint64 offset = bytes.mid(entry, 10).toLongLong();
        ASSERT_TRUE(bytes.mid(offset).startsWith(QByteArray::number(extra) + " 0 obj"));
        bytes.replace(entry, 10, QByteArray::number(offset + 3).rightJustified(10, '0'));

        auto doc = openBytes(bytes);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->isLocked(), !c.user.isEmpty());
        if (doc->isLocked())
            ASSERT_TRUE(doc->unlock(c.user));
        ASSERT_EQ(doc->pageCount(), 1);
        auto square = std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect(100, 100, 50, 50));
        square->setColor(QColor(255, 0, 0));
        doc->page(0)->addAnnotation(square);
        ASSERT_TRUE(doc->page(0)->setRotation(90));

        const QString path = writeTemp(QByteArray(), QStringLiteral("mended.pdf"));
        ASSERT_TRUE(doc->write(path));
        EXPECT_EQ(doc->page(0)->annotations().size(), 1u) << "the open document keeps the edit";
        auto reopened = PdfDocument::open(path).document;
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->isLocked(), !c.user.isEmpty());
        ASSERT_TRUE(reopened->unlock(c.user));
        ASSERT_EQ(reopened->pageCount(), 1);
        EXPECT_EQ(reopened->page(0)->annotations().size(), 1u);
        EXPECT_EQ(reopened->page(0)->rotation(), 90);
        if (!c.protect)
            expectOutsideReadersReadStructure(path, 1);
        EXPECT_TRUE(decoded(path, c.owner).contains("/Subtype /Square"));
    }
}

TEST(PdfWrite, AnEditAfterTheFileWasFoundDamagedInTheBackgroundSurvivesSave)
{
    // Opening leaves finding a damaged file to a worker reading a private copy of the same
    // bytes; when its answer has come in, the edits still have to come through the mend: from
    // bytes, from a file, and from a file replaced on disk by a sound one after opening (the
    // copy reads what was opened, not what is at the path now).
    const QByteArray sound = pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R /Extra 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Note (far away) >>",
    });
    QByteArray damaged = sound;
    const qsizetype entry = damaged.indexOf('\n', damaged.lastIndexOf("\nxref\n") + 6) + 1 + 20 * 5;
    const qint64 offset = damaged.mid(entry, 10).toLongLong();
    ASSERT_TRUE(damaged.mid(offset).startsWith("5 0 obj"));
    damaged.replace(entry, 10, QByteArray::number(offset + 3).rightJustified(10, '0'));

    enum class From { bytes, file, replacedFile };
    for (const From from : {From::bytes, From::file, From::replacedFile}) {
        SCOPED_TRACE(int(from));
        std::shared_ptr<PdfDocument> doc;
        if (from == From::bytes) {
            doc = openBytes(damaged);
        } else {
            const QString path = writeTemp(damaged, QStringLiteral("damaged-on-disk.pdf"));
            doc = PdfDocument::open(path).document;
            if (from == From::replacedFile) {
                ASSERT_TRUE(QFile::remove(path));
                writeTemp(sound, QStringLiteral("damaged-on-disk.pdf"));
            }
        }
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->pageCount(), 1);
        // The answer, and the mend it calls for on the main thread, come in first.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();

        doc->page(0)->addAnnotation(std::make_shared<PdfAnnotation>(PdfAnnotationKind::square, Rect(100, 100, 50, 50)));
        ASSERT_TRUE(doc->page(0)->setRotation(90));
        const QString path = writeTemp(QByteArray(), QStringLiteral("mended-later.pdf"));
        ASSERT_TRUE(doc->write(path));
        auto reopened = PdfDocument::open(path).document;
        ASSERT_TRUE(reopened);
        ASSERT_EQ(reopened->pageCount(), 1);
        EXPECT_EQ(reopened->page(0)->annotations().size(), 1u);
        EXPECT_EQ(reopened->page(0)->rotation(), 90);
        expectOutsideReadersReadStructure(path, 1);
        EXPECT_TRUE(decoded(path).contains("(far away)"));
    }
}

TEST(PdfWrite, AProtectedCopyIsHandedOutOnlyWhenItsPagesReadAsTheyDid)
{
    // AES-256 files that open without a password. The engine library writes a kept protection
    // wrongly for a stream that holds nothing but its 16-byte start vector (an empty page):
    // that page's content comes out as garbage, so such a copy is refused; any copy handed
    // out, protected or not, must read as the file does on every page. The one-page file is
    // such a page; in the four-page one, made here, only the last page is.
    const QString single = sharedFixturesDir() + QStringLiteral("/realworld/secHandler.pdf");
    const QString plain = writeTemp(pagesWithWords({"First protected page", "Second protected page",
                                                    "Third protected page", "Fourth protected page"}),
                                    QStringLiteral("plain-pages.pdf"));
    const QString protectedPages = writeTemp(QByteArray(), QStringLiteral("protected-pages.pdf"));
    const ToolResult made = runTool(QStringLiteral("qpdf"), {"--encrypt", "", "owner", "256", "--",
                                                             "--object-streams=disable", plain, protectedPages});
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const ToolResult shown = runTool(QStringLiteral("qpdf"), {"--show-pages", protectedPages});
    QRegularExpressionMatchIterator contents =
        QRegularExpression(QStringLiteral("content:\\s*(\\d+) 0 R")).globalMatch(QString::fromUtf8(shown.output));
    int lastContent = 0;
    while (contents.hasNext())
        lastContent = contents.next().captured(1).toInt();
    ASSERT_GT(lastContent, 0) << shown.output.toStdString();
    // The last page's content replaced, in an update at the end of the file, by a stream of
    // sixteen bytes: a start vector and no data, under the file's key, whatever the key.
    QFile file(protectedPages);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    const qsizetype trailerAt = bytes.lastIndexOf("trailer");
    ASSERT_GT(trailerAt, 0);
    const QString trailer = QString::fromLatin1(bytes.mid(trailerAt, bytes.lastIndexOf("startxref") - trailerAt));
    const auto entry = [&](const char *pattern) {
        return QRegularExpression(QString::fromLatin1(pattern)).match(trailer).captured(0).toLatin1();
    };
    const QByteArray previous = bytes.mid(bytes.lastIndexOf("startxref") + 9).trimmed().split('\n').front();
    if (!bytes.endsWith('\n'))
        bytes += '\n';
    const qsizetype object = bytes.size();
    bytes += QByteArray::number(lastContent) + " 0 obj\n<< /Length 16 >>\nstream\n" + QByteArray(16, '\x5a')
        + "\nendstream\nendobj\n";
    const qsizetype table = bytes.size();
    bytes += "xref\n" + QByteArray::number(lastContent) + " 1\n" + QByteArray::number(object).rightJustified(10, '0')
        + " 00000 n \ntrailer\n<< " + entry("/Size \\d+") + ' ' + entry("/Root \\d+ 0 R") + ' '
        + entry("/Encrypt \\d+ 0 R") + ' ' + entry("/ID\\s*\\[[^\\]]*\\]") + " /Prev " + previous
        + " >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    const QString several = writeTemp(bytes, QStringLiteral("several-protected.pdf"));

    for (const auto &[path, pages] : {std::pair(single, 1), std::pair(several, 4)}) {
        SCOPED_TRACE(path.toStdString());
        auto doc = PdfDocument::open(path).document;
        ASSERT_TRUE(doc);
        ASSERT_TRUE(doc->isEncrypted());
        ASSERT_FALSE(doc->isLocked());
        ASSERT_EQ(doc->pageCount(), pages);
        ASSERT_FALSE(popplerText(path, 1).trimmed().isEmpty());
        for (const bool keepProtection : {false, true}) {
            SCOPED_TRACE(keepProtection ? "protection kept" : "open copy");
            const std::optional<QByteArray> saved =
                keepProtection ? doc->dataRepresentation(PdfWriteOptions()) : doc->dataRepresentation();
            if (!saved)
                continue;
            const QString copy = writeTemp(*saved, QStringLiteral("protected.pdf"));
            for (int page = 1; page <= pages; ++page) {
                SCOPED_TRACE(page);
                const ToolResult read = runTool(QStringLiteral("pdftotext"), {"-f", QString::number(page), "-l",
                                                                              QString::number(page), copy, "-"});
                EXPECT_EQ(read.exitCode, 0);
                EXPECT_FALSE(read.output.contains("Syntax Error")) << read.output.constData();
                EXPECT_EQ(QString::fromUtf8(read.output), popplerText(path, page));
            }
        }
    }
}

// Names longer than the format's 127 bytes, which some producers write: the page's font and a
// form it draws, whose own text uses a font of such a name too. A save keeps every name
// whole, so other readers still find the fonts and draw the words.
TEST(PdfWrite, ResourcesNamedPastTheNameLimitKeepTheirNames)
{
    const QByteArray font = "/" + QByteArray(130, 'F');
    const QByteArray form = "/Form#20" + QByteArray(140, 'x');
    const QByteArray pageContent = "BT " + font + " 20 Tf 10 60 Td (Page words) Tj ET " + form + " Do";
    const QByteArray formContent = "BT " + font + " 20 Tf 10 20 Td (Form words) Tj ET";
    const QByteArray fonts = "<< /Font << " + font + " 6 0 R >> >>";
    const QByteArray pdf = pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << /Font << " + font
            + " 6 0 R >> /XObject << " + form + " 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(pageContent.size()) + " >>\nstream\n" + pageContent + "\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources " + fonts + " /Length "
            + QByteArray::number(formContent.size()) + " >>\nstream\n" + formContent + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
    // pdftotext warns of each long name it reads; its words alone are read here.
    const auto words = [](const QString &path) {
        const ToolResult r = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-q"), path, QStringLiteral("-")});
        EXPECT_EQ(r.exitCode, 0) << r.output.constData();
        return QString::fromUtf8(r.output).simplified();
    };
    const QString original = writeTemp(pdf, QStringLiteral("long-names.pdf"));
    ASSERT_EQ(words(original), QStringLiteral("Page words Form words"));
    auto doc = PdfDocument::open(original).document;
    ASSERT_TRUE(doc);
    const QString saved = writeTemp(QByteArray(), QStringLiteral("long-names-saved.pdf"));
    ASSERT_TRUE(doc->write(saved));
    EXPECT_EQ(words(saved), QStringLiteral("Page words Form words"));
}
