#include "model/entry_history.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "model/keyed_hash.h"

namespace trellwick {
namespace {

// Each entry added or removed on its own moves the positions of the store's sorted order after it;
// past this many at once, building the store afresh and sorting it once is quicker.
constexpr std::size_t kManyAddedOrRemoved = 1024;

// Whether two texts are equal: the sizes first, so that a changed value of many megabytes is seldom
// compared, then memcmp, which compares many units at a time where char16_t's own comparison takes one.
bool sameText(TextView a, TextView b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

const ChangedValue& valueOn(const EntryChange& change, ChangeSide side) {
  return side == ChangeSide::kBefore ? change.before : change.after;
}

// The change that gives each key of a step its value on one side: its last change for kAfter, its
// first for kBefore. Found by key through open addressing over the changes' indexes, each slot with
// its key's hash, so that a look-up compares keys only where the hashes agree. The hash is keyed with
// the process's secret, so that no pasted text can be made whose keys all share a slot.
class FinalChanges {
 public:
  FinalChanges(const std::vector<EntryChange>& changes, ChangeSide side)
      : changes_(changes), final_(changes.size(), false) {
    std::size_t size = 16;
    while (size < 2 * changes.size()) size *= 2;
    slots_.assign(size, Slot{});
    const std::size_t n = changes.size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto index = static_cast<std::uint32_t>(side == ChangeSide::kAfter ? i : n - 1 - i);
      const Hash hash = hashOf(changes[index].key);
      slots_[slotOf(changes[index].key, hash)] = {hash, index};  // a later one takes the key's slot over
    }
    for (const Slot& slot : slots_)
      if (slot.index != kEmpty) final_[slot.index] = true;
  }

  // The key's final change, or null when the step does not change it.
  const EntryChange* find(TextView key) const {
    const std::uint32_t index = slots_[slotOf(key, hashOf(key))].index;
    return index == kEmpty ? nullptr : &changes_[index];
  }

  // Calls visit(change) once for each key's final change, in the step's order.
  template <typename Visit>
  void forEach(Visit visit) const {
    for (std::size_t i = 0; i < changes_.size(); ++i)
      if (final_[i]) visit(changes_[i]);
  }

 private:
  using Hash = std::uint64_t;
  static Hash hashOf(TextView key) {
    return sipHash13(processHashKey(), key.data(), key.size() * sizeof(char16_t));
  }
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  struct Slot {
    Hash hash = 0;
    std::uint32_t index = kEmpty;
  };
  // The key's slot, or the empty one it would take.
  std::size_t slotOf(TextView key, Hash hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.index == kEmpty || (slot.hash == hash && changes_[slot.index].key == key)) return i;
    }
  }

  const std::vector<EntryChange>& changes_;
  std::vector<Slot> slots_;
  std::vector<bool> final_;
};

// The store that holds `store`'s entries with each key of `final` given its value there (none: no
// entry), filled in bulk: the texts in one room, the order sorted at its first use.
KeyValueStore rebuilt(const KeyValueStore& store, const FinalChanges& final, ChangeSide side) {
  std::size_t entries = 0;
  std::size_t units = 0;
  store.forEach([&](TextView key, TextView value) {
    if (final.find(key)) return;
    ++entries;
    units += key.size() + value.size();
  });
  final.forEach([&](const EntryChange& change) {
    if (const ChangedValue& value = valueOn(change, side)) {
      ++entries;
      units += change.key.size() + value->size();
    }
  });
  KeyValueStore result(entries);
  KeyValueStore::BulkLoader loader(result, entries, units);
  const auto put = [&loader](TextView key, TextView value) { loader.add(key, value); };
  store.forEach([&](TextView key, TextView value) {
    if (!final.find(key)) put(key, value);
  });
  final.forEach([&](const EntryChange& change) {
    if (const ChangedValue& value = valueOn(change, side)) put(change.key, *value);
  });
  loader.commit();
  return result;
}

}  // namespace

EntryHistory::EntryHistory(KeyValueStore& store) : store_(store) {}

std::size_t EntryHistory::KeyHash::operator()(const Text& key) const noexcept {
  return static_cast<std::size_t>(sipHash13(processHashKey(), key.data(), key.size() * sizeof(char16_t)));
}

void EntryHistory::makeRoomForStep() {
  // Undo and redo move steps between the two, which then never hold more than all steps together.
  const std::size_t steps = done_.size() + undone_.size() + 1;
  done_.reserve(steps);
  undone_.reserve(steps);
}

EntryStep EntryHistory::prepare(TextView actionName, std::vector<EntryChange> changes, bool markedSaved) {
  std::size_t kept = 0;
  for (EntryChange& change : changes) {
    const TextView* value = store_.objectForKey(change.key);
    const bool changesNothing = value ? change.after && sameText(*value, *change.after) : !change.after;
    if (changesNothing) continue;
    change.before = value ? ChangedValue(Text(*value)) : ChangedValue();
    if (&changes[kept] != &change) changes[kept] = std::move(change);
    ++kept;
  }
  changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(kept), changes.end());
  EntryStep step{Text(actionName), std::move(changes)};
  if (!step.changes.empty()) {
    makeRoomForStep();
    if (!markedSaved) noteSavedValues(step, ChangeSide::kBefore);
  }
  return step;
}

void EntryHistory::noteSavedValues(EntryStep& step, ChangeSide applied) {
  saved_.reserve(saved_.size() + step.changes.size());
  for (EntryChange& change : step.changes) {
    if (saved_.count(change.key)) continue;
    // The key is as saved: its value now is the one on the side the step has yet to leave.
    ChangedValue& now = applied == ChangeSide::kBefore ? change.before : change.after;
    Saved saved{now.shared(), false};
    saved_.emplace(change.key, std::move(saved));
  }
}

void EntryHistory::countDiffering(const EntryStep& step) noexcept {
  for (const EntryChange& change : step.changes) {
    const auto found = saved_.find(change.key);
    if (found == saved_.end()) continue;  // a step that prepare() did not make
    Saved& saved = found->second;
    const TextView* value = store_.objectForKey(change.key);
    const bool differs = value ? !saved.value || !sameText(*value, *saved.value) : saved.value.has_value();
    if (differs != saved.differs) differs ? ++differing_ : --differing_;
    saved.differs = differs;
  }
}

template <typename Record, typename TakeBack>
void EntryHistory::applyAndTell(EntryStep& step, ChangeSide side, Record record, TakeBack takeBack) {
  applyEntryChanges(store_, step.changes, side);
  countDiffering(step);
  const EntryStep& recorded = record();
  if (!listener_) return;
  try {
    listener_(recorded, side);
  } catch (const std::bad_alloc&) {
    // What the listener shows has to be true: the step goes back, and the listener shows that. An
    // entry put back gets the room it gave up a moment ago.
    const ChangeSide back = side == ChangeSide::kAfter ? ChangeSide::kBefore : ChangeSide::kAfter;
    EntryStep& again = takeBack();
    applyEntryChanges(store_, again.changes, back);
    countDiffering(again);
    listener_(again, back);
    throw;
  }
}

bool EntryHistory::push(EntryStep step, bool markedSaved) {
  if (step.changes.empty()) return false;
  makeRoomForStep();  // as prepare() did; nothing to make by now
  // What is dropped once the step is in (the steps undone, and the saved state when the step is the
  // new one) is moved aside, which takes no memory, so that taking the step back can put it back.
  std::vector<EntryStep> undone;
  undone.reserve(undone_.capacity());  // the room the history keeps for steps undone
  decltype(saved_) saved;
  std::size_t differing = 0;
  const auto swapDropped = [&] {
    undone.swap(undone_);
    if (markedSaved) {
      saved.swap(saved_);
      std::swap(differing, differing_);
    }
  };
  applyAndTell(
      step, ChangeSide::kAfter,
      [&]() -> const EntryStep& {
        done_.push_back(std::move(step));
        swapDropped();
        return done_.back();
      },
      [&]() -> EntryStep& {
        step = std::move(done_.back());
        done_.pop_back();
        swapDropped();
        return step;
      });
  return true;
}

void EntryHistory::undo() {
  if (done_.empty()) return;
  noteSavedValues(done_.back(), ChangeSide::kAfter);
  applyAndTell(
      done_.back(), ChangeSide::kBefore,
      [&]() -> const EntryStep& {
        undone_.push_back(std::move(done_.back()));
        done_.pop_back();
        return undone_.back();
      },
      [&]() -> EntryStep& {
        done_.push_back(std::move(undone_.back()));
        undone_.pop_back();
        return done_.back();
      });
}

void EntryHistory::redo() {
  if (undone_.empty()) return;
  noteSavedValues(undone_.back(), ChangeSide::kBefore);
  applyAndTell(
      undone_.back(), ChangeSide::kAfter,
      [&]() -> const EntryStep& {
        done_.push_back(std::move(undone_.back()));
        undone_.pop_back();
        return done_.back();
      },
      [&]() -> EntryStep& {
        undone_.push_back(std::move(done_.back()));
        done_.pop_back();
        return undone_.back();
      });
}

void EntryHistory::markSaved() noexcept {
  saved_.clear();
  differing_ = 0;
}

void applyEntryChanges(KeyValueStore& store, const std::vector<EntryChange>& changes, ChangeSide side) {
  std::size_t addedOrRemoved = 0;
  for (const EntryChange& change : changes)
    if (change.before.has_value() != change.after.has_value()) ++addedOrRemoved;
  if (addedOrRemoved >= kManyAddedOrRemoved) {
    KeyValueStore changed = rebuilt(store, FinalChanges(changes, side), side);
    changed.ithKey(0);  // sorted while the store is still as it was
    store = std::move(changed);
    return;
  }
  const auto apply = [&store](const EntryChange& change, ChangeSide to) {
    // One text on both sides is a value set again unchanged: the store holds it already.
    if (change.before.sharesTextWith(change.after)) return;
    if (const ChangedValue& value = valueOn(change, to))
      store.setObject(*value, change.key);
    else
      store.removeObjectForKey(change.key);
  };
  const ChangeSide back = side == ChangeSide::kAfter ? ChangeSide::kBefore : ChangeSide::kAfter;
  const std::size_t n = changes.size();
  // The i-th change applied, in the order of `side`.
  const auto nth = [&](std::size_t i) -> const EntryChange& {
    return changes[side == ChangeSide::kAfter ? i : n - 1 - i];
  };
  std::size_t applied = 0;
  try {
    for (; applied < n; ++applied) apply(nth(applied), side);
  } catch (const std::bad_alloc&) {
    // Each change that went in goes back, last first. That takes little memory: an entry removed
    // gets back the room it just gave up.
    while (applied > 0) apply(nth(--applied), back);
    throw;
  }
}

std::vector<EntryChange> entryDifference(const KeyValueStore& from, const KeyValueStore& to) {
  std::vector<EntryChange> changes;
  from.forEach([&](TextView key, TextView value) {
    const TextView* other = to.objectForKey(key);
    if (!other)
      changes.push_back({Text(key), Text(value), std::nullopt});
    else if (*other != value)
      changes.push_back({Text(key), Text(value), Text(*other)});
  });
  to.forEach([&](TextView key, TextView value) {
    if (!from.objectForKey(key)) changes.push_back({Text(key), std::nullopt, Text(value)});
  });
  return changes;
}

}  // namespace trellwick
