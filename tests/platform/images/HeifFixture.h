#pragma once
// HEIC fixtures encoded with the HEIF library's own HEVC encoder. The library is reached
// at run time because nothing links it (the program opens it on first use); a build
// without an HEVC encoder gives no fixture and the HEIC tests say so when they skip.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace qmd::test {

// `image` encoded losslessly into HEIC; `rotateClockwise` stores a turn the reader applies.
// None with a reason in `whyNot` when no encoder is available.
std::optional<QByteArray> encodeHeic(const QImage &image, QString *whyNot, bool rotateClockwise = false);

} // namespace qmd::test
