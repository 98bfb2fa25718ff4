#include "document/entry_table.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace trellwick {
namespace {

// The most rows of a step that the table is told of one by one: for more, finding each entry's row
// before and after costs more than a reload that keeps the selection.
constexpr std::size_t kRowsToldOneByOne = 4096;

}  // namespace

void EntryTable::wire(TableView* table, SearchField* filterField, Label* countLabel) {
  table_ = table;
  filterField_ = filterField;
  countLabel_ = countLabel;
  table_->setDataSource(this);
}

const TextView* EntryTable::keyOfRow(EntryIndex row) const {
  const std::optional<EntryIndex> position = filter_.positionOfRow(store_, row);
  return position ? store_.ithKey(*position) : nullptr;
}

std::optional<EntryIndex> EntryTable::rowOfKey(TextView key) const {
  const std::optional<EntryIndex> position = store_.positionOfKey(key);
  return position ? filter_.rowOfPosition(store_, *position) : std::nullopt;
}

std::vector<Text> EntryTable::selectedKeys() const {
  // After a preset's change the rows name other entries until the next reload; the noted keys do not.
  if (selectionNoted_) return notedKeys_;
  std::vector<Text> keys;
  for (EntryIndex row : table_->selectedRowIndexes()) {
    if (row >= table_->numberOfRows()) break;
    if (const TextView* key = keyOfRow(row)) keys.emplace_back(*key);
  }
  return keys;
}

std::optional<std::vector<std::pair<EntryIndex, EntryIndex>>> EntryTable::selectedPositions() const {
  if (selectionNoted_) return std::nullopt;
  std::vector<std::pair<EntryIndex, EntryIndex>> runs;
  const IndexSet rows = table_->selectedRowIndexes().below(table_->numberOfRows());
  if (!filter_.isFiltering()) {
    // Row i is position i.
    for (const IndexSet::Run& run : rows.runs()) runs.emplace_back(run.first, run.last);
    return runs;
  }
  for (EntryIndex row : rows) {
    const std::optional<EntryIndex> position = filter_.positionOfRow(store_, row);
    if (!position) continue;
    if (!runs.empty() && runs.back().second + 1 == *position)
      runs.back().second = *position;
    else
      runs.emplace_back(*position, *position);
  }
  return runs;
}

const TextView* EntryTable::keyOfSelectedRow() const {
  const EntryIndex row = table_->selectedRow();
  return row >= 0 && row < table_->numberOfRows() ? keyOfRow(row) : nullptr;
}

EntryIndex EntryTable::numberOfRowsInTableView(TableView& tableView) {
  if (&tableView != table_) return 0;
  filter_.filter(store_, filterField_ ? filterField_->stringValue() : Text());
  return filter_.rowCount(store_);
}

std::optional<TextView> EntryTable::tableView(TableView& tableView, TableColumn& column, EntryIndex row) {
  if (&tableView != table_) return std::nullopt;
  const TextView* key = keyOfRow(row);
  if (!key) return std::nullopt;
  if (column.identifier() == "Key") return *key;
  if (column.identifier() == "Value") {
    const TextView* value = store_.objectForKey(*key);
    if (value) return *value;
  }
  return std::nullopt;
}

void EntryTable::noteSelectedEntries() {
  rowsBefore_.clear();
  notedPlaces_.reset();
  keptPositions_.reset();
  if (selectionNoted_) return;
  notedKeys_ = selectedKeys();
  const TextView* shown = keyOfSelectedRow();
  notedShownKey_ = shown ? std::optional<Text>(*shown) : std::nullopt;
  selectionNoted_ = true;
}

bool EntryTable::reloadKeepingSelection() {
  if (keptPositions_) {
    const std::pair<IndexSet, std::optional<EntryIndex>> kept = std::move(*keptPositions_);
    return reloadSelectingPositions(kept.first, kept.second);
  }
  notedPlaces_.reset();  // noted for a step that did not apply: the store is as the rows show it
  if (!selectionNoted_) return reloadKeepingSelectedPositions();
  const std::vector<Text> keys = std::move(notedKeys_);
  const std::optional<Text> shownKey = std::move(notedShownKey_);
  reload();
  IndexSet rows;
  for (const Text& key : keys)
    if (const std::optional<EntryIndex> row = rowOfKey(key)) rows.insert(*row);
  const std::optional<EntryIndex> shownRow = shownKey ? rowOfKey(*shownKey) : std::nullopt;
  return selectKeptRows(std::move(rows), shownRow, shownKey.has_value());
}

bool EntryTable::reloadKeepingSelectedPositions() {
  // The store is as the rows show it, as when only the filter changes: each selected row is kept by
  // the store's position that it shows, with no key copied or sought.
  IndexSet positions;
  if (filter_.isFiltering()) {
    for (EntryIndex row : table_->selectedRowIndexes())
      if (const std::optional<EntryIndex> position = filter_.positionOfRow(store_, row))
        positions.insert(*position);
  } else {
    positions = table_->selectedRowIndexes().below(static_cast<EntryIndex>(store_.count()));
  }
  const EntryIndex selected = table_->selectedRow();
  const std::optional<EntryIndex> shownPosition = selected >= 0 && selected < table_->numberOfRows()
                                                      ? filter_.positionOfRow(store_, selected)
                                                      : std::nullopt;
  return reloadSelectingPositions(positions, shownPosition);
}

bool EntryTable::reloadSelectingPositions(const IndexSet& positions,
                                          std::optional<EntryIndex> shownPosition) {
  reload();
  IndexSet rows;
  const EntryIndex count = filter_.rowCount(store_);
  if (!filter_.isFiltering()) {
    rows = positions.below(count);
  } else if (positions.size() * 16 <= static_cast<std::size_t>(count)) {
    for (EntryIndex position : positions)
      if (const std::optional<EntryIndex> row = filter_.rowOfPosition(store_, position)) rows.insert(*row);
  } else {
    // Many: one walk beside the rows, both ascending.
    auto at = positions.begin();
    for (EntryIndex row = 0; row < count && at != positions.end(); ++row) {
      const std::optional<EntryIndex> shown = filter_.positionOfRow(store_, row);
      if (!shown) continue;
      const EntryIndex position = *shown;
      while (at != positions.end() && *at < position) ++at;
      if (at != positions.end() && *at == position) rows.insert(rows.end(), row);
    }
  }
  const std::optional<EntryIndex> shownRow =
      shownPosition ? filter_.rowOfPosition(store_, *shownPosition) : std::nullopt;
  return selectKeptRows(std::move(rows), shownRow, shownPosition.has_value());
}

void EntryTable::noteSelectedEntriesForStep(const EntryStep& step, ChangeSide side) {
  rowsBefore_.clear();
  notedPlaces_.reset();
  keptPositions_.reset();
  if (!table_ || selectionNoted_) return;
  NotedPlaces noted{{}, std::nullopt, {}, side};
  const std::optional<std::vector<std::pair<EntryIndex, EntryIndex>>> runs = selectedPositions();
  for (const auto& [first, last] : *runs) noted.positions.insertRange(first, last);
  // Each key of the step is sought twice, before and after; each selected key once, after, when noted
  // by keys. A step of more keys than the rows selected is cheaper kept by keys.
  if (step.changes.size() > noted.positions.size()) return noteSelectedEntries();
  const EntryIndex selected = table_->selectedRow();
  if (selected >= 0 && selected < table_->numberOfRows())
    noted.shown = filter_.positionOfRow(store_, selected);
  noted.changedBefore.reserve(step.changes.size());
  for (std::size_t i = 0; i < step.changes.size(); ++i)
    if (const std::optional<EntryIndex> position = store_.positionOfKey(step.changes[i].key))
      noted.changedBefore.emplace_back(*position, i);
  std::sort(noted.changedBefore.begin(), noted.changedBefore.end());
  notedPlaces_ = std::move(noted);
}

std::pair<IndexSet, std::optional<EntryIndex>> EntryTable::notedPlacesAfterStep(const EntryStep& step) const {
  // The entries the step leaves alone keep their order among themselves: the k-th of them before is
  // the k-th after. So the noted positions move down past the step's keys as they stood before, and
  // up past the step's keys as they stand now; a noted entry of the step's own goes to its new place.
  const NotedPlaces& noted = *notedPlaces_;
  IndexSet before;
  for (const auto& [position, change] : noted.changedBefore) before.insert(before.end(), position);
  std::vector<EntryIndex> after(step.changes.size(), -1);
  std::vector<EntryIndex> now;
  now.reserve(step.changes.size());
  for (std::size_t i = 0; i < step.changes.size(); ++i) {
    if (const std::optional<EntryIndex> position = store_.positionOfKey(step.changes[i].key)) {
      after[i] = *position;
      now.push_back(*position);
    }
  }
  std::sort(now.begin(), now.end());
  IndexSet inserted;
  for (const EntryIndex position : now) inserted.insert(inserted.end(), position);
  const auto moved = [&](const IndexSet& positions) {
    return positions.afterRemoving(before).afterInserting(inserted);
  };
  // The new place of the step's key at `position` before, when it has one.
  const auto placeOfChanged = [&](EntryIndex position) -> std::optional<EntryIndex> {
    const auto at = std::lower_bound(noted.changedBefore.begin(), noted.changedBefore.end(),
                                     std::pair<EntryIndex, std::size_t>(position, 0));
    if (at == noted.changedBefore.end() || at->first != position || after[at->second] < 0)
      return std::nullopt;
    return after[at->second];
  };
  IndexSet kept = moved(noted.positions);
  for (const auto& [position, change] : noted.changedBefore)
    if (after[change] >= 0 && noted.positions.contains(position)) kept.insert(after[change]);
  std::optional<EntryIndex> shown;
  if (noted.shown) {
    if (before.contains(*noted.shown))
      shown = placeOfChanged(*noted.shown);
    else
      shown = *moved(indexSetWithIndex(*noted.shown)).begin();
  }
  return {std::move(kept), shown};
}

bool EntryTable::selectKeptRows(IndexSet rows, std::optional<EntryIndex> shownRow, bool shown) {
  if (shownRow) rows.erase(*shownRow);
  table_->selectRowIndexes(rows, false);
  if (shownRow) table_->selectRowIndexes(indexSetWithIndex(*shownRow), true);  // and current
  // The entry that the fields showed is out of sight (the filter hides it): they follow the selection.
  return shown && !shownRow;
}

void EntryTable::selectEntries(const std::vector<Text>& keys) {
  IndexSet rows;
  const EntryIndex shown = table_->numberOfRows();
  // Keys in the order of the rows, as a paste names them, each met on one walk beside the rows.
  const auto inRowOrder = [&] {
    std::size_t next = 0;
    if (!filter_.isFiltering()) {
      // Row i is position i: the store's own walk, which fetches the entries ahead.
      EntryIndex row = 0;
      store_.forEachInOrder(0, static_cast<std::size_t>(std::max(shown, 0)), [&](TextView key, TextView) {
        if (next < keys.size() && key == keys[next]) {
          rows.insert(rows.end(), row);
          ++next;
        }
        ++row;
      });
    }
    for (EntryIndex row = 0; filter_.isFiltering() && row < shown && next < keys.size(); ++row) {
      const TextView* key = keyOfRow(row);
      if (key && *key == keys[next]) {
        rows.insert(rows.end(), row);
        ++next;
      }
    }
    if (next < keys.size()) rows.clear();
    return next == keys.size();
  };
  // Any keys, each row's key sought among them by its hash in a sorted array, which is quicker to
  // make and to search than a hash set.
  const auto byHash = [&] {
    const std::hash<TextView> hash;
    std::vector<std::pair<std::size_t, const Text*>> hashed;
    hashed.reserve(keys.size());
    for (const Text& key : keys) hashed.emplace_back(hash(key), &key);
    std::sort(hashed.begin(), hashed.end());
    for (EntryIndex row = 0; row < shown; ++row) {
      const TextView* key = keyOfRow(row);
      if (!key) continue;
      const std::size_t sought = hash(*key);
      auto at = std::lower_bound(hashed.begin(), hashed.end(), sought,
                                 [](const auto& entry, std::size_t value) { return entry.first < value; });
      for (; at != hashed.end() && at->first == sought; ++at) {
        if (*at->second == *key) {
          rows.insert(rows.end(), row);
          break;
        }
      }
    }
  };
  // A few keys are each found by a binary search of the store's order; for many, such as a paste's,
  // one walk over the rows is quicker (the searches took a tenth of a second for 100,000 keys).
  if (keys.size() * 16 <= static_cast<std::size_t>(shown)) {
    for (const Text& key : keys)
      if (const std::optional<EntryIndex> row = rowOfKey(key)) rows.insert(*row);
  } else if (!inRowOrder()) {
    byHash();
  }
  table_->selectRowIndexes(rows, false);  // the first of them current
  if (!rows.empty()) table_->scrollRowToVisible(*rows.begin());
}

void EntryTable::reload() {
  notedPlaces_.reset();
  keptPositions_.reset();
  table_->reloadData();
  // The table shows the store as it is now.
  selectionNoted_ = false;
  notedKeys_.clear();
  notedShownKey_.reset();
  showFilterCount();
}

void EntryTable::showFilterCount() {
  if (!filter_.isFiltering()) {
    countLabel_->setStringValue(u"");
    countLabel_->setHidden(true);
    return;
  }
  const std::size_t total = store_.count();
  countLabel_->setStringValue(fromUTF8(std::to_string(filter_.rowCount(store_)) + " of " +
                                       std::to_string(total) + (total == 1 ? " entry" : " entries")));
  countLabel_->setHidden(false);
}

void EntryTable::noteRowsOfStep(const EntryStep& step, bool selectedAfresh) {
  rowsBefore_.clear();
  notedPlaces_.reset();
  keptPositions_.reset();
  if (!table_ || selectionNoted_) return;
  // A step of many entries, such as a large paste or the undo of a Delete of every row, reloads the
  // table: finding each entry's row twice would cost more than a reload that keeps the selection.
  // When the caller selects rows afresh after the step, there is no selection to keep.
  if (step.changes.size() > kRowsToldOneByOne) {
    if (!selectedAfresh) return noteSelectedEntries();
    notedKeys_.clear();
    notedShownKey_.reset();
    selectionNoted_ = true;
    return;
  }
  rowsBefore_.reserve(step.changes.size());
  for (const EntryChangeView& change : step.changes) rowsBefore_.push_back(rowOfKey(change.key));
}

bool EntryTable::tellOfStep(const EntryStep& step, ChangeSide side) {
  if (notedPlaces_) {
    // Found anew at each telling: a step taken back for want of memory leaves the store as noted.
    if (side == notedPlaces_->side)
      keptPositions_ = notedPlacesAfterStep(step);
    else
      keptPositions_.emplace(notedPlaces_->positions, notedPlaces_->shown);
    return false;  // for the caller to reload, keeping them
  }
  const std::vector<std::optional<EntryIndex>> before = std::move(rowsBefore_);
  rowsBefore_.clear();
  if (selectionNoted_ || before.size() != step.changes.size()) return false;
  // The rows of the store as it is now: the filter's walk when it has a text, else the store's order.
  filter_.filter(store_, filterField_ ? filterField_->stringValue() : Text());
  IndexSet removed, inserted, changed;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::optional<EntryIndex> after = rowOfKey(step.changes[i].key);
    if (before[i] && !after)
      removed.insert(*before[i]);
    else if (!before[i] && after)
      inserted.insert(*after);
    else if (after)
      changed.insert(*after);
  }
  // A key keeps its place among the others: the rows that stay are in the same order, those removed
  // go by their indexes before, those inserted come at their indexes after, and what changed in place
  // is drawn again.
  table_->removeRowsAtIndexes(removed);
  table_->insertRowsAtIndexes(inserted);
  if (table_->numberOfRows() != filter_.rowCount(store_)) return false;
  table_->reloadDataForRowIndexes(changed);
  showFilterCount();
  return true;
}

}  // namespace trellwick
