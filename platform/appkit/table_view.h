#pragma once

// A table view over QTableView whose rows come from a data source. Cells are never edited in place
// and the view never sorts: the order of the rows is the data source's. A cell shows the first
// thousand code units of a longer text, followed by an ellipsis; a cell too narrow for its text shows
// that text as its tooltip. Rows are as high as a line of the table's font and a small margin. Tab
// and Shift+Tab move on to the window's other controls; the arrow keys move within the table.
//
// Several rows may be selected: Shift and Ctrl with a click or an arrow key extend the selection.
// The table sends its action at every click in it, and at every change of the selection that the
// keyboard makes, so that its target can follow the selection however the user moves it; changes
// made by code send nothing. A table whose resource sets the bool property `actsOnClickAndReturn`
// is a list to go from instead: it sends its action at a click and at Return or Enter, and the
// keyboard moves its selection without sending anything.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/control.h"
#include "platform/appkit/index_set.h"
#include "platform/foundation/text.h"

class QEvent;
class QTableView;

namespace trellwick {

class TableView;

class TableColumn {
 public:
  TableColumn(std::string identifier, Text title)
      : identifier_(std::move(identifier)), title_(std::move(title)) {}
  // The column's identifier from the window resource (the table's `columnIdentifiers` property).
  const std::string& identifier() const { return identifier_; }
  const Text& title() const { return title_; }

 private:
  std::string identifier_;
  Text title_;
};

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  // Asked at each reloadData.
  virtual int numberOfRowsInTableView(TableView& tableView) = 0;
  // The object value of the cell of `column` at `row`: asked for the rows being drawn, each below the
  // count of the last reload. Nothing shows an empty cell. The text need only stay valid until the
  // table has taken what it shows of it, before the data source is asked anything else: a view of
  // the data source's own text, however long, costs nothing to give.
  virtual std::optional<TextView> tableView(TableView& tableView, TableColumn& column, int row) = 0;
};

class TableView : public Control {
 public:
  // Takes the columns from the view's string-list properties `columnIdentifiers` and `columnTitles`
  // (titles default to the identifiers).
  TableView(QTableView* view, WindowController* windowController);
  ~TableView() override;

  void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }

  // Asks the data source for the number of rows again and redraws. The selected row stays selected
  // when it is below the new count; otherwise the selection is cleared.
  void reloadData();

  // Tells the table of rows that came or went since it last took its rows, without a reload: the
  // rows inserted at `indexes` (their indexes once inserted), the rows removed at `indexes` (their
  // indexes before), the rows whose cells changed at `indexes`. The row count follows; the selection,
  // the current row and the scroll stay on the rows they were on, a removed row leaving the
  // selection. The data source is asked only for the cells it draws.
  void insertRowsAtIndexes(const IndexSet& indexes);
  void removeRowsAtIndexes(const IndexSet& indexes);
  void reloadDataForRowIndexes(const IndexSet& indexes);

  // The row count of the last reload (0 before the first), not a live count: the count that the
  // data source gave then, with the rows inserted and removed since.
  int numberOfRows() const { return numberOfRows_; }

  // The selected row, -1 for none: the current row (the one last clicked or moved to) when it is
  // selected, else the first selected row.
  int selectedRow() const;
  // Every selected row.
  IndexSet selectedRowIndexes() const;
  // How many rows are selected, without a copy of the selection.
  int numberOfSelectedRows() const;

  // Selects the rows of `indexes` (indexes at or past numberOfRows are left out); with
  // `extendSelection` false they replace the selection, an empty set clears it. The first of them
  // becomes the current row.
  void selectRowIndexes(const IndexSet& indexes, bool extendSelection);
  void selectAll();
  void deselectAll();

  // True when the table cannot be seen: it or a view that holds it is hidden, such as the page of a
  // tab that is not the selected one. Whether the window itself is shown is not asked.
  bool isHiddenOrHasHiddenAncestor() const;

  // Scrolls the table as little as it takes to show `row` whole; nothing for a row outside the rows.
  void scrollRowToVisible(int row);

  // From now on the column at `index` is as wide as the widest of its cells on screen and its title,
  // though no wider than `largestShare` of the table's width, again at each reload and each change of
  // the table's size; the last column takes the width that is left. The rows on screen alone are
  // measured, whatever the number of rows; with none on screen, the column keeps the width its rows
  // last needed. Once the user drags the column's edge, the column keeps the width given it.
  void sizeColumnToFitContents(int index, double largestShare);

  int numberOfColumns() const { return static_cast<int>(columns_.size()); }
  TableColumn& tableColumnAtIndex(int index) { return *columns_.at(static_cast<std::size_t>(index)); }

  QTableView* tableView() const;

 private:
  class Model;
  class CellDelegate;
  class Selection;
  friend class Model;
  friend class Selection;
  bool handleViewportEvent(QEvent* event);
  bool handleViewEvent(QEvent* event);
  void selectionDidChange();
  void fitRowHeightToFont();
  void fitColumnToContents();
  // Shows the not-enough-memory alert once the event loop is back, for a cell that could not be had.
  void tellOutOfMemoryLater();

  TableViewDataSource* dataSource_ = nullptr;
  int numberOfRows_ = 0;
  std::vector<std::unique_ptr<TableColumn>> columns_;
  std::unique_ptr<Model> model_;
  std::unique_ptr<Selection> selection_;  // after the model, which it watches, so that it goes first
  std::unique_ptr<CellDelegate> delegate_;
  std::unique_ptr<QObject> filter_;
  std::unique_ptr<QObject> viewFilter_;
  int fittedColumn_ = -1;  // -1: none
  double fittedColumnShare_ = 0;
  int fittedCellsWidth_ = 0;            // the widest cell of the fitted column when rows were last on screen
  bool scrollToCurrentOnShow_ = false;  // the current row came while the view was hidden
  bool fitting_ = false;                // the column's width is being set by fitColumnToContents, not dragged
  int changingSelection_ = 0;           // the selection is being changed by this class's own calls
  bool outOfMemoryToTell_ = false;      // a cell ran out of memory; the alert is on its way
  bool mouseDown_ = false;  // between a press in the table and its release, which sends the action
  bool actsOnClickAndReturn_ = false;
};

}  // namespace trellwick
