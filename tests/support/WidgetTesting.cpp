#include "support/WidgetTesting.h"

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

} // namespace qmd::test
