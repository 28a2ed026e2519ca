#pragma once
// A glyph button of the text formatting rows that shows an on state: the symbol in the accent
// colour on a soft accent rounded rectangle when on. A `raised` button (bold, italic) sits on
// a recessed outlined face when off; a flat one (alignment) on nothing.

#include "theme/Theme.h"

#include <QAbstractButton>

namespace qmd {

class FormatButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QSize frame;
        qreal radius;
        int symbolPoints;
        bool raised;
    };
    FormatButton(const QString &symbol, const QString &label, Look look, QWidget *parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on);
    QString symbol() const { return symbol_; }
    QSize sizeHint() const override { return look_.frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString symbol_;
    Look look_;
    bool on_ = false;
};

} // namespace qmd
