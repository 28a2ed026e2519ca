#pragma once
// The in-place text editor: a plain-text field laid exactly over the text being edited on the
// canvas, drawn at the canvas's zoom in the font the page will get, with the style bar 6
// points above it (below it when the canvas has no room above, so the bar never covers the
// edited line). It keeps its font, colour and alignment in step with the shared
// ComponentEditState, grows with the text while keeping its top-left corner, follows the page
// when the canvas scrolls or zooms, and turns Return and Esc into commit and cancel requests.
// Input methods reach the field, so composed characters arrive. It owns no document state:
// the edit session creates it, reads its text, style and rectangle, and applies or discards.
// Main thread only; the views go with the editor.

#include "editing/ComponentEditState.h"
#include "engine/StandardFontFamily.h"
#include "platform/geometry/Geometry.h"

#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTextEdit;

namespace qmd {

class ComponentEditToolbar;
class MarkupPDFView;
class PdfPage;

// The face as it lays text out on a page: `size` points at 72 dots per inch, unhinted, so
// that widths scale exactly with the size.
QFont pageTextFont(StandardFontFamily family, bool bold, bool italic, double size);

// The text broken into the lines it takes at `width` points in `font` (from pageTextFont):
// each paragraph wrapped at word boundaries, line breaks and trailing spaces dropped from
// every line, leading spaces kept, a blank paragraph an empty line; no lines for no text.
QStringList wrapTextLines(const QString &text, const QFont &font, double width);

class ComponentTextEditor : public QObject {
    Q_OBJECT
public:
    static constexpr double kInset = 1.5;

    // Where the editor stands and how it may grow, in page points.
    struct Frame {
        Point anchor; // top-left corner of the edited text
        Size minSize;
        bool autoWidth = false; // the width follows the text up to maxWidth
        double fixedWidth = 0;  // the width when autoWidth is off
        double maxWidth = 0;
        Rect currentPageBounds;
    };

    // The views are made hidden as children of the host's viewport; `attach` shows them.
    ComponentTextEditor(MarkupPDFView &host, std::shared_ptr<PdfPage> page, std::unique_ptr<ComponentEditState> state,
                        const QString &text, const QColor &background, const Frame &frame);
    ~ComponentTextEditor() override;

    const std::shared_ptr<PdfPage> &page() const { return page_; }
    ComponentEditState &state() const { return *state_; }
    QTextEdit *textView() const;
    ComponentEditToolbar *toolbar() const;
    QColor background() const { return background_; }
    const Frame &frame() const { return frame_; }
    // Where the editor stands now, updated at every refit.
    const Rect &currentPageBounds() const { return frame_.currentPageBounds; }
    QString text() const;

    std::function<void()> requestCommit;
    std::function<void()> requestCancel;

    // Shows both views, lays them out, focuses the text and selects all of it.
    void attach();
    // Hides both views; they go with the editor.
    void detach();
    // Restyles at the canvas's zoom, measures the text, recomputes the bounds, repositions.
    void refit();
    // Places the field and the bar for the current bounds and canvas geometry, without
    // measuring again.
    void reposition();
    // Font, colour and alignment of the state at `pointSize` view points.
    void applyStyle(double pointSize);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<PdfPage> page_;
    std::unique_ptr<ComponentEditState> state_;
    QPointer<QTextEdit> textView_;
    QPointer<ComponentEditToolbar> toolbar_;
    QColor background_;
    Frame frame_;
    QPointer<MarkupPDFView> host_;
    QMetaObject::Connection stateSubscription_;
    bool refitting_ = false;
};

} // namespace qmd
