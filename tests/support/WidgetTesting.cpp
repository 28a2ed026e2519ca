#include "support/WidgetTesting.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdlib>

namespace qmd::test {

void drainMainQueue()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

::testing::AssertionResult pixelNear(QRgb actual, const QColor &expected, int tolerance)
{
    const bool ok = std::abs(qRed(actual) - expected.red()) <= tolerance
        && std::abs(qGreen(actual) - expected.green()) <= tolerance
        && std::abs(qBlue(actual) - expected.blue()) <= tolerance;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << QColor(actual).name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

QPalette appearancePalette(bool dark)
{
    QPalette palette = QApplication::palette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        palette.setColor(QPalette::Base, QColor(0x28, 0x28, 0x28));
        palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        palette.setColor(QPalette::Button, QColor(0x30, 0x30, 0x30));
        palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    }
    return palette;
}

} // namespace qmd::test
