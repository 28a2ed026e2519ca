// Bytes → a PDF document as the program opens it: every page drawn small, its text and its
// annotations read, the outline and information read, then saved and the saved bytes
// reopened. Saving holds itself to the safe write's rule (what it writes opens again with
// every page, or it writes nothing), so a copy it hands out must open again with the same
// number of pages here, and qpdf and pdfinfo must read that many in it, without repair.
#include "FuzzApp.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfOutline.h"
#include "platform/pdf/PdfPage.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

void readOutline(const std::shared_ptr<qmd::PdfOutline> &item)
{
    if (!item)
        return;
    (void)item->label();
    (void)item->destination();
    for (int i = 0; i < item->numberOfChildren(); ++i)
        readOutline(item->child(i));
}

void readAnnotation(const qmd::PdfAnnotation &annotation)
{
    (void)annotation.bounds();
    (void)annotation.contents();
    (void)annotation.color();
    (void)annotation.border();
    (void)annotation.quadrilateralPoints();
    (void)annotation.inkPaths();
    (void)annotation.startPoint();
    (void)annotation.endPoint();
    (void)annotation.fontName();
    (void)annotation.url();
    (void)annotation.destination();
    (void)annotation.popup();
    (void)annotation.customAppearance();
    (void)annotation.render(0.25);
}

void readDocument(qmd::PdfDocument &document)
{
    (void)document.documentAttributes();
    readOutline(document.outlineRoot());
    for (int i = 0; i < document.pageCount(); ++i) {
        const std::shared_ptr<qmd::PdfPage> page = document.page(i);
        if (!page)
            continue;
        (void)page->thumbnail(QSize(48, 48));
        (void)page->string();
        for (const auto &annotation : page->annotations())
            readAnnotation(*annotation);
    }
}

// The path of a tool in scripts/system-files; the run stops when it is not there.
QString toolPath(const QString &key)
{
    QFile list(QStringLiteral(QMD_SYSTEM_FILES));
    if (list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!list.atEnd()) {
            const QStringList fields = QString::fromUtf8(list.readLine()).trimmed().split(QLatin1Char('\t'));
            if (fields.size() >= 3 && fields[0] == key)
                return fields[2];
        }
    }
    __builtin_trap();
}

// What a tool prints (stdout and stderr) for the file; its exit code in `exitCode`.
QByteArray run(const QString &key, const QStringList &arguments, int &exitCode)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(toolPath(key), arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        __builtin_trap();
    exitCode = tool.exitCode();
    return tool.readAll();
}

// qpdf (without repairing: 3 is warnings about stream data carried over as it was) and
// pdfinfo both count the pages of the copy.
bool outsideReadersCount(const QByteArray &bytes, int pages)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        __builtin_trap();
    file.close();
    int exitCode = -1;
    const QByteArray qpdf = run(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path}, exitCode);
    if ((exitCode != 0 && exitCode != 3) || qpdf.contains("damaged") || qpdf.contains("reconstruct")
        || qpdf.left(qpdf.indexOf('\n')).trimmed().toInt() != pages)
        return false;
    const QByteArray info = run(QStringLiteral("pdfinfo"), {path}, exitCode);
    const QRegularExpressionMatch counted =
        QRegularExpression(QStringLiteral("^Pages: +(\\d+)$"), QRegularExpression::MultilineOption).match(QString::fromUtf8(info));
    return exitCode == 0 && counted.hasMatch() && counted.captured(1).toInt() == pages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qmd::fuzz::startApp();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qmd::PdfOpenResult opened = qmd::PdfDocument::fromData(bytes);
    if (!opened)
        return 0;
    qmd::PdfDocument &document = *opened.document;
    if (document.isLocked() && !document.unlock(QString()))
        return 0;
    readDocument(document);
    const std::optional<QByteArray> saved = document.dataRepresentation();
    if (!saved)
        return 0; // refused: the user sees the save fail
    const qmd::PdfOpenResult reopened = qmd::PdfDocument::fromData(*saved);
    if (!reopened || reopened.document->pageCount() != document.pageCount())
        __builtin_trap();
    if (!outsideReadersCount(*saved, document.pageCount()))
        __builtin_trap();
    readDocument(*reopened.document);
    return 0;
}
