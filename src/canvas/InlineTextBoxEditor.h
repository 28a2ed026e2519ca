#pragma once
// An inline text box being typed on a page: a plain-text field laid over the canvas at the
// box's place and the canvas's scale, with its style bar 6 points above it. The box is always
// 160 points wide on the page, keeps its top-left corner and grows downward with its text,
// all as the page is shown: on a turned page too it reads upright.
// Return (or Done) asks to commit, Shift+Return or Alt+Return adds a line, Esc (or Discard)
// asks to cancel; the canvas owning the editor decides. Input methods reach the field, so
// composed characters arrive. Main thread only; the views go with the editor.

#include "canvas/InlineTextBoxState.h"
#include "platform/geometry/Geometry.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QTextEdit;

namespace qmd {

class InlineTextToolbar;
class MarkupPDFView;
class PdfPage;

// The box's font: Helvetica in the face the flags ask for ("Helvetica-BoldOblique" for both),
// the name the committed text box is written with.
QString inlineTextFontName(bool bold, bool italic);
// The same face as a platform font of `size` points (its metric twin on this system, the
// system font when there is none).
QFont inlineTextFont(bool bold, bool italic, double size);
// The box of `width` × `height` as shown on a page (or in a box) turned by `rotation` degrees
// whose top-left corner as shown is `origin`, in page space.
Rect shownBox(Point origin, double width, double height, int rotation);
// The corner of `box` that shows as its top-left one under that turn.
Point shownTopLeft(const Rect &box, int rotation);
// The refusal of text holding `characters`, which no text box can show.
QString unsupportedCharactersMessage(const QString &characters);

class InlineTextBoxEditor : public QObject {
    Q_OBJECT
public:
    static constexpr double kFixedPageWidth = 160;

    // Where a box opened over `centre` (page space) starts: its top-left corner as shown 80
    // points left of and 20 above the centre, kept inside the crop box as far in as the
    // box's width allows.
    static Point openingOrigin(const PdfPage &page, Point centre);

    // The views are made as children of the host's viewport; the caller sets the request
    // callbacks and calls relayout.
    InlineTextBoxEditor(MarkupPDFView &host, std::shared_ptr<PdfPage> page, const QString &text, const QColor &color,
                        Point origin);
    ~InlineTextBoxEditor() override;

    InlineTextBoxState &state() const { return *state_; }
    QTextEdit *textView() const;
    InlineTextToolbar *toolbar() const;
    const std::shared_ptr<PdfPage> &page() const { return page_; }
    // The box on the page as last laid out; it becomes the text box's bounds.
    const Rect &currentPageBounds() const { return currentPageBounds_; }
    // The box's top-left corner as the page is shown.
    Point originPagePoint() const { return originPagePoint_; }
    QString text() const;

    std::function<void()> requestCommit;
    std::function<void()> requestCancel;

    // Restyles the text at the canvas's scale, measures it and places both views.
    void relayout();
    // Characters of the text that a saved text box cannot show; empty when it can show all.
    QString unsupportedCharacters() const;
    // Shows the refusal in the style bar when the text holds such characters.
    void showUnsupportedCharacters();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle(double pointSize);

    std::unique_ptr<InlineTextBoxState> state_;
    QPointer<QTextEdit> textView_;
    QPointer<InlineTextToolbar> toolbar_;
    std::shared_ptr<PdfPage> page_;
    Rect currentPageBounds_;
    Point originPagePoint_;
    QPointer<MarkupPDFView> host_;
    bool relayingOut_ = false;
};

} // namespace qmd
