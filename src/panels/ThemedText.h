#pragma once
// A line or a paragraph of text painted in a theme colour role, resolved with the widget's
// own appearance at paint time, so light and dark follow without per-view code. Wrapped
// text reports the height it needs for a width and is never cut off in height.

#include "theme/Theme.h"

#include <QWidget>

namespace qmd {

class ThemedText : public QWidget {
    Q_OBJECT
public:
    ThemedText(const QString &text, const QFont &font, Theme::DynamicColor role, bool wraps = false,
               QWidget *parent = nullptr);

    QString text() const { return text_; }
    Theme::DynamicColor role() const { return role_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wraps_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int textFlags() const;

    QString text_;
    Theme::DynamicColor role_;
    bool wraps_;
};

} // namespace qmd
