#pragma once

// The undo history of a document's entries: one step per action of the user, each keeping only what
// it changed, and the functions that apply a step to a store either way.

#include <string>
#include <vector>

#include "document/entry_change.h"
#include "model/key_value_store.h"
#include "platform/foundation/text.h"

namespace trellwick {

// What one action of the user did to the entries, undone and redone as one.
struct EntryStep {
  // What the menu calls it: "Delete" makes "Undo Delete" and "Redo Delete".
  Text actionName;
  // Each changed entry once, its value before and after the action.
  std::vector<EntryChange> changes;
  // The changes the action counted for the document's edited mark (NSChangeDone), which its undo
  // takes back and its redo gives again: one per setting written, which for a preset may be several
  // keys.
  int changeCount = 0;
};

// The steps done, the last one on top, and the steps undone since, which Redo does again. Unbounded
// in steps; a step holds the texts it changed and nothing else of the store.
class EntryHistory {
 public:
  // Makes room for one more step, so that the next record() and every undo() and redo() after it
  // take no memory: a change is applied only once its step is sure to be kept.
  void makeRoomForStep();
  // Puts `step` on top; the steps undone can be redone no more. Takes no memory after
  // makeRoomForStep().
  void record(EntryStep step);

  // The step that Undo takes back, or null.
  const EntryStep* stepToUndo() const { return done_.empty() ? nullptr : &done_.back(); }
  // The step that Redo does again, or null.
  const EntryStep* stepToRedo() const { return undone_.empty() ? nullptr : &undone_.back(); }

  // Moves the step on top to the undone ones and gives it; stepToUndo() must not be null.
  const EntryStep& undo();
  // Moves the last step undone back on top and gives it; stepToRedo() must not be null.
  const EntryStep& redo();

 private:
  std::vector<EntryStep> done_;
  std::vector<EntryStep> undone_;
};

enum class ChangeSide { kBefore, kAfter };

// Gives every key of `changes` its value on `side`, adding or removing its entry as needed: the
// changes in their order for kAfter, last to first for kBefore, so that a key changed twice ends as
// it should either way. Many entries added or removed at once are put into the store in bulk, its
// order sorted once, rather than each moving the order. Running out of memory (std::bad_alloc) leaves
// the store as it was: the bulk store replaces it only once built and sorted, and changes made one by
// one are taken back.
void applyEntryChanges(KeyValueStore& store, const std::vector<EntryChange>& changes, ChangeSide side);

// The changes that turn `from` into `to`: one for each key whose value differs or that only one of
// them has, in no defined order.
std::vector<EntryChange> entryDifference(const KeyValueStore& from, const KeyValueStore& to);

}  // namespace trellwick
