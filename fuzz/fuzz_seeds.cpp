// Writes the seed inputs of the fuzz targets into a folder, one subfolder per target: the
// test fixture PDFs, small pictures of every format the decoder reads and the hostile ones kept
// beside its tests, clipboard records and single-instance messages. The shared outside fixtures are read by the fuzzers directly.
#include "../tests/platform/images/HeifFixture.h"
#include "engine/PDFiumClip.h"
#include "support/FixturePdfs.h"
#include "support/HostileTextBoxPdf.h"
#include "support/TestPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

namespace {

// Succeeds only when every byte went out, so a short write counts as a failure. Empty bytes stand
// for a seed that could not be built and are turned down before the file is opened, so no empty
// file appears and a file already under that name stays as it was. Otherwise opening write-only
// truncates it.
bool writeSeed(const QDir &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(folder.filePath(name));
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each pair is a file name and its contents. The name text.pdf is also spelled out in
// messageSeeds, so the two must change together.
QList<QPair<QString, QByteArray>> pdfSeeds()
{
    using namespace qmd::test;
    return {
        {QStringLiteral("text.pdf"), textPdf({PageSpec{.lines = {QStringLiteral("Seed text"), QStringLiteral("Second line")}}})},
        {QStringLiteral("embedded-font.pdf"), embeddedFontPdf()},
        {QStringLiteral("shapes.pdf"), shapesPdf()},
        {QStringLiteral("picture.pdf"), picturePdf()},
        {QStringLiteral("mixed-pages.pdf"), mixedPagesPdf()},
        {QStringLiteral("outline.pdf"), outlinePdf()},
        {QStringLiteral("annotated.pdf"), annotatedPdf()},
        {QStringLiteral("encrypted.pdf"), encryptedPdf(QString(), QStringLiteral("owner"))},
        {QStringLiteral("truncated.pdf"), truncatedPdf()},
        {QStringLiteral("broken-xref.pdf"), brokenXrefPdf()},
        {QStringLiteral("long-word-text-box.pdf"), longWordTextBoxPdf()},
        {QStringLiteral("pages-is-the-page.pdf"), pagesIsThePagePdf()},
        {QStringLiteral("long-title-outline.pdf"), longTitleOutlinePdf(3, 20000)},
    };
}

QImage seedPicture(QImage::Format format)
{
    // The picture is wider than high and its two blocks sit in opposite quarters, so a quarter
    // turn changes both its size (24 × 16 becomes 16 × 24) and its look. The line's last point is
    // (23, 0) because pixel columns run from 0 to 23.
    QImage image(24, 16, format);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, 0, 12, 8, QColor(200, 30, 30, 180));
    painter.fillRect(12, 8, 12, 8, QColor(30, 30, 200));
    painter.drawLine(0, 15, 23, 0);
    return image;
}

QList<QPair<QString, QByteArray>> pictureSeeds()
{
    QList<QPair<QString, QByteArray>> seeds;
    const QImage opaque = seedPicture(QImage::Format_RGB32);
    const QImage alpha = seedPicture(QImage::Format_ARGB32);
    // The list comes from the image plugins Qt finds at run time, so the set of seeds can differ
    // between machines.
    for (const QByteArray &format : QImageWriter::supportedImageFormats()) {
        for (const auto &[suffix, image] : {std::pair{"", opaque}, std::pair{"-alpha", alpha}}) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, format);
            // A stored turn, where the format keeps one, so reading applies it.
            writer.setTransformation(QImageIOHandler::TransformationRotate90);
            // A format that refuses the picture is left out without a message and does not fail
            // the run. For png the two names are picture.png and picture-alpha.png.
            if (writer.write(image))
                seeds.append({QStringLiteral("picture%1.%2").arg(QLatin1String(suffix), QString::fromLatin1(format)), bytes});
        }
    }
    // Qt writes no GIF: a 1 × 1 one by hand.
    seeds.append({QStringLiteral("picture.gif"),
                  QByteArray::fromHex("47494638396101000100800000ff000000000021f90401000000002c00000000010001000002024401003b")});
    // Inputs found by probes and kept beside the decoder's tests.
    for (const char *name : {"icns-named.png", "heic-grid-65534.heic"}) {
        // The path is fixed at compile time, so the working directory does not matter. A file that
        // cannot be opened costs one seed and a line on stderr, not the exit code.
        QFile found(QStringLiteral(QMD_SOURCE_TREE "/tests/platform/images/fixtures/") + QLatin1String(name));
        if (found.open(QIODevice::ReadOnly))
            seeds.append({QLatin1String(name), found.readAll()});
        else
            std::fprintf(stderr, "fuzz_seeds: no %s\n", name);
    }
    // HEIC has its own encoder here, which gives its reason through whyNot. Its failure is
    // reported but leaves the exit code at 0.
    QString whyNot;
    if (const std::optional<QByteArray> heic = qmd::test::encodeHeic(alpha, &whyNot, true))
        seeds.append({QStringLiteral("picture.heic"), *heic});
    else
        std::fprintf(stderr, "fuzz_seeds: no HEIC seed: %s\n", qPrintable(whyNot));
    return seeds;
}

QList<QPair<QString, QByteArray>> clipSeeds()
{
    qmd::PDFiumClip clip;
    clip.token = QStringLiteral("seed-token");
    clip.sourcePageIndex = 2;
    clip.bounds = {72, 500.25, 200, 120.5};
    // The two entries differ in both flags, and the second adds Cyrillic and Japanese text, so the
    // seeds also carry characters outside ASCII.
    clip.texts = {{QStringLiteral("Seed text"), QStringLiteral("Times"), true, false, 11.5, {10, 20, 30, 255}, 72.125, 640},
                  {QStringLiteral("Привет 東京"), QStringLiteral("Helvetica"), false, true, 9, {255, 0, 0, 128}, 80, 600}};
    qmd::PDFiumClipShape shape;
    shape.segments = {{2, 0, 0, false}, {0, 100, 0, false}, {1, 100, 50, false}, {1, 50, 60, false}, {1, 0, 50, true}};
    shape.matrix = {2, 0, 0, 2, 0.1f, 500.3f};
    shape.fillMode = 1;
    shape.doStroke = true;
    shape.fill = qmd::PDFiumClipColor(51, 102, 204, 255);
    shape.stroke = qmd::PDFiumClipColor(0, 0, 0, 255);
    shape.strokeWidth = 0.7f;
    qmd::PDFiumClip textOnly = clip;
    textOnly.shapes.clear();
    qmd::PDFiumClip shapeOnly = clip;
    shapeOnly.texts.clear();
    // A record the encoder refuses becomes an empty array, which writeSeed rejects, so unlike a
    // missing picture it makes the program return 1.
    return {{QStringLiteral("clip.json"), encodeClip(clip).value_or(QByteArray())},
            {QStringLiteral("text-only.json"), encodeClip(textOnly).value_or(QByteArray())},
            {QStringLiteral("shape-only.json"), encodeClip(shapeOnly).value_or(QByteArray())}};
}

// Lists what is on disk in the folder, so the PDF seeds must be written before this is called;
// with none there, files.txt would be empty and fail. The paths are absolute and hold only while
// the folder stays where it is.
QList<QPair<QString, QByteArray>> messageSeeds(const QDir &pdfs)
{
    QByteArray files;
    for (const QString &name : pdfs.entryList(QDir::Files))
        files += pdfs.absoluteFilePath(name).toUtf8() + '\n';
    // The mixed message puts one good path beside a relative one, one to a missing file and one to
    // a folder, kinds that the message target insists must not get through. The last seed is a
    // lone newline, with no path at all.
    return {{QStringLiteral("files.txt"), files},
            {QStringLiteral("mixed.txt"), pdfs.absoluteFilePath(QStringLiteral("text.pdf")).toUtf8() +
                                              "\nrelative.pdf\n/no/such/file.pdf\n" + pdfs.absolutePath().toUtf8() + "\n"},
            {QStringLiteral("show.txt"), QByteArray("\n")}};
}

} // namespace

// Returns 0 when all seeds were written, 1 when one failed and 2 for wrong usage.
int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin while it is
    // constructed; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked after the application is made because Qt takes its own options, such as -platform,
    // out of argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // Creates the root too if needed, and an existing folder is fine. The result of mkpath is not
    // looked at; a folder that could not be made shows up when writeSeed cannot open its file.
    const auto folder = [&](const QString &name) {
        root.mkpath(name);
        return QDir(root.filePath(name));
    };
    const QDir pdfs = folder(QStringLiteral("fuzz_pdf_document"));
    const QList<QPair<QDir, QList<QPair<QString, QByteArray>>>> sets = {
        {pdfs, pdfSeeds()},
        {folder(QStringLiteral("fuzz_picture_decoding")), pictureSeeds()},
        {folder(QStringLiteral("fuzz_clip_record")), clipSeeds()},
    };
    bool ok = true;
    for (const auto &[dir, seeds] : sets) {
        // The write stands on the left of && so that it still runs after an earlier failure; with
        // ok first, one bad seed would stop all later ones.
        for (const auto &[name, bytes] : seeds)
            ok = writeSeed(dir, name, bytes) && ok;
    }
    // Kept out of the sets above, whose seeds are all built before the first file is written,
    // because these messages name the PDFs now on disk.
    const QDir messages = folder(QStringLiteral("fuzz_instance_message"));
    for (const auto &[name, bytes] : messageSeeds(pdfs))
        ok = writeSeed(messages, name, bytes) && ok;
    if (!ok)
        std::fprintf(stderr, "fuzz_seeds: a seed could not be made\n");
    return ok ? 0 : 1;
}
