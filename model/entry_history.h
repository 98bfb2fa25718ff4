#pragma once

// The undo history of a store's entries: one step per action of the user, each keeping only what it
// changed, the saved state the store is compared with, and the functions that apply a step to a store
// either way.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "model/entry_change.h"
#include "model/key_value_store.h"
#include "platform/foundation/text.h"

namespace trellwick {

// An entry's value on one side of a step, as the step holds it: no entry, or a text. Read as
// ChangedValue reads.
class StepValue {
 public:
  StepValue() = default;
  explicit StepValue(TextView text) : text_(text), present_(true) {}

  bool has_value() const { return present_; }
  explicit operator bool() const { return present_; }
  // The text; has_value() must be true.
  TextView operator*() const { return text_; }
  const TextView* operator->() const { return &text_; }
  // Whether both are one text, the same characters in memory: a value the step shares with others,
  // set again unchanged.
  bool sharesTextWith(const StepValue& other) const {
    return present_ && other.present_ && !text_.empty() && text_.data() == other.text_.data() &&
           text_.size() == other.text_.size();
  }

 private:
  TextView text_;
  bool present_ = false;
};

// One entry's change as a step holds it: its key, its value before and after. Views of the step's
// texts, valid while the step is.
struct EntryChangeView {
  TextView key;
  StepValue before;
  StepValue after;
};

// The changes of one step, in their order, each entry's key and values in one block of memory with
// the step's other data: a record of 16 bytes and the key's hash for each change, then the texts, in
// UTF-16. A value longer than a few pages that the step was given as a shared text stays shared, so
// that a value of many megabytes, which the value field and the step hold alike, is kept once.
// Copies share the block; it goes when the last of them does.
class StepChanges {
 public:
  StepChanges() = default;
  StepChanges(const StepChanges& other) noexcept : block_(other.block_) { retain(); }
  StepChanges(StepChanges&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  StepChanges& operator=(StepChanges other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~StepChanges() { release(); }

  std::size_t size() const { return block_ ? block_->count : 0; }
  bool empty() const { return size() == 0; }
  EntryChangeView operator[](std::size_t i) const;
  // The key's hash of change i, keyed with the process's secret.
  std::uint64_t keyHash(std::size_t i) const { return hashes()[i]; }

  class Iterator {
   public:
    EntryChangeView operator*() const { return (*changes_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return i_ == other.i_; }

   private:
    friend class StepChanges;
    Iterator(const StepChanges* changes, std::size_t i) : changes_(changes), i_(i) {}
    const StepChanges* changes_;
    std::size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  friend class EntryHistory;
  friend class EntryStep;

  // Where change i's texts are: the key at `start` of the block's texts, then the value before, then
  // the one after. A length with the top bit set is no text there: kAbsent, no entry; else the index
  // of a shared text, which takes no room among the texts.
  struct Record {
    std::uint32_t start;
    std::uint32_t length[3];
  };
  static constexpr std::uint32_t kAbsent = 0xFFFFFFFF;
  static constexpr std::uint32_t kSharedBit = 0x80000000;

  struct Block {
    std::uint32_t refs;
    std::uint32_t count;
    std::uint32_t sharedCount;
    std::uint64_t serial;
    const Text* actionName;
    // Then: Record[count], std::uint64_t hashes[count], std::shared_ptr<const Text>[sharedCount],
    // char16_t texts[].
  };
  static_assert(sizeof(Block) % alignof(std::shared_ptr<const Text>) == 0);

  const Record* records() const { return reinterpret_cast<const Record*>(block_ + 1); }
  const std::uint64_t* hashes() const { return reinterpret_cast<const std::uint64_t*>(records() + size()); }
  const std::shared_ptr<const Text>* shared() const {
    return reinterpret_cast<const std::shared_ptr<const Text>*>(hashes() + size());
  }
  const char16_t* texts() const { return reinterpret_cast<const char16_t*>(shared() + block_->sharedCount); }

  void retain() noexcept {
    if (block_) ++block_->refs;
  }
  void release() noexcept;

  Block* block_ = nullptr;
};

// What one action of the user did to the entries, undone and redone as one: each changed entry once,
// its value before and after the action, in one block of memory (StepChanges). What the menu calls
// it: "Delete" makes "Undo Delete". Copies are the same step.
class EntryStep {
 public:
  StepChanges changes;

  const Text& actionName() const;
  // Which step of its history this is: 1 for the first pushed, then one more for each, never given
  // twice; 0 until pushed. What a document keeps beside a step of its own is found by it.
  std::uint64_t serial() const { return changes.block_ ? changes.block_->serial : 0; }
};

enum class ChangeSide { kBefore, kAfter };

// The undo history of a store's entries, and the one source of whether the store differs from its
// saved state (the file as last read or saved).
//
// Every change goes through it in three stages. prepare() makes the step: it reads each entry's value
// before from the store, leaves out the changes that change nothing, and makes room for all that
// applying it takes besides the store's own memory; it may run out of memory, changing nothing. push()
// applies the step to the store as a whole or not at all, records it, and tells the listener which
// entries changed. undo() and redo() run the same stages for a step already made.
//
// The saved state: for each key that a step has touched since the store was last marked saved, its
// value then. The store differs from the saved state exactly where such a key's value now differs
// from that one, counted as each step applies: so isEdited() costs nothing, each step costs in
// proportion to what it changed, and a value changed and changed back, or a step undone and redone
// to where the file was, leaves the store as clean as it was.
//
// Unbounded in steps; a step holds the texts it changed and nothing else of the store. A step of one
// entry keeps its key and values, once each, and about a hundred bytes besides, for as long as it
// sits in the history (its block, its place in the lists of steps and the room kept for undoing).
class EntryHistory {
 public:
  // Told after each step applied: the step and the side applied, kAfter for push() and redo(),
  // kBefore for undo(). The store and isEdited() are as the step left them. Should the listener run
  // out of memory (std::bad_alloc), the step is taken back, the listener told of that, and the
  // exception goes on: the store, the history and what the listener shows are as before the step.
  using Listener = std::function<void(const EntryStep& step, ChangeSide side)>;

  // The history of `store`, which must outlive it; the store as it is now is the saved state.
  explicit EntryHistory(KeyValueStore& store);
  EntryHistory(const EntryHistory&) = delete;
  EntryHistory& operator=(const EntryHistory&) = delete;

  void setListener(Listener listener) { listener_ = std::move(listener); }

  // The step that gives each key of `changes` its `after` value, named `actionName`: each change's
  // `before` is the store's value now, and the changes that would leave a value as it is are left out
  // (no changes left: no step to push). Makes room for pushing it, so that push() takes no memory but
  // what the store takes for the new values, which it gives back should it run out.
  EntryStep prepare(TextView actionName, std::vector<EntryChange> changes);

  // Applies `step`, made by prepare() with the store unchanged since, puts it on top (the steps undone
  // can be redone no more) and tells the listener. False, with nothing done, for a step without
  // changes. `markedSaved`: the store is in its saved state once the step has applied, as after a
  // read of the file again, which pushes the difference as a step that undo can take back; such a
  // step notes nothing of the saved state it replaces. Before anything changes, the step is put where
  // the history keeps it and its keys' saved values are noted, which may run out of memory.
  bool push(EntryStep step, bool markedSaved = false);

  // The steps that undo() and redo() would take, and their names; null when there is none.
  const EntryStep* stepToUndo() const { return done_.empty() ? nullptr : &done_.back(); }
  const EntryStep* stepToRedo() const { return undone_.empty() ? nullptr : &undone_.back(); }
  const Text* undoActionName() const { return done_.empty() ? nullptr : &done_.back().actionName(); }
  const Text* redoActionName() const { return undone_.empty() ? nullptr : &undone_.back().actionName(); }

  // Takes the step on top back, or does the last step undone again, and tells the listener; nothing
  // when there is none. All or nothing, as push().
  void undo();
  void redo();

  // Whether any entry of the store differs from the saved state.
  bool isEdited() const { return differing_ > 0; }
  // The store as it stands is the saved state, as once a save has written it.
  void markSaved() noexcept;

 private:
  using Step = EntryStep;

  // A key touched since the saved state, found by its hash through open addressing: its value then,
  // which is a value one of the steps holds (the value before the step, or after it for a key first
  // touched by an undo), kept alive here, with no copy of its text; and whether the store's differs.
  // 16 bytes: the low half of the key's hash, which finds the slot in a table of fewer than 2^32.
  struct Saved {
    Step step;  // no changes: an empty slot
    std::uint32_t hash = 0;
    std::uint32_t change : 30 = 0;
    std::uint32_t before : 1 = 1;
    std::uint32_t differs : 1 = 0;
    bool empty() const { return step.changes.empty(); }
    TextView key() const { return step.changes[change].key; }
    StepValue value() const {
      const EntryChangeView entry = step.changes[change];
      return before ? entry.before : entry.after;
    }
  };

  // Notes the saved value of each key of `step` not noted yet, which is its value now, on the side of
  // the step not yet applied: room first for all of them, then each put in, which takes no memory.
  void noteSavedValues(const Step& step, ChangeSide applied);
  // The slot of `key`, or the empty one it would take.
  std::size_t slotOf(TextView key, std::uint64_t hash) const;
  // Calls visit(i, slot) for each change i of `step` with the slot of its key, fetching the slots a few
  // changes ahead, as the keys of a large step fall on slots all over the table.
  template <typename Visit>
  void forEachSlot(const EntryStep& step, Visit visit);
  // After `step` applied on `side`: whether each of its keys now differs from its saved value.
  void countDiffering(const EntryStep& step, ChangeSide side) noexcept;
  // Applies `step` on `side` to the store, then runs `record` (which cannot fail) and tells the
  // listener, taking it all back should the listener run out of memory.
  template <typename Record, typename TakeBack>
  void applyAndTell(const EntryStep& step, ChangeSide side, Record record, TakeBack takeBack);
  void makeRoomForStep();
  // Undo or redo: moves the step on top of `from` to `to`, applied on `side`.
  void moveStep(std::vector<Step>& from, std::vector<Step>& to, ChangeSide side);

  // The one copy of each name the steps have had, which each step points to.
  const Text* nameOf(TextView actionName);

  // Declared first, so that the steps that point to them go before them.
  std::vector<std::unique_ptr<const Text>> names_;
  KeyValueStore& store_;
  Listener listener_;
  std::vector<Step> done_;
  std::vector<Step> undone_;
  std::vector<Saved> saved_;  // a power of two in size, at most half full; empty before the first note
  std::size_t savedCount_ = 0;
  std::size_t differing_ = 0;
  std::uint64_t lastSerial_ = 0;
};

// Gives every key of `changes` its value on `side`, adding or removing its entry as needed: the
// changes in their order for kAfter, last to first for kBefore, so that a key changed twice ends as
// it should either way. Many entries removed at once, the step leaving none of its keys, go in one
// pass over the store (removeObjectsForKeys); many added or removed otherwise are put into the store
// in bulk, its order sorted once, rather than each moving the order. Running out of memory (std::bad_alloc) leaves
// the store as it was: the bulk store replaces it only once built and sorted, and changes made one by
// one are taken back.
void applyEntryChanges(KeyValueStore& store, const std::vector<EntryChange>& changes, ChangeSide side);
void applyEntryChanges(KeyValueStore& store, const StepChanges& changes, ChangeSide side);

// The changes that turn `from` into `to`: one for each key whose value differs or that only one of
// them has, in no defined order.
std::vector<EntryChange> entryDifference(const KeyValueStore& from, const KeyValueStore& to);

}  // namespace trellwick
