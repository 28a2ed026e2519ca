/*
 * Builds a section whose content slides open and shut under a header button. A click runs toggle,
 * which flips the state, turns the chevron and animates from the current progress to 1 or 0. Each
 * animation step reaches SectionReveal, which scales the height it reports to the layout by that
 * progress, while the content keeps its natural height and is clipped. Without content there is no
 * reveal, and a click only turns the chevron.
 */
#include "theme/UxSection.h"

#include "theme/SymbolImage.h"
#include "theme/Theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// The size hints and paintEvent all derive the chevron's side from this, so the room reserved
// matches what is drawn.
constexpr int chevronPointSize = 11;
constexpr int headerSpacing = 8;
constexpr int revealMilliseconds = 150;

// The header row: the title at the leading edge, the chevron at the trailing edge; the
// whole row, the empty middle included, is one button.
class SectionHeader : public QAbstractButton {
public:
    SectionHeader(const QString &title, QWidget *parent) : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setFont(Theme::titleFont());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
    }

    void setExpanded(bool isExpanded)
    {
        expanded = isExpanded;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int chevron = symbolPixelSize(chevronPointSize);
        return {metrics.horizontalAdvance(text()) + headerSpacing + chevron, std::max(metrics.height(), chevron)};
    }

    // Reserves nothing for the title: in a narrow panel it is elided, down to nothing, while the
    // chevron stays whole.
    QSize minimumSizeHint() const override
    {
        const int chevron = symbolPixelSize(chevronPointSize);
        return {headerSpacing + chevron, sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme::Appearance appearance = Theme::appearanceOf(this);
        const int chevron = symbolPixelSize(chevronPointSize);
        // In a row narrower than the chevron and the gap the title area gets width 0, not a
        // negative one.
        const QRect titleArea(0, 0, std::max(0, width() - chevron - headerSpacing), height());
        painter.setFont(font());
        painter.setPen(Theme::textPrimary.resolve(appearance));
        painter.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font()).elidedText(text(), Qt::ElideRight, titleArea.width()));
        const QRectF chevronArea(width() - chevron, (height() - chevron) / 2.0, chevron, chevron);
        paintSymbol(painter, chevronArea, expanded ? u"chevron.up" : u"chevron.down",
                    Theme::textSecondary.resolve(appearance));
    }

    void changeEvent(QEvent *event) override
    {
        QAbstractButton::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange)
            update();
    }

private:
    bool expanded = true;
};

} // namespace

// Shows the top `progress` part of the content; the layout sees the revealed height, so
// the section grows and shrinks smoothly while the content keeps its natural layout.
class SectionReveal : public QWidget {
public:
    SectionReveal(QWidget *content, QWidget *parent) : QWidget(parent), content(content)
    {
        content->setParent(this);
        // No layout manages the content here, so placeContent sets its geometry by hand. The
        // filter catches the LayoutRequest the content receives when its inner layout changes.
        content->installEventFilter(this);
        setSizePolicy(content->sizePolicy());
        followContent();
    }

    QWidget *contentWidget() const { return content; }
    qreal progress() const { return shown; }

    void setProgress(qreal progress)
    {
        // Kept within 0 to 1, because 1 is the mark for fully open in followContent and
        // placeContent, and a negative value would give a negative height.
        shown = std::clamp(progress, 0.0, 1.0);
        followContent();
    }

    // Only the height follows the progress: a hint of 200 × 80 at 0.5 is reported as 200 × 40.
    QSize sizeHint() const override { return revealed(naturalSize()); }
    QSize minimumSizeHint() const override { return revealed(minimumContentSize()); }
    bool hasHeightForWidth() const override { return content->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return revealedHeight(content->heightForWidth(width)); }

protected:
    void resizeEvent(QResizeEvent *) override { placeContent(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == content && event->type() == QEvent::LayoutRequest)
            followContent();
        return QWidget::eventFilter(watched, event);
    }

private:
    // What a layout would give the content: its hint, within its own minimum and maximum.
    QSize naturalSize() const
    {
        // The maximum is applied after the minimum and so wins when they conflict. An invalid hint
        // of -1 × -1 ends up as the minimum size.
        return content->sizeHint()
            .expandedTo(minimumContentSize())
            .boundedTo(content->maximumSize())
            .expandedTo(QSize(0, 0));
    }

    QSize minimumContentSize() const
    {
        const QSize hint = content->minimumSizeHint().expandedTo(QSize(0, 0));
        const QSize set = content->minimumSize();
        // Decided for each axis: a minimum set on the content replaces its hint, even a larger
        // one, and 0 counts as not set. A hint of 120 × 30 with a set minimum of 0 × 50 gives 120
        // × 50.
        return QSize(set.width() > 0 ? set.width() : hint.width(), set.height() > 0 ? set.height() : hint.height())
            .boundedTo(content->maximumSize());
    }

    int naturalHeight() const
    {
        // Content that wraps is measured at the width this widget has now, which is why a resize
        // has to place it again.
        const int height = content->hasHeightForWidth() ? content->heightForWidth(width()) : naturalSize().height();
        return std::max(height, minimumContentSize().height());
    }

    // Rounded up, so content with any height shows at least one pixel as soon as progress leaves
    // 0: 75 at 0.5 gives 38.
    int revealedHeight(int height) const { return int(std::ceil(std::max(0, height) * shown)); }
    QSize revealed(QSize size) const { return {size.width(), revealedHeight(size.height())}; }

    void followContent()
    {
        setMaximumWidth(content->maximumWidth());
        // While partly shown, the cap stops the layout from giving more than the revealed height.
        // At 1 the content's own maximum applies again.
        setMaximumHeight(shown >= 1.0 ? content->maximumHeight() : revealedHeight(naturalHeight()));
        updateGeometry();
        // Called directly as well, because no resize event comes when the layout leaves this
        // widget's size as it was.
        placeContent();
    }

    void placeContent()
    {
        // Fully shown, the content takes the height the layout gives; while moving it
        // keeps its natural height and is clipped.
        const int natural = naturalHeight();
        // The top stays at 0, so the lower part is what gets clipped: at progress 0.5, content 80
        // high shows its upper 40.
        content->setGeometry(0, 0, width(), shown >= 1.0 ? std::max(natural, height()) : natural);
    }

    // Must not be null, as the methods use it unchecked; the section creates a reveal only when it
    // has content.
    QWidget *content;
    qreal shown = 1.0;
};

UxSection::UxSection(const QString &title, QWidget *content, QWidget *parent)
    : QWidget(parent), titleText(title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    auto *headerButton = new SectionHeader(title, this);
    header = headerButton;
    layout->addWidget(header);
    if (content) {
        reveal = new SectionReveal(content, this);
        layout->addWidget(reveal);
    }

    animation = new QVariantAnimation(this);
    animation->setDuration(revealMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (reveal)
            reveal->setProgress(value.toReal());
    });
    // The signal also comes after opening, hence the test of the state. Hiding the reveal after a
    // close lets the layout drop the spacing above it too.
    connect(animation, &QVariantAnimation::finished, this, [this] {
        if (reveal && !expanded)
            reveal->hide();
    });
    connect(header, &QAbstractButton::clicked, this, &UxSection::toggle);
}

QWidget *UxSection::content() const
{
    return reveal ? reveal->contentWidget() : nullptr;
}

void UxSection::toggle()
{
    expanded = !expanded;
    // The member is declared with the base type because SectionHeader is local to this file; the
    // constructor stores nothing else in it, so the cast holds.
    static_cast<SectionHeader *>(header)->setExpanded(expanded);
    if (!reveal)
        return;
    animation->stop();
    const qreal target = expanded ? 1.0 : 0.0;
    // With the section off screen there is nothing to animate, so the end state is set at once,
    // including the hiding that the finished handler would do.
    if (!isVisible()) {
        reveal->setProgress(target);
        reveal->setVisible(expanded);
        return;
    }
    // The last close hid the reveal, so it has to be shown before it can grow.
    reveal->show();
    // Starting from the progress reached lets a click in mid-reveal turn back without a jump:
    // stopped at 0.4 while opening, it runs from 0.4 to 0.
    animation->setStartValue(reveal->progress());
    animation->setEndValue(target);
    animation->start();
}

void UxSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The rule lies inside the bottom margin, so the child widgets do not cover it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), Theme::divider.resolve(this));
}

void UxSection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange)
        update();
}

} // namespace qmd
