#pragma once
// The inspector's colour well: a swatch of the colour on a recessed rounded square that opens
// the colour chooser, without an opacity channel, when clicked. Every colour the chooser
// moves to is a pick; the owner decides what a pick changes.

#include <QAbstractButton>
#include <QColorDialog>
#include <QColor>
#include <QPointer>


namespace qmd {

class ColorWellButton : public QAbstractButton {
    Q_OBJECT
public:
    // `title` names the chooser and is the well's accessible name.
    ColorWellButton(const QString &title, int side, QWidget *parent = nullptr);

    QColor color() const { return color_; }
    // Shows the colour; emits nothing.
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
    int side_;
    QPointer<QColorDialog> chooser_;
};

} // namespace qmd
