// Free text boxes in every script: new boxes and a file's own box moved, resized or given new
// words are drawn with the standard font and embedded fallback faces, never as "?", and the
// box's /Contents and /DA stay what other programs read. Wrapping stays linear in the text.
#include "AnnotationTestSupport.h"

#include "platform/pdf/PdfFreeTextLayout.h"
#include "support/FixturePdfs.h"
#include "support/HostileTextBoxPdf.h"
#include "support/SharedFixtures.h"
#include "support/ScriptedText.h"

#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

using namespace qmd;
using namespace qmd::test;

namespace {

std::shared_ptr<PdfAnnotation> onlyBox(const PdfDocument &doc)
{
    const auto list = doc.page(0)->annotations();
    return list.size() == 1 ? list.front() : nullptr;
}

// The /DA of the page's first annotation, the file's own box.

QString daOf(const QByteArray &pdf)
{
    const std::optional<FileObjects> objects = FileObjects::read(pdf);
    if (!objects)
        return {};
    const QList<QJsonObject> annots = objects->annotations(0);
    return annots.isEmpty() ? QString() : annots.front().value(QStringLiteral("/DA")).toString();
}

} // namespace

TEST(FreeTextScripts, EveryBoxDrawsItsCharactersWithEmbeddedFaces)
{
    const struct {
        const char *name;
        QString before;
        std::function<void(PdfDocument &, const QString &)> act;
    } operations[] = {
        {"new box", QStringLiteral("x"),
         [](PdfDocument &doc, const QString &text) {
             auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, Rect(80, 300, 320, 80));
             box->setFont(QStringLiteral("Helvetica"), 16);
             box->setContents(text);
             doc.page(0)->addAnnotation(box);
         }},
        {"file's box moved", QString(),
         [](PdfDocument &doc, const QString &) { onlyBox(doc)->setBounds(kFileTextBox.offsetBy(20, -200)); }},
        {"file's box resized", QString(),
         [](PdfDocument &doc, const QString &) { onlyBox(doc)->setBounds(Rect(100, 560, 360, 100)); }},
        {"file's box given new words", QStringLiteral("Hello"),
         [](PdfDocument &doc, const QString &text) { onlyBox(doc)->setContents(text); }},
    };
    for (const ScriptSample &sample : scriptSamples()) {
        if (!sample.face) {
            // Refused on every path that takes text; the layer itself reports it.
            EXPECT_EQ(PdfAnnotation::freeTextUnsupportedCharacters(sample.text), QStringLiteral("𒀀"));
            continue;
        }
        EXPECT_TRUE(PdfAnnotation::freeTextUnsupportedCharacters(sample.text).isEmpty()) << sample.name;
        for (const auto &op : operations) {
            SCOPED_TRACE(op.name);
            const QByteArray original = fileTextBoxPdf(op.before.isNull() ? sample.text : op.before);
            const std::shared_ptr<PdfDocument> doc = openBytes(original);
            ASSERT_TRUE(doc);
            op.act(*doc, sample.text);
            const QByteArray pdf = saved(*doc);
            expectDrawnInFile(pdf, 0, sample);
            // Other programs read the box as before: its words, and the standard font of /DA.
            EXPECT_EQ(daOf(pdf), daOf(original));
            EXPECT_TRUE(qpdfChecks(pdf));
        }
    }
}

TEST(FreeTextScripts, RightToLeftWordsAreLaidOutInVisualOrder)
{
    static const float widths[256] = {};
    // Two Hebrew words then a number: the first word ends up on the right, the number, left
    // to right, at the far left.
    const FreeTextLayout layout = layoutFreeText(QStringLiteral("שלום עולם 123"), widths, 12, 1000);
    ASSERT_EQ(layout.lines.size(), 1u);
    QString visual;
    for (const FreeTextRun &run : layout.lines.front().runs) {
        if (run.face == kStandardFace)
            visual += QString::fromLatin1(run.bytes);
        for (const FreeTextGlyph &g : run.glyphs)
            visual += g.text;
    }
    EXPECT_EQ(visual, QStringLiteral("123 םלוע םולש"));
}

// A file's Arabic box with no appearance, moved: every word reads back whole, lam-alef
// ligatures included, and its lines are drawn with the embedded face.
TEST(FreeTextScripts, AFilesArabicBoxMovedReadsBackWordForWord)
{
    const QString path = sharedFixturesDir() + QStringLiteral("/realworld/freetext_no_appearance.pdf");
    const std::shared_ptr<PdfDocument> doc = PdfDocument::open(path).document;
    ASSERT_TRUE(doc) << path.toStdString();
    const std::shared_ptr<PdfAnnotation> box = onlyBox(*doc);
    ASSERT_TRUE(box && box->kind() == PdfAnnotationKind::freeText);
    const QString words = box->contents();
    ASSERT_TRUE(words.contains(QStringLiteral("الإنترنت")));
    box->setBounds(box->bounds().offsetBy(5, -5));
    const QByteArray pdf = saved(*doc);
    // The words of the lines that fit in the box. pdftotext's layout splits a word where a
    // vowel mark sits over its letter (the mark's own place), so those words are left out.
    QStringList plain;
    for (const QString &word : words.section(QLatin1Char('\n'), 0, 3).split(QRegularExpression(QStringLiteral("\\s+"))))
        if (std::none_of(word.begin(), word.end(), [](QChar c) { return c.category() == QChar::Mark_NonSpacing; }))
            plain << word;
    ASSERT_GT(plain.size(), 20);
    expectWordsRead(pdf, 0, plain.join(QLatin1Char(' ')));
    const ToolResult fonts = runTool(QStringLiteral("pdffonts"), {writeTemp(pdf, QStringLiteral("arabic-moved.pdf"))});
    EXPECT_TRUE(fonts.output.contains("+DejaVuSans")) << fonts.output.constData();
}

// A word far wider than the box (a pasted address or encoded blob) breaks between characters
// with work linear in its length, and no character is lost or changed.
TEST(FreeTextScripts, WrappingALongWordIsLinearAndKeepsEveryCharacter)
{
    float widths[256];
    std::fill(std::begin(widths), std::end(widths), 0.5f);
    for (int length : {2000, 8000, 32000}) {
        SCOPED_TRACE(length);
        QString word;
        for (int i = 0; i < length; ++i)
            word += QChar(char16_t('a' + i % 26));
        const FreeTextLayout layout = layoutFreeText(word + QStringLiteral(" tail"), widths, 12, 100);
        EXPECT_LE(layout.steps, 3LL * (length + 5));
        QByteArray joined;
        for (const FreeTextLine &line : layout.lines) {
            EXPECT_LE(line.width, 100.0);
            for (const FreeTextRun &run : line.runs)
                joined += run.bytes;
        }
        EXPECT_EQ(joined, (word + QStringLiteral("tail")).toLatin1());
    }
    // A mixed-script word breaks the same way.
    const QString cjk = QString(4000, QChar(char16_t(0x4E2D)));
    const FreeTextLayout mixed = layoutFreeText(cjk, widths, 12, 100);
    EXPECT_LE(mixed.steps, 3LL * 4000);
    EXPECT_GT(mixed.lines.size(), 100u);
}

// The 12,000-character box of the hostile fixtures: moving it rebuilds its appearance once,
// keeps every character of its words, and the saved file is sound.
TEST(FreeTextScripts, MovingAFilesLongWordBoxKeepsItsWords)
{
    const std::shared_ptr<PdfDocument> doc = openBytes(longWordTextBoxPdf());
    ASSERT_TRUE(doc);
    const std::shared_ptr<PdfAnnotation> box = onlyBox(*doc);
    ASSERT_TRUE(box);
    const QString words = box->contents();
    ASSERT_EQ(words.size(), 12000);
    box->setBounds(box->bounds().offsetBy(0, -100));
    const QByteArray pdf = saved(*doc);
    EXPECT_TRUE(qpdfChecks(pdf));
    const std::shared_ptr<PdfDocument> again = openBytes(pdf);
    ASSERT_TRUE(again);
    EXPECT_EQ(onlyBox(*again)->contents(), words);
}
