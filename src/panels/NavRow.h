#pragma once
// The sidebar's row views. A row is a plain button (no toolkit chrome) whose whole
// rectangle takes clicks; its label is a NavRowLabel (symbol, title, optional chevron) or
// a sub-row title, and an InfoIcon may sit over its trailing edge. Every info icon opens
// its own InfoPopover, a pop-up that closes when the user clicks elsewhere. Sizes are in
// points (logical pixels); colours are theme roles resolved at paint time. Main thread only.

#include "theme/Theme.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>
#include <optional>

namespace qmd {

class ThemedText;

// Symbol and title of a row, selected or not, compact (symbol only, centred) or regular.
class NavRowLabel : public QWidget {
    Q_OBJECT
public:
    NavRowLabel(const QString &icon, const QString &title, bool isSelected, bool isCompact,
                std::optional<QString> trailingChevron = std::nullopt, QWidget *parent = nullptr);

    QString icon() const { return icon_; }
    QString title() const { return title_; }
    bool isSelected() const { return isSelected_; }
    bool isCompact() const { return isCompact_; }
    const std::optional<QString> &trailingChevron() const { return trailingChevron_; }
    void setSelected(bool selected);
    void setTitle(const QString &title);
    void setTrailingChevron(std::optional<QString> chevron);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString icon_;
    QString title_;
    bool isSelected_;
    bool isCompact_;
    std::optional<QString> trailingChevron_;
};

// The help pop-up of an info icon: the title over the wrapped text, 270 wide.
class InfoPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 270;
    InfoPopover(const QString &title, const QString &text, QWidget *parent = nullptr);
    ThemedText *titleText() const { return title_; }
    ThemedText *bodyText() const { return text_; }

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    ThemedText *title_;
    ThemedText *text_;
};

// The round "i" of a row: a click shows or hides the row's help pop-over, which opens to
// the right of the icon.
class InfoIcon : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 22;
    InfoIcon(const QString &title, const QString &text, QWidget *parent = nullptr);

    bool isShown() const { return isShown_; }
    void setShown(bool shown);
    InfoPopover *popover() const { return popover_; }

    QSize sizeHint() const override { return {kSide, kSide}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString title_;
    QString text_;
    bool isShown_ = false;
    QPointer<InfoPopover> popover_;
};

// A plain button filled by one content widget, with an optional info icon over its trailing
// edge, `infoTrailing` points from it and centred vertically.
class RowButton : public QAbstractButton {
    Q_OBJECT
public:
    RowButton(QWidget *content, const QString &accessibleTitle, QWidget *parent = nullptr);

    QWidget *content() const { return content_; }
    InfoIcon *infoIcon() const { return info_; }
    void addInfoIcon(const QString &title, const QString &text, int infoTrailing);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeInfoIcon();

    QWidget *content_;
    InfoIcon *info_ = nullptr;
    int infoTrailing_ = 0;
};

// A command row: its label, the info icon 10 from the trailing edge (regular), or the
// tooltip "title — info" (compact).
class NavRow : public RowButton {
    Q_OBJECT
public:
    NavRow(const QString &icon, const QString &title, const QString &info, bool isSelected, bool isCompact,
           std::function<void()> action, QWidget *parent = nullptr);
    NavRowLabel *label() const { return label_; }

private:
    NavRowLabel *label_;
};

// "title — info": the tooltip of compact rows and menus.
QString compactToolTip(const QString &title, const QString &info);

} // namespace qmd
