// The undo history of VMXEditor and the Edit menu's commands on the document: every change to the
// entries as one step, Undo and Redo, Delete of all selected rows, Select All, and the menu's
// enabling and titles.

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/vmx_editor.h"
#include "model/declared_encoding.h"
#include "model/entry_history.h"
#include "platform/appkit/pasteboard.h"

namespace trellwick {
namespace {

// The keys of the entries that `step` leaves in the store once applied on `side`, in its order.
std::vector<Text> keysPresentOn(const EntryStep& step, ChangeSide side) {
  std::vector<Text> keys;
  for (const EntryChangeView& change : step.changes)
    if ((side == ChangeSide::kBefore ? change.before : change.after).has_value())
      keys.emplace_back(change.key);
  return keys;
}

}  // namespace

bool VMXEditor::commitChanges(TextView actionName, std::vector<EntryChange> changes, Shows shows,
                              bool markedSaved, bool selectsAfresh) {
  // Prepare: everything that takes memory, while the document is as it was.
  EntryStep step = history_.prepare(actionName, std::move(changes));
  if (step.changes.empty()) return false;
  // The table is told of the rows the step changes, unless it shows the step later or reloads for
  // it: it then keeps the selection on the entries selected now, by their keys while the table has
  // yet to show the step, by their places in the store through a read of the file again.
  if (shows == Shows::kPopUps)
    entries_.noteSelectedEntries();
  else if (markedSaved)
    entries_.noteSelectedEntriesForStep(step);
  else
    entries_.noteRowsOfStep(step, selectsAfresh);
  // Apply and tell: all or nothing, shown by entriesDidChange; a step taken back for want of memory
  // shows where the step would have.
  stepShows_ = shows;
  const bool pushed = history_.push(std::move(step), markedSaved);
  stepShows_ = Shows::kBoth;
  return pushed;
}

void VMXEditor::entriesDidChange(const EntryStep& step, ChangeSide side) {
  // A step that read the file again brings back the reading of its side: the one being pushed (or
  // taken back, out of memory) by the note made for it, a step of the history by its serial.
  const ReadingsOfStep* readings = readingOfPush_;
  if (!readings) {
    if (const auto noted = readingsOfSteps_.find(step.serial()); noted != readingsOfSteps_.end())
      readings = &noted->second;
  }
  if (readings) readEncoding_ = side == ChangeSide::kAfter ? readings->after : readings->before;
  // The problems first: their search of each key tells which keys the store holds beside others
  // like them, the only ones that may be read as one with another.
  problems_.entriesChanged(step);
  noteKeysReadAsOne(&step, side);
  if (editTable) {
    if (stepShows_ != Shows::kTable) preconfigReadSettings();
    if (stepShows_ != Shows::kPopUps && !entries_.tellOfStep(step, side)) reloadTableKeepingSelection();
  }
  editedStateDidChange();
}

void VMXEditor::updateChangeCount(ChangeType change, int) {
  if (change == NSChangeCleared) history_.markSaved();
  editedStateDidChange();
}

void VMXEditor::commitEntryEdit(TextView actionName, std::vector<EntryChange> changes,
                                const std::vector<Text>& keysToSelect) {
  if (changes.empty()) return;
  commitChanges(actionName, std::move(changes), Shows::kBoth, false, /*selectsAfresh=*/true);
  selectChangedEntries(keysToSelect);
}

void VMXEditor::undo(Control*) { undoOrRedo(ChangeSide::kBefore); }

void VMXEditor::redo(Control*) { undoOrRedo(ChangeSide::kAfter); }

void VMXEditor::undoOrRedo(ChangeSide side) {
  const bool undo = side == ChangeSide::kBefore;
  const EntryStep* step = undo ? history_.stepToUndo() : history_.stepToRedo();
  if (!step) return;
  std::vector<Text> keys = keysPresentOn(*step, side);
  entries_.noteRowsOfStep(*step, /*selectedAfresh=*/true);
  undo ? history_.undo() : history_.redo();
  selectChangedEntries(keys);
}

void VMXEditor::selectChangedEntries(const std::vector<Text>& keys) {
  entries_.selectEntries(keys);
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
    const Text* name = undo ? history_.undoActionName() : history_.redoActionName();
    Text title = undo ? u"&Undo" : u"&Redo";
    if (name) {
      // An '&' of the step's name is a character of the title, not the mark of a mnemonic.
      title += u' ';
      for (char16_t c : *name) title += c == u'&' ? Text(u"&&") : Text(1, c);
    }
    item.setTitle(title);
    return name != nullptr;
  }
  // The table's commands act on rows the user sees.
  const bool tableShown = !editTable->isHiddenOrHasHiddenAncestor() && editTable->numberOfRows() > 0;
  if (action == "delete:" || action == "cut:" || action == "copy:") {
    const EntryIndex row = editTable->selectedRow();
    return tableShown && row >= 0 && row < editTable->numberOfRows();
  }
  if (action == "paste:") return Pasteboard::generalPasteboard().holdsString();
  if (action == "reopenWithEncoding:") {
    item.setState(item.representedObject() == readEncoding_->encoding);
    // What this system can read is known once for each set: ICU's converters do not come and go.
    static std::map<std::string, bool> choosable;
    const auto known = choosable.try_emplace(item.representedObject(), false);
    if (known.second) known.first->second = isChoosableEncoding(item.representedObject());
    return known.first->second;
  }
  if (action == "selectAll:") return tableShown;
  return Document::validateUserInterfaceItem(item);
}

}  // namespace trellwick
