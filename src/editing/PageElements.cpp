// The rows of a page's element list: every drawn path and picture of the page content, then
// every text block, each in reading order, as snapshots rebuilt on every request; and the
// selection and editing the list's rows lead to.

#include "editing/ComponentEditingController.h"

#include "canvas/MarkupPDFView.h"
#include "workspace/FontFamilyList.h"

#include <algorithm>
#include <cmath>

namespace qmd {

namespace {

// Top to bottom, and left to right along tops within a point of each other.
void sortInReadingOrder(QList<ComponentEditingController::PageElement> &elements)
{
    std::stable_sort(elements.begin(), elements.end(), [](const auto &a, const auto &b) {
        // Page space grows upward, so an element's top edge is its maxY and the larger value comes
        // first.
        const double topA = a.bounds.maxY();
        const double topB = b.bounds.maxY();
        if (std::abs(topA - topB) > 1)
            return topA > topB;
        return a.bounds.minX() < b.bounds.minX();
    });
}

// Picks the row's title and symbol from the first test that fits. Pictures are tested first, so a
// very flat picture is still called a picture and not a line.
ComponentEditingController::PageElement shapeElement(const PDFiumShapeInfo &shape, const std::shared_ptr<PdfPage> &page)
{
    const Rect &b = shape.bounds;
    // A shape is a line when it is under 3 points one way and at least 8 the other: 200 × 1 is a
    // line, while a 2 × 2 dot fails both line tests and is named as a box.
    const bool thin = b.height() < 3 && b.width() >= 8;
    QString title;
    QString symbol;
    if (shape.isImage) {
        title = QStringLiteral("Picture");
        symbol = QStringLiteral("photo");
    } else if (thin) {
        title = QStringLiteral("Line");
        symbol = QStringLiteral("minus");
    } else if (b.width() < 3 && b.height() >= 8) {
        title = QStringLiteral("Line (vertical)");
        symbol = QStringLiteral("arrow.up.and.down");
    } else if (shape.fill && shape.stroke) {
        title = QStringLiteral("Filled box with border");
        symbol = QStringLiteral("rectangle.fill");
    } else if (shape.fill) {
        title = QStringLiteral("Filled box");
        symbol = QStringLiteral("rectangle.fill");
    } else {
        title = QStringLiteral("Box");
        symbol = QStringLiteral("rectangle");
    }
    // Whole points are enough for the row. A shape 200 wide and 1 high with its lower left corner
    // at 72, 700 reads "200 × 1 pt · at 72, 700".
    const auto number = [](double value) { return QString::asprintf("%.0f", value); };
    const QString detail = number(b.width()) + QStringLiteral(" × ") + number(b.height()) + QStringLiteral(" pt · at ")
                           + number(b.minX()) + QStringLiteral(", ") + number(b.minY());
    // The fill colour wins over the stroke colour; with neither, the row has no swatch.
    const std::optional<QColor> swatch = shape.fill ? shape.fill : shape.stroke;
    return {shape, page, title, detail, symbol, swatch, b};
}

ComponentEditingController::PageElement textElement(const EditableComponent &component,
                                                    const std::shared_ptr<PdfPage> &page)
{
    // A copy is shortened for the row; the payload keeps the component's full text.
    QString title = component.text;
    // Line breaks become spaces before the cut, so a block of several lines still gives a title of
    // one line.
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    title.truncate(34);
    if (title.isEmpty())
        title = QStringLiteral("Text");
    // The size is rounded to a whole number, so 11.5 shows as 12 pt.
    QString detail = displayName(component.family) + QLatin1Char(' ')
                     + QString::number(std::llround(component.fontSize)) + QStringLiteral(" pt");
    // Without engine references the text cannot be dragged either: mouseDown starts a text drag
    // only when pdfiumRefs is not empty.
    if (component.pdfiumRefs.isEmpty())
        detail += QStringLiteral(" · cover mode");
    return {component, page, title, detail, QStringLiteral("textformat"), component.color, component.bounds};
}

} // namespace

// Gives the same id that selectElement and selectShape publish, which lets a list row be matched
// to the current selection.
QUuid ComponentEditingController::PageElement::id() const
{
    if (const auto *shape = std::get_if<PDFiumShapeInfo>(&payload))
        return shape->id;
    return std::get<EditableComponent>(payload).id();
}

// The two groups are collected and sorted apart and joined at the end, so a text block high on the
// page still follows the last shape. A null page gives an empty list.
QList<ComponentEditingController::PageElement> ComponentEditingController::pageElements(
    const std::shared_ptr<PdfPage> &page)
{
    QList<PageElement> shapes;
    QList<PageElement> texts;
    if (!page)
        return shapes;
    for (const PDFiumShapeInfo &shape : store_.shapes(page))
        shapes.append(shapeElement(shape, page));
    for (const EditableComponent &component : store_.components(page, true)) {
        // Image components are left out here, because pictures enter the list through the shapes
        // marked isImage.
        if (component.kind() == EditableComponentKind::text)
            texts.append(textElement(component, page));
    }
    sortInReadingOrder(shapes);
    sortInReadingOrder(texts);
    return shapes + texts;
}

// Selects what a row stands for and scrolls to it. Text and shape selections exclude each other,
// so each branch clears the other kind before setting its own.
void ComponentEditingController::selectElement(const PageElement &element)
{
    if (!host_)
        return;
    // The open edit's words stay in its editor when they can't be applied yet.
    endEditing(true);
    // An edit that is still open keeps the selection as it was; moving on would leave the editor
    // open over a different element.
    if (isEditing())
        return;
    hover_.reset();
    if (const auto *component = std::get_if<EditableComponent>(&element.payload)) {
        selectedShape_.reset();
        shapeDrag_.reset();
        publishPageShape(std::nullopt);
        selectedText_ = TextSelection{*component, element.page};
        publishSelectedElement(component->id());
    } else {
        selectedText_.reset();
        selectShape(std::get<PDFiumShapeInfo>(element.payload), element.page);
    }
    // The negative inset widens the target by 30 points on each side, so the element is shown with
    // some of its surroundings.
    host_->goToRect(element.bounds.insetBy(-30, -30), element.page);
    refreshOverlay();
}

// Sets the shape selection and publishes it, but leaves selectedText_ alone; a caller that may
// have text selected has to reset it first, as selectElement does.
void ComponentEditingController::selectShape(const PDFiumShapeInfo &shape, const std::shared_ptr<PdfPage> &page)
{
    selectedShape_ = ShapeSelection{shape, page};
    publishPageShape(shape);
    publishSelectedElement(shape.id);
    refreshOverlay();
}

// Opens the editor for a text row; for a shape row it does nothing. The selection is dropped
// first, so the editor does not open with its own block still selected.
void ComponentEditingController::editElement(const PageElement &element)
{
    const auto *component = std::get_if<EditableComponent>(&element.payload);
    if (!component)
        return;
    selectedText_.reset();
    publishSelectedElement(std::nullopt);
    beginEditing(*component, element.page);
}

} // namespace qmd
