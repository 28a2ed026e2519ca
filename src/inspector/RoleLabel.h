#pragma once
// Inspector text and controls in theme colour roles. A kept role is resolved from the
// widget's own appearance now and again after every palette change of the widget, so
// light and dark follow without per-view code.

#include "theme/Theme.h"

#include <QLabel>
#include <QPalette>

namespace qmd {

// Keeps `role` of the widget's palette at `colour` for as long as the widget lives.
void keepColourRole(QWidget *widget, QPalette::ColorRole role, Theme::DynamicColor colour);

// A label whose text colour is a theme role.
class RoleLabel : public QLabel {
    Q_OBJECT
public:
    RoleLabel(const QString &text, const QFont &font, Theme::DynamicColor colour, QWidget *parent = nullptr);
    // Wrapped labels take the width they are given and grow in height.
    void setWraps(bool wraps);
    // A wrapped label's height follows its width (heightForWidth); its minimum is not the
    // height of one word per line.
    QSize minimumSizeHint() const override;
};

} // namespace qmd
