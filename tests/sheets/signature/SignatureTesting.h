#pragma once
// What the signature tests share: a small PNG of one colour and a store of kept signatures
// that starts and ends empty.
#include "platform/defaults/UserDefaults.h"
#include "sheets/SavedSignatures.h"
#include "sheets/SignatureImages.h"

#include <gtest/gtest.h>

namespace qmd::test {

inline QByteArray pngOfColour(QColor colour, QSize size = QSize(8, 4))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return signaturePNGData(image).value_or(QByteArray());
}

class SavedSignaturesTest : public ::testing::Test {
protected:
    void SetUp() override { UserDefaults::standard().removeObject(kSavedSignaturesKey); }
    void TearDown() override { UserDefaults::standard().removeObject(kSavedSignaturesKey); }
};

} // namespace qmd::test
