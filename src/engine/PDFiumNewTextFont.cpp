#include "engine/PDFiumNewTextFont.h"

#include "engine/PDFiumStampItem.h"
#include "engine/StandardFontFamily.h"

#include <QFile>

namespace qmd::PDFiumTextEngine {

namespace {

constexpr int kFontTypeTrueType = 2;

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
    if (data.isEmpty())
        return standardOrNothing();
    EngineFont font = fn.loadFont(document, reinterpret_cast<const std::uint8_t *>(data.constData()),
                                  static_cast<std::uint32_t>(data.size()), kFontTypeTrueType, 1);
    if (!font)
        return standardOrNothing();
    result.font = makeFontOwner(fn, font);
    return result;
}

} // namespace qmd::PDFiumTextEngine
