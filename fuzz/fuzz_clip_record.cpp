// Bytes → clipboard record decoding, as for data of our type another program put on the
// clipboard. A record that decodes must encode again and decode to the same record.
#include "FuzzApp.h"
#include "engine/PDFiumClip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qmd::fuzz::startApp();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<qmd::PDFiumClip> clip = qmd::decodeClip(bytes);
    if (!clip)
        return 0;
    const std::optional<QByteArray> again = qmd::encodeClip(*clip);
    if (!again)
        __builtin_trap();
    const std::optional<qmd::PDFiumClip> back = qmd::decodeClip(*again);
    if (!back || !(*back == *clip))
        __builtin_trap();
    return 0;
}
