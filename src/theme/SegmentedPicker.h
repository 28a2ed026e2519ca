#pragma once
// A picker shown as a row of joined, checkable segments: the chosen one in the accent
// colour, the others on the well colour, following the widget's palette.

#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace qmd {

// `selected` is the index of the chosen segment.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QString &label, const QStringList &titles, int selected, QWidget *parent = nullptr);

    int selected() const;
    void setSelected(int index);
    QToolButton *segment(int index) const;

signals:
    void selectedChanged(int index);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    QButtonGroup *group_;
};

} // namespace qmd
