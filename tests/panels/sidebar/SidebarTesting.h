#pragma once
// Finding the sidebar's rows the way a person sees them (by their titles) and clicking them.

#include "panels/NavRow.h"
#include "panels/SidebarView.h"
#include "support/WidgetTesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace qmd::test {

// The first widget of type T under `root` whose accessible name is `name`; null when none.
template <typename T>
T *findNamed(const QWidget *root, const QString &name)
{
    for (T *widget : root->findChildren<T *>()) {
        if (widget->accessibleName() == name)
            return widget;
    }
    return nullptr;
}

// The visible row buttons of the sidebar (command rows, sub-group headers, sub-rows and
// compact menus) by title, top to bottom.
inline QStringList rowTitles(const SidebarView &sidebar)
{
    QList<QAbstractButton *> buttons;
    for (QAbstractButton *button : sidebar.findChildren<QAbstractButton *>()) {
        if (button->isVisibleTo(&sidebar) && !qobject_cast<InfoIcon *>(button))
            buttons << button;
    }
    std::sort(buttons.begin(), buttons.end(), [&sidebar](QAbstractButton *a, QAbstractButton *b) {
        return a->mapTo(&sidebar, QPoint()).y() < b->mapTo(&sidebar, QPoint()).y();
    });
    QStringList titles;
    for (QAbstractButton *button : buttons)
        titles << button->accessibleName();
    return titles;
}

inline void clickRow(const SidebarView &sidebar, const QString &title)
{
    auto *row = findNamed<QAbstractButton>(&sidebar, title);
    ASSERT_TRUE(row) << title.toStdString();
    // A sub-group's entries are clickable once their reveal has run.
    ASSERT_TRUE(QTest::qWaitFor([row] { return row->isVisible() && row->height() >= row->sizeHint().height(); }))
        << title.toStdString();
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 3, row->height() / 2));
}

// Presses a compact sub-group and picks `item` from its menu as a person would; the menu's
// titles in order are returned.
inline QStringList pickFromMenu(const SidebarView &sidebar, const QString &group, const QString &item)
{
    auto *button = findNamed<QToolButton>(&sidebar, group);
    EXPECT_TRUE(button) << group.toStdString();
    if (!button)
        return {};
    QStringList titles;
    bool picked = false;
    // The menu runs its own loop while open: it is answered from a timer.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions()) {
            titles << shownMenuText(*action);
            if (shownMenuText(*action) == item) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                picked = true;
            }
        }
        if (!picked)
            menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    drainMainQueue();
    EXPECT_TRUE(picked || item.isEmpty()) << item.toStdString();
    return titles;
}

} // namespace qmd::test
