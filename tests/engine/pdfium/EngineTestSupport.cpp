#include "EngineTestSupport.h"

#include "support/FixturePdfs.h"

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QtEndian>

#include <map>

namespace qmd::test {

namespace {

QTemporaryDir &scratchDir()
{
    static QTemporaryDir dir;
    return dir;
}

struct TestFont {
    const char *source; // under the system's TrueType folder
    const char *family;
    const char *style;
    const char *postScriptName;
    const char *fileName;
};

const TestFont kTestFonts[] = {
    {"liberation2/LiberationSans-Regular.ttf", "Arial", "Regular", "ArialMT", "Arial.ttf"},
    {"liberation2/LiberationSans-Regular.ttf", "Arial Narrow", "Regular", "ArialNarrow", "Arial Narrow.ttf"},
    {"dejavu/DejaVuSerif.ttf", "Georgia", "Regular", "Georgia", "Georgia.ttf"},
    {"liberation2/LiberationMono-Regular.ttf", "Courier New", "Regular", "CourierNewPSMT", "Courier New.ttf"},
    {"dejavu/DejaVuSans.ttf", "Tahoma", "Regular", "Tahoma", "Tahoma.ttf"},
    {"dejavu/DejaVuSans-Bold.ttf", "Tahoma", "Bold", "Tahoma-Bold", "Tahoma Bold.ttf"},
    {"dejavu/DejaVuSans-Oblique.ttf", "Tahoma", "Italic", "Tahoma-Italic", "Tahoma Italic.ttf"},
};

std::map<QString, QString> &installedFonts()
{
    static std::map<QString, QString> paths;
    return paths;
}

void installTestFonts()
{
    for (const TestFont &font : kTestFonts) {
        QFile source(QStringLiteral(QMD_TEST_FONT_DIR "/") + QLatin1String(font.source));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << qPrintable(source.fileName());
        const QByteArray renamed = renamedTrueTypeFont(source.readAll(), QLatin1String(font.family),
                                                       QLatin1String(font.style), QLatin1String(font.postScriptName));
        const QString path = scratchDir().filePath(QLatin1String(font.fileName));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(renamed);
        out.close();
        // Qt adds the file to fontconfig's application fonts too, so both see it.
        ASSERT_GE(QFontDatabase::addApplicationFont(path), 0) << qPrintable(path);
        installedFonts()[QLatin1String(font.fileName)] = path;
    }
}

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (engineAbsentPass())
            PDFiumLibrary::setLibraryPathForTesting(scratchDir().filePath(QStringLiteral("missing/libpdfium.so")));
        else
            PDFiumLibrary::setLibraryPathForTesting(QStringLiteral(QMD_TEST_PDFIUM_LIBRARY));
        installTestFonts();
    }
};

[[maybe_unused]] const ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

void appendU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

void appendU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

bool engineAbsentPass()
{
    return qEnvironmentVariable("QMD_TEST_ENGINE") == QLatin1String("absent");
}

const PDFiumLibrary::Functions &engineFunctions()
{
    return *PDFiumLibrary::shared().functions();
}

QByteArray contentPdf(const QByteArray &content, double width, double height)
{
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + ' ' + QByteArray::number(height)
            + "] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    };
    QByteArray pdf = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QString installedTestFontPath(const QString &fileName)
{
    const auto it = installedFonts().find(fileName);
    return it == installedFonts().end() ? QString() : it->second;
}

bool systemHasFontFamily(const QString &family)
{
    const ToolResult result = runTool(QStringLiteral("fc-list"), {QStringLiteral(":family=") + family, "family"});
    return result.available && !result.output.trimmed().isEmpty();
}

QByteArray renamedTrueTypeFont(const QByteArray &ttf, const QString &family, const QString &style,
                               const QString &postScriptName)
{
    // Naming table: family (1), face (2), full name (4), PostScript name (6), typographic
    // family (16) and face (17), in Windows Unicode English, sorted by name ID.
    const QString fullName = style == QLatin1String("Regular") ? family : family + QLatin1Char(' ') + style;
    const QList<std::pair<quint16, QString>> names = {
        {1, family}, {2, style}, {4, fullName}, {6, postScriptName}, {16, family}, {17, style},
    };
    QByteArray strings;
    QByteArray table;
    appendU16(table, 0);
    appendU16(table, quint16(names.size()));
    appendU16(table, quint16(6 + 12 * names.size()));
    for (const auto &[id, text] : names) {
        QByteArray utf16;
        for (QChar c : text)
            appendU16(utf16, c.unicode());
        appendU16(table, 3);      // Windows
        appendU16(table, 1);      // Unicode BMP
        appendU16(table, 0x409);  // English (United States)
        appendU16(table, id);
        appendU16(table, quint16(utf16.size()));
        appendU16(table, quint16(strings.size()));
        strings += utf16;
    }
    table += strings;

    // The new table goes at the end of the file; its directory record points there.
    QByteArray font = ttf;
    while (font.size() % 4)
        font.append('\0');
    const quint32 tableOffset = quint32(font.size());
    font += table;
    const int tableCount = qFromBigEndian<quint16>(ttf.constData() + 4);
    for (int i = 0; i < tableCount; ++i) {
        const qsizetype record = 12 + qsizetype(i) * 16;
        if (ttf.mid(record, 4) != "name")
            continue;
        QByteArray field;
        appendU32(field, tableOffset);
        appendU32(field, quint32(table.size()));
        font.replace(record + 8, 8, field);
    }
    return font;
}

QString extractedText(const QByteArray &pdf)
{
    const QString path = writeTemp(pdf, QStringLiteral("engine-extract.pdf"));
    const ToolResult result = runTool(QStringLiteral("pdftotext"), {"-raw", "-enc", "UTF-8", path, "-"});
    EXPECT_TRUE(result.available && result.exitCode == 0) << result.output.constData();
    return QString::fromUtf8(result.output);
}

QList<TextObjectInfo> textObjects(const QByteArray &pdf, int pageIndex)
{
    QList<TextObjectInfo> infos;
    const std::unique_ptr<PDFiumDocument> document = PDFiumDocument::open(pdf);
    if (!document)
        return infos;
    const PDFiumLibrary::Functions &fn = document->fn();
    const EnginePageOwner page = document->loadPage(pageIndex);
    if (!page)
        return infos;
    const EngineTextPageOwner textPage = makeTextPageOwner(fn, fn.textLoadPage(page.get()));
    for (int i = 0; i < fn.countObjects(page.get()); ++i) {
        EnginePageObject object = fn.getObject(page.get(), i);
        if (fn.objGetType(object) != kEngineObjectText)
            continue;
        TextObjectInfo info;
        const unsigned long bytes = fn.textObjGetText(object, textPage.get(), nullptr, 0);
        QList<char16_t> buffer(qsizetype(bytes / 2) + 1, u'\0');
        fn.textObjGetText(object, textPage.get(), buffer.data(), bytes);
        info.text = QString::fromUtf16(buffer.constData());
        fn.objGetMatrix(object, &info.matrix);
        fn.objGetFillColor(object, &info.r, &info.g, &info.b, &info.a);
        infos.append(info);
    }
    return infos;
}

} // namespace qmd::test
