// The entry table editor of VMXEditor: the table's data source, its click action, and the add and
// delete actions. It keeps no rows of its own: every cell, click and deletion asks the store.

#include "document/document_alerts.h"
#include "document/vmx_editor.h"
#include "model/vmx_format.h"
#include "presets/preset_values.h"

namespace trellwick {

void VMXEditor::clickTableAction(Control*) {
  int row = editTable->selectedRow();
  const Text* key = row >= 0 && row < editTable->numberOfRows() ? ithKey(row) : nullptr;
  if (key) {
    const Text* value = vmxKeyValues.objectForKey(*key);
    editNewKey->setStringValue(*key);
    editNewValue->setStringValue(value ? TextView(*value) : TextView());
  } else {
    editNewKey->setStringValue(u"");
    editNewValue->setStringValue(u"");
  }
}

int VMXEditor::numberOfRowsInTableView(TableView& tableView) {
  if (&tableView != editTable) return 0;
  return static_cast<int>(vmxKeyValues.count());
}

std::optional<Text> VMXEditor::tableView(TableView& tableView, TableColumn& column, int row) {
  if (&tableView != editTable) return std::nullopt;
  const Text* key = ithKey(row);
  if (!key) return std::nullopt;
  if (column.identifier() == "Key") return *key;
  if (column.identifier() == "Value") {
    const Text* value = vmxKeyValues.objectForKey(*key);
    if (value) return *value;
  }
  return std::nullopt;
}

void VMXEditor::editAddNewLine(Control*) {
  Text key = editNewKey->stringValue();
  Text value = editNewValue->stringValue();
  if (caseInsensitiveCompare(key, u"") == 0) {
    runInformationalAlert(u"Missing key", u"You must specify a non-blank key.");
    return;
  }
  // The file holds one setting per line, divides it at its first "=" and skips a line that begins
  // with "#": such an entry would be split or lost when the saved file is read again.
  if (keyBreaksLine(key)) {
    runInformationalAlert(u"Key cannot be saved",
                          u"A key may not contain an equals sign (=) or a line break, and may not begin "
                          u"with #. Such a key would be split or lost when the file is read again.");
    return;
  }
  if (valueBreaksLine(value)) {
    runInformationalAlert(u"Value cannot be saved",
                          u"A value may not contain a line break. Such a value would be split or lost "
                          u"when the file is read again.");
    return;
  }
  if (value.empty()) value = Text(kQuotedEmptyValue);
  vmxKeyValues.setObject(std::move(value), std::move(key));
  editTable->reloadData();
  updateChangeCount(NSChangeDone);
}

void VMXEditor::editDeleteSelectedLine(Control*) {
  const int row = editTable->selectedRow();
  const int rows = editTable->numberOfRows();
  if (row < 0 || row >= rows) return;
  Text removed = *ithKey(row);  // a copy: the key lives in the entry that goes
  vmxKeyValues.removeObjectForKey(removed);
  // The last row gives way to the one before it; with it the only row, no row stays selected.
  // Otherwise the selection stays at its index, which shows the entry that followed.
  if (row >= rows - 1) editTable->selectRowIndexes(indexSetWithIndex(rows - 2), false);
  editTable->reloadData();
  clickTableAction(nullptr);
  updateChangeCount(NSChangeDone);
}

}  // namespace trellwick
