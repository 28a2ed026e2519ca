#include "support/EngineFixtures.h"

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfTypes.h"
#include "support/FixtureMupdf.h"
#include "support/FixturePdfs.h"
#include "support/HandWrittenPdf.h"
#include "support/SystemFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QRawFont>
#include <QTemporaryDir>

#include <algorithm>

namespace qmd::test {

namespace {

// Created on first use and kept until the process exits, when the directory is removed, so the
// font files stay in place for all tests.
QTemporaryDir &scratchDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qmd-engine-fonts-XXXXXX"));
    return dir;
}

// Tests that rely on these skip when the machine has a real font of that family. Verdana
// comes from Droid Sans Fallback because it carries Japanese.
const StandInFont kStandInFonts[] = {
    {"liberation-sans", "Arial", "Regular", "ArialMT", "Arial.ttf"},
    {"liberation-sans-bold", "Arial", "Bold", "Arial-BoldMT", "Arial Bold.ttf"},
    {"droid-sans-fallback", "Verdana", "Regular", "Verdana", "Verdana.ttf"},
};

// GoogleTest runs this once before the first test and owns the object after registration.
class EngineTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::map<QString, QString> paths;
        QMD_INSTALL_STAND_IN_FONTS(kStandInFonts, scratchDir().path(), paths);
    }
};

// Writes one byte for each UTF-16 unit: values below 0x100 as they are, anything else as '?'.
// Parentheses and backslashes get a backslash, since they would otherwise end or alter the PDF
// string; "a(b" becomes "(a\(b)".
QByteArray pdfLiteral(const QString &text)
{
    QByteArray out = "(";
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const char byte = u < 0x100 ? char(u) : '?';
        if (byte == '(' || byte == ')' || byte == '\\')
            out += '\\';
        out += byte;
    }
    return out + ')';
}

QByteArray number(double value)
{
    // Fixed notation, because PDF numbers have no exponent form. Whole values lose their decimals,
    // so 72 gives "72" and 15.95 gives "15.9500".
    return QByteArray::number(value, 'f', 4).replace(QByteArrayLiteral(".0000"), QByteArray());
}

// "<gid gid ...>" of the text in the font file, for an Identity-H font; empty when a
// character has no glyph.
QByteArray glyphString(const QString &fontPath, const QString &text)
{
    // The size is irrelevant here, since only glyph numbers are read.
    const QRawFont raw(fontPath, 14);
    if (!raw.isValid())
        return {};
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    QByteArray hex = "<";
    for (quint32 glyph : glyphs) {
        // Glyph 0 is the font's "missing character" glyph, so one such character rejects the whole
        // text.
        if (glyph == 0)
            return {};
        // Identity-H reads two bytes a code, hence four digits: glyph 36 becomes "0024". These
        // numbers hold for this font file only, so the PDF has to embed the same one.
        hex += QByteArray::number(glyph, 16).rightJustified(4, '0');
    }
    return hex + '>';
}

// The font's /Encoding set to an embedded CMap stream mapping every code of `bytes` bytes
// (one or two) to the CID of the same number. May throw (MuPDF).
void putIdentityCMapStream(fz_context *ctx, pdf_document *doc, pdf_obj *font, int bytes)
{
    // The code space must be as wide as the codes in the page content: with one byte only glyphs 0
    // to 255 can be reached.
    const QByteArray high = bytes == 1 ? "<FF>" : "<FFFF>", low = bytes == 1 ? "<00>" : "<0000>";
    // The single range starts at CID 0 and counts up with the code, so code <24> selects CID 36.
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
                            "/CMapName /IdentityAsStream def\n/CMapType 1 def\n"
                            "1 begincodespacerange\n" + low + " " + high + "\nendcodespacerange\n"
                            "1 begincidrange\n" + low + " " + high + " 0\nendcidrange\n"
                            "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    // Allocated before the try block: if this throws, there is nothing else to release.
    fz_buffer *data = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(cmap.constData()),
                                                     size_t(cmap.size()));
    pdf_obj *dict = nullptr;
    pdf_obj *stream = nullptr;
    // MuPDF's exceptions are longjmps. fz_var keeps the values assigned inside the try block valid
    // in fz_always, where these are dropped.
    fz_var(dict);
    fz_var(stream);
    fz_try(ctx)
    {
        dict = pdf_new_dict(ctx, doc, 3);
        pdf_dict_put_name(ctx, dict, PDF_NAME(Type), "CMap");
        pdf_dict_puts_drop(ctx, dict, "CMapName", pdf_new_name(ctx, "IdentityAsStream"));
        // `info` is a borrowed pointer owned by `dict`, so it is not dropped below.
        pdf_obj *info = pdf_dict_put_dict(ctx, dict, PDF_NAME(CIDSystemInfo), 3);
        pdf_dict_put_string(ctx, info, PDF_NAME(Registry), "Adobe", 5);
        pdf_dict_put_string(ctx, info, PDF_NAME(Ordering), "Identity", 8);
        pdf_dict_put_int(ctx, info, PDF_NAME(Supplement), 0);
        stream = pdf_add_stream(ctx, doc, data, dict, 0);
        // The font takes its own reference, so the local one still has to be dropped.
        pdf_dict_put(ctx, font, PDF_NAME(Encoding), stream);
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, stream);
        pdf_drop_obj(ctx, dict);
        fz_drop_buffer(ctx, data);
    }
    fz_catch(ctx)
    {
        // Passed on so that the caller's own try block can release its fonts and resources.
        fz_rethrow(ctx);
    }
}

} // namespace

// The static is initialised once, so repeated calls add a single environment.
bool registerEngineTestEnvironment()
{
    static const bool registered = [] {
        ::testing::AddGlobalTestEnvironment(new EngineTestEnvironment);
        return true;
    }();
    return registered;
}

// One self-contained text object. BT resets the text position, so `x` and `y` are page coordinates
// of the baseline start, whatever was shown before. `font` is the resource name without its slash.
QByteArray showText(const char *font, double size, double x, double y, const QString &text)
{
    return "BT /" + QByteArray(font) + ' ' + number(size) + " Tf " + number(x) + ' ' + number(y) + " Td "
        + pdfLiteral(text) + " Tj ET\n";
}

QByteArray enginePdf(const QList<QByteArray> &pageContents)
{
    // The position gives the resource name: the first is /F1, the seventh /F7. Add new fonts at
    // the end, as page contents refer to these names. The fifth has a six-letter prefix, the form
    // PDF defines for a subset tag; the sixth has seven letters and so does not carry one.
    const QList<QByteArray> fonts = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Calibri /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEFG+Calibri /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
    };
    // Objects: 1 catalog, 2 page tree, 3 resources, 4 the picture, 5… fonts, then page and
    // content pairs.
    const int firstFont = 5;
    // With seven fonts this is 12, so page i is object 12 + 2i and its content 13 + 2i. Both
    // numbers are used before those objects are appended.
    const int firstPage = firstFont + int(fonts.size());
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    for (int i = 0; i < pageContents.size(); ++i)
        kids += QByteArray::number(firstPage + 2 * i) + " 0 R ";
    objects.append("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageContents.size()) + " >>");
    QByteArray fontEntries;
    for (int i = 0; i < fonts.size(); ++i)
        fontEntries += "/F" + QByteArray::number(i + 1) + ' ' + QByteArray::number(firstFont + i) + " 0 R ";
    // One dictionary shared by all pages: the fonts, the picture and /Half, a graphics state with
    // 50 % opacity.
    objects.append("<< /Font << " + fontEntries + ">> /XObject << /Im1 4 0 R >> /ExtGState << /Half << /ca 0.5 /CA 0.5 >> >> >>");
    // Red, green, blue and yellow pixels.
    const QByteArray pixels = QByteArray::fromHex("ff000000ff000000ffffff00");
    objects.append("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                   "/Length " + QByteArray::number(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream");
    objects.append(fonts);
    for (int i = 0; i < pageContents.size(); ++i) {
        // Page first, content second; swapping the two appends would break the numbering worked
        // out above.
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 3 0 R /Contents "
                       + QByteArray::number(firstPage + 2 * i + 1) + " 0 R >>");
        objects.append("<< /Length " + QByteArray::number(pageContents[i].size()) + " >>\nstream\n"
                       + pageContents[i] + "\nendstream");
    }

    return pdfFromObjects(objects);
}

QStringList embeddedScriptsLines()
{
    return {QStringLiteral("Dear Ms Ivanova,"), QStringLiteral("Привет из Москвы"),
            QStringLiteral("東京の天気は晴れです"), QStringLiteral("With kind regards")};
}

// Each line is stored as glyph numbers of an embedded font. Empty when either font is missing or
// lacks a character. With one-byte codes the result can hold fewer lines than
// embeddedScriptsLines() returns.
QByteArray embeddedScriptsPdf(CMapKind encoding)
{
    const QString western = presentSystemFilePath(QStringLiteral("dejavu-sans"));
    const QString japanese = presentSystemFilePath(QStringLiteral("droid-sans-fallback"));
    if (western.isEmpty() || japanese.isEmpty())
        return {};
    const QStringList lines = embeddedScriptsLines();
    QByteArray content;
    for (int i = 0; i < lines.size(); ++i) {
        // Tied to the order in embeddedScriptsLines(): the third line is the one that needs the
        // Japanese font.
        const bool isJapanese = i == 2;
        QByteArray glyphs = glyphString(isJapanese ? japanese : western, lines[i]);
        if (glyphs.isEmpty())
            return {};
        if (encoding == CMapKind::oneByteStream) {
            // One byte a glyph: each four-digit code must start with 00, else the line is left out.
            QByteArray bytes = "<";
            // Starts after "<" and stops before ">", four digits a step. `bytes` doubles as the
            // failure flag: "<00240048>" shrinks to "<2448>", while a code such as 0412 empties it
            // and ends the loop.
            for (qsizetype at = 1; at + 4 <= glyphs.size() - 1 && !bytes.isEmpty(); at += 4)
                bytes = glyphs.mid(at, 2) == "00" ? bytes + glyphs.mid(at + 2, 2) : QByteArray();
            if (bytes.isEmpty())
                continue;
            glyphs = bytes + '>';
        }
        // Baselines are 24 points apart by line index, so a skipped line leaves its gap and the
        // others keep their places.
        content += "BT /" + QByteArray(isJapanese ? "F2" : "F1") + " 14 Tf 72 " + number(700 - 24 * i) + " Td "
            + glyphs + " Tj ET\n";
    }
    const QByteArray westernPath = QFile::encodeName(western);
    const QByteArray japanesePath = QFile::encodeName(japanese);

    using namespace fixture;
    return build([&](fz_context *ctx, pdf_document *doc) {
        fz_font *westernFont = nullptr;
        fz_font *japaneseFont = nullptr;
        pdf_obj *resources = nullptr;
        // Needed for each local that is assigned inside the try block and released after it.
        fz_var(westernFont);
        fz_var(japaneseFont);
        fz_var(resources);
        fz_try(ctx)
        {
            westernFont = fz_new_font_from_file(ctx, nullptr, westernPath.constData(), 0, 0);
            japaneseFont = fz_new_font_from_file(ctx, nullptr, japanesePath.constData(), 0, 0);
            resources = pdf_new_dict(ctx, doc, 1);
            pdf_obj *fontDict = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 2);
            // F1 and F2 have to match the choice made in the content above, since glyph numbers
            // from one font file mean other characters in the other.
            pdf_dict_puts_drop(ctx, fontDict, "F1", pdf_add_cid_font(ctx, doc, westernFont));
            pdf_dict_puts_drop(ctx, fontDict, "F2", pdf_add_cid_font(ctx, doc, japaneseFont));
            // The named kind keeps the encoding that MuPDF gave the font; the other two replace it
            // with an embedded stream.
            if (encoding != CMapKind::named) {
                for (const char *name : {"F1", "F2"})
                    putIdentityCMapStream(ctx, doc, pdf_dict_gets(ctx, fontDict, name),
                                          encoding == CMapKind::oneByteStream ? 1 : 2);
            }
            // The dictionary becomes an object of the document, and the variable now holds the
            // reference to it, which is what fz_always releases.
            resources = pdf_add_object_drop(ctx, doc, resources);
            appendPage(ctx, doc, pageRect(0, 0, 612, 792), 0, resources, content);
        }
        fz_always(ctx)
        {
            // MuPDF's drop functions accept null, so this also works when the try block failed
            // early.
            pdf_drop_obj(ctx, resources);
            fz_drop_font(ctx, japaneseFont);
            fz_drop_font(ctx, westernFont);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
    });
}

// One line across in F1 and one word downward in F2, both from the same font file. Empty when the
// font or a glyph is missing.
QByteArray verticalWordPdf()
{
    const QString western = presentSystemFilePath(QStringLiteral("dejavu-sans"));
    if (western.isEmpty())
        return {};
    const QByteArray across = glyphString(western, QStringLiteral("Tower plan"));
    const QByteArray down = glyphString(western, QStringLiteral("TOWER"));
    if (across.isEmpty() || down.isEmpty())
        return {};
    // In vertical writing a glyph advances downward, a negative direction, so the -2 character
    // spacing sets the letters 2 points further apart instead of closer.
    const QByteArray content = "BT /F1 14 Tf 72 700 Td " + across + " Tj ET\n"
                               "BT /F2 14 Tf -2 Tc 300 650 Td " + down + " Tj ET\n";
    const QByteArray path = QFile::encodeName(western);

    using namespace fixture;
    return build([&](fz_context *ctx, pdf_document *doc) {
        fz_font *font = nullptr;
        pdf_obj *resources = nullptr;
        fz_var(font);
        fz_var(resources);
        fz_try(ctx)
        {
            font = fz_new_font_from_file(ctx, nullptr, path.constData(), 0, 0);
            resources = pdf_new_dict(ctx, doc, 1);
            pdf_obj *fontDict = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 2);
            pdf_dict_puts_drop(ctx, fontDict, "F1", pdf_add_cid_font(ctx, doc, font));
            // The same font written downward: a copy of its dictionary with the vertical CMap.
            pdf_obj *vertical = pdf_add_object_drop(ctx, doc, pdf_copy_dict(ctx, pdf_dict_gets(ctx, fontDict, "F1")));
            // Changes only the copy, so F1 stays horizontal. The copy is shallow: both fonts share
            // the same descendant font and the file is embedded once.
            pdf_dict_put(ctx, vertical, PDF_NAME(Encoding), PDF_NAME(Identity_V));
            pdf_dict_puts_drop(ctx, fontDict, "F2", vertical);
            resources = pdf_add_object_drop(ctx, doc, resources);
            appendPage(ctx, doc, pageRect(0, 0, 612, 792), 0, resources, content);
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, resources);
            fz_drop_font(ctx, font);
        }
        fz_catch(ctx)
        {
            fz_rethrow(ctx);
        }
    });
}

QByteArray letterPdf(int pageCount)
{
    struct Line {
        const char *font;
        double size;
        const char *text;
    };
    // Top-down; a null text leaves an empty line of the preceding size.
    const Line lines[] = {
        {"F2", 16, "Harbour Freight Supplies Ltd"},
        {"F1", 9, "12 Quay Street, Portsmouth PO1 3AB   Telephone 023 9200 4471"},
        {"F1", 9, nullptr},
        {"F7", 11, "Ms Jane Whitfield"},
        {"F7", 11, "Whitfield Bakery"},
        {"F7", 11, "48 Market Road"},
        {"F7", 11, "Winchester SO23 8AA"},
        {"F7", 11, nullptr},
        {"F7", 11, "14 March 2024"},
        {"F2", 12, "Re: Delivery of order 4471"},
        {"F7", 11, "Dear Ms Whitfield,"},
        {"F7", 11, "Thank you for your order of 2 March for twelve sacks of stone-ground flour and"},
        {"F7", 11, "four cases of dried yeast. We are pleased to confirm that the goods left our"},
        {"F7", 11, "warehouse this morning and should reach you by Friday afternoon."},
        {"F7", 11, nullptr},
        {"F7", 11, "Our driver will call ahead about an hour before arrival. If nobody is available to"},
        {"F7", 11, "receive the delivery, the driver can leave the sacks in the covered yard you"},
        {"F7", 11, "mentioned, provided the gate is left unlocked."},
        {"F7", 11, nullptr},
        {"F7", 11, "The invoice is enclosed with this letter. Payment is due within thirty days;"},
        {"F7", 11, "as a regular customer you may deduct the usual two per cent for settlement"},
        {"F7", 11, "within ten days."},
        {"F7", 11, nullptr},
        {"F7", 11, "Should anything be missing or damaged, please let us know within a week and we"},
        {"F7", 11, "will replace it at no cost to you."},
        {"F7", 11, nullptr},
        {"F7", 11, "Yours sincerely,"},
        {"F7", 11, nullptr},
        {"F7", 11, "Thomas Harding"},
        {"F1", 10, "Dispatch Manager"},
        {"F1", 9, "Enclosure: invoice 4471"},
        {"F1", 8, "Registered in England No. 0451123"},
        {"F1", 8, "VAT No. GB 123 4567 89"},
        {"F1", 8, "www.harbourfreight.example"},
    };
    QByteArray content;
    double y = 740;
    for (const Line &line : lines) {
        // The only bold line of size 12 is the subject. It goes to a fixed baseline, so tests can
        // find it by the constant whatever stands above it.
        if (QByteArrayView(line.font) == "F2" && line.size == 12)
            y = kLetterSubjectBaseline;
        if (line.text)
            content += showText(line.font, line.size, 72, y, QString::fromLatin1(line.text));
        // The step comes from the line just handled: after the 16 point heading, y falls by 23.2
        // from 740 to 716.8. An entry without text moves y and writes nothing.
        y -= line.size * 1.45;
    }
    // Every page gets the same content. A negative count is treated as zero pages.
    return enginePdf(QList<QByteArray>(std::max(pageCount, 0), content));
}

// Embeds whole font files as simple TrueType fonts named /E1, /E2 and so on in the order of
// `faces`. One missing, unreadable or invalid file makes the whole result empty.
QByteArray embeddedFacesPdf(const QList<EmbeddedFace> &faces, const QByteArray &content)
{
    // Objects: 1 catalog, 2 page tree, 3 page, 4 content, then font, descriptor and file
    // for each face.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
    QByteArray fontEntries;
    QList<QByteArray> perFace;
    for (int i = 0; i < faces.size(); ++i) {
        const QString path = presentSystemFilePath(QLatin1String(faces[i].file));
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray program = file.readAll();
        // PDF widths are in thousandths of the font size, so at 1000 pixels the advances can be
        // used directly. Design metrics keep hinting from altering them.
        QRawFont raw(program, 1000);
        if (!raw.isValid())
            return {};
        QByteArray widths;
        // Has to write exactly the 95 entries that /FirstChar 32 and /LastChar 126 announce. In
        // this range the WinAnsi codes equal the Unicode values.
        for (char16_t c = 32; c <= 126; ++c) {
            const QList<quint32> glyphs = raw.glyphIndexesForString(QString(QChar(c)));
            const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
            widths += QByteArray::number(advances.isEmpty() ? 0 : qRound(advances.front().x())) + ' ';
        }
        // Three objects for each face: the first uses 5, 6 and 7 for font, descriptor and file,
        // the second 8, 9 and 10.
        const int font = 5 + 3 * i;
        fontEntries += "/E" + QByteArray::number(i + 1) + ' ' + QByteArray::number(font) + " 0 R ";
        perFace.append("<< /Type /Font /Subtype /TrueType /BaseFont /" + faces[i].baseName
                       + " /FirstChar 32 /LastChar 126 /Widths [" + widths
                       + "] /Encoding /WinAnsiEncoding /FontDescriptor " + QByteArray::number(font + 1) + " 0 R >>");
        // The measurements are the same for every face and are not read from the file; what
        // differs comes from the caller's `descriptor` entries.
        perFace.append("<< /Type /FontDescriptor /FontName /" + faces[i].baseName + ' ' + faces[i].descriptor
                       + " /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /FontBBox [-665 -325 2000 1006]"
                         " /FontFile2 "
                       + QByteArray::number(font + 2) + " 0 R >>");
        // /Length1 is the size of the uncompressed font program. The stream has no filter, so both
        // lengths are the same.
        perFace.append("<< /Length " + QByteArray::number(program.size()) + " /Length1 "
                       + QByteArray::number(program.size()) + " >>\nstream\n" + program + "\nendstream");
    }
    // Page and content are appended here as objects 3 and 4, before the faces, because the numbers
    // above count from 5.
    objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fontEntries
                   + ">> >> /Contents 4 0 R >>");
    objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    objects.append(perFace);
    return pdfFromObjects(objects);
}

// Empty for a file that does not open and for an index out of range, so the result alone does not
// tell these from a page without text.
QString platformPageText(const QByteArray &pdf, int pageIndex)
{
    const PdfOpenResult opened = PdfDocument::fromData(pdf);
    if (!opened.document || pageIndex < 0 || pageIndex >= opened.document->pageCount())
        return {};
    return opened.document->page(pageIndex)->string();
}

// The same page read by a second, independent program, in content stream order because of -raw.
// pdftotext counts pages from 1, so index 0 asks for page 1; the last "-" sends the text to
// standard output.
QString popplerPageText(const QByteArray &pdf, int pageIndex)
{
    const QString path = writeTemp(pdf, QStringLiteral("engine-page-text.pdf"));
    const QString page = QString::number(pageIndex + 1);
    const ToolResult result =
        runTool(QStringLiteral("pdftotext"), {"-raw", "-enc", "UTF-8", "-f", page, "-l", page, path, "-"});
    // Marks the test as failed but does not stop it; the caller goes on with an empty string.
    EXPECT_EQ(result.exitCode, 0) << "pdftotext failed: " << result.output.constData();
    return result.exitCode == 0 ? QString::fromUtf8(result.output) : QString();
}

QStringList textLines(const QString &text)
{
    QStringList lines;
    // Form feed is included because pdftotext ends each page with one. Splitting "\r\n" yields an
    // empty piece, which is dropped below along with blank lines.
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("[\\n\\r\\f]")))) {
        // Runs of white space become one space, so texts from different extractors can be compared
        // line by line.
        const QString simplified = line.simplified();
        if (!simplified.isEmpty())
            lines.append(simplified);
    }
    return lines;
}

// The plain table that pdffonts prints, or an empty string and a failed expectation when the tool
// reports an error.
QString fontReport(const QByteArray &pdf)
{
    const QString path = writeTemp(pdf, QStringLiteral("engine-fonts.pdf"));
    const ToolResult result = runTool(QStringLiteral("pdffonts"), {path});
    EXPECT_EQ(result.exitCode, 0) << "pdffonts failed: " << result.output.constData();
    return result.exitCode == 0 ? QString::fromUtf8(result.output) : QString();
}

} // namespace qmd::test
