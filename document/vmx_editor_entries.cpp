// The entry table editor of VMXEditor: the table's data source, its filter, its click action, and the
// add and delete actions. It keeps no rows of its own: every cell, click and deletion asks the store,
// through the filter's positions while the filter field holds a text.

#include <string>

#include "document/document_alerts.h"
#include "document/vmx_editor.h"
#include "model/vmx_format.h"
#include "presets/preset_values.h"

namespace trellwick {
namespace {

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
  const std::optional<EntryIndex> position = filter_.positionOfRow(vmxKeyValues, row);
  return position ? ithKey(*position) : nullptr;
}

std::optional<EntryIndex> VMXEditor::rowOfKey(TextView key) const {
  const std::optional<EntryIndex> position = vmxKeyValues.positionOfKey(key);
  return position ? filter_.rowOfPosition(vmxKeyValues, *position) : std::nullopt;
}

void VMXEditor::clickTableAction(Control*) {
  const EntryIndex row = editTable->selectedRow();
  const TextView* key = row >= 0 && row < editTable->numberOfRows() ? keyOfRow(row) : nullptr;
  if (key) {
    const TextView* value = vmxKeyValues.objectForKey(*key);
    editNewKey->setStringValue(*key);
    editNewValue->setStringValue(value ? TextView(*value) : TextView());
  } else {
    editNewKey->setStringValue(u"");
    editNewValue->setStringValue(u"");
  }
}

EntryIndex VMXEditor::numberOfRowsInTableView(TableView& tableView) {
  if (&tableView != editTable) return 0;
  filter_.filter(vmxKeyValues, entryFilter ? entryFilter->stringValue() : Text());
  return filter_.rowCount(vmxKeyValues);
}

std::optional<Text> VMXEditor::tableView(TableView& tableView, TableColumn& column, EntryIndex row) {
  if (&tableView != editTable) return std::nullopt;
  const TextView* key = keyOfRow(row);
  if (!key) return std::nullopt;
  if (column.identifier() == "Key") return Text(*key);
  if (column.identifier() == "Value") {
    const TextView* value = vmxKeyValues.objectForKey(*key);
    if (value) return Text(*value);
  }
  return std::nullopt;
}

void VMXEditor::editAddNewLine(Control*) {
  Text key = editNewKey->stringValue();
  Text value = editNewValue->stringValue();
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
  if (value.empty()) value = Text(kQuotedEmptyValue);
  noteSelectedEntry();
  vmxKeyValues.setObject(std::move(value), key);
  reloadTableKeepingSelectedEntry();
  // The selection stays where it was; the view goes to the entry just set, where the user looks next.
  if (const std::optional<EntryIndex> row = rowOfKey(key)) editTable->scrollRowToVisible(*row);
  updateChangeCount(NSChangeDone);
}

void VMXEditor::editDeleteSelectedLine(Control*) {
  const EntryIndex row = editTable->selectedRow();
  const EntryIndex rows = editTable->numberOfRows();
  if (row < 0 || row >= rows) return;
  const Text removed(*keyOfRow(row));  // a copy: the key lives in the entry that goes
  vmxKeyValues.removeObjectForKey(removed);
  // The last row gives way to the one before it; with it the only row, no row stays selected.
  // Otherwise the selection stays at its index, which shows the entry that followed.
  if (row >= rows - 1) editTable->selectRowIndexes(indexSetWithIndex(rows - 2), false);
  reloadTable();
  selectionNoted_ = false;
  clickTableAction(nullptr);
  updateChangeCount(NSChangeDone);
}

void VMXEditor::noteSelectedEntry() {
  if (selectionNoted_) return;
  const EntryIndex row = editTable->selectedRow();
  const TextView* key = row >= 0 && row < editTable->numberOfRows() ? keyOfRow(row) : nullptr;
  selectedKey_ = key ? std::optional<Text>(*key) : std::nullopt;
  selectionNoted_ = true;
}

void VMXEditor::reloadTableKeepingSelectedEntry() {
  noteSelectedEntry();
  reloadTable();
  if (selectedKey_) {
    if (const std::optional<EntryIndex> row = rowOfKey(*selectedKey_))
      editTable->selectRowIndexes(indexSetWithIndex(*row), false);
    else if (filter_.isFiltering())
      editTable->deselectAll();  // its entry is filtered out: no other entry takes its place
  }
  selectedKey_.reset();
  selectionNoted_ = false;
}

void VMXEditor::reloadTable() {
  editTable->reloadData();
  if (!filter_.isFiltering()) {
    entryFilterCount->setStringValue(u"");
    entryFilterCount->setHidden(true);
    return;
  }
  const std::size_t total = vmxKeyValues.count();
  entryFilterCount->setStringValue(fromUTF8(std::to_string(filter_.rowCount(vmxKeyValues)) + " of " +
                                            std::to_string(total) + (total == 1 ? " entry" : " entries")));
  entryFilterCount->setHidden(false);
}

void VMXEditor::filterEntries(Control*) { reloadTableKeepingSelectedEntry(); }

}  // namespace trellwick
