/*
 * Small helpers that let widget tests run queued work, compare pixels, and find menu items and
 * slider handles as a user sees them.
 */
#include "support/WidgetTesting.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>
#include <cstdlib>

namespace qmd::test {

void drainMainQueue()
{
    // A fixed number of turns, not a wait for idleness: work behind a timer that isn't due yet is
    // still pending afterwards.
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

QColor blend(const QColor &top, qreal opacity, const QColor &under)
{
    // Rounds to the nearest value: 255 at half opacity over 0 gives 128. The colours' own alpha
    // plays no part.
    auto mix = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

QPalette appearancePalette(bool dark)
{
    // Roles not set below keep the application's colours, in the dark palette too.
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

QString shownMenuText(const QAction &action)
{
    QString text = action.text();
    // "&&" is parked as a control character while lone ampersands are removed, so "Cu&t && Paste"
    // becomes "Cut & Paste".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

QAction *menuItem(const QMenuBar &bar, const QStringList &path)
{
    QList<QAction *> actions = bar.actions();
    QAction *found = nullptr;
    for (const QString &title : path) {
        found = nullptr;
        for (QAction *action : actions) {
            const QString text = shownMenuText(*action);
            // An exact match replaces an earlier first-word match, and a first-word match never
            // replaces anything. A title with a space in it must match exactly.
            if (text == title || (!found && text.startsWith(title + QLatin1Char(' ')) && !title.contains(QLatin1Char(' '))))
                found = action;
        }
        if (!found)
            return nullptr;
        if (found->menu()) {
            // Sent before the actions are read, or a menu that fills itself at this signal would
            // be searched while empty or stale.
            emit found->menu()->aboutToShow();
            actions = found->menu()->actions();
        }
    }
    return found;
}

QPoint sliderHandleCenter(const QSlider &slider)
{
    // The style works out the handle's place from the range and position in this option, so they
    // are copied from the slider.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
}

} // namespace qmd::test
