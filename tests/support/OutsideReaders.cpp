/*
 * Checks written PDF files with qpdf and pdfinfo, and gathers a file's content in a form that can
 * be searched for bytes. The acceptance checks run qpdf first and then compare pdfinfo's page
 * count with the expected one; for a copy, the state of its source picks the strict or the lenient
 * check. The search form joins qpdf's expanded rewrite of the file to its raw bytes, into which
 * inflated data is mixed. Failures are recorded with EXPECT, so a test goes on after one and can
 * report several.
 */
#include "support/OutsideReaders.h"

#include "support/FixturePdfs.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>
#include <zlib.h>

namespace qmd::test {

namespace {

// pdfinfo's page count of the file; -1, with a failure, when it cannot read it.
int pdfinfoPages(const QString &path, const QString &password)
{
    QStringList args;
    if (!password.isEmpty())
        args << QStringLiteral("-upw") << password;
    args << path;
    const ToolResult result = runTool(QStringLiteral("pdfinfo"), args);
    EXPECT_TRUE(result.available) << "pdfinfo is needed to check written files";
    EXPECT_EQ(result.exitCode, 0) << path.toStdString() << "\n" << result.output.toStdString();
    // The multiline option lets ^ and $ match at each line of the report, so "Pages:   4" is found
    // in the middle of it and gives 4.
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^Pages: +(\\d+)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(result.output));
    EXPECT_TRUE(pages.hasMatch()) << result.output.toStdString();
    // No expected count equals -1, so the caller's comparison fails as well.
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

// As much of a zlib stream as inflates, up to where it stops making sense.
QByteArray inflated(const QByteArray &data)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    QByteArray out;
    char chunk[65536];
    // zlib only reads its input; the cast is there because next_in is not declared const in its
    // default build.
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        // Appended before the status is looked at, so what was decoded ahead of a broken spot is
        // kept. Data without a zlib header fails at the first call and adds nothing.
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        // Leaves the loop when a call wrote nothing yet reported success, which could otherwise
        // repeat forever.
        if (z.avail_out == sizeof chunk && status == Z_OK)
            break; // no progress
    }
    inflateEnd(&z);
    return out;
}

// The raw bytes with every stream's data followed by its inflated form.
QByteArray withStreamsInflated(const QByteArray &raw)
{
    QByteArray out;
    qsizetype at = 0;
    while (true) {
        const qsizetype keyword = raw.indexOf("stream", at);
        if (keyword < 0)
            break;
        qsizetype data = keyword + 6;
        if (raw.mid(data, 2) == "\r\n")
            data += 2;
        else if (raw.mid(data, 1) == "\n" || raw.mid(data, 1) == "\r")
            data += 1;
        else {
            out += raw.mid(at, data - at);
            at = data;
            continue;
        }
        const qsizetype end = raw.indexOf("endstream", data);
        // Without a closing keyword the data is taken to run to the end of the file.
        const qsizetype stop = end < 0 ? raw.size() : end;
        // The raw bytes are copied through in order and none is dropped; inflated data is only put
        // between them, set off by line ends.
        out += raw.mid(at, stop - at);
        out += '\n';
        out += inflated(raw.mid(data, stop - data));
        out += '\n';
        at = stop;
    }
    return out + raw.mid(at);
}

} // namespace

void expectOutsideReadersAccept(const QString &path, int pages, const QString &password)
{
    QStringList args{QStringLiteral("--check")};
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    args << path;
    const ToolResult check = runTool(QStringLiteral("qpdf"), args);
    EXPECT_TRUE(check.available) << "qpdf is needed to check written files";
    // qpdf exits with 3 for mere warnings, so this demands a file without even those.
    EXPECT_EQ(check.exitCode, 0) << path.toStdString() << "\n" << check.output.toStdString();
    EXPECT_EQ(pdfinfoPages(path, password), pages) << path.toStdString();
}

void expectOutsideReadersReadStructure(const QString &path, int pages)
{
    const ToolResult result = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path});
    EXPECT_TRUE(result.available) << "qpdf is needed to check written files";
    // 3: warnings only, about stream data carried over as it was.
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 3) << result.output.toStdString();
    // A file qpdf had to repair can still give a page count, so its messages are searched for
    // signs of a repair.
    EXPECT_FALSE(result.output.contains("damaged") || result.output.contains("reconstruct"))
        << path.toStdString() << "\n" << result.output.toStdString();
    // The count is expected on the first line; text that is no number there reads as 0.
    EXPECT_EQ(result.output.left(result.output.indexOf('\n')).trimmed().toInt(), pages)
        << path.toStdString() << "\n" << result.output.toStdString();
    EXPECT_EQ(pdfinfoPages(path, {}), pages) << path.toStdString();
}

void expectOutsideReadersAcceptCopy(const QString &source, const QString &copy, int pages)
{
    const ToolResult sourceCheck = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), source});
    EXPECT_TRUE(sourceCheck.available) << "qpdf is needed to check written files";
    // Warnings in the source also give a code other than 0 and so lead to the lenient check. No
    // password is passed on either way.
    if (sourceCheck.exitCode == 0)
        expectOutsideReadersAccept(copy, pages);
    else
        expectOutsideReadersReadStructure(copy, pages);
}

QByteArray everyByteDecoded(const QString &path, const QString &password)
{
    // --qdf writes streams uncompressed, disabling object streams puts their objects in plain
    // sight, and the last option keeps objects nothing refers to, which qpdf would otherwise drop.
    QStringList args{QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                     QStringLiteral("--preserve-unreferenced")};
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    args << path << QStringLiteral("-");
    const ToolResult result = runTool(QStringLiteral("qpdf"), args);
    EXPECT_TRUE(result.available) << "qpdf is needed to read written files";
    // Output is cut to 2000 bytes, since it may hold the whole rewritten document.
    EXPECT_EQ(result.exitCode, 0) << path.toStdString() << "\n" << result.output.left(2000).toStdString();
    if (result.exitCode != 0)
        return {};
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // The line end between the parts keeps a search word from matching across the seam.
    return result.output + '\n' + withStreamsInflated(file.readAll());
}

} // namespace qmd::test
