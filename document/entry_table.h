#pragma once

// The entry table of a document's window: the data source of its table view, the filter that narrows
// its rows, and the bookkeeping that keeps the selection on the entries the user selected. It keeps
// no rows of its own: every cell and every row asks the store, through the filter's positions while
// the filter field holds a text. With the field empty, row i is the store's position i.
//
// The table learns of a change to the store in one of two ways. A step of the history is told row by
// row (noteRowsOfStep before it applies, tellOfStep after), so that the table's selection model keeps
// the selection on its rows. Anything else (a read, a revert, a change of the filter, a step of many
// entries, a preset's step, which the table shows only at the next switch of tabs) reloads the table
// whole, the selection found again by the keys noted before the store changed, or, through a revert
// or reload of the file, by the places of its entries moved past the places of the step's keys.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "model/entry_filter.h"
#include "model/entry_history.h"
#include "model/key_value_store.h"
#include "platform/appkit/label.h"
#include "platform/appkit/search_field.h"
#include "platform/appkit/table_view.h"
#include "platform/foundation/text.h"

namespace trellwick {

class EntryTable : public TableViewDataSource {
 public:
  // The table of `store`'s entries, which must outlive it.
  explicit EntryTable(const KeyValueStore& store) : store_(store) {}

  // Once the window has loaded: the table, the filter field above it and the line under the field
  // that says how many entries are shown. The table's data source becomes this one.
  void wire(TableView* table, SearchField* filterField, Label* countLabel);

  // The data source of the table: one row per entry that the filter field's text lets through (every
  // entry when it is empty), in sorted key order, columns "Key" and "Value". The rows are found again
  // at each reload. Any other table gets no rows and no cells.
  EntryIndex numberOfRowsInTableView(TableView& tableView) override;
  std::optional<TextView> tableView(TableView& tableView, TableColumn& column, EntryIndex row) override;

  // The key of the entry that `row` shows, as of the table's last reload or step; null outside its
  // rows. Without a filter, the store's ithKey(row).
  const TextView* keyOfRow(EntryIndex row) const;
  // The row that shows the entry of `key`; nothing when it is absent or filtered out.
  std::optional<EntryIndex> rowOfKey(TextView key) const;
  // The keys of the selected rows, in the table's order: the entries that the user selected, also
  // while the table has yet to show a change a preset made.
  std::vector<Text> selectedKeys() const;
  // The store's positions of the selected rows, as runs of positions (first, last), ascending: the
  // same entries as selectedKeys, found without a key. Nothing while the selection is noted by keys.
  std::optional<std::vector<std::pair<EntryIndex, EntryIndex>>> selectedPositions() const;
  // The key of the selected row, or null.
  const TextView* keyOfSelectedRow() const;

  // Reloads the table and says under the filter field how many of the entries it shows.
  void reload();
  // Notes the selected entries by their keys, before the store changes in a way the table is not told
  // of row by row; once noted, they stay noted until the next reload.
  void noteSelectedEntries();
  // Notes the selected entries by their places in the store, before `step` applies in a way the table
  // is not told of row by row (a revert or reload of the file): once it has, tellOfStep finds their
  // places after it from the places of the step's keys alone, rather than each selected entry's place
  // by its key. While a selection is noted by keys, that one stays noted.
  void noteSelectedEntriesForStep(const EntryStep& step, ChangeSide side = ChangeSide::kAfter);
  // Reloads the table, the selection kept on the noted entries (noted now, when they were not), the
  // one the fields showed current. True when that one is out of sight (the filter hides it or it is
  // gone), so that the fields must follow the selection.
  bool reloadKeepingSelection();
  // Selects the rows that show the entries of `keys` (none: no row), the first row of them current
  // and scrolled to.
  void selectEntries(const std::vector<Text>& keys);

  // The table told of a step: noteRowsOfStep notes, before the step applies, the row of each of its
  // keys; tellOfStep, once it has applied, tells the table which rows came, went or changed. False,
  // the table told nothing, when it shows the store as it was before another change that it has yet
  // to show, or no rows were noted for this step (a step of many entries notes the selection instead):
  // it is then for the caller to reload it, keeping the selection.
  // With `selectedAfresh`, the caller selects rows of its own once the step has applied: a step of many
  // entries then keeps no selection through its reload.
  // `side` is the side of the step that the store now stands on.
  void noteRowsOfStep(const EntryStep& step, bool selectedAfresh = false);
  bool tellOfStep(const EntryStep& step, ChangeSide side = ChangeSide::kAfter);

 private:
  void showFilterCount();
  // reloadKeepingSelection while the store is as the rows show it: the selection is kept by store
  // positions rather than keys.
  bool reloadKeepingSelectedPositions();
  // Reloads the table, the rows of the store's positions `positions` selected and that of `shown`
  // current; true when `shown` is given and has no row.
  bool reloadSelectingPositions(const IndexSet& positions, std::optional<EntryIndex> shown);
  // The places, once the noted step has applied, of the entries at the noted positions, those it
  // removed left out, and of the one the fields showed.
  std::pair<IndexSet, std::optional<EntryIndex>> notedPlacesAfterStep(const EntryStep& step) const;
  // Selects `rows`, and `shownRow` too, made current; true when `shown` (an entry was shown) and
  // that entry has no row.
  bool selectKeptRows(IndexSet rows, std::optional<EntryIndex> shownRow, bool shown);

  const KeyValueStore& store_;
  TableView* table_ = nullptr;
  SearchField* filterField_ = nullptr;
  Label* countLabel_ = nullptr;
  EntryFilter filter_;  // the rows of the table's last reload or step
  std::vector<Text> notedKeys_;
  std::optional<Text> notedShownKey_;  // the key of the selected row when noted
  bool selectionNoted_ = false;
  std::vector<std::optional<EntryIndex>> rowsBefore_;
  // The selection noted by places for a step (noteSelectedEntriesForStep): the positions before it, the
  // position of the row the fields showed, and the positions of the step's keys then, each with the
  // index of its change, ascending. Once the step has applied (tellOfStep), keptPositions_ holds their
  // places after it, for the reload that keeps them.
  struct NotedPlaces {
    IndexSet positions;
    std::optional<EntryIndex> shown;
    std::vector<std::pair<EntryIndex, std::size_t>> changedBefore;
    ChangeSide side;  // the side of the step that the store is to stand on
  };
  std::optional<NotedPlaces> notedPlaces_;
  std::optional<std::pair<IndexSet, std::optional<EntryIndex>>> keptPositions_;
};

}  // namespace trellwick
