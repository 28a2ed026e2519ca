#include "EngineTestSupport.h"

#include "support/FixturePdfs.h"

#include <QTemporaryDir>

#include <map>

namespace qmd::test {

namespace {

// The directory is made on first use and removed when the program ends, so the font files outlast
// all tests.
QTemporaryDir &scratchDir()
{
    static QTemporaryDir dir;
    return dir;
}

const StandInFont kTestFonts[] = {
    {"liberation-sans", "Arial", "Regular", "ArialMT", "Arial.ttf"},
    {"liberation-sans", "Arial Narrow", "Regular", "ArialNarrow", "Arial Narrow.ttf"},
    {"dejavu-serif", "Georgia", "Regular", "Georgia", "Georgia.ttf"},
    {"liberation-mono", "Courier New", "Regular", "CourierNewPSMT", "Courier New.ttf"},
    {"dejavu-sans", "Tahoma", "Regular", "Tahoma", "Tahoma.ttf"},
    {"dejavu-sans-bold", "Tahoma", "Bold", "Tahoma-Bold", "Tahoma Bold.ttf"},
    {"dejavu-sans-oblique", "Tahoma", "Italic", "Tahoma-Italic", "Tahoma Italic.ttf"},
};

std::map<QString, QString> &installedFonts()
{
    static std::map<QString, QString> paths;
    return paths;
}

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override { QMD_INSTALL_STAND_IN_FONTS(kTestFonts, scratchDir().path(), installedFonts()); }
};

// GoogleTest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] const ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);


} // namespace

// An object's number is its place in this list, counted from 1: the page is object 3, its content
// 4 and the font 5. Inserting an entry shifts the references written inside the others.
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
    return pdfFromObjects(objects);
}

// An unknown name gives a null string and adds nothing to the map.
QString installedTestFontPath(const QString &fileName)
{
    const auto it = installedFonts().find(fileName);
    return it == installedFonts().end() ? QString() : it->second;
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
    // Declared after the page, the text page is closed before the page it was made from.
    const EngineTextPageOwner textPage = makeTextPageOwner(fn, fn.textLoadPage(page.get()));
    for (int i = 0; i < fn.countObjects(page.get()); ++i) {
        EnginePageObject object = fn.getObject(page.get(), i);
        if (fn.objGetType(object) != kEngineObjectText)
            continue;
        TextObjectInfo info;
        // The first call, without a buffer, returns the length in bytes of the UTF-16 text. Half
        // of that plus one zeroed unit keeps the string terminated even when the length is 0.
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
