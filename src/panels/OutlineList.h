#pragma once
// The outline mode of the pages panel: the flattened outline rows as one plain list, each
// entry indented 12 points a level, at most two lines; a click shows the entry's
// destination in the window's canvas (nothing without a destination or a canvas).

#include "panels/OutlineRow.h"

#include <QListWidget>

#include <memory>

namespace qmd {

class AppState;

class OutlineList : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kIndentPerLevel = 12;

    OutlineList(std::shared_ptr<AppState> appState, QWidget *parent = nullptr);

    void setRows(std::vector<OutlineRow> rows);
    const std::vector<OutlineRow> &rows() const { return rows_; }
    void activate(int row);
    // The characters of titles laid out to show the rows so far: work that grows with what
    // the rows show, never with the titles' length.
    qint64 laidOutCharacters() const;

private:
    std::shared_ptr<AppState> appState_;
    std::vector<OutlineRow> rows_;
};

} // namespace qmd
