#pragma once
// A window's workspace, one open document and its canvas with the in-place editor, for the
// editing tests and the edit benchmark. Header only: the support library itself does not
// link the canvas or the editor.
#include "canvas/MarkupPDFView.h"
#include "canvas/PDFKitRepresentedView.h"
#include "editing/ComponentEditingController.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfPage.h"
#include "platform/ui/Alert.h"
#include "support/WidgetTesting.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace qmd::test {

struct EditingWindow {
    std::shared_ptr<AppState> state = AppState::create();
    std::shared_ptr<PDFTabDocument> tab;
    std::unique_ptr<PDFKitRepresentedView> host;

    // `shown` false leaves the window hidden (benchmarks).
    explicit EditingWindow(const QByteArray &pdf, bool shown = true)
    {
        ComponentEditingController::install();
        tab = PDFTabDocument::create(QStringLiteral("Doc.pdf"), PdfDocument::fromData(pdf).document);
        state->setOpenTabs({tab});
        state->setActiveTabID(tab->id());
        host = std::make_unique<PDFKitRepresentedView>(tab, state);
        host->resize(700, 900);
        if (shown) {
            host->show();
            drainMainQueue();
        }
    }
    ~EditingWindow()
    {
        host.reset();
        ComponentEditing::installFactory({});
    }
    EditingWindow(const EditingWindow &) = delete;
    EditingWindow &operator=(const EditingWindow &) = delete;

    MarkupPDFView &canvas() const { return *host->canvas(); }
    ComponentEditingController &editor() const
    {
        return *dynamic_cast<ComponentEditingController *>(canvas().componentEditing());
    }
    std::shared_ptr<PdfDocument> document() const { return tab->pdfDocument(); }
    std::shared_ptr<PdfPage> page(int index = 0) const { return document()->page(index); }
    // The page's item whose text, trimmed, is `text`.
    std::optional<EditableComponent> block(const QString &text, int pageIndex = 0) const
    {
        for (const EditableComponent &component : editor().store().components(page(pageIndex), false))
            if (component.text.trimmed() == text)
                return component;
        return std::nullopt;
    }
};

// The editing window whose alerts are collected instead of shown, for the tests that read
// what the user would have been told.
struct AlertingEditingWindow : EditingWindow {
    std::vector<AlertRequest> alerts;

    explicit AlertingEditingWindow(const QByteArray &pdf) : EditingWindow(pdf)
    {
        Alert::setResponderForTesting([this](const AlertRequest &request) {
            alerts.push_back(request);
            return AlertResponse{};
        });
    }
    ~AlertingEditingWindow() { Alert::setResponderForTesting({}); }
    AlertingEditingWindow(const AlertingEditingWindow &) = delete;
    AlertingEditingWindow &operator=(const AlertingEditingWindow &) = delete;
};

} // namespace qmd::test
