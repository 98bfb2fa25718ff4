#pragma once

// A data source that stands between a document's table and its entry table, counting what the table
// asks for while passing every question on. Shared by the scrolling test and the scale benchmark.
// Header-only: its users link the document layer themselves.

#include <optional>
#include <set>

#include "document/vmx_editor.h"

namespace trellwick::testing {

class CountingDataSource : public TableViewDataSource {
 public:
  explicit CountingDataSource(VMXEditor& document) : entries_(document.entryTable()) {}
  int numberOfRowsInTableView(TableView& tableView) override {
    return entries_.numberOfRowsInTableView(tableView);
  }
  std::optional<TextView> tableView(TableView& tableView, TableColumn& column, int row) override {
    rows.insert(row);
    ++cells;
    return entries_.tableView(tableView, column, row);
  }

  // The rows asked for and the cells asked for since the counts were last cleared.
  std::set<int> rows;
  int cells = 0;

 private:
  TableViewDataSource& entries_;
};

}  // namespace trellwick::testing
