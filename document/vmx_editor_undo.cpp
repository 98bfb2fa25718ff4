// The undo history of VMXEditor and the Edit menu's commands on the document: every change to the
// entries as one step, Undo and Redo, Delete of all selected rows, Select All, and the menu's
// enabling and titles.

#include <algorithm>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/vmx_editor.h"
#include "platform/appkit/pasteboard.h"

namespace trellwick {
namespace {

// The keys of the entries that `step` leaves in the store once applied on `side`, in its order.
std::vector<Text> keysPresentOn(const EntryStep& step, ChangeSide side) {
  std::vector<Text> keys;
  for (const EntryChange& change : step.changes)
    if ((side == ChangeSide::kBefore ? change.before : change.after).has_value()) keys.push_back(change.key);
  return keys;
}

}  // namespace

void VMXEditor::commitStep(EntryStep step) {
  // Room for the step first: once the store has changed, nothing is left that can run out of memory.
  history_.makeRoomForStep();
  applyEntryChanges(vmxKeyValues, step.changes, ChangeSide::kAfter);
  const int count = step.changeCount;
  history_.record(std::move(step));
  updateChangeCount(NSChangeDone, count);
}

void VMXEditor::commitEntryEdit(TextView actionName, std::vector<EntryChange> changes,
                                const std::vector<Text>& keysToSelect) {
  if (changes.empty()) return;
  for (EntryChange& change : changes) {
    const TextView* value = vmxKeyValues.objectForKey(change.key);
    change.before = value ? std::optional<Text>(*value) : std::nullopt;
  }
  const int count = static_cast<int>(changes.size());
  commitStep({Text(actionName), std::move(changes), count});
  showChangedEntries(keysToSelect);
}

void VMXEditor::undo(Control*) {
  if (!history_.stepToUndo()) return;
  // Moving the step takes no memory (makeRoomForStep); a store that cannot change keeps it where it was.
  const EntryStep& step = history_.undo();
  try {
    applyEntryChanges(vmxKeyValues, step.changes, ChangeSide::kBefore);
  } catch (const std::bad_alloc&) {
    history_.redo();
    throw;
  }
  updateChangeCount(NSChangeUndone, step.changeCount);
  showChangedEntries(keysPresentOn(step, ChangeSide::kBefore));
}

void VMXEditor::redo(Control*) {
  if (!history_.stepToRedo()) return;
  const EntryStep& step = history_.redo();
  try {
    applyEntryChanges(vmxKeyValues, step.changes, ChangeSide::kAfter);
  } catch (const std::bad_alloc&) {
    history_.undo();
    throw;
  }
  updateChangeCount(NSChangeRedone, step.changeCount);
  showChangedEntries(keysPresentOn(step, ChangeSide::kAfter));
}

void VMXEditor::showChangedEntries(const std::vector<Text>& keys) {
  reloadTable();
  preconfigReadSettings();
  selectEntries(keys);
  clickTableAction(nullptr);
}

void VMXEditor::deleteSelectedEntries(Control*) {
  IndexSet rows;
  for (EntryIndex row : editTable->selectedRowIndexes())
    if (row < editTable->numberOfRows()) rows.insert(row);
  if (rows.empty()) return;
  deleteRows(rows, *rows.begin());
}

void VMXEditor::selectAll(Control*) {
  editTable->selectAll();
  clickTableAction(nullptr);
}

bool VMXEditor::validateUserInterfaceItem(UserInterfaceItem& item) {
  const std::string& action = item.action();
  if (action == "undo:" || action == "redo:") {
    const bool undo = action == "undo:";
    const EntryStep* step = undo ? history_.stepToUndo() : history_.stepToRedo();
    Text title = undo ? u"&Undo" : u"&Redo";
    if (step) {
      // An '&' of the step's name is a character of the title, not the mark of a mnemonic.
      title += u' ';
      for (char16_t c : step->actionName) title += c == u'&' ? Text(u"&&") : Text(1, c);
    }
    item.setTitle(title);
    return step != nullptr;
  }
  // The table's commands act on rows the user sees.
  const bool tableShown = !editTable->isHiddenOrHasHiddenAncestor() && editTable->numberOfRows() > 0;
  if (action == "delete:" || action == "cut:" || action == "copy:") {
    const EntryIndex row = editTable->selectedRow();
    return tableShown && row >= 0 && row < editTable->numberOfRows();
  }
  if (action == "paste:") return Pasteboard::generalPasteboard().holdsString();
  if (action == "selectAll:") return tableShown;
  return Document::validateUserInterfaceItem(item);
}

}  // namespace trellwick
