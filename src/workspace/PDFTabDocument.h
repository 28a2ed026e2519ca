#pragma once
// One open document of a window: the PDF document holding pages and annotations, the file
// it came from, its title, the page and zoom shown, the dirty flag and its own undo
// history. Identified by `id`.
//
// The dirty flag follows three rules and no other code writes it: every change registers a
// step with `history()` and sets it; a save that makes the file match the document clears
// it and records history().changeIndex() as the saved index; after every undo or redo it is
// whether changeIndex differs from savedChangeIndex.
//
// Main thread only; create it with `create`, which hands a teardown started elsewhere to
// the main thread.

#include "platform/pdf/PdfTypes.h"
#include "workspace/PDFHistoryController.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

namespace qmd {

class PdfDocument;

class PDFTabDocument : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    static std::shared_ptr<PDFTabDocument> create(const QString &title, std::shared_ptr<PdfDocument> pdfDocument,
                                                  std::optional<QString> fileURL = std::nullopt);
    ~PDFTabDocument() override;

    QUuid id() const { return id_; }
    PDFHistoryController &history() { return *history_; }
    const PDFHistoryController &history() const { return *history_; }

    // Published.
    QString title() const { return title_; }
    void setTitle(const QString &value);
    // Changed in place by every operation; never replaced after construction.
    const std::shared_ptr<PdfDocument> &pdfDocument() const { return pdfDocument_; }
    void setPdfDocument(std::shared_ptr<PdfDocument> value);
    int currentPageIndex() const { return currentPageIndex_; }
    void setCurrentPageIndex(int value);
    int zoomPercent() const { return zoomPercent_; }
    void setZoomPercent(int value);
    bool isDirty() const { return isDirty_; }
    void setIsDirty(bool value);

    // Plain.
    // Local path of the file the document was opened from or last saved to.
    const std::optional<QString> &fileURL() const { return fileURL_; }
    void setFileURL(std::optional<QString> value) { fileURL_ = std::move(value); }
    // Until then the canvas's current-page reports leave currentPageIndex alone.
    Clock::time_point suppressPageSyncUntil() const { return suppressPageSyncUntil_; }
    void setSuppressPageSyncUntil(Clock::time_point value) { suppressPageSyncUntil_ = value; }
    // Sandboxed file access has no counterpart here: the flag is kept for the openers that
    // set it, and nothing needs releasing at teardown.
    bool holdsSecurityScope() const { return holdsSecurityScope_; }
    void setHoldsSecurityScope(bool value) { holdsSecurityScope_ = value; }
    // The passwords a protected copy saved over the document's own file gave that file; every
    // later save writes them again, so the file does not silently lose its protection. None:
    // the document is written as it was opened (see PdfWriteOptions).
    const std::optional<PdfWriteOptions> &protection() const { return protection_; }
    void setProtection(std::optional<PdfWriteOptions> value) { protection_ = std::move(value); }
    // What a save of the document is written with.
    PdfWriteOptions saveOptions() const { return protection_.value_or(PdfWriteOptions{}); }

    friend bool operator==(const PDFTabDocument &a, const PDFTabDocument &b) { return a.id_ == b.id_; }

signals:
    // Any published property was assigned, equal or not.
    void changed();
    void titleChanged();
    void pdfDocumentChanged();
    void currentPageIndexChanged();
    void zoomPercentChanged();
    void isDirtyChanged();

private:
    PDFTabDocument(const QString &title, std::shared_ptr<PdfDocument> pdfDocument, std::optional<QString> fileURL);

    const QUuid id_;
    QString title_;
    std::shared_ptr<PdfDocument> pdfDocument_;
    int currentPageIndex_ = 0;
    int zoomPercent_ = 100;
    bool isDirty_ = false;
    std::optional<QString> fileURL_;
    Clock::time_point suppressPageSyncUntil_ = Clock::time_point::min();
    bool holdsSecurityScope_ = false;
    std::optional<PdfWriteOptions> protection_;
    const std::unique_ptr<PDFHistoryController> history_;
};

} // namespace qmd
