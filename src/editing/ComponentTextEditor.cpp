/*
 * Keeps a text field and its toolbar fitted over a page on the canvas, and separately wraps text
 * into lines at page size. Text edits refit at once and style changes through the main queue. A
 * refit restyles, measures, stores the bounds in page points and ends by repositioning, which
 * converts them to canvas pixels, so scrolling needs only that last step. The host and both
 * widgets are held by guarded pointers because they can go before the editor, and the layout
 * methods return early when one is missing.
 */
#include "editing/ComponentTextEditor.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/MarkupPDFView.h"
#include "canvas/StyleBar.h"
#include "editing/ComponentEditToolbar.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/PageIdentity.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// A device of 72 dots per inch, where a point is a pixel.
const QImage &pointDevice()
{
    // Built once, on first use. 2835 dots per metre × 0.0254 is about 72 dots per inch.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

} // namespace

QFont pageTextFont(StandardFontFamily family, bool bold, bool italic, double size)
{
    QFont face = font(family, bold, italic, size);
    face.setHintingPreference(QFont::PreferNoHinting);
    return face;
}

QStringList wrapTextLines(const QString &text, const QFont &font, double width)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    // The text "a\n\nb\n" splits into "a", "", "b", "" and loses the last piece, leaving three
    // lines with a blank one in the middle. A lone line break leaves one blank line.
    QStringList paragraphs = text.split(QLatin1Char('\n'));
    // A final line break ends the last paragraph rather than opening an empty one.
    if (text.endsWith(QLatin1Char('\n')))
        paragraphs.removeLast();
    QTextOption option;
    // A word wider than the line is broken inside. The editor's field uses the same wrap mode and
    // design metrics; changing them in one place only would make the lines differ from those seen
    // while editing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    for (const QString &paragraph : paragraphs) {
        // The layout takes its resolution from this device, so `width` is in points whatever the
        // screen. The cast is there because the constructor wants a non-const device.
        QTextLayout layout(paragraph, font, const_cast<QImage *>(&pointDevice()));
        layout.setTextOption(option);
        layout.beginLayout();
        // The width decides where a line ends, so it must be set before the next line is created.
        // An invalid line means the paragraph is used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(width);
        layout.endLayout();
        // A paragraph that yields no layout lines still takes up one blank line.
        if (layout.lineCount() == 0) {
            lines.append(QString());
            continue;
        }
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            QString fragment = paragraph.mid(line.textStart(), line.textLength());
            while (!fragment.isEmpty() && (fragment.front() == QLatin1Char('\r') || fragment.front() == QLatin1Char('\n')))
                fragment.remove(0, 1);
            while (!fragment.isEmpty() && (fragment.back() == QLatin1Char('\r') || fragment.back() == QLatin1Char('\n')))
                fragment.chop(1);
            // Trimmed after the break characters, so "a \r" becomes "a". Only plain spaces go;
            // tabs and no-break spaces stay.
            while (fragment.endsWith(QLatin1Char(' ')))
                fragment.chop(1);
            lines.append(fragment);
        }
    }
    return lines;
}

ComponentTextEditor::ComponentTextEditor(MarkupPDFView &host, std::shared_ptr<PdfPage> page,
                                         std::unique_ptr<ComponentEditState> state, const QString &text,
                                         const QColor &background, const Frame &frame)
    : page_(std::move(page)), state_(std::move(state)), background_(background), frame_(frame), host_(&host)
{
    textView_ = makeStyleField(host.viewport(), QStringLiteral("Edited text"), text);
    textView_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    textView_->document()->setUseDesignMetrics(true);
    // The padding comes from the root frame margins set in refit, which follow the zoom; a
    // document margin would add to them.
    textView_->document()->setDocumentMargin(0);
    // The opaque background hides the page's own words underneath while they are edited.
    const QColor accent = host.palette().color(QPalette::Highlight);
    textView_->setStyleSheet(QStringLiteral("QTextEdit { background-color: rgba(%1, %2, %3, %4); "
                                            "border: 1px solid rgba(%5, %6, %7, 204); }")
                                 .arg(background.red())
                                 .arg(background.green())
                                 .arg(background.blue())
                                 .arg(background.alpha())
                                 .arg(accent.red())
                                 .arg(accent.green())
                                 .arg(accent.blue()));
    // The filter sees key presses before the field does, so Return can be taken before it inserts
    // a line break.
    textView_->installEventFilter(this);

    toolbar_ = new ComponentEditToolbar(*state_, host.viewport());
    toolbar_->hide();
    // The callbacks and the queued refit can run after the editor is gone. They hold this guarded
    // pointer, which is then null, instead of a raw `this`.
    QPointer<ComponentTextEditor> self(this);
    toolbar_->onDone = [self] {
        if (self && self->requestCommit)
            self->requestCommit();
    };
    toolbar_->onCancel = [self] {
        if (self && self->requestCancel)
            self->requestCancel();
    };

    // The refit runs a turn later, as style changes arrive one control at a time.
    stateSubscription_ = connect(state_.get(), &ComponentEditState::changed, this, [self] {
        dispatchMainAsync([self] {
            if (self)
                self->refit();
        });
    });
    connect(textView_, &QTextEdit::textChanged, this, &ComponentTextEditor::refit);
}

ComponentTextEditor::~ComponentTextEditor()
{
    // The views are children of the viewport, not of this object, so they are deleted here. If the
    // viewport went first the pointers are already null and deleting them does nothing.
    QObject::disconnect(stateSubscription_);
    delete textView_;
    delete toolbar_;
}

QTextEdit *ComponentTextEditor::textView() const
{
    return textView_;
}

ComponentEditToolbar *ComponentTextEditor::toolbar() const
{
    return toolbar_;
}

QString ComponentTextEditor::text() const
{
    return textView_ ? textView_->toPlainText() : QString();
}

void ComponentTextEditor::attach()
{
    if (!host_ || !textView_ || !toolbar_)
        return;
    textView_->show();
    toolbar_->show();
    toolbar_->raise();
    refit();
    textView_->setFocus(Qt::OtherFocusReason);
    // With everything selected, the first character typed replaces the old text.
    textView_->selectAll();
}

void ComponentTextEditor::detach()
{
    if (textView_) {
        // Removed before hiding, so a detached field can no longer request a commit or cancel. Its
        // text stays readable, as the field is only hidden.
        textView_->removeEventFilter(this);
        textView_->hide();
    }
    if (toolbar_)
        toolbar_->hide();
}

void ComponentTextEditor::applyStyle(double pointSize)
{
    // View points are pixels of the canvas; the platform font is sized in points of the
    // screen's resolution.
    QFont face = pageTextFont(state_->family(), state_->isBold(), state_->isItalic(), pointSize);
    // On a 96 dpi screen, 24 view points become 24 × 72 / 96 = 18 points, which is 24 pixels
    // again. The floor is needed because Qt accepts only positive point sizes.
    face.setPointSizeF(std::max(0.1, pointSize * 72.0 / textView_->logicalDpiY()));
    applyTextFieldStyle(*textView_, face, state_->color(), state_->alignment());
}

void ComponentTextEditor::refit()
{
    if (!host_ || !textView_ || !toolbar_)
        return;
    // Restyling changes the document, which announces a text change that lands here again.
    if (refitting_)
        return;
    const QScopedValueRollback<bool> guard(refitting_, true);
    // The zoom divides the measured sizes below, so it must not reach zero.
    const double z = std::max(0.01, host_->scaleFactor());
    const double s = state_->fontSize();
    {
        // This silences the field during the restyle only. The frame margins set further down can
        // still announce a change, and refitting_ stops that one from recursing.
        const QSignalBlocker quiet(textView_);
        applyStyle(z * s);
    }
    QTextDocument *document = textView_->document();
    QTextFrameFormat margins = document->rootFrame()->frameFormat();
    // Margins are in canvas pixels: at zoom 2 they are 3 on the left and right and 1.5 above and
    // below, which makes `across` 6.
    margins.setLeftMargin(kInset * z);
    margins.setRightMargin(kInset * z);
    margins.setTopMargin(kInset * z / 2);
    margins.setBottomMargin(kInset * z / 2);
    document->rootFrame()->setFrameFormat(margins);
    const double across = 2 * kInset * z;

    double w = frame_.fixedWidth;
    if (frame_.autoWidth) {
        // A first layout at the greatest allowed width shows how wide the longest line really is;
        // the final width is set further down.
        document->setTextWidth((frame_.maxWidth - 3) * z + across);
        document->documentLayout()->documentSize(); // lays the text out
        double used = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            for (int i = 0; layout && i < layout->lineCount(); ++i)
                used = std::max(used, layout->lineAt(i).naturalTextWidth());
        }
        // At zoom 2, a longest line of 200 pixels in size 12 gives 200 / 2 + 3 + 4.2 = 107.2
        // points. The upper limit is applied last, so maxWidth wins over a larger minimum.
        w = std::min(std::max(frame_.minSize.width, used / z + 3 + 0.35 * s), frame_.maxWidth);
    }
    const double container = std::max(10.0, (w - 3) * z);
    // The field and its document get the same rounded width, so the height measured next matches
    // the wrapping. The 107.2 points above give 208.4 + 6, rounded to 214 pixels.
    textView_->setLineWrapColumnOrWidth(int(std::lround(container + across)));
    document->setTextWidth(std::lround(container + across));
    const double used = document->documentLayout()->documentSize().height();
    // The document height already includes the top and bottom margins. The floor of 1.2 font sizes
    // leaves room for a line even when the text is empty.
    const double h = std::max({used / z, frame_.minSize.height, 1.2 * s});
    // The anchor is the top-left corner and page y grows upwards, so extra height lowers the
    // bottom edge: with the anchor at 700, heights of 20 and 34 put it at 680 and 666.
    frame_.currentPageBounds = Rect(frame_.anchor.x, frame_.anchor.y - h, w, h);
    reposition();
}

void ComponentTextEditor::reposition()
{
    if (!host_ || !textView_ || !toolbar_)
        return;
    // Without a page to convert from, both views stay where they were.
    const std::shared_ptr<PdfPage> page = livePage(page_);
    if (!page)
        return;
    const QRectF r = host_->convertRectFromPage(frame_.currentPageBounds, *page);
    textView_->setGeometry(QRect(int(std::lround(r.left())), int(std::lround(r.top())),
                                 std::max(1, int(std::lround(r.width()))), std::max(1, int(std::lround(r.height())))));
    const QSize bar = toolbar_->sizeHint();
    const QWidget *canvas = host_->viewport();
    double y = r.top() - bar.height() - 6;
    // A field top at 20 with a bar 30 high gives y = -16, so the bar goes below the field. The
    // same happens when its place above would run past the canvas's lower edge.
    if (y < 0 || y + bar.height() > canvas->height())
        y = r.bottom() + 6;
    // The right limit is applied first and the left one last, so a bar wider than the canvas still
    // starts 4 pixels from the left.
    const double x = std::max(4.0, std::min(r.left(), double(canvas->width() - bar.width() - 4)));
    toolbar_->setGeometry(int(std::lround(x)), int(std::lround(y)), std::max(1, bar.width()), std::max(1, bar.height()));
}

bool ComponentTextEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the text view also sends events (focus out) while it is being
    // destroyed, when it is no longer a QTextEdit to compare with.
    if (event->type() != QEvent::KeyPress || watched != textView_)
        return QObject::eventFilter(watched, event);
    // Returning true consumes the key; other keys go on to the field as normal typing.
    if (handleStyleFieldKey(*static_cast<QKeyEvent *>(event), *textView_, requestCommit, requestCancel))
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace qmd
