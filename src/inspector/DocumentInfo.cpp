/*
 * Shows four facts about a tab and keeps them current. The constructor builds the rows once;
 * refresh then rewrites all their texts whenever the tab reports a change or its document has
 * reread its pages. The tab stays the same for the widget's life, while the document inside it may
 * be replaced, so refresh also moves its second connection to the new document.
 */
#include "inspector/DocumentInfo.h"

#include "inspector/RoleLabel.h"
#include "platform/pdf/PdfDocument.h"
#include "theme/Theme.h"
#include "workspace/PDFTabDocument.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qmd {

namespace {

// The order is a contract: refresh fills values_ by these same indexes, and value() finds a text
// by its label's position.
const char *const kLabels[4] = {"Pages", "Current page", "Zoom", "Status"};

} // namespace

DocumentInfo::DocumentInfo(std::shared_ptr<PDFTabDocument> tab, QWidget *parent)
    : QWidget(parent), tab_(std::move(tab))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    for (int i = 0; i < 4; ++i) {
        auto *row = new QHBoxLayout;
        auto *label = new RoleLabel(QString::fromLatin1(kLabels[i]), Theme::systemFont(12, QFont::Normal),
                                    Theme::textSecondary);
        row->addWidget(label);
        row->addStretch(1);
        values_[i] = new RoleLabel(QString(), Theme::systemFont(12, QFont::Medium), Theme::textPrimary);
        values_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(values_[i]);
        row->addWidget(values_[i]);
        stack->addLayout(row);
    }
    connect(tab_.get(), &PDFTabDocument::changed, this, &DocumentInfo::refresh);
    refresh();
}

void DocumentInfo::refresh()
{
    const std::shared_ptr<PdfDocument> &pdf = tab_->pdfDocument();
    // counted_ turns null when its document is destroyed, so a new document at the same address
    // still counts as different and gets connected.
    if (pdf.get() != counted_) {
        disconnect(reread_);
        reread_ = pdf ? connect(pdf.get(), &PdfDocument::pagesReread, this, &DocumentInfo::refresh)
                      : QMetaObject::Connection();
        counted_ = pdf.get();
    }
    // The count the file states: checking it walks every page of the tree, which a worker
    // does after the open, and a count found wrong is sent again.
    const int pageCount = pdf ? pdf->statedPageCount() : 0;
    values_[0]->setText(QString::number(pageCount));
    // Without pages there is no current page to number.
    values_[1]->setText(pageCount > 0 ? QString::number(tab_->currentPageIndex() + 1) : QStringLiteral("\u2014"));
    values_[2]->setText(QString::number(tab_->zoomPercent()) + QLatin1Char('%'));
    values_[3]->setText(tab_->isDirty() ? QStringLiteral("Edited") : QStringLiteral("Saved"));
    // Done last, since each name repeats the text just set, as in "Zoom: 100%".
    for (int i = 0; i < 4; ++i)
        values_[i]->setAccessibleName(QString::fromLatin1(kLabels[i]) + QStringLiteral(": ") + values_[i]->text());
}

QString DocumentInfo::value(const QString &label) const
{
    // Labels must match exactly, case included; an unknown one gives an empty string.
    for (int i = 0; i < 4; ++i)
        if (label == QLatin1String(kLabels[i]))
            return values_[i]->text();
    return {};
}

} // namespace qmd
