// The entry table editor of VMXEditor: the table's data source, its filter, its click action, the
// add and delete actions, and the selection kept on its entries. It keeps no rows of its own: every
// cell, click and deletion asks the store, through the filter's positions while the filter field
// holds a text.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "document/document_alerts.h"
#include "document/vmx_editor.h"
#include "model/vmx_format.h"
#include "presets/preset_values.h"

namespace trellwick {
namespace {

// The most rows of a step that the table is told of one by one (noteRowsOfStep).
constexpr std::size_t kRowsToldOneByOne = 4096;

// Why a key or value that begins or ends with white space is refused, naming the character.
Text trimmedEndExplanation(TextView what, TextView text, char16_t blank) {
  const Text character = fromUTF8(describeCharacter(blank));
  if (trimmed(text).empty())
    return u"The " + Text(what) + u" is only white space, such as " + character +
           u". White space at the ends of a " + Text(what) +
           u" is dropped when the file is read again, so it would come back empty.";
  const bool atStart = text.front() == blank;
  return u"The " + Text(what) + (atStart ? u" begins with " : u" ends with ") + character +
         u". White space at the ends of a " + Text(what) + u" is dropped when the file is read again, so " +
         (what == u"key" ? u"the entry would come back under another key." : u"it would come back changed.");
}

}  // namespace

const TextView* VMXEditor::keyOfRow(EntryIndex row) const {
  const std::optional<EntryIndex> position = filter_.positionOfRow(vmxKeyValues_, row);
  return position ? ithKey(*position) : nullptr;
}

std::optional<EntryIndex> VMXEditor::rowOfKey(TextView key) const {
  const std::optional<EntryIndex> position = vmxKeyValues_.positionOfKey(key);
  return position ? filter_.rowOfPosition(vmxKeyValues_, *position) : std::nullopt;
}

std::vector<Text> VMXEditor::selectedKeys() const {
  // After a preset's change the rows name other entries until the next reload; the noted keys do not.
  if (selectionNoted_) return notedKeys_;
  std::vector<Text> keys;
  for (EntryIndex row : editTable->selectedRowIndexes()) {
    if (row >= editTable->numberOfRows()) break;
    if (const TextView* key = keyOfRow(row)) keys.emplace_back(*key);
  }
  return keys;
}

const TextView* VMXEditor::keyOfSelectedRow() const {
  const EntryIndex row = editTable->selectedRow();
  return row >= 0 && row < editTable->numberOfRows() ? keyOfRow(row) : nullptr;
}

void VMXEditor::clickTableAction(Control*) {
  const TextView* key = keyOfSelectedRow();
  if (key) {
    const TextView* value = vmxKeyValues_.objectForKey(*key);
    editNewKey->setStringValue(*key);
    editNewValue->setStringValue(value ? TextView(*value) : TextView());
  } else {
    editNewKey->setStringValue(u"");
    editNewValue->setStringValue(u"");
  }
}

EntryIndex VMXEditor::numberOfRowsInTableView(TableView& tableView) {
  if (&tableView != editTable) return 0;
  filter_.filter(vmxKeyValues_, entryFilter ? entryFilter->stringValue() : Text());
  return filter_.rowCount(vmxKeyValues_);
}

std::optional<TextView> VMXEditor::tableView(TableView& tableView, TableColumn& column, EntryIndex row) {
  if (&tableView != editTable) return std::nullopt;
  const TextView* key = keyOfRow(row);
  if (!key) return std::nullopt;
  if (column.identifier() == "Key") return *key;
  if (column.identifier() == "Value") {
    const TextView* value = vmxKeyValues_.objectForKey(*key);
    if (value) return *value;
  }
  return std::nullopt;
}

void VMXEditor::editAddNewLine(Control*) {
  // The value field's own text, shared rather than copied: a value may be many megabytes long, and the
  // step keeps this one text. The key is a copy, as the fields change once the entry is set.
  const Text key = editNewKey->stringValue();
  const std::shared_ptr<const Text> shared = editNewValue->sharedStringValue();
  const Text& value = *shared;
  if (caseInsensitiveCompare(key, u"") == 0) {
    runInformationalAlert(this, u"Missing key", u"You must specify a non-blank key.");
    return;
  }
  // The file holds one setting per line, divides it at its first "=", skips a line that begins with
  // "#" and trims white space off keys and values: such an entry would be split, lost or changed when
  // the saved file is read again, a key trimmed into another key taking that entry's place.
  if (keyBreaksLine(key)) {
    runInformationalAlert(this, u"Key cannot be saved",
                          u"A key may not contain an equals sign (=) or a line break, and may not begin "
                          u"with #. Such a key would be split or lost when the file is read again.");
    return;
  }
  if (const std::optional<char16_t> blank = trimmedEnd(key)) {
    runInformationalAlert(this, u"Key cannot be saved", trimmedEndExplanation(u"key", key, *blank));
    return;
  }
  if (valueBreaksLine(value)) {
    runInformationalAlert(this, u"Value cannot be saved",
                          u"A value may not contain a line break. Such a value would be split or lost "
                          u"when the file is read again.");
    return;
  }
  if (const std::optional<char16_t> blank = trimmedEnd(value)) {
    runInformationalAlert(this, u"Value cannot be saved", trimmedEndExplanation(u"value", value, *blank));
    return;
  }
  // A value set again as it was makes no step.
  std::vector<EntryChange> changes;
  changes.push_back({key, std::nullopt, value.empty() ? ChangedValue(Text(kQuotedEmptyValue)) : ChangedValue(shared)});
  commitChanges(u"Add or Replace", std::move(changes), Shows::kTable);
  // The entry just set is where the user looks next, and what Delete should remove.
  if (rowOfKey(key)) {
    selectEntries({key});
    // The fields show it, their undo afresh: a value field that shows the beginning of this very text
    // holds it already, and keeps it rather than copying it in again.
    if (editNewValue->showsBeginningOnly() && editNewValue->sharedStringValue() == shared) {
      editNewKey->setStringValue(key);
      editNewValue->setStringValue(value);
    } else {
      clickTableAction(nullptr);
    }
  } else {
    editTable->deselectAll();
  }
}

void VMXEditor::editDeleteSelectedLine(Control*) {
  const EntryIndex row = editTable->selectedRow();
  const EntryIndex rows = editTable->numberOfRows();
  if (row < 0 || row >= rows) return;
  // The last row gives way to the one before it; with it the only row, no row stays selected.
  // Otherwise the selection stays at its index, which shows the entry that followed.
  deleteRows(indexSetWithIndex(row), row);
}

void VMXEditor::deleteRows(const IndexSet& rows, int selectAfter) {
  std::vector<EntryChange> changes;
  for (EntryIndex row : rows)
    if (const TextView* key = keyOfRow(row)) changes.push_back({Text(*key), std::nullopt, std::nullopt});
  if (changes.empty()) return;
  const int left = editTable->numberOfRows() - static_cast<int>(changes.size());
  commitChanges(u"Delete", std::move(changes), Shows::kTable);
  if (selectAfter >= left) selectAfter = left - 1;
  if (selectAfter >= 0)
    editTable->selectRowIndexes(indexSetWithIndex(selectAfter), false);
  else
    editTable->deselectAll();
  clickTableAction(nullptr);
}

void VMXEditor::noteSelectedEntries() {
  if (selectionNoted_) return;
  notedKeys_ = selectedKeys();
  const TextView* shown = keyOfSelectedRow();
  notedShownKey_ = shown ? std::optional<Text>(*shown) : std::nullopt;
  selectionNoted_ = true;
}

void VMXEditor::reloadTableKeepingSelection() {
  noteSelectedEntries();
  const std::vector<Text> keys = std::move(notedKeys_);
  const std::optional<Text> shownKey = std::move(notedShownKey_);
  reloadTable();
  IndexSet rows;
  for (const Text& key : keys)
    if (const std::optional<EntryIndex> row = rowOfKey(key)) rows.insert(*row);
  const std::optional<EntryIndex> shownRow = shownKey ? rowOfKey(*shownKey) : std::nullopt;
  if (shownRow) rows.erase(*shownRow);
  editTable->selectRowIndexes(rows, false);
  if (shownRow) editTable->selectRowIndexes(indexSetWithIndex(*shownRow), true);  // and current
  // The entry that the fields showed is out of sight (the filter hides it): they follow the selection.
  if (shownKey && !shownRow) clickTableAction(nullptr);
}

void VMXEditor::selectEntries(const std::vector<Text>& keys) {
  IndexSet rows;
  const EntryIndex shown = editTable->numberOfRows();
  // Keys in the order of the rows, as a paste names them, each met on one walk beside the rows.
  const auto inRowOrder = [&] {
    std::size_t next = 0;
    for (EntryIndex row = 0; row < shown && next < keys.size(); ++row) {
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
  editTable->selectRowIndexes(rows, false);  // the first of them current
  if (!rows.empty()) editTable->scrollRowToVisible(*rows.begin());
}

void VMXEditor::reloadTable() {
  editTable->reloadData();
  // The table shows the store as it is now.
  selectionNoted_ = false;
  notedKeys_.clear();
  notedShownKey_.reset();
  showFilterCount();
}

void VMXEditor::showFilterCount() {
  if (!filter_.isFiltering()) {
    entryFilterCount->setStringValue(u"");
    entryFilterCount->setHidden(true);
    return;
  }
  const std::size_t total = vmxKeyValues_.count();
  entryFilterCount->setStringValue(fromUTF8(std::to_string(filter_.rowCount(vmxKeyValues_)) + " of " +
                                            std::to_string(total) + (total == 1 ? " entry" : " entries")));
  entryFilterCount->setHidden(false);
}

void VMXEditor::noteRowsOfStep(const EntryStep& step) {
  rowsBefore_.clear();
  if (!editTable || selectionNoted_) return;
  // A step of many entries, such as a large paste or the undo of a Delete of every row, reloads the
  // table: finding each entry's row twice would cost more than a reload that keeps the selection.
  if (step.changes.size() > kRowsToldOneByOne) {
    noteSelectedEntries();
    return;
  }
  rowsBefore_.reserve(step.changes.size());
  for (const EntryChange& change : step.changes) rowsBefore_.push_back(rowOfKey(change.key));
}

bool VMXEditor::tellTableOfStep(const EntryStep& step) {
  const std::vector<std::optional<EntryIndex>> before = std::move(rowsBefore_);
  rowsBefore_.clear();
  if (selectionNoted_ || before.size() != step.changes.size()) return false;
  // The rows of the store as it is now: the filter's walk when it has a text, else the store's order.
  filter_.filter(vmxKeyValues_, entryFilter ? entryFilter->stringValue() : Text());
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
  editTable->removeRowsAtIndexes(removed);
  editTable->insertRowsAtIndexes(inserted);
  if (editTable->numberOfRows() != filter_.rowCount(vmxKeyValues_)) return false;
  editTable->reloadDataForRowIndexes(changed);
  showFilterCount();
  return true;
}

void VMXEditor::filterEntries(Control*) { reloadTableKeepingSelection(); }

}  // namespace trellwick
