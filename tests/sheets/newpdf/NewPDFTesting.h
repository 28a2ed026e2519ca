#pragma once
// Driving the "Create PDF" sheet as a person does: clicks, pop-up choices by the arrow keys,
// and the marks a picture of a page shows.
#include "support/WidgetTesting.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace qmd::test {

inline void clickButton(QAbstractButton *button)
{
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    drainMainQueue();
}

inline void chooseByKeys(QComboBox *menu, const QString &title)
{
    const int target = menu->findText(title);
    ASSERT_GE(target, 0) << title.toStdString();
    while (menu->currentIndex() != target)
        QTest::keyClick(menu, menu->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    drainMainQueue();
}

// Pixels darker than the paper within `area` of the image.
inline int darkPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += qGray(image.pixel(x, y)) < 240;
    return count;
}

} // namespace qmd::test
