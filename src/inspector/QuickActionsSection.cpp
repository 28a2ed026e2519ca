/*
 * Builds the buttons of the section and wires each one to the action its owner passed in. A local
 * helper makes a button, connects it and puts it in a row, and the constructor decides from the
 * given actions which buttons and rows exist. The section keeps no state beyond the button
 * pointers, so what is shown is settled once, at construction.
 */
#include "inspector/QuickActionsSection.h"

#include "theme/UxButtons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qmd {

namespace {

UxSecondaryButtonStyle *actionButton(QHBoxLayout *row, const QString &title, const QString &symbol,
                                     Theme::DynamicColor tint, std::function<void()> action)
{
    // Made without a parent: the button gets one when its row is added to the stack, which belongs
    // to the content widget.
    auto *button = new UxSecondaryButtonStyle(title, tint);
    button->setSymbol(symbol);
    button->setAccessibleName(title);
    // The connection owns the action and ends with the button.
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
    // Equal stretch: the buttons of a row share its width equally.
    row->addWidget(button, 1);
    return button;
}

} // namespace

QuickActionsSection::QuickActionsSection(std::function<void()> onDuplicate, std::function<void()> onDelete,
                                         std::function<void()> onForward, std::function<void()> onBackward,
                                         QWidget *parent)
    : UxSection(QStringLiteral("Quick Actions"), new QWidget, parent)
{
    auto *stack = new QVBoxLayout(content());
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    if (onDuplicate)
        duplicate_ = actionButton(first, QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"),
                                  Theme::textPrimary, std::move(onDuplicate));
    // Calling an empty std::function throws, so a missing delete action becomes one that does
    // nothing and the button can still be clicked.
    delete_ = actionButton(first, QStringLiteral("Delete"), QStringLiteral("trash"), Theme::danger,
                           onDelete ? std::move(onDelete) : [] {});
    stack->addLayout(first);
    // Tested before either action is moved from below.
    if (onForward || onBackward) {
        auto *second = new QHBoxLayout;
        second->setSpacing(8);
        if (onForward)
            forward_ = actionButton(second, QStringLiteral("Bring Forward"),
                                    QStringLiteral("square.3.layers.3d.top.filled"), Theme::textPrimary,
                                    std::move(onForward));
        if (onBackward)
            backward_ = actionButton(second, QStringLiteral("Send Backward"),
                                     QStringLiteral("square.3.layers.3d.bottom.filled"), Theme::textPrimary,
                                     std::move(onBackward));
        stack->addLayout(second);
    }
}

} // namespace qmd
