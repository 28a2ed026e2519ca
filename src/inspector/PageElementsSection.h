#pragma once
// The editable elements of the page the canvas shows: its drawn shapes and pictures or its
// text blocks, as the in-place editor lists them. Clicking a row selects that element on the
// canvas; the selected row offers Edit (text) and Delete. The list holds no elements of its
// own: it asks the editor afresh whenever the window or the document changes, and redraws
// only the rows that show something new.

#include "editing/ComponentEditingController.h"
#include "theme/SegmentedPicker.h"

#include <QWidget>

#include <memory>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qmd {

class AppState;
class PDFTabDocument;
class RoleLabel;

class PageElementsList : public QWidget {
    Q_OBJECT
public:
    enum class Filter { shapes, text };
    static QString rawValue(Filter filter);
    // At most this many rows are shown.
    static constexpr int kRowLimit = 250;

    PageElementsList(std::shared_ptr<AppState> state, std::shared_ptr<PDFTabDocument> tab, QWidget *parent = nullptr);

    Filter filter() const { return filter_; }
    QToolButton *segment(Filter filter) const { return filterPicker_->segment(filter == Filter::shapes ? 0 : 1); }
    QLabel *emptyLine() const;
    // The rows shown, in order; each row's button is named after the element's title.
    QList<QWidget *> rows() const;
    // Asks the editor again now rather than on the next turn (tests read the list right after
    // a change). Rows are kept and only those whose element shows differently are redrawn.
    void reload();
    // The row widgets made so far: a change that shows nothing new makes none.
    int rowsMade() const { return rowsMade_; }

    // What a row's button and its Edit and Delete do.
    void selectElement(const ComponentEditingController::PageElement &element);
    void editElement(const ComponentEditingController::PageElement &element);
    void deleteElement(const ComponentEditingController::PageElement &element);

private:
    void scheduleReload();
    ComponentEditingController *controller() const;

    std::shared_ptr<AppState> state_;
    std::shared_ptr<PDFTabDocument> tab_;
    Filter filter_ = Filter::shapes;
    bool reloadScheduled_ = false;
    int rowsMade_ = 0;
    SegmentedPicker *filterPicker_;
    QScrollArea *scroll_;
    QWidget *rowsHost_;
    QVBoxLayout *rowsLayout_;
    RoleLabel *empty_;
};

class PageElementsSection : public QWidget {
    Q_OBJECT
public:
    explicit PageElementsSection(std::shared_ptr<AppState> state, QWidget *parent = nullptr);

    // Null without an open document.
    PageElementsList *list() const { return list_; }

private:
    void follow();

    std::shared_ptr<AppState> state_;
    std::shared_ptr<PDFTabDocument> shownTab_;
    PageElementsList *list_ = nullptr;
};

} // namespace qmd
