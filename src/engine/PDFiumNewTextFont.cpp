#include "engine/PDFiumNewTextFont.h"

#include "engine/PDFiumStampItem.h"
#include "engine/StandardFontFamily.h"

#include <QFile>
#include <QRawFont>

namespace qmd::PDFiumTextEngine {

namespace {

constexpr int kFontTypeTrueType = 2;

// Whether the font file draws every visible character of the text with a glyph of its own
// rather than the empty box a missing glyph becomes.
bool fileHasGlyphs(const QByteArray &data, const QString &text)
{
    const QRawFont raw(data, 12);
    if (!raw.isValid())
        return false;
    for (const char32_t character : text.toUcs4()) {
        const QChar::Category category = QChar::category(character);
        if (QChar::isSpace(character) || category == QChar::Other_Control || category == QChar::Other_Format)
            continue;
        if (!raw.supportsCharacter(character))
            return false;
    }
    return true;
}

} // namespace

bool needsEmbeddedFont(const QString &text)
{
    return !isWinAnsiText(text);
}

std::optional<PDFiumNewTextFont> fontForNewText(const PDFiumLibrary::Functions &fn, EngineDocument document,
                                                const QStringList &lines, StandardFontFamily family, bool bold,
                                                bool italic)
{
    PDFiumNewTextFont result;
    result.standardName = postScriptName(standardFallback(family), bold, italic).toLatin1();
    result.font = makeFontOwner(fn, nullptr);
    const bool standardFontCanWrite = !needsEmbeddedFont(lines.join(QString()));
    if (isStandardPDFFont(family) && standardFontCanWrite)
        return result;

    const auto standardOrNothing = [&]() -> std::optional<PDFiumNewTextFont> {
        if (standardFontCanWrite)
            return std::move(result);
        return std::nullopt;
    };
    const std::optional<QString> path = trueTypeFilePath(family, bold, italic);
    if (!path)
        return standardOrNothing();
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return standardOrNothing();
    const QByteArray data = file.readAll();
    // A file without some of the characters would embed them as empty boxes and the
    // operation would look successful.
    if (data.isEmpty() || !fileHasGlyphs(data, lines.join(QString())))
        return standardOrNothing();
    EngineFont font = fn.loadFont(document, reinterpret_cast<const std::uint8_t *>(data.constData()),
                                  static_cast<std::uint32_t>(data.size()), kFontTypeTrueType, 1);
    if (!font)
        return standardOrNothing();
    result.font = makeFontOwner(fn, font);
    return result;
}

} // namespace qmd::PDFiumTextEngine
