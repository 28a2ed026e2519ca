#pragma once
// The facts of the active document as label and value rows: Pages, Current page, Zoom
// and Status. Follows every published change of the document; no controls.

#include <QPointer>
#include <QWidget>

#include <memory>

namespace qmd {

class PDFTabDocument;
class PdfDocument;
class RoleLabel;

class DocumentInfo : public QWidget {
    Q_OBJECT
public:
    explicit DocumentInfo(std::shared_ptr<PDFTabDocument> tab, QWidget *parent = nullptr);

    // The value shown beside a label ("Pages", "Current page", "Zoom" or "Status").
    QString value(const QString &label) const;

private:
    void refresh();

    std::shared_ptr<PDFTabDocument> tab_;
    RoleLabel *values_[4] = {};
    // The document whose page count "Pages" shows, followed when its count is found wrong.
    QPointer<PdfDocument> counted_;
    QMetaObject::Connection reread_;
};

} // namespace qmd
