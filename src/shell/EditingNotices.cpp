/*
 * Shows up to three strips above the page, two warnings and a hint, from the state of the
 * workspace. Each change signal runs refresh(), which sets all three: the warnings appear at once,
 * while the text from hintText() slides in and out through showHint(). When the rewrite notice
 * goes up, noteReportedStep() remembers the document and its content revision, and the strip's
 * Undo works only as long as reportedStepIsLast() finds both unchanged. Each strip fits its own
 * height to its wrapped message.
 */
#include "shell/EditingNotices.h"

#include "canvas/MarkupPDFView.h"
#include "panels/ThemedText.h"
#include "platform/dispatch/MainQueue.h"
#include "theme/SymbolImage.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace qmd {

namespace {

// No value means that the tool has nothing to explain, and the hint strip then goes away.
std::optional<QString> toolHint(AnnotationTool tool)
{
    using T = AnnotationTool;
    switch (tool) {
    case T::text:
        return QStringLiteral("Hover over any text, picture or shape to see what's editable, then click or "
                              "double-click it. Return applies, Shift+Return adds a new line, Esc cancels.");
    case T::highlight: return QStringLiteral("Select text on the page, then click Highlight to apply it.");
    case T::draw: return QStringLiteral("Draw anywhere on the page.");
    case T::rectangle:
    case T::circle:
    case T::arrow:
    case T::straightLine: return QStringLiteral("Drag on the page to draw the shape.");
    case T::textBox:
        return QStringLiteral("Type directly on the page. Return finishes, Shift+Return adds a new line. Press "
                              "Ctrl+T to add another text box.");
    case T::image: return QStringLiteral("Press Ctrl+I to add an image.");
    case T::select:
    case T::hand:
    case T::underline:
    case T::strike:
    case T::squiggly: return std::nullopt;
    }
    // Reached only by a value that no case names. The switch has no default, so a compiler can
    // warn when a new tool is left out.
    return std::nullopt;
}

class StripSymbol : public QWidget {
public:
    StripSymbol(const QString &symbol, Theme::DynamicColor color) : symbol_(symbol), color_(color)
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, rect(), symbol_, color_.resolve(this));
    }

private:
    QString symbol_;
    Theme::DynamicColor color_;
};

} // namespace

// A placement hint wins over everything else, even an open popover. The popover silences only the
// text and text box tools: with the draw tool selected, its hint stays.
std::optional<QString> hintText(const AppState &appState)
{
    if (appState.placementHint())
        return appState.placementHint();
    const AnnotationTool tool = appState.selectedTool();
    if ((tool == AnnotationTool::text || tool == AnnotationTool::textBox) && appState.isEditTextPopoverOpen())
        return std::nullopt;
    return toolHint(tool);
}

void startImageImport(AppState &appState)
{
    // The tool is selected whether or not an import can start. If the active view is missing or of
    // another kind, the cast gives null and only the tool changes.
    appState.setSelectedTool(AnnotationTool::image);
    if (auto *canvas = qobject_cast<MarkupPDFView *>(appState.activePDFView()))
        canvas->addImageFromFile();
}

// ---------------------------------------------------------------------------------------

NoticeStrip::NoticeStrip(Look look, const QString &symbol, QWidget *parent) : QWidget(parent), look_(look)
{
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(14, 9, 14, 9);
    row_->setSpacing(8);
    row_->addWidget(new StripSymbol(symbol, look == Look::warning ? Theme::warning : Theme::accent), 0,
                    Qt::AlignVCenter);
    messageHolder_ = new QWidget(this);
    auto *holder = new QVBoxLayout(messageHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    // The message's room changes with the buttons beside it too, not only with the strip.
    messageHolder_->installEventFilter(this);
    row_->addWidget(messageHolder_, 1);
    row_->addSpacing(8);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void NoticeStrip::setMessage(const QString &message)
{
    // refresh() sets the hint's message at each workspace change, so an unchanged text must not
    // rebuild the label.
    if (message_ && message_->text() == message)
        return;
    // Deleting a widget also takes it out of its layout, so the holder contains one message at a
    // time. On the first call the pointer is null and this does nothing.
    delete message_;
    message_ = new ThemedText(message, Theme::systemFont(12, QFont::Normal), Theme::textPrimary, true, messageHolder_);
    message_->setAccessibleName(message);
    messageHolder_->layout()->addWidget(message_);
    fitMessageHeight();
}

// The message wraps onto as many lines as its width needs and is never cut: rows do not
// pass the height-for-width question on, so the strip asks it whenever its width changes.
void NoticeStrip::fitMessageHeight()
{
    // The holder can be resized before a message is set.
    if (!message_)
        return;
    // The holder's width is the message's room; before the first layout it has none yet.
    const int width = messageHolder_->width() > 0 ? messageHolder_->width() : message_->sizeHint().width();
    message_->setFixedHeight(message_->heightForWidth(width));
}

bool NoticeStrip::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches: the event is passed on below, so the holder still handles its own resize.
    // Fixing the message's height may resize the holder once more, but for an unchanged width the
    // height comes out the same and the chain ends.
    if (watched == messageHolder_ && event->type() == QEvent::Resize)
        fitMessageHeight();
    return QWidget::eventFilter(watched, event);
}

void NoticeStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitMessageHeight();
}

QString NoticeStrip::message() const
{
    return message_ ? message_->text() : QString();
}

QPushButton *NoticeStrip::addButton(const QString &title)
{
    auto *button = new QPushButton(title, this);
    button->setFont(Theme::systemFont(11, QFont::Normal));
    // Keeps Return from pressing the button when the strip stands in a dialog.
    button->setAutoDefault(false);
    button->setAccessibleName(title);
    addButton(button);
    return button;
}

void NoticeStrip::addButton(QWidget *button)
{
    // Goes to the end of the row, so buttons stand from left to right in the order they are added,
    // as Undo and then Dismiss do.
    row_->addWidget(button, 0, Qt::AlignVCenter);
}

void NoticeStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A warning's colour is thinned to 14 percent opacity, so that it tints the strip behind the
    // text; the hint's soft accent is used as it is.
    QColor fill = look_ == Look::warning ? Theme::warning.resolve(this) : Theme::accentSoft.resolve(this);
    if (look_ == Look::warning)
        fill.setAlphaF(0.14f);
    painter.fillRect(rect(), fill);
}

// ---------------------------------------------------------------------------------------

EditingNotices::EditingNotices(std::shared_ptr<AppState> appState, QWidget *parent)
    : QWidget(parent), appState_(std::move(appState))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    cover_ = new NoticeStrip(NoticeStrip::Look::warning, QStringLiteral("exclamationmark.triangle.fill"), this);
    cover_->setMessage(kCoverModeMessage);
    coverDismiss_ = cover_->addButton(QStringLiteral("Dismiss"));
    connect(coverDismiss_, &QPushButton::clicked, this, [this] { appState_->setCoverModeNotice(false); });
    stack->addWidget(cover_);

    rewrite_ = new NoticeStrip(NoticeStrip::Look::warning, QStringLiteral("info.circle.fill"), this);
    rewrite_->setMessage(kRewriteMessage);
    rewriteUndo_ = rewrite_->addButton(QStringLiteral("Undo"));
    rewriteDismiss_ = rewrite_->addButton(QStringLiteral("Dismiss"));
    connect(rewriteUndo_, &QPushButton::clicked, this, &EditingNotices::undoReportedStep);
    connect(rewriteDismiss_, &QPushButton::clicked, this, [this] { appState_->setRewriteNotice(false); });
    stack->addWidget(rewrite_);

    hint_ = new NoticeStrip(NoticeStrip::Look::hint, QStringLiteral("info.circle"), this);
    addImage_ = new UxPrimaryButtonStyle(QStringLiteral("Add Image"), hint_);
    addImage_->setFont(Theme::systemFont(11, QFont::DemiBold));
    addImage_->setAccessibleName(QStringLiteral("Add Image"));
    hint_->addButton(addImage_);
    connect(addImage_, &QAbstractButton::clicked, this, [this] { startImageImport(*appState_); });
    stack->addWidget(hint_);
    hint_->hide();
    // The strip takes ownership of the effect, so hintFade_ is valid only as long as hint_ is.
    hintFade_ = new QGraphicsOpacityEffect(hint_);
    hint_->setGraphicsEffect(hintFade_);
    hintMove_ = new QVariantAnimation(this);
    hintMove_->setDuration(kHintDuration);
    hintMove_->setEasingCurve(QEasingCurve::InOutQuad);
    // The share of the strip's own height, asked each step: its wrapped message settles its
    // height only once the strip has its width.
    connect(hintMove_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The value runs between 0 (gone) and 1 (fully open). Halfway, a strip whose hint is 41
        // high is limited to 21, as 20.5 is rounded up, and drawn at half opacity.
        const double shown = value.toDouble();
        hint_->setMaximumHeight(int(std::ceil(shown * hint_->sizeHint().height())));
        hintFade_->setOpacity(shown);
    });
    // Hides the strip only if hidden is still the wanted state. The height limit is lifted in
    // either case, or a longer message set later would be cut at the old height.
    connect(hintMove_, &QAbstractAnimation::finished, this, [this] {
        if (!hintShown_)
            hint_->hide();
        hint_->setMaximumHeight(QWIDGETSIZE_MAX);
    });

    connect(appState_.get(), &AppState::rewriteNoticeChanged, this, [this] {
        // The signal also comes when the notice is taken down, which must not record a new step.
        if (appState_->rewriteNotice())
            noteReportedStep();
    });
    // Every change of the workspace (its document's history included) may end a strip or
    // make the reported step no longer the last one.
    connect(appState_.get(), &AppState::changed, this, &EditingNotices::refresh);
    // The notice may already be up when this view is created, and no signal would come for it
    // then.
    if (appState_->rewriteNotice())
        noteReportedStep();
    refresh();
}

void EditingNotices::noteReportedStep()
{
    // Forgets the last step first, so Undo cannot apply to an earlier edit while the new revision
    // is still to be read.
    reportedRevision_.reset();
    reportedTab_.reset();
    // The edit registers its step in the same turn as it raises the notice, before or after.
    const QPointer<EditingNotices> self(this);
    // Queued so that the revision is read after the edit has registered its step in either order;
    // read at once, it could be the one before the edit. The view may be destroyed before the
    // block runs, hence the guarded pointer.
    MainQueue::async([self] {
        if (!self)
            return;
        if (const std::shared_ptr<PDFTabDocument> tab = self->appState_->activeTab()) {
            self->reportedTab_ = tab;
            self->reportedRevision_ = tab->history().contentRevision();
        }
        self->refresh();
    });
}

bool EditingNotices::reportedStepIsLast() const
{
    const std::shared_ptr<PDFTabDocument> tab = appState_->activeTab();
    // If revision 7 was recorded and another edit moves the document to 8, the answer is false. A
    // closed document gives null from lock(), which never equals the active tab, as that was
    // tested first.
    return tab && reportedRevision_ && tab == reportedTab_.lock() &&
           tab->history().contentRevision() == *reportedRevision_ && tab->history().canUndo();
}

void EditingNotices::undoReportedStep()
{
    // Asked again at the click, because an undo at the wrong moment would take back a step other
    // than the reported one.
    if (!reportedStepIsLast())
        return;
    appState_->undo();
    appState_->setRewriteNotice(false);
}

void EditingNotices::refresh()
{
    cover_->setVisible(appState_->coverModeNotice());
    rewrite_->setVisible(appState_->rewriteNotice());
    rewriteUndo_->setEnabled(reportedStepIsLast());
    const std::optional<QString> hint = hintText(*appState_);
    // Without a hint the old message stays in place, so the strip still carries its words while it
    // slides away.
    if (hint)
        hint_->setMessage(*hint);
    // Depends on the tool, not on the text: the button is also there when a placement hint
    // replaces the image tool's own.
    addImage_->setVisible(appState_->selectedTool() == AnnotationTool::image);
    showHint(hint.has_value());
}

void EditingNotices::showHint(bool shown)
{
    // refresh() calls this at every change; without the test each call would start the move again.
    if (shown == hintShown_)
        return;
    hintShown_ = shown;
    // From where a reversed move stands, so that a quick change back does not jump.
    const double from = hintMove_->state() == QAbstractAnimation::Running ? hintFade_->opacity() : (shown ? 0 : 1);
    // Must come after the opacity is read above, which depends on the running state. A move
    // stopped midway does not report finished, so the handler that hides the strip is not run for
    // it.
    hintMove_->stop();
    // Off screen there is nothing to animate, so the end state is set directly. The first
    // refresh() from the constructor takes this path, as the view is not visible yet.
    if (!isVisible()) {
        hint_->setVisible(shown);
        hintFade_->setOpacity(1);
        hint_->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // Needed for hiding as well: the strip has to stay visible while it shrinks, and the finished
    // handler hides it at the end.
    hint_->show();
    // If hiding is reversed at an opacity of 0.3, the move runs from 0.3 to 1, still over the full
    // duration.
    hintMove_->setStartValue(from);
    hintMove_->setEndValue(shown ? 1.0 : 0.0);
    hintMove_->start();
}

} // namespace qmd
