/*
 * Builds the inspector's stack of sections and keeps it in step with the selected tool and the
 * active tab. One section at the top depends on the tool's group and is rebuilt when the group
 * changes; the document sections below it come and go with the active tab. Setting rows are bound
 * both ways to AppState: a control writes through a setter, and the matching change signal brings
 * the value back to the control. Connections that serve a control have it as sender or context, so
 * they end when its section is deleted.
 */
#include "inspector/GeneralInspector.h"

#include "engine/PDFiumLibrary.h"
#include "inspector/ColorWellButton.h"
#include "inspector/CommentsSection.h"
#include "inspector/DocumentInfo.h"
#include "inspector/PageElementsSection.h"
#include "inspector/RoleLabel.h"
#include "theme/CardStyles.h"
#include "theme/SymbolImage.h"
#include "theme/Theme.h"
#include "theme/UxSection.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QSlider>
#include <QStyleOption>
#include <QVBoxLayout>

#include <cmath>

namespace qmd {

namespace {

// The rows of tool settings; tools of one row share one section.
enum ToolGroup { noSection, selectHelp, editText, highlight, underlineStrike, drawShapes, addText };

// Tools that share a group keep the same section widget, so going from rectangle to arrow leaves
// it untouched. The switch has no default, which lets a compiler warn about a tool that is not
// listed; the return after it covers values outside the enum.
ToolGroup groupOf(AnnotationTool tool)
{
    switch (tool) {
    case AnnotationTool::select: return selectHelp;
    case AnnotationTool::text: return editText;
    case AnnotationTool::highlight: return highlight;
    // Squiggly markup takes the underline colour too, so it shows that section.
    case AnnotationTool::underline:
    case AnnotationTool::strike:
    case AnnotationTool::squiggly: return underlineStrike;
    case AnnotationTool::draw:
    case AnnotationTool::rectangle:
    case AnnotationTool::circle:
    case AnnotationTool::arrow:
    case AnnotationTool::straightLine: return drawShapes;
    case AnnotationTool::textBox: return addText;
    case AnnotationTool::hand:
    case AnnotationTool::image: return noSection;
    }
    return noSection;
}

RoleLabel *helpText(const QString &text)
{
    auto *label = new RoleLabel(text, Theme::captionFont(), Theme::textSecondary);
    label->setWraps(true);
    return label;
}

// The rows become children of the returned box, which has no parent yet and must be placed in a
// section or layout by the caller.
QWidget *vertical(int spacing, std::initializer_list<QWidget *> rows)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *row : rows)
        layout->addWidget(row);
    return box;
}

// A check box whose box is drawn in the theme's colours: the platform's box takes its edge
// from the window colour and vanishes on a dark panel.
class ThemedCheckStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // Just the indicator is replaced; every other primitive goes to the platform's style, so
        // the rest of the check box looks native.
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const Theme::Appearance look = Theme::appearanceOf(widget);
        const bool on = option->state & State_On;
        const QColor accent = Theme::accent.resolve(look);
        // The inset leaves room for the 1.2 wide outline. For a 16 pixel indicator at 0, 0 the box
        // is 13 wide from 1.5, and the tick runs from about 4.4, 8.3 down to 7.0, 10.9 and up to
        // 11.6, 5.4.
        const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
        // The painter is the caller's, so the pen, brush and above all the reduced opacity must
        // not leak into what is drawn next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!(option->state & State_Enabled))
            painter->setOpacity(0.45);
        painter->setPen(QPen(on ? accent : Theme::textTertiary.resolve(look), 1.2));
        painter->setBrush(on ? accent : Theme::surface.resolve(look));
        painter->drawRoundedRect(box, 3, 3);
        if (on) {
            QPainterPath tick;
            tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
            tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.3);
            painter->setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }
        painter->restore();
    }
};

// A symbol in a colour role, resolved when painted.
class SymbolView : public QWidget {
public:
    SymbolView(const QString &symbol, Theme::DynamicColor tint) : symbol(symbol), tint(tint)
    {
        const int size = symbolPixelSize(12);
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, rect(), symbol, tint.resolve(this));
    }

private:
    QString symbol;
    Theme::DynamicColor tint;
};

} // namespace

// ---------------------------------------------------------------------------------------
// Slider

SettingSlider::SettingSlider(const QString &name, double minimum, double maximum,
                             std::function<QString(double)> caption, std::function<void(double)> onChange,
                             QWidget *parent)
    : QWidget(parent), captionFor_(std::move(caption)), onChange_(std::move(onChange))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    caption_ = new RoleLabel(QString(), Theme::systemFont(12, QFont::Normal), Theme::textSecondary);
    layout->addWidget(caption_);
    slider_ = new QSlider(Qt::Horizontal);
    // QSlider holds whole numbers only, so values are scaled by kStepsPerUnit and rounded to the
    // nearest step; valueChanged divides by the same factor.
    slider_->setRange(int(std::lround(minimum * kStepsPerUnit)), int(std::lround(maximum * kStepsPerUnit)));
    // A hundredth and a tenth of a unit: for an opacity these are steps of 1 and 10 percentage
    // points.
    slider_->setSingleStep(kStepsPerUnit / 100);
    slider_->setPageStep(kStepsPerUnit / 10);
    slider_->setAccessibleName(name);
    slider_->setFocusPolicy(Qt::StrongFocus);
    keepColourRole(slider_, QPalette::Highlight, Theme::accent);
    layout->addWidget(slider_);
    // The caption is not touched here. It changes when the owner calls setValue in answer, so it
    // shows the value the owner holds rather than the slider's position.
    connect(slider_, &QSlider::valueChanged, this, [this](int steps) { onChange_(double(steps) / kStepsPerUnit); });
}

void SettingSlider::setValue(double value)
{
    // Without this the slider would report the value it is being given, and onChange_ would write
    // the rounded step back over the exact value.
    const QSignalBlocker quiet(slider_);
    slider_->setValue(int(std::lround(value * kStepsPerUnit)));
    // Made from the exact value, not from the rounded step the slider holds.
    caption_->setText(captionFor_(value));
    slider_->setAccessibleDescription(caption_->text());
}

QString SettingSlider::caption() const
{
    return caption_->text();
}

// ---------------------------------------------------------------------------------------
// Inspector

QString GeneralInspector::opacityCaption(double opacity)
{
    // Cut off, not rounded: 0.456 reads "Opacity: 45%".
    return QStringLiteral("Opacity: ") + QString::number(qint64(std::trunc(opacity * 100))) + QLatin1Char('%');
}

QString GeneralInspector::lineWidthCaption(double width)
{
    // Cut off as well, so 2.9 reads "2 pt" although the slider moves in finer steps.
    return QStringLiteral("Line width: ") + QString::number(qint64(std::trunc(width))) + QStringLiteral(" pt");
}

GeneralInspector::GeneralInspector(std::shared_ptr<AppState> appState, QWidget *parent)
    : QWidget(parent), appState_(std::move(appState))
{
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    // The stretch stays the last item and pushes the sections to the top. followDocument relies on
    // it when it inserts before the end.
    stack_->addStretch(1);
    connect(appState_.get(), &AppState::selectedToolChanged, this, &GeneralInspector::followTool);
    connect(appState_.get(), &AppState::openTabsChanged, this, &GeneralInspector::followDocument);
    connect(appState_.get(), &AppState::activeTabIDChanged, this, &GeneralInspector::followDocument);
    // Signals report only later changes, so both are called once for the tool and tab already
    // chosen.
    followTool();
    followDocument();
}

GeneralInspector::~GeneralInspector()
{
    // Qt would drop this connection only in the QObject destructor, after the members are gone.
    // Cutting it first keeps followDocument from running on a half destroyed inspector.
    QObject::disconnect(tabConnection_);
}

void GeneralInspector::followTool()
{
    const int group = groupOf(appState_->selectedTool());
    if (group == toolGroup_)
        return;
    toolGroup_ = group;
    // Deleting the section also takes it out of the layout and ends the connections of its
    // controls. A null pointer, left by a tool without a section, is fine here.
    delete toolSection_;
    toolSection_ = makeToolSection(group);
    if (toolSection_)
        stack_->insertWidget(0, toolSection_);
}

// Returns a new section without a parent, which followTool hands to the stack, or null for tools
// that have no settings.
UxSection *GeneralInspector::makeToolSection(int group)
{
    switch (ToolGroup(group)) {
    case noSection:
        return nullptr;
    case selectHelp:
        return new UxSection(
            QStringLiteral("Select"),
            helpText(tr("Drag any text, picture or box on the page to move it, and use its handles to resize. Drag "
                        "a rectangle on empty space, or Shift-click, to select several items at once (Ctrl+A "
                        "selects everything on the page). Double-click text to edit it. To select text for "
                        "copying, hold Alt (or Ctrl+Alt) while dragging. Click a form field to fill it in.")));
    case editText: {
        auto *outlines = new QCheckBox(tr("Outline all editable items"));
        outlines->setFont(Theme::systemFont(12, QFont::Normal));
        auto *checkStyle = new ThemedCheckStyle;
        // setStyle does not take ownership, so the check box is made the parent and the style is
        // deleted with it.
        checkStyle->setParent(outlines);
        outlines->setStyle(checkStyle);
        keepColourRole(outlines, QPalette::Highlight, Theme::accent);
        keepColourRole(outlines, QPalette::WindowText, Theme::textPrimary);
        outlines->setChecked(appState_->showComponentOutlines());
        const std::shared_ptr<AppState> state = appState_;
        connect(outlines, &QCheckBox::toggled, this, [state](bool on) { state->setShowComponentOutlines(on); });
        // The other half of the binding, for changes made elsewhere. It cannot loop: setChecked
        // emits toggled only when the state differs.
        connect(appState_.get(), &AppState::showComponentOutlinesChanged, outlines,
                [outlines, state] { outlines->setChecked(state->showComponentOutlines()); });
        return new UxSection(QStringLiteral("Edit Text"),
                             vertical(10, {outlines, engineStatusRow(),
                                           helpText(tr("Hover text, a picture or a shape to highlight it, then "
                                                       "click or double-click it. Scanned pages are read with "
                                                       "OCR."))}));
    }
    case highlight:
        // The opacity slider starts at 0.1, so it cannot make a highlight fully transparent.
        return new UxSection(
            QStringLiteral("Highlight"),
            vertical(14, {colorRow(tr("Color"), &AppState::highlightColor, &AppState::setHighlightColor,
                                   &AppState::highlightColorChanged),
                          sliderRow(QStringLiteral("Opacity"), 0.1, 1.0, &GeneralInspector::opacityCaption,
                                    &AppState::highlightOpacity, &AppState::setHighlightOpacity,
                                    &AppState::highlightOpacityChanged)}));
    case underlineStrike:
        return new UxSection(QStringLiteral("Underline / Strikethrough"),
                             colorRow(tr("Color"), &AppState::underlineStrikeColor,
                                      &AppState::setUnderlineStrikeColor, &AppState::underlineStrikeColorChanged));
    case drawShapes:
        return new UxSection(
            QStringLiteral("Draw & Shapes"),
            vertical(14, {colorRow(tr("Color"), &AppState::drawColor, &AppState::setDrawColor,
                                   &AppState::drawColorChanged),
                          sliderRow(QStringLiteral("Line width"), 1, 12, &GeneralInspector::lineWidthCaption,
                                    &AppState::drawLineWidth, &AppState::setDrawLineWidth,
                                    &AppState::drawLineWidthChanged),
                          sliderRow(QStringLiteral("Opacity"), 0.1, 1.0, &GeneralInspector::opacityCaption,
                                    &AppState::drawOpacity, &AppState::setDrawOpacity, &AppState::drawOpacityChanged)}));
    case addText:
        // Text boxes share the draw colour, so picking one here also changes the colour shown
        // under "Draw & Shapes", and the other way round.
        return new UxSection(QStringLiteral("Add Text"), colorRow(tr("Text color"), &AppState::drawColor,
                                                                  &AppState::setDrawColor, &AppState::drawColorChanged));
    }
    return nullptr;
}

// The getter, setter and change signal must belong to the same setting: the well writes through
// one and reads back through the other whenever the signal comes.
QWidget *GeneralInspector::colorRow(const QString &label, const QColor &(AppState::*read)() const,
                                    void (AppState::*write)(QColor), void (AppState::*changed)())
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *caption = new RoleLabel(label, Theme::bodyFont(), Theme::textPrimary);
    layout->addWidget(caption);
    layout->addStretch(1);
    AppState *state = appState_.get();
    // These colours carry the opacity the tools draw with.
    auto *well = new ColorWellButton(label, QSize(44, 24), true);
    well->setColor((state->*read)());
    connect(well, &ColorWellButton::colorPicked, state, [state, write](const QColor &c) { (state->*write)(c); });
    caption->setBuddy(well);
    layout->addWidget(well);
    // setColor emits nothing, so showing the new colour does not count as another pick. The well
    // is the context object, which ends the connection when the tool section is replaced.
    connect(state, changed, well, [well, state, read] { well->setColor((state->*read)()); });
    return row;
}

// A drag goes from the slider through `write` to AppState, and its change signal comes back into
// setValue, which updates the caption. The limits are in the setting's own unit, such as 1 to 12
// points.
QWidget *GeneralInspector::sliderRow(const QString &name, double minimum, double maximum,
                                     QString (*caption)(double), double (AppState::*read)() const,
                                     void (AppState::*write)(double), void (AppState::*changed)())
{
    AppState *state = appState_.get();
    auto *slider = new SettingSlider(name, minimum, maximum, caption,
                                     [state, write](double value) { (state->*write)(value); });
    // A SettingSlider has an empty caption until its first setValue, so the current value is set
    // before any change arrives.
    slider->setValue((state->*read)());
    connect(state, changed, slider, [slider, state, read] { slider->setValue((state->*read)()); });
    return slider;
}

QWidget *GeneralInspector::engineStatusRow()
{
    const PDFiumLibrary &engine = PDFiumLibrary::shared();
    // Looked up once, when the row is built; the row does not follow later changes and is made
    // anew with the next "Edit Text" section.
    const bool loaded = engine.functions().has_value();
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QString symbol = loaded ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("exclamationmark.triangle.fill");
    const Theme::DynamicColor tint = loaded ? Theme::success : Theme::warning;
    // Aligned to the top so the symbol stays beside the first line when the text wraps.
    layout->addWidget(new SymbolView(symbol, tint), 0, Qt::AlignTop);
    auto *text = new RoleLabel(loaded ? tr("PDFium engine: text is replaced for real.")
                                      : tr("Basic mode: edits cover the old text. The PDFium engine could not be loaded."),
                               Theme::systemFont(12, QFont::Normal), Theme::textPrimary);
    text->setWraps(true);
    layout->addWidget(text, 1);
    row->setToolTip(engine.statusMessage());
    text->setToolTip(engine.statusMessage());
    row->setAccessibleName(text->text());
    return row;
}

// The document sections hold their lists in holders, so a new list leaves the section
// (and whether it is expanded) in place.
void GeneralInspector::followDocument()
{
    const std::shared_ptr<PDFTabDocument> tab = appState_->activeTab();
    // Cut before anything else, so a tab that is left no longer calls back and repeated calls for
    // the same tab do not pile up connections.
    QObject::disconnect(tabConnection_);
    if (!tab) {
        // Each frame takes its contents along, the comment list and document facts included, so
        // the pointers to those are only cleared, not deleted again.
        delete elementsFrame_;
        delete commentsFrame_;
        delete documentFrame_;
        elementsFrame_ = commentsFrame_ = documentFrame_ = nullptr;
        comments_ = nullptr;
        documentInfo_ = nullptr;
        // Lets go of the closed document and tab, which these members would otherwise keep alive.
        commentsDocument_.reset();
        shownTab_.reset();
        return;
    }
    auto holder = [this](const QString &title) {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *section = new UxSection(title, box);
        // Inserts just before the stretch: with a tool section and the stretch there are 2 items,
        // and the new section goes to index 1. Creating the sections in turn therefore gives their
        // order on screen.
        stack_->insertWidget(stack_->count() - 1, section);
        return section;
    };
    if (!elementsFrame_) {
        elementsFrame_ = holder(QStringLiteral("Page elements"));
        // Built once with its section and given the AppState rather than the tab, so switching
        // tabs does not replace it.
        elementsFrame_->content()->layout()->addWidget(new PageElementsSection(appState_));
    }
    if (!commentsFrame_)
        commentsFrame_ = holder(QStringLiteral("Comments"));
    if (!documentFrame_)
        documentFrame_ = holder(QStringLiteral("Document"));
    // Compares documents, not tabs: a document replaced within the same tab also gets a fresh
    // list, while a call that finds the same document keeps the rows already read.
    if (!comments_ || tab->pdfDocument() != commentsDocument_) {
        // Another document object: the list starts again from nothing.
        commentsDocument_ = tab->pdfDocument();
        delete comments_;
        comments_ = new CommentsSection(appState_);
        commentsFrame_->content()->layout()->addWidget(comments_);
    }
    // Compares tabs here, because DocumentInfo itself follows a document replaced within its tab.
    if (!documentInfo_ || tab != shownTab_) {
        shownTab_ = tab;
        delete documentInfo_;
        documentInfo_ = new DocumentInfo(tab);
        documentFrame_->content()->layout()->addWidget(documentInfo_);
    }
    // Connected last and to the active tab alone. When that tab gets another document this
    // function runs again and, with all the frames in place, renews just the comment list.
    tabConnection_ = connect(tab.get(), &PDFTabDocument::pdfDocumentChanged, this, &GeneralInspector::followDocument);
}

} // namespace qmd
