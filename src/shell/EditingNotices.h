#pragma once
// The strips between the viewer toolbar and the page canvas: the cover-mode banner after an
// edit that only covered old text, the rewrite banner after an edit that rewrote a page's
// drawing, and the hint strip saying what the current tool or a pending click-to-place item
// expects (with "Add Image" while the picture tool is current). They follow the window's
// workspace and keep no state of their own, except which history step the rewrite banner
// reports. Main thread only.

#include "workspace/AnnotationTool.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QPushButton;
class QVariantAnimation;

namespace qmd {

class AppState;
class PDFTabDocument;
class ThemedText;
class UxPrimaryButtonStyle;

// The hint of the strip, or none when there is no strip.
std::optional<QString> hintText(const AppState &appState);

// "Add Image": the picture tool, then the canvas's picture chooser when there is a canvas.
void startImageImport(AppState &appState);

// One strip: symbol, wrapping message, at least 8 points of room, then its buttons.
class NoticeStrip : public QWidget {
    Q_OBJECT
public:
    enum class Look { warning, hint };
    NoticeStrip(Look look, const QString &symbol, QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const;
    QPushButton *addButton(const QString &title);
    void addButton(QWidget *button);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitMessageHeight();

    Look look_;
    QHBoxLayout *row_;
    QWidget *messageHolder_;
    ThemedText *message_ = nullptr;
};

class EditingNotices : public QWidget {
    Q_OBJECT
public:
    static inline const QString kCoverModeMessage = QStringLiteral(
        "That edit was applied in cover mode: the old text is hidden, but it is still inside the file and can be "
        "found by search or copy. To remove text for good, select it and use Redact Selection.");
    static inline const QString kRewriteMessage = QStringLiteral(
        "The edit was applied. This page's drawing was rewritten, so other parts of it may look slightly "
        "different. Press Ctrl+Z to undo if you don't like the result.");

    explicit EditingNotices(std::shared_ptr<AppState> appState, QWidget *parent = nullptr);

    NoticeStrip *coverBanner() const { return cover_; }
    NoticeStrip *rewriteBanner() const { return rewrite_; }
    NoticeStrip *hintStrip() const { return hint_; }
    QPushButton *coverDismissButton() const { return coverDismiss_; }
    QPushButton *rewriteUndoButton() const { return rewriteUndo_; }
    QPushButton *rewriteDismissButton() const { return rewriteDismiss_; }
    UxPrimaryButtonStyle *addImageButton() const { return addImage_; }
    // The hint strip slides in from the top edge and fades in (and out the same way) over
    // kHintDuration milliseconds, eased in and out: the move's value (0 hidden, 1 shown) is
    // both the strip's share of its height and its opacity. Stopped while it stands still.
    static constexpr int kHintDuration = 180;
    QVariantAnimation *hintAnimation() const { return hintMove_; }

private:
    void refresh();
    void showHint(bool shown);
    // The rewrite banner reports the history step made with it: the one registered in the
    // same turn as the notice.
    void noteReportedStep();
    bool reportedStepIsLast() const;
    void undoReportedStep();

    std::shared_ptr<AppState> appState_;
    NoticeStrip *cover_;
    NoticeStrip *rewrite_;
    NoticeStrip *hint_;
    QPushButton *coverDismiss_;
    QPushButton *rewriteUndo_;
    QPushButton *rewriteDismiss_;
    UxPrimaryButtonStyle *addImage_;
    QGraphicsOpacityEffect *hintFade_;
    QVariantAnimation *hintMove_;
    bool hintShown_ = false;
    std::weak_ptr<PDFTabDocument> reportedTab_;
    std::optional<qint64> reportedRevision_;
};

} // namespace qmd
