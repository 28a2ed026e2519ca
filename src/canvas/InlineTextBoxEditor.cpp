/*
 * Lays a text field and its style bar over the canvas and keeps both matched to a box on the page.
 * Typing calls relayout directly, while a style change queues it; relayout restyles the text,
 * measures its height, turns that into a page-space box and places the two views from it. The
 * helpers at the top work along the right and down directions of the page as shown, so the layout
 * needs no case of its own for a turned page. Commit and cancel are only passed on to the
 * callbacks the owner sets.
 */
#include "canvas/InlineTextBoxEditor.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/InlineTextToolbar.h"
#include "canvas/MarkupPDFView.h"
#include "canvas/StyleBar.h"
#include "engine/StandardFontFamily.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfPage.h"
#include "workspace/PageIdentity.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <limits>

namespace qmd {

namespace {

// The field's inset from its edges: a 1-point border and 3 points of document margin.
constexpr double kInset = 4;
// The constructor's style sheet writes this width as 1px, so the two must change together. What is
// left of kInset is the document margin.
constexpr double kBorder = 1;

// The page-space directions of right and down on the page as shown, for its rotation.
struct ShownAxes {
    Point right, down;
};

ShownAxes shownAxes(int rotation)
{
    // On a page turned by 90 degrees its y axis points right and its x axis points down as shown.
    // Any rotation other than 90, 180 or 270 counts as unturned.
    switch (rotation) {
    case 90: return {{0, 1}, {1, 0}};
    case 180: return {{-1, 0}, {0, 1}};
    case 270: return {{0, -1}, {-1, 0}};
    default: return {{1, 0}, {0, -1}};
    }
}

// The dot product: how far the point lies along a unit axis, negative when the axis points the
// other way.
double along(Point p, Point axis)
{
    return p.x * axis.x + p.y * axis.y;
}

} // namespace

Rect shownBox(Point origin, double width, double height, int rotation)
{
    const ShownAxes axes = shownAxes(rotation);
    // Steps from the origin by the width rightwards and the height downwards to the opposite
    // corner. From (100, 200) with 160 by 21, a turn of 90 ends at (121, 360), no turn at (260,
    // 179).
    const Point corner{origin.x + width * axes.right.x + height * axes.down.x,
                       origin.y + width * axes.right.y + height * axes.down.y};
    return Rect::fromCorners(origin, corner);
}

// The inverse of shownBox: for the same rotation it gives back the origin that box was made from.
Point shownTopLeft(const Rect &box, int rotation)
{
    const Rect r = box.standardized();
    switch (rotation) {
    case 90: return {r.minX(), r.minY()};
    case 180: return {r.maxX(), r.minY()};
    case 270: return {r.maxX(), r.maxY()};
    default: return {r.minX(), r.maxY()};
    }
}

Point InlineTextBoxEditor::openingOrigin(const PdfPage &page, Point centre)
{
    // Works in shown coordinates, where the second one grows downward, and converts back at the
    // end. Unturned, with a crop box of 612 by 792 at zero and a centre of (300, 400), x is 220
    // and y is -420, which gives the page point (220, 420).
    const ShownAxes axes = shownAxes(page.rotation());
    const Rect crop = page.bounds(PdfDisplayBox::Crop).standardized();
    const Point corners[2] = {{crop.minX(), crop.minY()}, {crop.maxX(), crop.maxY()}};
    const auto [left, right] = std::minmax({along(corners[0], axes.right), along(corners[1], axes.right)});
    const auto [top, bottom] = std::minmax({along(corners[0], axes.down), along(corners[1], axes.down)});
    // A centre at x 600 would start at 520 and is held at 452, so the box ends at the crop edge.
    // On a page narrower than the box the inner max keeps the clamp's limits in order, and the box
    // starts at the left edge.
    const double x = std::clamp(along(centre, axes.right) - kFixedPageWidth / 2, left, std::max(left, right - kFixedPageWidth));
    const double y = std::clamp(along(centre, axes.down) - 20, top, bottom);
    // The axes are unit vectors along the page's own axes, so this sum is exact.
    return {x * axes.right.x + y * axes.down.x, x * axes.right.y + y * axes.down.y};
}

QString inlineTextFontName(bool bold, bool italic)
{
    return postScriptName(StandardFontFamily::helvetica, bold, italic);
}

QFont inlineTextFont(bool bold, bool italic, double size)
{
    return font(StandardFontFamily::helvetica, bold, italic, size);
}

InlineTextBoxEditor::InlineTextBoxEditor(MarkupPDFView &host, std::shared_ptr<PdfPage> page, const QString &text,
                                         const QColor &color, Point origin)
    : state_(std::make_unique<InlineTextBoxState>(color)), page_(std::move(page)), originPagePoint_(origin),
      host_(&host)
{
    // A one-line box, 21 points high at the default size of 14, so the bounds mean something
    // before the first relayout.
    currentPageBounds_ = shownBox(origin, kFixedPageWidth, 1.5 * state_->fontSize(), page_->rotation());

    textView_ = makeStyleField(host.viewport(), QStringLiteral("Text box"), text);
    textView_->document()->setDocumentMargin(kInset - kBorder);
    const QColor accent = host.palette().color(QPalette::Highlight);
    textView_->setStyleSheet(QStringLiteral("QTextEdit { background-color: rgba(255, 255, 255, 235); "
                                            "border: 1px solid rgba(%1, %2, %3, 166); border-radius: 3px; }")
                                 .arg(accent.red())
                                 .arg(accent.green())
                                 .arg(accent.blue()));
    textView_->installEventFilter(this);

    toolbar_ = new InlineTextToolbar(*state_, host.viewport());
    // The toolbar's callbacks and the queued layout hold this guarded pointer, as they can run
    // after the editor is gone. The request callbacks are looked up at the click, since the caller
    // sets them after construction.
    QPointer<InlineTextBoxEditor> self(this);
    toolbar_->onDone = [self] {
        if (self && self->requestCommit)
            self->requestCommit();
    };
    toolbar_->onCancel = [self] {
        if (self && self->requestCancel)
            self->requestCancel();
    };

    // The re-layout runs a turn later, as style changes arrive one control at a time.
    connect(state_.get(), &InlineTextBoxState::changed, this, [self] {
        dispatchMainAsync([self] {
            if (self)
                self->relayout();
        });
    });
    connect(textView_, &QTextEdit::textChanged, this, [this] {
        relayout();
        // A refusal shown earlier goes once the text can be saved again.
        if (!toolbar_->message().isEmpty() && unsupportedCharacters().isEmpty())
            toolbar_->setMessage({});
    });
}

InlineTextBoxEditor::~InlineTextBoxEditor()
{
    // The views belong to the host's viewport and may already have gone with it, in which case the
    // guarded pointers are null and delete does nothing. The toolbar refers to the state, so it
    // has to go here, before state_ is destroyed.
    delete textView_;
    delete toolbar_;
}

QTextEdit *InlineTextBoxEditor::textView() const
{
    return textView_;
}

InlineTextToolbar *InlineTextBoxEditor::toolbar() const
{
    return toolbar_;
}

QString InlineTextBoxEditor::text() const
{
    return textView_ ? textView_->toPlainText() : QString();
}

QString unsupportedCharactersMessage(const QString &characters)
{
    return QStringLiteral("Text boxes can’t hold “%1”. Remove it to finish.").arg(characters);
}

QString InlineTextBoxEditor::unsupportedCharacters() const
{
    return PdfAnnotation::freeTextUnsupportedCharacters(text());
}

void InlineTextBoxEditor::showUnsupportedCharacters()
{
    const QString unsupported = unsupportedCharacters();
    toolbar_->setMessage(unsupported.isEmpty() ? QString() : unsupportedCharactersMessage(unsupported));
    // The message changes the bar's size, and relayout places the bar from its size hint.
    relayout();
}

void InlineTextBoxEditor::restyle(double pointSize)
{
    // Page points are view points at the canvas's scale; the platform font is sized in
    // points of the screen's resolution.
    QFont font = inlineTextFont(state_->isBold(), state_->isItalic(), pointSize);
    // At 96 dots per inch, 14 view points become a 10.5 point font, which is drawn 14 pixels high.
    // The floor keeps the size positive, as Qt requires.
    font.setPointSizeF(std::max(0.1, pointSize * 72.0 / textView_->logicalDpiY()));
    applyTextFieldStyle(*textView_, font, state_->color(), state_->alignment());
}

void InlineTextBoxEditor::relayout()
{
    if (!host_ || !textView_ || !toolbar_)
        return;
    // Restyling changes the document, which announces a text change that lands here again.
    if (relayingOut_)
        return;
    const QScopedValueRollback<bool> guard(relayingOut_, true);
    const double scale = std::max(0.01, host_->scaleFactor());
    {
        const QSignalBlocker quiet(textView_);
        restyle(state_->fontSize() * scale);
    }
    // At scale 1 the text gets 152 points, 160 less the inset on both sides. The document is given
    // 158 because its text width includes the margins.
    const double containerWidth = std::max(20.0, scale * kFixedPageWidth - 8);
    const double margin = kInset - kBorder;
    textView_->setLineWrapColumnOrWidth(int(std::lround(containerWidth + 2 * margin)));
    QTextDocument *document = textView_->document();
    document->setTextWidth(containerWidth + 2 * margin);
    const double usedHeight = document->documentLayout()->documentSize().height() - 2 * margin;
    // At scale 2, a document 40 high has 34 of text; the insets and 4 spare points make 46, or 23
    // on the page. The minimum of 1.5 font sizes keeps a small box usable.
    const double viewHeight = usedHeight + 2 * kInset + 4;
    const double pageHeight = std::max(viewHeight / scale, 1.5 * state_->fontSize());
    // Without a live page the views and currentPageBounds_ stay as last placed.
    const std::shared_ptr<PdfPage> page = livePage(page_);
    if (!page)
        return;
    currentPageBounds_ = shownBox(originPagePoint_, kFixedPageWidth, pageHeight, page->rotation());
    const QRectF r = host_->convertRectFromPage(currentPageBounds_, *page);
    textView_->setGeometry(r.toRect());
    const QSize bar = toolbar_->sizeHint();
    toolbar_->setGeometry(int(std::lround(r.left())), int(std::lround(r.top() - bar.height() - 6)),
                          std::max(1, bar.width()), std::max(1, bar.height()));
}

bool InlineTextBoxEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: the text view also sends events (focus out) while it is being
    // destroyed, when it is no longer a QTextEdit to compare with.
    if (event->type() != QEvent::KeyPress || watched != textView_)
        return QObject::eventFilter(watched, event);
    // Returning true stops a handled key here, so the field never receives it as input.
    if (handleStyleFieldKey(*static_cast<QKeyEvent *>(event), *textView_, requestCommit, requestCancel))
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace qmd
