// The in-place text edit session: a double-click opens the editor over a text block of the
// page or over a text box; applying writes the new words into the page through the guarded
// rewrite, or, where that cannot be done safely (engine missing or failing, recognised text,
// characters the page's font cannot show, other text that would be damaged), places them in
// a box over the old words. The old words then stay in the file, hidden underneath: nothing
// here ever removes them, and no message says otherwise.

#include "editing/ComponentEditingController.h"

#include "canvas/DispatchMainAsync.h"
#include "canvas/InlineTextBoxEditor.h"
#include "canvas/MarkupPDFView.h"
#include "editing/ComponentEditState.h"
#include "editing/ComponentTextEditor.h"
#include "engine/PDFiumLibrary.h"
#include "engine/PDFiumTextRewrite.h"
#include "engine/PageBitmap.h"
#include "engine/StandardFontFamily.h"

#include <QTextEdit>
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/pdf/PdfTextPage.h"
#include "workspace/PDFHistoryController.h"
#include "workspace/PDFTabDocument.h"
#include "workspace/PageIdentity.h"
#include "workspace/ShowAlert.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Beep.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace qmd {

const QString ComponentEditingController::kCoverMarker = QStringLiteral("quillmarkdesk.EditedText");

namespace {

constexpr double kColorSampleSide = 2000;
// A text box's colour at or below this opacity counts as no fill.
constexpr double kFilledAlpha = 0.05;

const QString kUnsafeTitle = QStringLiteral("This text can't be replaced safely");
const QString kCoverButton = QStringLiteral("Cover Old Text Instead");
const QString kKeepEditingButton = QStringLiteral("Keep Editing");
const QString kDamagesOtherText = QStringLiteral(
    "Replacing the text inside the PDF would damage other text on this page (it would come out as empty boxes or "
    "with missing letters), so the page was left exactly as it was.");
const QString kCoverOffer = QStringLiteral(
    "Your new text can be placed over the old text instead. The old text stays inside the file, hidden "
    "underneath.");
const QString kNoCover = QStringLiteral(
    "A box with your new text over the old text would hide other content of the page as well. Change your text "
    "and press Return to try again, or press Esc to discard it.");

PdfTextAlignment alignmentOf(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return PdfTextAlignment::right;
    if (alignment & Qt::AlignHCenter)
        return PdfTextAlignment::center;
    return PdfTextAlignment::left;
}

Qt::Alignment qtAlignmentOf(PdfTextAlignment alignment)
{
    switch (alignment) {
    case PdfTextAlignment::right: return Qt::AlignRight;
    case PdfTextAlignment::center: return Qt::AlignHCenter;
    case PdfTextAlignment::left: break;
    }
    return Qt::AlignLeft;
}

// "Original font: Garamond-Bold → Times" when the block is shown in another family than its
// own font's.
std::optional<QString> substitutedFontNote(const EditableComponent &component)
{
    const QString family = displayName(component.family);
    if (component.originalFontName.isEmpty() || component.originalFontName.toLower().contains(family.toLower()))
        return std::nullopt;
    return QStringLiteral("Original font: ") + component.originalFontName + QStringLiteral(" \u2192 ") + family;
}

// What stands in the way of words the engine refused to write.
QString refusalText(PDFiumEditRefusal why)
{
    if (why == PDFiumEditRefusal::doesNotFit)
        return QStringLiteral("The new words don't fit the paragraph's own lines, and set again the paragraph would "
                              "need more than one line more, so the page was left exactly as it was.");
    if (why == PDFiumEditRefusal::offPage)
        return QStringLiteral("The new words would run past the edge of the page, so the page was left exactly as it "
                              "was.");
    return QStringLiteral("The new words would be printed over other content of the page, so the page was left "
                          "exactly as it was.");
}

// Why the request's lines would land on other content (`others`, page space): a line past the
// block's own takes its baseline's band, from below its descenders to its cap height, as wide
// as the line from where its alignment puts it; a line of the block's own only the part of
// that band beyond the block's sides. A box that holds the whole block is its backdrop, not
// content it could be drawn over.
std::optional<QString> landsOnOtherContent(const EditableComponent &component, const PDFiumEditRequest &request,
                                           const QFont &font, const QList<Rect> &others)
{
    const qsizetype own = std::max<qsizetype>(1, component.lines.size());
    const double size = request.fontSize;
    for (qsizetype k = 0; k < request.lines.size(); ++k) {
        const double baseline = request.firstBaselineY - double(k) * request.linePitch;
        const double width = std::max(textWidth(request.lines[k].trimmed(), font), 1.0);
        double left = component.bounds.minX();
        if (request.alignment & Qt::AlignRight)
            left = component.bounds.maxX() - width;
        else if (request.alignment & Qt::AlignHCenter)
            left = component.bounds.midX() - width / 2;
        Rect band(left, baseline - 0.25 * size, width, size);
        // A line of the block's own stays in its place; only what passes the block's sides
        // can land elsewhere.
        if (k < own) {
            if (band.minX() >= component.bounds.minX() && band.maxX() <= component.bounds.maxX())
                continue;
            band = band.maxX() > component.bounds.maxX()
                ? Rect(component.bounds.maxX(), band.minY(), band.maxX() - component.bounds.maxX(), band.height())
                : Rect(band.minX(), band.minY(), component.bounds.minX() - band.minX(), band.height());
        }
        for (const Rect &other : others) {
            if (other.contains(component.bounds) || !other.intersects(band))
                continue;
            return QStringLiteral("The new words don't fit the paragraph's own lines, and the room they need would "
                                  "be printed over other content of the page, so the page was left exactly as it was.");
        }
    }
    return std::nullopt;
}

// `box` cut back on each side until none of `others` reaches into it, never into `own`: a line
// beside the block cuts the box's side, one above or below its top or bottom.
Rect clearOfLines(const Rect &box, const Rect &own, const QList<Rect> &others)
{
    double left = box.minX(), right = box.maxX(), bottom = box.minY(), top = box.maxY();
    for (const Rect &line : others) {
        if (line.maxX() <= left || line.minX() >= right || line.maxY() <= bottom || line.minY() >= top)
            continue;
        if (line.minX() >= own.maxX())
            right = std::max(line.minX(), own.maxX());
        else if (line.maxX() <= own.minX())
            left = std::min(line.maxX(), own.minX());
        else if (line.midY() < own.minY())
            bottom = std::min(line.maxY(), own.minY());
        else if (line.midY() > own.maxY())
            top = std::max(line.minY(), own.maxY());
    }
    return Rect(left, bottom, right - left, top - bottom);
}

} // namespace

void ComponentEditingController::publishEditTextPopoverOpen(bool open)
{
    if (!host_ || !host_->toolDelegate())
        return;
    dispatchMainAsync([delegate = QPointer<MarkupPDFViewDelegate>(host_->toolDelegate()), open] {
        if (delegate)
            delegate->setEditTextPopoverOpen(open);
    });
}

void ComponentEditingController::registerStep(const QString &actionName, std::function<void()> undo,
                                              std::function<void()> redo)
{
    if (!host_ || !host_->toolDelegate())
        return;
    if (const std::shared_ptr<PDFTabDocument> tab = host_->toolDelegate()->tab())
        tab->history().registerChange(actionName, std::move(undo), std::move(redo));
}

void ComponentEditingController::beginEditing(const EditableComponent &component, const std::shared_ptr<PdfPage> &page)
{
    if (!host_ || !host_->toolDelegate() || !page)
        return;
    // An open edit whose words can't be applied yet keeps its editor; no second one opens.
    endEditing(true);
    if (isEditing())
        return;
    const std::shared_ptr<PdfPage> live = livePage(page);
    if (!live)
        return;
    const Rect b = component.bounds;
    QColor background = Qt::white;
    QColor ink = component.color.value_or(QColor(Qt::black));
    if (const std::shared_ptr<PageBitmap> bitmap = PageBitmap::make(*live, kColorSampleSide)) {
        background = bitmap->backgroundColor(b);
        if (!component.color)
            ink = bitmap->inkColor(b, background);
    }
    auto state = std::make_unique<ComponentEditState>(component.family, std::round(component.fontSize),
                                                      component.isBold, component.isItalic, ink,
                                                      alignmentOf(component.alignment), substitutedFontNote(component));
    ComponentTextEditor::Frame frame;
    frame.anchor = {b.minX(), b.maxY()};
    frame.minSize = {b.width() + 2, b.height()};
    frame.autoWidth = component.lines.size() < 2;
    frame.fixedWidth = b.width() + 0.4 * component.fontSize;
    frame.maxWidth = std::max(live->bounds(PdfDisplayBox::Crop).maxX() - 8 - b.minX(), b.width() + 2);
    frame.currentPageBounds = Rect(b.minX(), b.minY(), std::max(frame.minSize.width, frame.fixedWidth), b.height());

    Session session;
    session.page = live;
    session.component = component;
    session.coverBounds = b;
    for (const EditableComponent &other : store_.components(live, false)) {
        if (other.kind() != EditableComponentKind::text || other.id() == component.id())
            continue;
        if (other.lines.isEmpty())
            session.otherLines.append(other.bounds);
        else
            session.otherLines.append(other.lines);
    }
    // Lines already covered are hidden from the store; their boxes show the words now.
    for (const std::shared_ptr<PdfAnnotation> &annotation : live->annotations())
        if (annotation->type() == QStringLiteral("FreeText"))
            session.otherLines.append(annotation->bounds());
    session.background = background;
    session.annotationFill = background;
    session.isEditedText = true;
    session.initialText = component.text;
    session.initialStyle = state->styleSignature();
    auto editor = std::make_unique<ComponentTextEditor>(*host_, live, std::move(state), component.text, background, frame);
    session_ = std::move(session);
    attachEditor(std::move(editor));
}

void ComponentEditingController::beginEditing(const std::shared_ptr<PdfAnnotation> &annotation,
                                              const std::shared_ptr<PdfPage> &page)
{
    if (!host_ || !host_->toolDelegate() || !annotation || !page
        || annotation->type() != QStringLiteral("FreeText"))
        return;
    endEditing(true);
    if (isEditing())
        return;
    const std::shared_ptr<PdfPage> live = livePage(page);
    if (!live)
        return;
    const bool hasFont = !annotation->fontName().isEmpty();
    const StandardFontStyle style =
        hasFont ? styleOfPDFFont(annotation->fontName(), 0, 400) : styleOfFont(std::nullopt);
    const double size = hasFont && annotation->fontSize() > 0 ? annotation->fontSize() : 14;
    const QColor fontColor = annotation->fontColor().isValid() ? annotation->fontColor() : QColor(Qt::black);
    const QColor stored = annotation->color();
    const QColor fill = stored.isValid() ? stored.toRgb() : QColor();
    const bool filled = fill.isValid() && fill.alphaF() > kFilledAlpha;
    QString initialText = annotation->contents();
    if (initialText == QStringLiteral(" "))
        initialText.clear();

    auto state = std::make_unique<ComponentEditState>(style.family, std::round(size), style.bold, style.italic,
                                                      fontColor, annotation->alignment(), std::nullopt);
    const Rect b = annotation->bounds();
    ComponentTextEditor::Frame frame;
    frame.anchor = {b.minX(), b.maxY()};
    frame.minSize = b.size;
    frame.autoWidth = false;
    frame.fixedWidth = b.width();
    frame.maxWidth = b.width();
    frame.currentPageBounds = b;

    Session session;
    session.page = live;
    session.annotation = annotation;
    session.coverBounds = b;
    session.background = stored;
    session.annotationFill = filled ? fill : QColor(Qt::transparent);
    session.isEditedText = annotation->userName() == kCoverMarker;
    session.initialText = initialText;
    session.initialStyle = state->styleSignature();
    const QColor background = filled ? fill : QColor(255, 255, 255, int(std::lround(0.92 * 255)));
    auto editor = std::make_unique<ComponentTextEditor>(*host_, live, std::move(state), initialText, background, frame);
    session_ = std::move(session);
    // Only the editor shows the words while they are edited.
    live->removeAnnotation(annotation);
    host_->viewport()->update();
    attachEditor(std::move(editor));
}

void ComponentEditingController::attachEditor(std::unique_ptr<ComponentTextEditor> editor)
{
    if (!host_ || !editor)
        return;
    const QPointer<ComponentEditingController> self(this);
    editor->requestCommit = [self] {
        if (self)
            self->endEditing(true);
    };
    editor->requestCancel = [self] {
        if (self)
            self->endEditing(false);
    };
    editor_ = std::move(editor);
    hover_.reset();
    refreshOverlay();
    editor_->attach();
    publishEditTextPopoverOpen(true);
}

void ComponentEditingController::endEditing(bool commit)
{
    if (!host_ || !editor_ || !session_)
        return;
    // Words that can't be written or held stay in the open editor, whoever asked for the end
    // (Return, a click elsewhere, another tool, another editor); only a discard drops them.
    std::optional<Ending> ending = Ending::discard;
    if (commit) {
        if (asking_)
            return;
        ending = commitOpenEdit();
        if (!ending)
            return;
    }
    closeSession(*ending);
}

std::optional<ComponentEditingController::Ending> ComponentEditingController::commitOpenEdit()
{
    const Session &session = *session_;
    const QString text = editor_->text();
    if (text == session.initialText && editor_->state().styleSignature() == session.initialStyle)
        return Ending::discard;
    if (text.trimmed().isEmpty() && session.annotation && !session.isEditedText)
        return Ending::deleteBox;
    // Words no face can draw would be lost in a box, and the page's own font can't draw
    // them either.
    const QString unsupported = PdfAnnotation::freeTextUnsupportedCharacters(text);
    if (!unsupported.isEmpty()) {
        asking_ = true;
        dispatchMainAsync([self = QPointer<ComponentEditingController>(this),
                           editor = QPointer<ComponentTextEditor>(editor_.get()), unsupported] {
            const auto open = [&] { return self && editor && self->editor_.get() == editor.data(); };
            if (!open())
                return;
            showAlert(unsupportedCharactersMessage(unsupported), QString());
            if (!open())
                return;
            self->asking_ = false;
            editor->textView()->setFocus(Qt::OtherFocusReason);
        });
        return std::nullopt;
    }
    if (session.component && !session.component->pdfiumRefs.isEmpty()) {
        refusal_.reset();
        if (commitEditedText(*editor_, *session.component, session.page, text))
            return Ending::written;
        if (refusal_ || rewriteBlockedByGuard_) {
            askAboutUnwrittenWords(refusal_ ? *refusal_ : unsafeChangeText().value_or(kDamagesOtherText),
                                   coverHoldsWordsAlone(text));
            return std::nullopt;
        }
    }
    return Ending::cover;
}

void ComponentEditingController::askAboutUnwrittenWords(const QString &why, bool coverable)
{
    asking_ = true;
    AlertRequest request;
    request.messageText = kUnsafeTitle;
    request.informativeText = why + QStringLiteral("\n\n") + (coverable ? kCoverOffer : kNoCover);
    request.style = AlertStyle::warning;
    request.buttons = coverable ? QStringList{kCoverButton, kKeepEditingButton} : QStringList{kKeepEditingButton};
    // Asked on the next turn: the end may come from inside the editor's key handling or the
    // canvas's view update, and a document that leaves the canvas meanwhile takes the
    // question with it.
    const QString text = editor_->text();
    const QString style = editor_->state().styleSignature();
    dispatchMainAsync([self = QPointer<ComponentEditingController>(this),
                       editor = QPointer<ComponentTextEditor>(editor_.get()), request, text, style] {
        const auto open = [&] { return self && editor && self->editor_.get() == editor.data(); };
        if (!open())
            return;
        beep();
        const AlertResponse response = Alert::run(request, self->host_);
        if (!open())
            return;
        self->asking_ = false;
        if (request.buttons.value(response.button) == kCoverButton && editor->text() == text
            && editor->state().styleSignature() == style) {
            self->closeSession(Ending::cover);
            return;
        }
        editor->textView()->setFocus(Qt::OtherFocusReason);
    });
}

bool ComponentEditingController::coverHoldsWordsAlone(const QString &text)
{
    if (!editor_ || !session_ || !session_->component)
        return false;
    const std::shared_ptr<PdfPage> live = livePage(session_->page);
    if (!live)
        return false;
    const Rect cover = makeCoverAnnotation(*editor_, *session_, text)->bounds();
    // A box cut back beside its neighbours sets the words in more lines than it has room for.
    const ComponentEditState &state = editor_->state();
    const QFont font = pageTextFont(state.family(), state.isBold(), state.isItalic(), state.fontSize());
    const double shown = std::max(10.0, editor_->currentPageBounds().width() - 3);
    if (wrapTextLines(text, font, std::max(10.0, cover.width() - 3)).size() > wrapTextLines(text, font, shown).size())
        return false;
    // The box's outer point is margin around the old words: what only touches it shows.
    const Rect box = cover.insetBy(1, 1);
    const EditableComponent &block = *session_->component;
    for (const Rect &other : otherContent(live, block)) {
        // A box holding the whole block is its backdrop; a rule has no height, so the test
        // is on the edges rather than on areas.
        if (other.contains(block.bounds))
            continue;
        if (other.minX() < box.maxX() && box.minX() < other.maxX() && other.minY() < box.maxY()
            && box.minY() < other.maxY())
            return false;
    }
    return true;
}

void ComponentEditingController::closeSession(Ending ending)
{
    if (!host_ || !editor_ || !session_)
        return;
    asking_ = false;
    std::unique_ptr<ComponentTextEditor> editor = std::move(editor_);
    const Session session = std::move(*session_);
    session_.reset();
    editor->detach();
    // The edit may end from inside the editor's own key handling: its views go a turn later.
    const auto dispose = qScopeGuard([&editor] { editor.release()->deleteLater(); });
    publishEditTextPopoverOpen(false);

    const QString text = editor->text();
    MarkupPDFView &canvas = *host_;
    if (ending == Ending::discard) {
        if (session.annotation)
            PDFHistoryController::addAnnotation(session.page, session.annotation);
        canvas.viewport()->update();
        refreshOverlay();
        return;
    }
    MarkupPDFViewDelegate *delegate = canvas.toolDelegate();
    if (ending == Ending::deleteBox) {
        const std::shared_ptr<PdfPage> page = session.page;
        const std::shared_ptr<PdfAnnotation> box = session.annotation;
        registerStep(
            QStringLiteral("Delete Text Box"), [page, box] { PDFHistoryController::addAnnotation(page, box); },
            [page, box] { PDFHistoryController::removeAnnotation(page, box); });
        if (delegate)
            delegate->markDocumentEdited();
        canvas.viewport()->update();
        refreshOverlay();
        return;
    }
    if (ending == Ending::written) {
        canvas.viewport()->update();
        refreshOverlay();
        return;
    }

    // Cover mode: the old words stay in the file under a box that shows the new ones.
    const std::shared_ptr<PdfAnnotation> cover = makeCoverAnnotation(*editor, session, text);
    const std::shared_ptr<PdfPage> page = session.page;
    PDFHistoryController::addAnnotation(page, cover);
    if (session.annotation) {
        const std::shared_ptr<PdfAnnotation> old = session.annotation;
        registerStep(
            QStringLiteral("Edit Text"),
            [page, cover, old] {
                PDFHistoryController::removeAnnotation(page, cover);
                PDFHistoryController::addAnnotation(page, old);
            },
            [page, cover, old] {
                PDFHistoryController::removeAnnotation(page, old);
                PDFHistoryController::addAnnotation(page, cover);
            });
    } else if (session.component) {
        const QUuid id = session.component->id();
        const std::shared_ptr<PdfPage> live = livePage(page);
        const QString key = live ? EditableComponentStore::componentKey(*session.component, *live) : QString();
        store_.hidden.insert(id);
        store_.hiddenKeys.insert(key);
        const QPointer<ComponentEditingController> self(this);
        registerStep(
            QStringLiteral("Edit Text"),
            [self, page, cover, id, key] {
                PDFHistoryController::removeAnnotation(page, cover);
                if (self) {
                    self->store_.hidden.remove(id);
                    self->store_.hiddenKeys.remove(key);
                    self->refreshOverlay();
                }
            },
            [self, page, cover, id, key] {
                PDFHistoryController::addAnnotation(page, cover);
                if (self) {
                    self->store_.hidden.insert(id);
                    self->store_.hiddenKeys.insert(key);
                    self->refreshOverlay();
                }
            });
        if (delegate)
            delegate->showCoverModeNotice();
    }
    if (delegate)
        delegate->markDocumentEdited();
    canvas.viewport()->update();
    refreshOverlay();
}

QList<Rect> ComponentEditingController::otherContent(const std::shared_ptr<PdfPage> &page,
                                                    const EditableComponent &component)
{
    QList<Rect> others;
    for (const EditableComponent &other : store_.components(page, false))
        if (other.id() != component.id())
            others.append(other.bounds);
    for (const PDFiumShapeInfo &shape : store_.shapes(page))
        others.append(shape.bounds);
    for (const std::shared_ptr<PdfAnnotation> &annotation : page->annotations())
        if (annotation->type() != QStringLiteral("Link") && annotation->type() != QStringLiteral("Popup"))
            others.append(annotation->bounds());
    return others;
}

bool ComponentEditingController::commitEditedText(const ComponentTextEditor &editor, const EditableComponent &component,
                                                  const std::shared_ptr<PdfPage> &page, const QString &text)
{
    if (!host_ || !PDFiumLibrary::shared().functions() || !host_->document())
        return false;
    const std::shared_ptr<PdfPage> live = livePage(page);
    if (!live || live->document() != host_->document())
        return false;
    const ComponentEditState &state = editor.state();
    const double size = state.fontSize();
    const Rect b = component.bounds;

    PDFiumEditRequest request;
    request.refs = component.pdfiumRefs;
    const QFont typed = pageTextFont(state.family(), state.isBold(), state.isItalic(), size);
    request.family = state.family();
    request.bold = state.isBold();
    request.italic = state.isItalic();
    request.fontSize = size;
    request.color = state.color();
    request.alignment = qtAlignmentOf(state.alignment());
    request.originX = component.originX;
    request.leftX = b.minX();
    request.centerX = b.midX();
    request.rightX = b.maxX();
    request.firstBaselineY = component.baselineY.value_or(b.minY() + 0.2 * size);
    const double scale = component.fontSize > 0 ? size / component.fontSize : 1;
    request.linePitch = component.linePitch.value_or(component.fontSize * 1.2) * scale;
    // Words typed into an unrestyled block are set in the block's own font and text state.
    request.keepOwnFont = state.family() == component.family && state.isBold() == component.isBold
        && state.isItalic() == component.isItalic && size == std::round(component.fontSize)
        && (!component.color || state.color() == *component.color);
    const QList<Rect> others = otherContent(live, component);
    std::optional<QString> landing;
    if (request.keepOwnFont) {
        // The block's own lines as typed: the engine keeps how its producer set each line and
        // sets the paragraph again from a line whose gaps can't take the change, so the page
        // gets the lines the producer's typesetting gives, not the editor's.
        request.lines = text.split(QLatin1Char('\n'));
        if (text.endsWith(QLatin1Char('\n')))
            request.lines.removeLast();
        request.blockLines = component.lines;
        request.page = live->bounds(PdfDisplayBox::Crop);
        for (const PDFiumShapeInfo &shape : store_.shapes(live))
            request.keepClear.append(shape.bounds);
        for (const std::shared_ptr<PdfAnnotation> &annotation : live->annotations())
            if (annotation->type() != QStringLiteral("Link") && annotation->type() != QStringLiteral("Popup"))
                request.keepClear.append(annotation->bounds());
    } else {
        request.lines = wrapTextLines(text, typed, std::max(10.0, editor.currentPageBounds().width() - 3));
        // Restyled words that would be drawn over other words, a picture or a box on the page
        // are refused, where the engine could write them at all (where it can't, a cover box
        // shows them).
        landing = landsOnOtherContent(component, request, typed, others);
    }

    // One band across the page from below the lowest new line (a paragraph set again may take
    // one line more) to above the block.
    const Rect crop = live->bounds(PdfDisplayBox::Crop);
    const qsizetype lines = std::max<qsizetype>(request.lines.size(), 1) + (request.keepOwnFont ? 1 : 0);
    const double bottom = std::min(request.firstBaselineY - double(lines) * request.linePitch, b.minY()) - 6;
    const double top = std::max(b.maxY(), request.firstBaselineY + size) + 6;
    const Rect band(crop.minX(), bottom, crop.width(), std::max(1.0, top - bottom));

    bool landed = false;
    const std::shared_ptr<PdfPage> rewritten =
        rewritePage(live, QStringLiteral("Edit Text"), {band},
                    [request, &landing, &landed](const QByteArray &bytes, int index) -> std::optional<QByteArray> {
                        PDFiumEditRequest atIndex = request;
                        atIndex.pageIndex = index;
                        PDFiumEditRefusal why = PDFiumEditRefusal::none;
                        std::optional<QByteArray> edited = PDFiumTextEngine::apply(bytes, atIndex, &why);
                        // Words the engine won't draw over others are refused as those the
                        // editor sees landing: a cover box would hide what they land on.
                        if ((edited || why == PDFiumEditRefusal::landsOnOther) && landing) {
                            landed = true;
                            return std::nullopt;
                        }
                        if (why == PDFiumEditRefusal::landsOnOther || why == PDFiumEditRefusal::doesNotFit
                            || why == PDFiumEditRefusal::offPage) {
                            landed = true;
                            landing = refusalText(why);
                        }
                        return edited;
                    });
    if (rewritten)
        return true;
    if (landed)
        refusal_ = *landing;
    return false;
}

std::shared_ptr<PdfAnnotation> ComponentEditingController::makeCoverAnnotation(const ComponentTextEditor &editor,
                                                                               const Session &session,
                                                                               const QString &text)
{
    // A page text block's box reaches a little beyond the old words so that none of their
    // ink shows; a box edited again keeps its place and grows only to fit the new text.
    const Rect covered = session.annotation ? session.coverBounds : session.coverBounds.insetBy(-1.5, -1.5);
    Rect bounds = covered.unionWith(editor.currentPageBounds());
    const ComponentEditState &state = editor.state();
    // Lines set closer than the editor's own line height: the margin around the old words
    // must not reach into the next line's ink. New words that need more lines than the
    // block had still get the room to show.
    const qsizetype newLines =
        wrapTextLines(text, pageTextFont(state.family(), state.isBold(), state.isItalic(), state.fontSize()),
                      std::max(10.0, editor.currentPageBounds().width() - 3))
            .size();
    if (session.component && newLines <= std::max<qsizetype>(1, session.component->lines.size())) {
        // The height lost below goes back on top where the page is free there, so that the
        // box, which sets its words from the top, still shows their descenders.
        const Rect clear = clearOfLines(bounds, session.coverBounds, session.otherLines);
        const double lost = clear.minY() - bounds.minY();
        bounds = clearOfLines(Rect(clear.minX(), clear.minY(), clear.width(), clear.height() + lost),
                              session.coverBounds, session.otherLines);
    }
    auto box = std::make_shared<PdfAnnotation>(PdfAnnotationKind::freeText, bounds);
    box->setFont(postScriptName(state.family(), state.isBold(), state.isItalic()), state.fontSize());
    box->setFontColor(state.color());
    box->setContents(text.isEmpty() ? QStringLiteral(" ") : text);
    box->setColor(session.annotationFill);
    box->setAlignment(state.alignment());
    PdfBorder border;
    border.lineWidth = 0;
    box->setBorder(border);
    // A box turned to read upright on a turned page reads the same way with its new words.
    if (session.annotation)
        box->setTextRotation(session.annotation->textRotation());
    if (session.isEditedText)
        box->setUserName(kCoverMarker);
    return box;
}

} // namespace qmd
