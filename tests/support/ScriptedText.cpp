/*
 * Builds text boxes in many scripts and checks how a saved file shows them, by writing the bytes
 * to a temporary file and running poppler's tools on it. expectDrawnInFile is the full check: the
 * words are read back, the font list is searched for the face, and the box is rendered and
 * compared with a second rendering that has "?" in place of what the standard fonts lack. A failed
 * ASSERT leaves only the function it stands in, so the font and pixel checks still run after
 * unread words.
 */
#include "support/ScriptedText.h"

#include "support/HandWrittenPdf.h"

#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "support/FixturePdfs.h"

#include <QImage>
#include <QRegularExpression>

#include <atomic>

#include <gtest/gtest.h>

namespace qmd::test {

namespace {

QString uniqueName(const QString &stem)
{
    // The counter gives each call in this process its own file name, so a later rendering doesn't
    // overwrite an earlier one. It doesn't tell two processes apart.
    static std::atomic<int> counter{0};
    return stem + QString::number(++counter) + QStringLiteral(".pdf");
}

// Without white space, and without the direction marks pdftotext adds around runs.
QString withoutSpaces(QString text)
{
    // A mark or space inside a word would make the plain search in expectWordsRead miss it.
    return text.remove(QRegularExpression(QStringLiteral("[\\s\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
}

// What a box drew before it had faces beyond the standard fonts: "?" for every character
// outside their Windows Latin 1 encoding.
QString asQuestionMarks(const QString &text)
{
    // The printable characters Windows Latin 1 places in 0x80-0x9F. Their Unicode values lie above
    // 0xFF, so the range test below can't find them.
    static const QString extras = QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
    QString out;
    for (uint u : text.toUcs4()) {
        const bool latin1 = u == '\n' || u == '\t' || (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF);
        // Works by whole code points, so a character beyond the BMP gives one "?" and not two. The
        // 0x10000 test keeps the cast from cutting such a character down to an unrelated one.
        // "Łódź" becomes "?ód?": ó is in Latin 1, Ł and ź are in neither set.
        out += latin1 || (u < 0x10000 && extras.contains(QChar(char16_t(u)))) ? QString::fromUcs4(reinterpret_cast<const char32_t *>(&u), 1)
                                                                             : QStringLiteral("?");
    }
    return out;
}

QImage render(const QByteArray &pdf, int pageIndex)
{
    const QString path = writeTemp(pdf, uniqueName(QStringLiteral("scripted-render-")));
    const QString page = QString::number(pageIndex + 1);
    // The path serves as input and as output root, so the picture lands at "<path>.png". With
    // -cropbox and 72 dpi, one pixel is one point of the crop box, which the pixel loop in
    // expectDrawnInFile relies on.
    const ToolResult r = runTool(QStringLiteral("pdftoppm"), {"-r", "72", "-f", page, "-l", page, "-png", "-singlefile",
                                                              "-cropbox", path, path});
    EXPECT_TRUE(r.available && r.exitCode == 0) << r.output.constData();
    return QImage(path + QStringLiteral(".png"));
}

} // namespace

QByteArray fileTextBoxPdf(const QString &contents)
{
    QByteArray hex = "<FEFF";
    // Big-endian UTF-16 after its byte order mark, four hex digits a unit: "Ł" becomes 0141, and
    // "𒀀" its surrogates D808 DC00. Without the zero padding, the digits of later characters would
    // shift.
    for (QChar c : contents)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    hex += '>';
    // Objects are referred to by their place in this list, counted from 1, so adding or moving one
    // means renumbering the references.
    return pdfFromObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [100 600 400 660] /Contents " + hex + " /DA (/Helv 12 Tf 0 g) >>",
    });
}

QList<ScriptSample> scriptSamples()
{
    return {
        {"Latin with accents", QStringLiteral("Łódź Dvořák Ångström"), "DejaVuSans"},
        {"Greek", QStringLiteral("Καλημέρα κόσμε"), "DejaVuSans"},
        {"Cyrillic", QStringLiteral("Привет мир"), "DejaVuSans"},
        {"Arabic", QStringLiteral("مرحبا بالعالم"), "DejaVuSans"},
        {"Hebrew", QStringLiteral("שלום עולם"), "DejaVuSans"},
        {"Chinese", QStringLiteral("你好世界"), "DroidSansFallback"},
        {"Japanese", QStringLiteral("件名: 配達のお知らせ"), "DroidSansFallback"},
        {"Korean", QStringLiteral("안녕하세요 세계"), "NanumGothic"},
        // The same words as letters (jamo) that join into syllables: one face must have all
        // the letters of a syllable.
        {"Korean as letters", QStringLiteral("안녕하세요 세계").normalized(QString::NormalizationForm_D), "NanumGothic"},
        {"No installed face", QStringLiteral("Tablet 𒀀"), nullptr},
    };
}

void expectWordsRead(const QByteArray &pdf, int pageIndex, const QString &text)
{
    const QString path = writeTemp(pdf, uniqueName(QStringLiteral("scripted-words-")));
    const QString page = QString::number(pageIndex + 1);
    const ToolResult read = runTool(QStringLiteral("pdftotext"), {"-enc", "UTF-8", "-f", page, "-l", page, path, "-"});
    ASSERT_TRUE(read.available && read.exitCode == 0) << read.output.constData();
    const QString found = withoutSpaces(QString::fromUtf8(read.output));
    // Words are looked up one by one, because text under the box may come out between them.
    for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        EXPECT_TRUE(found.contains(word)) << word.toStdString() << " not in:\n" << read.output.constData();
}

void expectDrawnInFile(const QByteArray &pdf, int pageIndex, const ScriptSample &sample)
{
    SCOPED_TRACE(sample.name);
    ASSERT_FALSE(pdf.isEmpty());
    const QString path = writeTemp(pdf, uniqueName(QStringLiteral("scripted-")));
    const QString page = QString::number(pageIndex + 1);

    expectWordsRead(pdf, pageIndex, sample.text);

    const ToolResult fonts = runTool(QStringLiteral("pdffonts"), {"-f", page, "-l", page, path});
    ASSERT_TRUE(fonts.available && fonts.exitCode == 0) << fonts.output.constData();
    if (sample.face) {
        // "ABCDEF+Face   CID TrueType   Identity-H   yes yes yes ...": embedded, a subset, mapped.
        const QRegularExpression embedded(
            QStringLiteral("[A-Z]{6}\\+%1\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes").arg(QLatin1String(sample.face)));
        EXPECT_TRUE(QString::fromUtf8(fonts.output).contains(embedded)) << fonts.output.constData();
    }

    // The box drawn, and the same box as it would be with "?" for what the standard fonts lack.
    const std::shared_ptr<PdfDocument> doc = PdfDocument::fromData(pdf).document;
    ASSERT_TRUE(doc && doc->page(pageIndex));
    std::shared_ptr<PdfAnnotation> box;
    // Both kind and contents must match; if several boxes hold the same text, the last one is
    // taken.
    for (const std::shared_ptr<PdfAnnotation> &a : doc->page(pageIndex)->annotations())
        if (a->kind() == PdfAnnotationKind::freeText && a->contents() == sample.text)
            box = a;
    ASSERT_TRUE(box) << "no box holds the text";
    const Rect bounds = box->bounds();
    const Rect crop = doc->page(pageIndex)->bounds(PdfDisplayBox::Crop);
    // Drawn from the bytes as saved, while the "?" version comes from `doc`, so changing the box
    // below leaves this picture alone. The bounds were read before the change, so both pictures
    // are compared over one rectangle.
    const QImage drawn = render(pdf, pageIndex);
    box->setContents(asQuestionMarks(sample.text));
    const QImage marks = render(doc->dataRepresentation().value_or(QByteArray()), pageIndex);
    ASSERT_FALSE(drawn.isNull() || marks.isNull());
    ASSERT_EQ(drawn.size(), marks.size());
    int ink = 0, differing = 0;
    // PDF's y runs up and the image's runs down, so the box's top edge gives the first row. On a
    // 612 x 792 page, a box at (100, 600)-(400, 660) covers rows 132 to 191 and columns 100 to
    // 399.
    for (int y = int(crop.maxY() - bounds.maxY()); y < int(crop.maxY() - bounds.minY()); ++y) {
        for (int x = int(bounds.minX() - crop.minX()); x < int(bounds.maxX() - crop.minX()); ++x) {
            if (x < 0 || y < 0 || x >= drawn.width() || y >= drawn.height())
                continue;
            // Ink is any pixel darker than mid-grey. A difference must exceed 64 grey levels, so
            // faint changes at glyph edges don't count.
            ink += qGray(drawn.pixel(x, y)) < 128;
            differing += std::abs(qGray(drawn.pixel(x, y)) - qGray(marks.pixel(x, y))) > 64;
        }
    }
    EXPECT_GT(ink, 20) << "no glyphs drawn";
    EXPECT_GT(differing, 20) << "drawn like a box of \"?\"";
}

} // namespace qmd::test
