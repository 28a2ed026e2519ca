#pragma once
// The inspector's colour well: a swatch of the colour on a recessed rounded card that opens
// the colour chooser when clicked. The chooser stays open beside the window like a colour
// panel, and every colour it moves to is a pick; the owner decides what a pick changes. OK
// keeps the last pick, Cancel picks the colour the chooser opened with again.
// Only wells of colours that carry an opacity show the chooser's opacity channel.

#include <QAbstractButton>
#include <QColor>
#include <QColorDialog>
#include <QPointer>

namespace qmd {

class ColorWellButton : public QAbstractButton {
    Q_OBJECT
public:
    // `title` names the chooser and is the well's accessible name.
    ColorWellButton(const QString &title, QSize size, bool withOpacity = false, QWidget *parent = nullptr);

    QColor color() const { return color_; }
    // Shows the colour (and moves an open chooser to it); emits nothing.
    void setColor(const QColor &color);
    // The open chooser, if any.
    QColorDialog *chooser() const { return chooser_; }

    QSize sizeHint() const override;

signals:
    void colorPicked(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openChooser();

    QColor color_ = Qt::white;
    QSize size_;
    bool withOpacity_;
    QPointer<QColorDialog> chooser_;
    QColor openedWith_;
};

} // namespace qmd
