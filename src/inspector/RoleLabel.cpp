#include "inspector/RoleLabel.h"

#include <QEvent>

namespace qmd {

namespace {

// Watches the widget's own palette changes: by then its palette holds the inherited
// appearance, which a parent's change event would still see as the old one.
class RoleKeeper : public QObject {
public:
    RoleKeeper(QWidget *widget, QPalette::ColorRole role, Theme::DynamicColor colour)
        : QObject(widget), widget(widget), role(role), colour(colour)
    {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget && event->type() == QEvent::PaletteChange)
            apply();
        return false;
    }

private:
    // Only a different colour is set, so the change this makes ends here.
    void apply()
    {
        const QColor resolved = colour.resolve(widget);
        QPalette palette = widget->palette();
        if (palette.isBrushSet(QPalette::Active, role) && palette.color(role) == resolved)
            return;
        palette.setColor(role, resolved);
        widget->setPalette(palette);
    }

    QWidget *widget;
    QPalette::ColorRole role;
    Theme::DynamicColor colour;
};

} // namespace

void keepColourRole(QWidget *widget, QPalette::ColorRole role, Theme::DynamicColor colour)
{
    new RoleKeeper(widget, role, colour);
}

RoleLabel::RoleLabel(const QString &text, const QFont &font, Theme::DynamicColor colour, QWidget *parent)
    : QLabel(text, parent)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    keepColourRole(this, QPalette::WindowText, colour);
}

void RoleLabel::setWraps(bool wraps)
{
    setWordWrap(wraps);
    QSizePolicy policy(wraps ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    if (wraps)
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QSize RoleLabel::minimumSizeHint() const
{
    if (!wordWrap())
        return QLabel::minimumSizeHint();
    return {1, fontMetrics().height()};
}

} // namespace qmd
