// The View menu (zoom, fit, page layout, the side panels, outlines of editable items) and
// the Go menu (moving between pages).

#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfView.h"
#include "shell/ActiveWindowRouter.h"
#include "shell/MenuBuilder.h"
#include "tools/Navigation.h"
#include "workspace/AppState.h"
#include "workspace/PDFTabDocument.h"

#include <QMenu>

#include <algorithm>

namespace qmd {

namespace {

// Looks the workspace and document up when the command runs, so one menu serves whichever document
// is current at that moment. Without a document the operation is skipped. The workspace pointer is
// dereferenced once a document is found, so a document must imply a workspace.
void withDocument(const MenuBuilder &menus, const std::function<void(AppState &, PDFTabDocument &)> &operation)
{
    const auto &state = menus.state();
    if (const auto tab = menus.document())
        operation(*state, *tab);
}

// Adds the step to the percentage read at trigger time, so two Zoom In commands from 100 ask for
// 110, then 120. No range check happens here; the sum goes to setZoomPercent as it is.
void zoomBy(const MenuBuilder &menus, int step)
{
    withDocument(menus, [step](AppState &state, PDFTabDocument &tab) { setZoomPercent(state, tab.zoomPercent() + step); });
}

// 100 % straight into the document; the canvas keeps the middle of its view in place.
void actualSize(const MenuBuilder &menus)
{
    withDocument(menus, [](AppState &state, PDFTabDocument &tab) {
        tab.setZoomPercent(100);
        // The percentage above is stored even when no canvas exists. Dividing by 2.0 keeps the
        // half pixel of an odd size: a width of 801 gives 400.5.
        if (PdfView *canvas = state.activePDFView())
            canvas->zoomAboutPoint(1.0, QPointF(canvas->width() / 2.0, canvas->height() / 2.0));
    });
}

// Without a canvas nothing changes, not even the workspace's mode.
void setDisplayMode(const MenuBuilder &menus, PdfDisplayMode mode)
{
    const auto &state = menus.state();
    if (!state || !state->activePDFView())
        return;
    PdfView *canvas = state->activePDFView();
    // Read before the mode changes, because the new layout and the fit can move the view; the last
    // step uses it to return to the same page. The fit comes before that return so it cannot undo
    // it.
    const auto page = canvas->currentPage();
    state->setDisplayMode(mode);
    canvas->setDisplayMode(mode);
    canvas->setDisplaysAsBook(false);
    fitPage(*state);
    if (page)
        canvas->goToPage(page);
}

// A tab without a PDF counts as having no pages.
int pageCount(const PDFTabDocument &tab)
{
    return tab.pdfDocument() ? tab.pdfDocument()->pageCount() : 0;
}

} // namespace

// The closures keep a reference to the builder, so it must outlive the actions made here. Commands
// that need only the workspace go through addOperation; those that also need the document or the
// canvas use addItem and look them up themselves.
void buildViewMenu(MenuBuilder &menus)
{
    using A = Availability;
    QMenu *view = menus.addMenu(QStringLiteral("&View"));
    // Ctrl+= is where the plus sign is typed without Shift on most keyboards.
    QAction *zoomIn = menus.addItem(view, QStringLiteral("Zoom In"), QKeySequence(QStringLiteral("Ctrl++")), A::page,
                                    [&menus] { zoomBy(menus, 10); });
    // setShortcuts replaces the whole list, so the shortcut already given to addItem has to be
    // repeated beside the second one.
    zoomIn->setShortcuts({QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))});
    menus.addItem(view, QStringLiteral("Zoom Out"), QKeySequence(QStringLiteral("Ctrl+-")), A::page,
                  [&menus] { zoomBy(menus, -10); });
    menus.addItem(view, QStringLiteral("Actual Size"), QKeySequence(QStringLiteral("Ctrl+0")), A::page,
                  [&menus] { actualSize(menus); });
    menus.addOperation(view, QStringLiteral("Fit Page"), QKeySequence(QStringLiteral("Ctrl+9")), A::page, &fitPage);
    menus.addOperation(view, QStringLiteral("Fit Width"), QKeySequence(QStringLiteral("Ctrl+8")), A::page, &fitWidth);
    view->addSeparator();
    QMenu *layout = menus.addSubmenu(view, QStringLiteral("Page Layout"), A::document);
    const std::pair<const char *, PdfDisplayMode> layouts[] = {
        {"Single Page", PdfDisplayMode::SinglePage},
        {"Single Page Continuous", PdfDisplayMode::SinglePageContinuous},
        {"Two Pages", PdfDisplayMode::TwoUp},
        {"Two Pages Continuous", PdfDisplayMode::TwoUpContinuous},
    };
    for (const auto &[title, mode] : layouts) {
        // The mode is copied into the closure. The table is local to this function and gone by the
        // time the action runs, so a reference would dangle.
        QAction *item = menus.addItem(layout, QString::fromLatin1(title), {}, A::document,
                                      [&menus, mode = mode] { setDisplayMode(menus, mode); });
        // Compares with the workspace's mode, not the canvas's, and the four modes differ, so at
        // most one entry is ticked. Without a workspace none is.
        menus.checkWhen(item, [&menus, mode = mode] { return menus.state() && menus.state()->displayMode() == mode; });
    }
    view->addSeparator();
    QAction *pages = menus.addOperation(view, QStringLiteral("Show Pages Panel"), QKeySequence(QStringLiteral("Ctrl+Alt+1")),
                                        A::document, &AppState::toggleThumbnailsPanel);
    // The title names what the next trigger will do, so it reads Hide while the flag is true.
    menus.titleFrom(pages, [&menus] {
        return menus.router().flagValue(&AppState::showThumbnailsPanel, false) ? QStringLiteral("Hide Pages Panel")
                                                                               : QStringLiteral("Show Pages Panel");
    });
    QAction *inspector = menus.addOperation(view, QStringLiteral("Show Inspector"), QKeySequence(QStringLiteral("Ctrl+Alt+2")),
                                            A::document, &AppState::toggleInspectorPanel);
    menus.titleFrom(inspector, [&menus] {
        return menus.router().flagValue(&AppState::showInspectorPanel, false) ? QStringLiteral("Hide Inspector")
                                                                              : QStringLiteral("Show Inspector");
    });
    // The action itself is left empty because its work needs the checked value, which the signal
    // connected below delivers.
    QAction *outlines = menus.addItem(view, QStringLiteral("Outline Editable Items"), {}, A::document, {});
    menus.checkWhen(outlines, [&menus] { return menus.router().flagValue(&AppState::showComponentOutlines, true); });
    // Writes the tick's own value into the flag instead of flipping the flag. With the builder as
    // context object, the connection ends when the builder is destroyed.
    QObject::connect(outlines, &QAction::triggered, &menus,
                     [&menus](bool checked) { menus.router().setFlag(&AppState::setShowComponentOutlines, checked); });
}

// Page indexes count from zero here, so the first page is 0 and the last is the count minus one.
void buildGoMenu(MenuBuilder &menus)
{
    using A = Availability;
    QMenu *go = menus.addMenu(QStringLiteral("&Go"));
    menus.addOperation(go, QStringLiteral("Next Page"), QKeySequence(QStringLiteral("Ctrl+]")), A::page, &nextPage);
    menus.addItem(go, QStringLiteral("Previous Page"), QKeySequence(QStringLiteral("Ctrl+[")), A::page, [&menus] {
        // Clamped at the first page: from index 0 the subtraction gives -1 and max turns it back
        // into 0.
        withDocument(menus, [](AppState &state, PDFTabDocument &tab) { state.goToPage(std::max(0, tab.currentPageIndex() - 1)); });
    });
    go->addSeparator();
    menus.addOperation(go, QStringLiteral("First Page"), QKeySequence(QStringLiteral("Ctrl+Alt+[")), A::page,
                       [](AppState &state) { state.goToPage(0); });
    menus.addItem(go, QStringLiteral("Last Page"), QKeySequence(QStringLiteral("Ctrl+Alt+]")), A::page, [&menus] {
        // A document of 12 pages goes to index 11. The count is read at trigger time, so pages
        // added or deleted since the menu was built are included.
        withDocument(menus, [](AppState &state, PDFTabDocument &tab) { state.goToPage(pageCount(tab) - 1); });
    });
    go->addSeparator();
    menus.addOperation(go, QStringLiteral("Go to Page\u2026"), QKeySequence(QStringLiteral("Ctrl+Alt+G")), A::page,
                       &showGoToPageDialog);
}

} // namespace qmd
