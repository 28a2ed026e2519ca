// Bytes → picture decoding, as for a picture dropped or placed from a file.
#include "FuzzApp.h"
#include "platform/images/ImageDecoding.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    qmd::fuzz::startApp();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // A small bound, as for a thumbnail, and the default one, which keeps most pictures whole.
    for (const int maxSide : {64, qmd::kDefaultImageMaxPixelSize}) {
        const qmd::ImageDecodeResult result = qmd::decodeImage(bytes, maxSide);
        if (result.ok() && (result.image.isNull() || result.image.width() > maxSide || result.image.height() > maxSide))
            __builtin_trap();
    }
    return 0;
}
