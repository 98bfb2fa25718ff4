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

void VMXEditor::clickTableAction(Control*) {
  const TextView* key = entries_.keyOfSelectedRow();
  if (key) {
    const TextView* value = vmxKeyValues_.objectForKey(*key);
    editNewKey->setStringValue(*key);
    editNewValue->setStringValue(value ? TextView(*value) : TextView());
  } else {
    editNewKey->setStringValue(u"");
    editNewValue->setStringValue(u"");
  }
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
  changes.push_back(
      {key, std::nullopt, value.empty() ? ChangedValue(Text(kQuotedEmptyValue)) : ChangedValue(shared)});
  commitChanges(u"Add or Replace", std::move(changes), Shows::kTable, false, /*selectsAfresh=*/true);
  // The entry just set is where the user looks next, and what Delete should remove.
  if (rowOfKey(key)) {
    entries_.selectEntries({key});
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
  changes.reserve(rows.size());
  for (EntryIndex row : rows)
    if (const TextView* key = keyOfRow(row)) changes.push_back({Text(*key), std::nullopt, std::nullopt});
  if (changes.empty()) return;
  const int left = editTable->numberOfRows() - static_cast<int>(changes.size());
  commitChanges(u"Delete", std::move(changes), Shows::kTable, false, /*selectsAfresh=*/true);
  if (selectAfter >= left) selectAfter = left - 1;
  if (selectAfter >= 0)
    editTable->selectRowIndexes(indexSetWithIndex(selectAfter), false);
  else
    editTable->deselectAll();
  clickTableAction(nullptr);
}

void VMXEditor::reloadTableKeepingSelection() {
  if (entries_.reloadKeepingSelection()) clickTableAction(nullptr);
}

void VMXEditor::filterEntries(Control*) { reloadTableKeepingSelection(); }

}  // namespace trellwick
