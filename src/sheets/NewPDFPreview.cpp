/*
 * Draws one page of the configured document and shows it either fitted into the column or at one
 * pixel per point. A change of configuration or mode ends in refresh, which renders the image for
 * the current mode, updates both views and rewrites the size line. The fitted view holds no image
 * of its own: it reads the preview's image when it paints, so it has to be told to repaint after a
 * render. When the configuration yields no page, the image is null and the views show the reason
 * in its place.
 */
#include "sheets/NewPDFPreview.h"

#include "platform/pdf/PdfPage.h"
#include "sheets/FormControls.h"
#include "theme/CardStyles.h"
#include "theme/Theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// The insets apply on each side, so the fitted area is 52 pixels smaller than its widget in both
// directions.
constexpr int kFittedInset = 26;
constexpr int kActualInset = 24;

// The page fitted into the backdrop, aspect kept, on white with a soft shadow; the missing
// page's text in its place when there is no page.
class FittedPage : public QWidget {
public:
    // The preview is kept by reference and must outlive this widget, which it does as an ancestor
    // in the widget tree.
    explicit FittedPage(const NewPDFPreview &preview, QWidget *parent) : QWidget(parent), preview_(preview) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedShape(rect(), 12), Theme::previewBackdrop().resolve(this));
        const QImage image = preview_.image();
        const QRectF area = QRectF(rect()).adjusted(kFittedInset, kFittedInset, -kFittedInset, -kFittedInset);
        // The area is empty once the widget is 52 pixels or less in either direction; there is
        // then no room to scale a page into.
        if (image.isNull() || area.isEmpty()) {
            painter.setPen(QColor(255, 255, 255, 204));
            painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, preview_.missingText());
            return;
        }
        // The smaller ratio wins: a 340 × 480 image in a 288 × 400 area is scaled by 400 / 480 to
        // about 283 × 400, then centred.
        QSizeF fitted = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        // The shadow is painted before the page, one pixel larger all round and two lower, so only
        // its rim stays visible.
        painter.fillRect(target.translated(0, 2).adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 77));
        painter.fillRect(target, Qt::white);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    }

private:
    const NewPDFPreview &preview_;
};

QToolButton *toggleChip(const QString &title, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(title);
    button->setAccessibleName(title);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFont(Theme::systemFont(12, QFont::DemiBold));
    return button;
}

} // namespace

QString formatInches(double points)
{
    // The number is written with a point whatever the locale, which the trimming below relies on.
    // 612 points give "8.50" and then "8.5"; 720 give "10.00", where the zeros are cut back to
    // "10." and the point goes last. As the point stops the loop, the zero of 10 is kept.
    QString text = QString::number(points / 72, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString pageDescription(const NewPDFConfiguration &configuration)
{
    const Size size = configuration.pageSize();
    const QString name = rawValue(configuration.pageSizePreset);
    const auto whole = [](double value) { return QString::number(qlonglong(std::round(value))); };
    // The inches come from the unrounded points: a width of 595.28 reads 8.27 in and 595 pt.
    return QStringLiteral("%1 \u2022 %2 \u00d7 %3 in (%4 \u00d7 %5 pt)")
        .arg(name, formatInches(size.width), formatInches(size.height), whole(size.width), whole(size.height));
}

QString missingPageText(const NewPDFConfiguration &configuration)
{
    // Density is asked first; whatever else prevents a page is reported as a bad size. The answer
    // means something only when there is no page.
    if (configuration.isPatternTooDense())
        return QStringLiteral("Too many lines or dots for this page: choose a wider spacing or a smaller page.");
    return QStringLiteral("Invalid page size");
}

NewPDFPreview::NewPDFPreview(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(roleText(QStringLiteral("Preview"), Theme::systemFont(17, QFont::Bold), Theme::textPrimary, false, this));
    header->addStretch(1);
    auto *toggle = new QWidget(this);
    auto *toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(2);
    // The group is exclusive, so checking one chip unchecks the other.
    auto *chips = new QButtonGroup(this);
    auto *page = toggleChip(QStringLiteral("Page"), toggle);
    auto *actual = toggleChip(QStringLiteral("Actual Size"), toggle);
    chips->addButton(page);
    chips->addButton(actual);
    page->setChecked(true);
    toggleRow->addWidget(page);
    toggleRow->addWidget(actual);
    pageButton_ = page;
    actualButton_ = actual;
    // The chips are connected through clicked, which setChecked does not emit, so refresh can set
    // them without calling back into setShowActualSize.
    connect(page, &QAbstractButton::clicked, this, [this] { setShowActualSize(false); });
    connect(actual, &QAbstractButton::clicked, this, [this] { setShowActualSize(true); });
    header->addWidget(cardBackground(toggle, 10, this));
    column->addLayout(header);

    auto *area = new QWidget(this);
    modes_ = new QStackedLayout(area);
    fitted_ = new FittedPage(*this, area);
    scroll_ = new QScrollArea(area);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setFrameShape(QFrame::NoFrame);
    actual_ = new QLabel(scroll_);
    actual_->setAlignment(Qt::AlignCenter);
    actual_->setContentsMargins(kActualInset, kActualInset, kActualInset, kActualInset);
    // The scroll area does not resize its widget, so the label keeps its own size and refresh has
    // to adjust it after a change of content.
    scroll_->setWidget(actual_);
    modes_->addWidget(fitted_);
    modes_->addWidget(scroll_);
    column->addWidget(area, 1);

    description_ = new QLabel(this);
    description_->setFont(Theme::systemFont(11, QFont::Medium));
    column->addWidget(description_, 0, Qt::AlignHCenter);
    // This must stay last, as refresh touches the widgets created above.
    refresh();
}

void NewPDFPreview::setConfiguration(const NewPDFConfiguration &configuration)
{
    configuration_ = configuration;
    refresh();
}

void NewPDFPreview::setShowActualSize(bool actual)
{
    if (actual == showActualSize_)
        return;
    // The mode is stored and drawn before the signal, so a slot finds the new image already in
    // place.
    showActualSize_ = actual;
    refresh();
    emit showActualSizeChanged(actual);
}

QString NewPDFPreview::missingText() const
{
    return missingPageText(configuration_);
}

QString NewPDFPreview::description() const
{
    return description_->text();
}

// Only the branch on screen renders; the fitted image is 480 pixels on its longer side and
// the actual-size one at most 4000 × 4000 pixels (64 MB), whatever the page size.
void NewPDFPreview::refresh()
{
    // An exclusive group ignores unchecking its checked button. When switching to actual size this
    // line therefore has no effect, and it is checking the other chip on the next line that clears
    // this one.
    pageButton_->setChecked(!showActualSize_);
    actualButton_->setChecked(showActualSize_);
    // Clearing first means that a configuration without a page leaves a null image, not the
    // previous page.
    image_ = {};
    if (const std::shared_ptr<PdfPage> page = configuration_.previewPage()) {
        const Rect bounds = page->bounds(PdfDisplayBox::Media);
        // This size is used only for a fitted page whose bounds have no area, where a scale cannot
        // be worked out.
        QSize size(200, 260);
        if (showActualSize_) {
            // Each side is capped on its own before rounding: 595.28 × 841.89 points give 595 ×
            // 842 pixels, and 5000 × 1000 give 4000 × 1000. The lower bound of 1 keeps a very thin
            // page from getting an empty image.
            size = QSize(std::max(1, int(std::lround(std::min(bounds.width(), double(kActualSideCap))))),
                         std::max(1, int(std::lround(std::min(bounds.height(), double(kActualSideCap))))));
        } else if (bounds.width() > 0 && bounds.height() > 0) {
            // For 595.28 × 841.89 points the scale is 480 / 841.89, about 0.57, which gives 339 ×
            // 480 pixels.
            const double s = kFittedSide / std::max(bounds.width(), bounds.height());
            size = QSize(std::max(1, int(std::lround(bounds.width() * s))), std::max(1, int(std::lround(bounds.height() * s))));
        }
        image_ = page->thumbnail(size, PdfDisplayBox::Media);
        // At actual size the frame is exactly the capped sides, even where the cap changed
        // the page's aspect.
        if (showActualSize_ && !image_.isNull() && image_.size() != size)
            image_ = image_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The colours are resolved again on each refresh, so they match the palette in force at that
    // time.
    QPalette backdrop = scroll_->palette();
    backdrop.setColor(QPalette::Window, Theme::previewBackdrop().resolve(this));
    scroll_->setPalette(backdrop);
    scroll_->viewport()->setPalette(backdrop);
    scroll_->viewport()->setAutoFillBackground(true);
    actual_->setPalette(backdrop);
    if (showActualSize_ && !image_.isNull()) {
        actual_->setPixmap(QPixmap::fromImage(image_));
    } else {
        // A label holds either a pixmap or text. In fitted mode both are left empty, so the hidden
        // view does not hold on to a large actual-size pixmap.
        actual_->setPixmap({});
        actual_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 204);"));
        actual_->setText(showActualSize_ ? missingText() : QString());
    }
    // The new size takes in the content and the margins around it, and from it the scroll area
    // works out its range.
    actual_->adjustSize();
    modes_->setCurrentWidget(showActualSize_ ? static_cast<QWidget *>(scroll_) : fitted_);
    // Switching to the widget that is already current repaints nothing, so a new image needs this
    // request.
    fitted_->update();
    QPalette text = description_->palette();
    text.setColor(QPalette::WindowText, Theme::textSecondary.resolve(this));
    description_->setPalette(text);
    // The line is made from the configuration, not from the page, so it is also there when no page
    // could be drawn.
    description_->setText(pageDescription(configuration_));
}

} // namespace qmd
