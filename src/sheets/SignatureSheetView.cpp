/*
 * Collects a signature that is drawn, typed or picked from the kept ones, and turns it into a
 * picture for the page. The sheet owns the state; the pad, the name field and the tiles report to
 * it, and refresh then pushes that state back into the widgets and decides whether the confirming
 * button is enabled. Tiles are throwaway widgets, rebuilt from saved_ whenever the list or the
 * selection changes, and that rebuild comes before refresh. Deleting and undoing write the store
 * at once, so closing the sheet does not take them back. Placing renders the picture for the
 * current mode, keeps it if asked, and only then looks for a page.
 */
#include "sheets/SignatureSheetView.h"

#include "panels/ThemedText.h"
#include "platform/pdf/PdfDocument.h"
#include "sheets/FormControls.h"
#include "theme/SymbolImage.h"
#include "theme/Theme.h"
#include "theme/UxButtons.h"
#include "tools/Stamps.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabletEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qmd {

namespace {

constexpr int kTileMinWidth = 130;
constexpr int kTileSpacing = 10;
constexpr int kTileHeight = 60;
constexpr double kPreviewPixelSize = 46;

// The white card of the pad and the preview: white in both appearances, a faint outline.
void paintCard(QPainter &painter, const QRectF &rect, double radius, const QColor &outline, double outlineWidth)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path is drawn in by half the outline width; otherwise
    // the outer half would be clipped at the widget's edge. A 2-point outline is inset by 1 and
    // covers exactly the outer 2 points.
    const QRectF inner = rect.adjusted(outlineWidth / 2, outlineWidth / 2, -outlineWidth / 2, -outlineWidth / 2);
    QPainterPath card;
    card.addRoundedRect(inner, radius, radius);
    painter.fillPath(card, Qt::white);
    painter.setPen(QPen(outline, outlineWidth));
    painter.drawPath(card);
}

QColor faintOutline(const QWidget *widget)
{
    QColor colour = Theme::textSecondary.resolve(widget);
    colour.setAlphaF(0.4);
    return colour;
}

// One kept signature: its picture on a white card, the accent outline while selected, and a
// delete button in the top-right corner.
class SavedSignatureTile : public QWidget {
public:
    // The picture is fetched once here and the selected state is fixed for the tile's life; a
    // change of selection shows only because the sheet builds new tiles.
    SavedSignatureTile(const SavedSignature &entry, bool selected, std::function<void()> select,
                       std::function<void()> remove, QWidget *parent)
        : QWidget(parent), picture_(savedSignatureImage(entry)), selected_(selected), select_(std::move(select))
    {
        setFixedHeight(kTileHeight);
        setAccessibleName(QStringLiteral("Saved signature"));
        deleteButton = new QToolButton(this);
        deleteButton->setAutoRaise(true);
        deleteButton->setAccessibleName(QStringLiteral("Delete saved signature"));
        deleteButton->setToolTip(QStringLiteral("Delete saved signature"));
        deleteButton->setIcon(symbolPixmap(u"xmark.circle.fill", 16, Theme::textSecondary.resolve(this),
                                           devicePixelRatioF()));
        deleteButton->setFixedSize(20, 20);
        deleteButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        connect(deleteButton, &QToolButton::clicked, this, std::move(remove));
    }

    bool blank() const { return picture_.isNull(); }
    QToolButton *deleteButton;

protected:
    // Follows the width because the grid stretches its columns: a tile 130 wide puts the 20-wide
    // button at x = 107.
    void resizeEvent(QResizeEvent *) override { deleteButton->move(width() - deleteButton->width() - 3, 3); }
    void mousePressEvent(QMouseEvent *event) override
    {
        // select_ makes the sheet replace its tiles, this one included. The tile outlives the call
        // only because rebuildSavedTiles deletes it later.
        if (event->button() == Qt::LeftButton)
            select_();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor outline = selected_ ? Theme::accent.resolve(this) : faintOutline(this);
        paintCard(painter, QRectF(rect()), 6, outline, selected_ ? 2 : 1);
        if (picture_.isNull())
            return;
        const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
        // Fits the picture into the box with its proportions kept, enlarging as well as shrinking.
        // In a tile of 130 × 60 the box is 114 × 44, so a 200 × 50 picture is drawn at 114 × 28.5.
        QSizeF size = picture_.deviceIndependentSize();
        size.scale(box.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(box.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture_);
    }

private:
    QImage picture_;
    bool selected_;
    std::function<void()> select_;
};

} // namespace

// These strings are both the picker's titles and what modeFromRawValue matches exactly, so
// rewording one changes both.
QString SignatureSheetView::rawValue(Mode mode)
{
    switch (mode) {
    case Mode::draw: return QStringLiteral("Draw");
    case Mode::typed: return QStringLiteral("Type");
    case Mode::saved: return QStringLiteral("Saved");
    }
    return {};
}

std::optional<SignatureSheetView::Mode> SignatureSheetView::modeFromRawValue(const QString &raw)
{
    for (Mode mode : allModes)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

// The order of the build matters: refresh touches widgets from all over the sheet, so it can run
// only once all of them exist.
SignatureSheetView::SignatureSheetView(AppState &appState, QWidget *parent)
    : SheetDialog(parent), appState_(appState), saved_(loadSavedSignatures())
{
    setFixedWidth(kWidth);
    setStackMetrics(20, 14);
    addTitle(QStringLiteral("Fill & Sign"));

    QStringList titles;
    for (Mode mode : allModes)
        titles << rawValue(mode);
    // The index the picker reports is used directly to look up allModes, so the titles must be
    // added in that order.
    modePicker_ = new SegmentedPicker(QString(), titles, 0, this);
    // An index outside the list is pulled to the nearest mode, so -1 selects draw instead of
    // reading outside the array.
    connect(modePicker_, &SegmentedPicker::selectedChanged, this,
            [this](int index) { setMode(allModes[size_t(std::clamp(index, 0, 2))]); });
    stack()->addWidget(modePicker_, 0, Qt::AlignLeft);

    panes_ = new QStackedWidget(this);
    // The pane width is the sheet's width less the stack's padding on both sides: 460 - 2 × 20 =
    // 420. Change these together.
    panes_->setFixedSize(kPaneWidth, kPaneHeight);
    pad_ = new SignaturePad(*this, panes_);
    // refresh uses the mode's number as the page index, so pages must be added in the order draw,
    // typed, saved.
    panes_->addWidget(pad_);

    auto *typePane = new QWidget(panes_);
    auto *typeStack = new QVBoxLayout(typePane);
    typeStack->setContentsMargins(0, 0, 0, 0);
    typeStack->setSpacing(10);
    nameField_ = new QLineEdit(typePane);
    nameField_->setPlaceholderText(QStringLiteral("Type your name"));
    nameField_->setAccessibleName(QStringLiteral("Type your name"));
    nameField_->setMaxLength(kMaxSignatureNameLength);
    // The handler ends in refresh, which uses widgets created further down, so the field must not
    // be given text before the constructor is done.
    connect(nameField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        typedName_ = text;
        refresh();
    });
    typeStack->addWidget(nameField_);
    preview_ = new SignaturePreview(typePane);
    typeStack->addWidget(preview_, 1);
    panes_->addWidget(typePane);

    savedPane_ = new QStackedWidget(panes_);
    savedEmpty_ = new ThemedText(
        QStringLiteral("No saved signatures yet. Draw or type one and keep it for next time."),
        Theme::systemFont(12, QFont::Normal), Theme::textSecondary, true, savedPane_);
    auto *emptyHolder = new QWidget(savedPane_);
    auto *emptyLayout = new QVBoxLayout(emptyHolder);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(savedEmpty_, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    // Page 0 is the message and page 1 the scrolling tiles; rebuildSavedTiles selects them by
    // these numbers.
    savedPane_->addWidget(emptyHolder);
    auto *scroll = new QScrollArea(savedPane_);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar shown at all times, the width left for the tiles does not jump when their
    // number grows past the visible rows.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget below takes ownership. Its layout has to be in
    // place before that call, as QScrollArea requires.
    tileGrid_ = new QWidget;
    tileGrid_->setAutoFillBackground(false);
    auto *grid = new QGridLayout(tileGrid_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kTileSpacing);
    grid->setVerticalSpacing(kTileSpacing);
    // Without this, a few tiles would spread over the height of the pane instead of staying at the
    // top.
    grid->setAlignment(Qt::AlignTop);
    scroll->setWidget(tileGrid_);
    savedPane_->addWidget(scroll);
    panes_->addWidget(savedPane_);
    stack()->addWidget(panes_);

    keepBox_ = new QCheckBox(QStringLiteral("Remember this signature on this computer"), this);
    keepBox_->setFont(Theme::systemFont(12, QFont::Normal));
    // Set before the signal is connected, so the initial state does not go through the handler.
    keepBox_->setChecked(keepForLater_);
    connect(keepBox_, &QCheckBox::toggled, this, [this](bool on) { keepForLater_ = on; });
    stack()->addWidget(keepBox_);

    stack()->addWidget(captionNote(QStringLiteral("This places a picture of your signature on the page. It is not "
                                                  "a certificate-based digital signature."),
                                   kPaneWidth));
    addErrorLine();

    place_ = addButtonRow(QStringLiteral("Place Signature"), QStringLiteral("Cancel"));
    connect(place_, &QAbstractButton::clicked, this, &SignatureSheetView::placeSignature);
    // Finds the button row as the last item of the stack, so nothing may be added to the stack
    // between addButtonRow and this line. The two buttons inserted at 0 and 1 come before the
    // row's spacer and so sit at the left, away from "Cancel" and the confirming button.
    auto *row = qobject_cast<QHBoxLayout *>(stack()->itemAt(stack()->count() - 1)->layout());
    clear_ = new QPushButton(QStringLiteral("Clear"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and could then take Return
    // from the confirming button.
    clear_->setAutoDefault(false);
    connect(clear_, &QAbstractButton::clicked, this, &SignatureSheetView::clearStrokes);
    undoDelete_ = new QPushButton(QStringLiteral("Undo Delete"), this);
    undoDelete_->setAutoDefault(false);
    connect(undoDelete_, &QAbstractButton::clicked, this, &SignatureSheetView::undoDelete);
    row->insertWidget(0, clear_);
    row->insertWidget(1, undoDelete_);

    // The selection comes first because tiles take their outline when built and refresh asks
    // canPlace, which reads the selection.
    preselectSavedSignature();
    rebuildSavedTiles();
    refresh();
}

void SignatureSheetView::setMode(Mode mode)
{
    mode_ = mode;
    // Skips the picker when the change came from it. As mode_ is already set, a signal coming back
    // from setSelected would only set the same mode again.
    if (modePicker_->selected() != int(mode))
        modePicker_->setSelected(int(mode));
    refresh();
}

void SignatureSheetView::extendStroke(QPointF location)
{
    // Serves the press and the moves alike: the first location after endStroke opens a new stroke,
    // later ones extend it. Points A, B, release, C give the strokes {A, B} and {C}. The empty
    // test covers strokes cleared in mid-drag, when drawing_ is still true and back() would have
    // no element to return.
    if (!drawing_ || strokes_.empty()) {
        strokes_.emplace_back();
        drawing_ = true;
    }
    strokes_.back().push_back(location);
    refresh();
}

void SignatureSheetView::endStroke()
{
    // Nothing visible changes here, so no refresh is needed; the flag only makes the next location
    // begin a new stroke.
    drawing_ = false;
}

void SignatureSheetView::clearStrokes()
{
    strokes_.clear();
    refresh();
}

void SignatureSheetView::selectSavedSignature(const SavedSignature &entry)
{
    selectedSavedID_ = entry.id;
    rebuildSavedTiles();
    refresh();
}

void SignatureSheetView::deleteSavedSignature(const SavedSignature &entry)
{
    // Copied because `entry` may refer to an element of saved_, which the erase below shifts or
    // destroys.
    const QUuid removed = entry.id;
    // Runs from the back so that an erase does not move entries still to be visited; the test
    // comes before the decrement because size_t cannot go below 0. Deleting B from A, B, C records
    // (1, B) and leaves A, C.
    for (size_t i = saved_.size(); i-- > 0;)
        if (saved_[i].id == removed) {
            deleted_.emplace_back(i, saved_[i]);
            saved_.erase(saved_.begin() + qsizetype(i));
        }
    storeSavedSignatures(saved_);
    // If the selected entry went, the selection passes to the first one left, or to none when the
    // list is empty.
    if (selectedSavedID_ == removed)
        selectedSavedID_ = saved_.empty() ? std::nullopt : std::optional<QUuid>(saved_.front().id);
    rebuildSavedTiles();
    refresh();
}

void SignatureSheetView::undoDelete()
{
    if (deleted_.empty())
        return;
    // Takes copies, not references, since pop_back destroys the element on the next line.
    auto [index, entry] = deleted_.back();
    deleted_.pop_back();
    // Entries come back in reverse order of deletion, but placeSignature may have reloaded the
    // list in between, so the index is capped: place 2 in a list of one becomes 1, the end.
    saved_.insert(saved_.begin() + qsizetype(std::min(index, saved_.size())), entry);
    storeSavedSignatures(saved_);
    // An existing selection is left alone; only when the last entry had been deleted does the
    // restored one become selected.
    if (!selectedSavedID_)
        selectedSavedID_ = entry.id;
    rebuildSavedTiles();
    refresh();
}

bool SignatureSheetView::canPlace() const
{
    // Mirrors what placeSignature needs to get a picture. The typed case applies the same trimming
    // as renderTypedSignature, so a name of spaces does not count, and the saved case requires the
    // selected id to be in the list still.
    switch (mode_) {
    case Mode::draw:
        return std::any_of(strokes_.begin(), strokes_.end(), [](const SignatureStroke &s) { return !s.empty(); });
    case Mode::typed: return !trimSignatureName(typedName_).isEmpty();
    case Mode::saved:
        return selectedSavedID_ && std::any_of(saved_.begin(), saved_.end(),
                                                [this](const SavedSignature &s) { return s.id == *selectedSavedID_; });
    }
    return false;
}

void SignatureSheetView::placeSignature()
{
    QImage picture;
    switch (mode_) {
    case Mode::draw: picture = renderSignatureStrokes(strokes_); break;
    case Mode::typed: picture = renderTypedSignature(typedName_); break;
    case Mode::saved: {
        const auto entry = std::find_if(saved_.begin(), saved_.end(),
                                        [this](const SavedSignature &s) { return s.id == selectedSavedID_; });
        // Without a selection the search matches nothing, since an empty optional differs from
        // every id, and the picture stays null.
        if (entry != saved_.end())
            picture = savedSignatureImage(*entry);
        break;
    }
    }
    // Reached when there is no input, no bitmap could be made or the kept picture did not load;
    // nothing is kept or placed then.
    if (picture.isNull())
        return;
    bool kept = false;
    // A picture from the Saved pane is already in the store. For the others the PNG bytes are
    // compared with the last ones kept: pressing again with the same strokes adds nothing, while
    // strokes that give other bytes are kept as a new entry.
    if (mode_ != Mode::saved && keepForLater_)
        if (const std::optional<QByteArray> png = signaturePNGData(picture); png && png != keptPNG_) {
            addSavedSignature(*png);
            // A second press after a refusal below keeps the same picture only once.
            keptPNG_ = png;
            kept = true;
        }
    // Placing needs a page; closing as if it had been placed would hide that nothing was.
    // The sheet stays open with the signature kept, so it can be placed once there is a page.
    const std::shared_ptr<PDFTabDocument> tab = appState_.activeTab();
    const std::shared_ptr<PdfDocument> document = tab ? tab->pdfDocument() : nullptr;
    if (!document || document->pageCount() < 1) {
        if (kept) {
            // The new entry went to the store, not to saved_, so the list is read again for the
            // sheet that stays open.
            saved_ = loadSavedSignatures();
            rebuildSavedTiles();
            refresh();
        }
        showError(document ? QStringLiteral("This document has no pages to place the signature on.")
                           : QStringLiteral("There is no document to place the signature on. Open a PDF first."));
        return;
    }
    // Hands over the picture itself, so a failed PNG encoding costs only the kept copy, not the
    // placement.
    addSignature(appState_, picture);
    dismiss();
}

std::vector<QWidget *> SignatureSheetView::savedTiles() const
{
    return tiles_;
}

QToolButton *SignatureSheetView::deleteButton(int tile) const
{
    if (tile < 0 || size_t(tile) >= tiles_.size())
        return nullptr;
    // The cast holds because rebuildSavedTiles alone fills tiles_, and only with this class. The
    // button is gone after the next rebuild, so callers should not hold on to it.
    return static_cast<SavedSignatureTile *>(tiles_[size_t(tile)])->deleteButton;
}

void SignatureSheetView::preselectSavedSignature()
{
    if (!saved_.empty() && strokes_.empty())
        selectedSavedID_ = saved_.front().id;
}

void SignatureSheetView::rebuildSavedTiles()
{
    // Deletion is deferred because this can run inside a tile's own mouse handler; deleting at
    // once would destroy the tile and the function it is executing.
    for (QWidget *tile : tiles_)
        tile->deleteLater();
    tiles_.clear();
    auto *grid = static_cast<QGridLayout *>(tileGrid_->layout());
    // n columns have n - 1 gaps, so one gap is added to the width before dividing: (420 + 10) /
    // (130 + 10) gives 3 columns, which need 3 × 130 + 2 × 10 = 410.
    const int columns = std::max(1, (kPaneWidth + kTileSpacing) / (kTileMinWidth + kTileSpacing));
    for (size_t i = 0; i < saved_.size(); ++i) {
        // The handlers capture this copy, as a reference into saved_ would dangle once the list
        // changes.
        const SavedSignature entry = saved_[i];
        auto *tile = new SavedSignatureTile(
            entry, selectedSavedID_ == entry.id, [this, entry] { selectSavedSignature(entry); },
            // Queued: the tile that holds the button goes with the rebuild.
            [this, entry] { QMetaObject::invokeMethod(this, [this, entry] { deleteSavedSignature(entry); },
                                                      Qt::QueuedConnection); },
            tileGrid_);
        // Fills row by row: with 3 columns, entry 4 goes to row 1, column 1.
        grid->addWidget(tile, int(i) / columns, int(i) % columns);
        tiles_.push_back(tile);
    }
    // Equal columns that share what the scroll bar leaves of the pane.
    for (int column = 0; column < columns; ++column)
        grid->setColumnStretch(column, 1);
    savedPane_->setCurrentIndex(saved_.empty() ? 0 : 1);
}

// Carries the state one way, into the widgets, and does not rebuild the tiles. It runs for every
// point of a stroke, so work added here is repeated throughout a drag.
void SignatureSheetView::refresh()
{
    panes_->setCurrentIndex(int(mode_));
    pad_->setStrokes(strokes_);
    preview_->setName(typedName_);
    keepBox_->setVisible(mode_ != Mode::saved);
    clear_->setVisible(mode_ == Mode::draw);
    clear_->setEnabled(!strokes_.empty());
    undoDelete_->setVisible(mode_ == Mode::saved && !deleted_.empty());
    place_->setEnabled(canPlace());
    // Comes after the visibility changes, since hiding the checkbox alters the height the sheet
    // needs.
    adjustSize();
}

SignaturePad::SignaturePad(SignatureSheetView &sheet, QWidget *parent)
    : QWidget(parent), sheet_(sheet), ink_(new SignatureStrokes(Qt::black, this))
{
    setAccessibleName(QStringLiteral("Signature drawing area"));
    // Makes the pen report moves while it hovers as well, which is why tabletEvent looks at the
    // buttons before extending a stroke.
    setAttribute(Qt::WA_TabletTracking);
    setCursor(Qt::CrossCursor);
}

void SignaturePad::setStrokes(const SignatureStrokeList &strokes)
{
    hint_ = strokes.empty();
    // The ink view covers the pad exactly, so the pad's coordinates can be drawn in it without
    // conversion.
    ink_->setGeometry(rect());
    ink_->setStrokes(strokes);
    update();
}

void SignaturePad::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, QRectF(rect()), 8, faintOutline(this), 1);
    if (hint_) {
        painter.setPen(Qt::gray);
        painter.setFont(Theme::systemFont(12, QFont::Normal));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Sign here with your touchpad or mouse"));
    }
    // Catches a pad resized since the last setStrokes. Setting an unchanged geometry does nothing,
    // so this does not keep causing repaints.
    ink_->setGeometry(rect());
}

void SignaturePad::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        sheet_.extendStroke(event->position());
}

void SignaturePad::mouseMoveEvent(QMouseEvent *event)
{
    // A move event names no single button in button(); the ones held down are in buttons().
    if (event->buttons() & Qt::LeftButton)
        sheet_.extendStroke(event->position());
}

void SignaturePad::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        sheet_.endStroke();
}

// A pen reports its own events; accepting them keeps Qt from repeating them as mouse events.
void SignaturePad::tabletEvent(QTabletEvent *event)
{
    switch (event->type()) {
    case QEvent::TabletPress: sheet_.extendStroke(event->position()); break;
    case QEvent::TabletMove:
        if (event->buttons() & Qt::LeftButton)
            sheet_.extendStroke(event->position());
        break;
    case QEvent::TabletRelease: sheet_.endStroke(); break;
    default: return;
    }
    event->accept();
}

SignaturePreview::SignaturePreview(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Preview"));
}

void SignaturePreview::setName(const QString &name)
{
    // refresh passes the name on every change, stroke points included, so an unchanged one must
    // not cause a repaint.
    if (name == name_)
        return;
    name_ = name;
    update();
}

QString SignaturePreview::shownText() const
{
    return name_.isEmpty() ? QStringLiteral("Preview") : name_;
}

void SignaturePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, QRectF(rect()), 8, faintOutline(this), 1);
    const QString text = shownText();
    // One line, shrunk down to 40 % of the full size to fit between 12-point margins.
    const QRectF box = QRectF(rect()).adjusted(12, 0, -12, 0);
    QFont font = signatureScriptFont(kPreviewPixelSize);
    // The text is measured at full size and the font scaled by the ratio. In a box 396 wide, text
    // of 792 gets 46 × 396 / 792 = 23 pixels; text of 1980 would get 9.2, is held at 18.4, rounded
    // to 18, and the elision below shortens what still does not fit.
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural > box.width() && natural > 0)
        font = signatureScriptFont(std::max(kPreviewPixelSize * 0.4, kPreviewPixelSize * box.width() / natural));
    painter.setFont(font);
    QColor ink = Qt::black;
    if (name_.isEmpty()) {
        ink = Qt::gray;
        ink.setAlphaF(0.5);
    }
    painter.setPen(ink);
    QString line = text;
    line.replace(u'\n', u' ');
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(line, Qt::ElideRight, box.width()));
}

} // namespace qmd
