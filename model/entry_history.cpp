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
StepValue valueOn(const EntryChangeView& change, ChangeSide side) {
  return side == ChangeSide::kBefore ? change.before : change.after;
}

std::uint64_t keyHashOf(TextView key) {
  return sipHash13(processHashKey(), key.data(), key.size() * sizeof(char16_t));
}

// The change that gives each key of a step its value on one side: its last change for kAfter, its
// first for kBefore. Found by key through open addressing over the changes' indexes, each slot with
// its key's hash, so that a look-up compares keys only where the hashes agree. The hash is keyed with
// the process's secret, so that no pasted text can be made whose keys all share a slot.
template <typename Changes>
class FinalChanges {
 public:
  FinalChanges(const Changes& changes, ChangeSide side) : changes_(changes), final_(changes.size(), false) {
    std::size_t size = 16;
    while (size < 2 * changes.size()) size *= 2;
    slots_.assign(size, Slot{});
    const std::size_t n = changes.size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto index = static_cast<std::uint32_t>(side == ChangeSide::kAfter ? i : n - 1 - i);
      const TextView key = changes[index].key;
      const Hash hash = hashOf(key);
      slots_[slotOf(key, hash)] = {hash, index};  // a later one takes the key's slot over
    }
    for (const Slot& slot : slots_)
      if (slot.index != kEmpty) final_[slot.index] = true;
  }

  // Whether the step changes the key.
  bool changes(TextView key) const { return slots_[slotOf(key, hashOf(key))].index != kEmpty; }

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
      if (slot.index == kEmpty || (slot.hash == hash && TextView(changes_[slot.index].key) == key)) return i;
    }
  }

  const Changes& changes_;
  std::vector<Slot> slots_;
  std::vector<bool> final_;
};

// The store that holds `store`'s entries with each key of `final` given its value there (none: no
// entry), filled in bulk: the texts in one room, the order sorted at its first use.
template <typename Changes>
KeyValueStore rebuilt(const KeyValueStore& store, const FinalChanges<Changes>& final, ChangeSide side) {
  std::size_t entries = 0;
  std::size_t units = 0;
  store.forEach([&](TextView key, TextView value) {
    if (final.changes(key)) return;
    ++entries;
    units += key.size() + value.size();
  });
  final.forEach([&](const auto& change) {
    if (const auto& value = valueOn(change, side)) {
      ++entries;
      units += change.key.size() + value->size();
    }
  });
  KeyValueStore result(entries);
  KeyValueStore::BulkLoader loader(result, entries, units);
  const auto put = [&loader](TextView key, TextView value) { loader.add(key, value); };
  store.forEach([&](TextView key, TextView value) {
    if (!final.changes(key)) put(key, value);
  });
  final.forEach([&](const auto& change) {
    if (const auto& value = valueOn(change, side)) put(change.key, *value);
  });
  loader.commit();
  return result;
}

// Gives every key of `changes` its value on `side`: applyEntryChanges for a list of changes or a
// step's.
template <typename Changes>
void applyChanges(KeyValueStore& store, const Changes& changes, ChangeSide side) {
  std::size_t addedOrRemoved = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& change = changes[i];
    if (change.before.has_value() != change.after.has_value()) ++addedOrRemoved;
  }
  if (addedOrRemoved >= kManyAddedOrRemoved) {
    // A step that leaves none of its keys, such as a Delete, removes them in one pass.
    bool allRemoved = true;
    for (std::size_t i = 0; i < changes.size() && allRemoved; ++i)
      allRemoved = !valueOn(changes[i], side).has_value();
    if (allRemoved) {
      std::vector<TextView> keys;
      keys.reserve(changes.size());
      for (std::size_t i = 0; i < changes.size(); ++i) keys.emplace_back(changes[i].key);
      store.removeObjectsForKeys(keys);
      return;
    }
    // One that leaves all of its keys, such as the Undo of a Delete or a Paste, sets them in one pass,
    // in the order they would be applied one by one.
    bool allLeft = true;
    for (std::size_t i = 0; i < changes.size() && allLeft; ++i)
      allLeft = valueOn(changes[i], side).has_value();
    if (allLeft) {
      const std::size_t n = changes.size();
      std::vector<TextView> keys;
      std::vector<TextView> values;
      keys.reserve(n);
      values.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        const auto& change = changes[side == ChangeSide::kAfter ? i : n - 1 - i];
        if (change.before.sharesTextWith(change.after)) continue;  // held by the store already
        keys.emplace_back(change.key);
        values.emplace_back(*valueOn(change, side));
      }
      store.setObjectsForKeys(values, keys);
      return;
    }
    KeyValueStore changed = rebuilt(store, FinalChanges<Changes>(changes, side), side);
    changed.ithKey(0);  // sorted while the store is still as it was
    store = std::move(changed);
    return;
  }
  const auto apply = [&store](const auto& change, ChangeSide to) {
    // One text on both sides is a value set again unchanged: the store holds it already.
    if (change.before.sharesTextWith(change.after)) return;
    if (const auto& value = valueOn(change, to))
      store.setObject(*value, change.key);
    else
      store.removeObjectForKey(change.key);
  };
  const ChangeSide back = side == ChangeSide::kAfter ? ChangeSide::kBefore : ChangeSide::kAfter;
  const std::size_t n = changes.size();
  // The i-th change applied, in the order of `side`.
  const auto nth = [&](std::size_t i) -> decltype(auto) {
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

// What a step keeps shared rather than copied among its texts: a value given to it as a shared text
// of more than this many units (8 KB). A shorter one costs less copied than the shared text's own
// object and count would, kept alive by the step alone once the field that made it moves on.
constexpr std::size_t kSharedAbove = 4096;

}  // namespace

EntryChangeView StepChanges::operator[](std::size_t i) const {
  const Record& record = records()[i];
  const char16_t* at = texts() + record.start;
  EntryChangeView view;
  const auto next = [&](std::uint32_t length) -> std::optional<TextView> {
    if (length == kAbsent) return std::nullopt;
    if (length & kSharedBit) return TextView(*shared()[length & ~kSharedBit]);
    const TextView text(at, length);
    at += length;
    return text;
  };
  view.key = *next(record.length[0]);
  if (const std::optional<TextView> before = next(record.length[1])) view.before = StepValue(*before);
  if (const std::optional<TextView> after = next(record.length[2])) view.after = StepValue(*after);
  return view;
}

void StepChanges::release() noexcept {
  if (!block_ || --block_->refs > 0) return;
  for (std::uint32_t i = 0; i < block_->sharedCount; ++i)
    const_cast<std::shared_ptr<const Text>*>(shared())[i].~shared_ptr();
  block_->~Block();
  ::operator delete(block_);
  block_ = nullptr;
}

const Text& EntryStep::actionName() const {
  static const Text none;
  return changes.block_ ? *changes.block_->actionName : none;
}

EntryHistory::EntryHistory(KeyValueStore& store) : store_(store) {}

void EntryHistory::makeRoomForStep() {
  // Undo and redo move steps between the two, which then never hold more than all steps together.
  // Grown by an eighth at a time: little room unused, and few moves of the lists.
  const std::size_t steps = done_.size() + undone_.size() + 1;
  const auto grow = [steps](std::vector<Step>& steps_) {
    if (steps_.capacity() < steps) steps_.reserve(std::max(steps, steps_.capacity() + steps_.capacity() / 8));
  };
  grow(done_);
  grow(undone_);
}

const Text* EntryHistory::nameOf(TextView actionName) {
  for (const std::unique_ptr<const Text>& name : names_)
    if (*name == actionName) return name.get();
  names_.push_back(std::make_unique<const Text>(actionName));
  return names_.back().get();
}

EntryStep EntryHistory::prepare(TextView actionName, std::vector<EntryChange> changes) {
  // The changes that change something, and each one's value before: the store's, which stays as it
  // is until the step is pushed. Found all at once, as the keys of a large step lie on slots all over
  // the store.
  std::vector<TextView> keys;
  keys.reserve(changes.size());
  for (const EntryChange& change : changes) keys.emplace_back(change.key);
  const std::vector<const TextView*> values = store_.objectsForKeys(keys);
  std::vector<const TextView*> before;
  before.reserve(changes.size());
  std::size_t kept = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    EntryChange& change = changes[i];
    const TextView* value = values[i];
    const bool changesNothing = value ? change.after && sameText(*value, *change.after) : !change.after;
    if (changesNothing) continue;
    before.push_back(value);
    if (&changes[kept] != &change) changes[kept] = std::move(change);
    ++kept;
  }
  changes.erase(changes.begin() + static_cast<std::ptrdiff_t>(kept), changes.end());
  EntryStep step;
  if (changes.empty()) return step;
  const Text* name = nameOf(actionName);

  // Where each text goes: among the block's texts, or shared. A text too long for the records'
  // lengths or past what their starts reach is shared too, copied once into a text of its own.
  using Shared = std::shared_ptr<const Text>;
  using Record = StepChanges::Record;
  std::vector<Shared> shared;
  std::vector<Record> records(kept);
  std::uint64_t units = 0;
  const auto place = [&](std::optional<TextView> text, const Shared* given) -> std::uint32_t {
    if (!text) return StepChanges::kAbsent;
    if (given && text->size() > kSharedAbove) {
      shared.push_back(*given);
    } else if (text->size() < StepChanges::kSharedBit && units + text->size() <= 0xFFFFFFFF) {
      units += text->size();
      return static_cast<std::uint32_t>(text->size());
    } else {
      shared.push_back(std::make_shared<const Text>(*text));
    }
    return StepChanges::kSharedBit | static_cast<std::uint32_t>(shared.size() - 1);
  };
  for (std::size_t i = 0; i < kept; ++i) {
    const EntryChange& change = changes[i];
    records[i].start = static_cast<std::uint32_t>(units);
    records[i].length[0] = place(TextView(change.key), nullptr);
    records[i].length[1] = place(before[i] ? std::optional<TextView>(*before[i]) : std::nullopt, nullptr);
    records[i].length[2] = place(change.after ? std::optional<TextView>(*change.after) : std::nullopt,
                                 change.after ? change.after.sharedText() : nullptr);
  }

  // The block, all it holds put in; nothing past the allocation can fail.
  using Block = StepChanges::Block;
  const std::size_t bytes = sizeof(Block) + kept * (sizeof(Record) + sizeof(std::uint64_t)) +
                            shared.size() * sizeof(Shared) + units * sizeof(char16_t);
  void* memory = ::operator new(bytes);
  step.changes.block_ = new (memory)
      Block{1, static_cast<std::uint32_t>(kept), static_cast<std::uint32_t>(shared.size()), 0, name};
  StepChanges& made = step.changes;
  std::memcpy(const_cast<Record*>(made.records()), records.data(), kept * sizeof(Record));
  auto* hashes = const_cast<std::uint64_t*>(made.hashes());
  auto* sharedIn = const_cast<Shared*>(made.shared());
  for (std::size_t i = 0; i < shared.size(); ++i) new (sharedIn + i) Shared(std::move(shared[i]));
  auto* text = const_cast<char16_t*>(made.texts());
  const auto copy = [&text](std::uint32_t length, TextView value) {
    if (length & StepChanges::kSharedBit) return;
    std::memcpy(text, value.data(), value.size() * sizeof(char16_t));
    text += value.size();
  };
  for (std::size_t i = 0; i < kept; ++i) {
    const EntryChange& change = changes[i];
    hashes[i] = keyHashOf(change.key);
    copy(records[i].length[0], change.key);
    if (before[i]) copy(records[i].length[1], *before[i]);
    if (change.after) copy(records[i].length[2], *change.after);
  }
  makeRoomForStep();
  return step;
}

std::size_t EntryHistory::slotOf(TextView key, std::uint64_t hash) const {
  const std::size_t mask = saved_.size() - 1;
  const auto low = static_cast<std::uint32_t>(hash);
  for (std::size_t i = low & mask;; i = (i + 1) & mask) {
    const Saved& slot = saved_[i];
    if (slot.empty() || (slot.hash == low && slot.key() == key)) return i;
  }
}

template <typename Visit>
void EntryHistory::forEachSlot(const EntryStep& step, Visit visit) {
  constexpr std::size_t kAhead = 8;
  const std::size_t mask = saved_.size() - 1;
  const StepChanges& changes = step.changes;
  const std::size_t n = changes.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&saved_[changes.keyHash(i + kAhead) & mask]);
    visit(i, saved_[slotOf(changes[i].key, changes.keyHash(i))]);
  }
}

void EntryHistory::noteSavedValues(const Step& step, ChangeSide applied) {
  // Room for every key of the step, the table at most half full, built beside the old one.
  std::size_t size = std::max<std::size_t>(saved_.size(), 16);
  while (size < 2 * (savedCount_ + step.changes.size())) size *= 2;
  if (size != saved_.size()) {
    std::vector<Saved> grown(size);
    const std::size_t mask = size - 1;
    for (Saved& slot : saved_) {
      if (slot.empty()) continue;
      std::size_t i = slot.hash & mask;
      while (!grown[i].empty()) i = (i + 1) & mask;
      grown[i] = std::move(slot);
    }
    saved_.swap(grown);
  }
  forEachSlot(step, [&](std::size_t i, Saved& slot) {
    if (!slot.empty()) return;
    // The key is as saved: its value now is the one on the side the step has yet to leave.
    slot.step = step;
    slot.hash = static_cast<std::uint32_t>(step.changes.keyHash(i));
    slot.change = static_cast<std::uint32_t>(i);
    slot.before = applied == ChangeSide::kBefore;
    slot.differs = false;
    ++savedCount_;
  });
}

void EntryHistory::countDiffering(const EntryStep& step, ChangeSide side) noexcept {
  if (saved_.empty()) return;
  // Each key's value now is the one on `side` of its change applied last, as applyEntryChanges goes:
  // the changes are visited in that order, so that of a key changed twice the last visit, which
  // settles whether it differs, sees the value it has, and no key is sought in the store.
  constexpr std::size_t kAhead = 8;
  const std::size_t mask = saved_.size() - 1;
  const StepChanges& changes = step.changes;
  const std::size_t n = changes.size();
  const auto nth = [&](std::size_t j) { return side == ChangeSide::kAfter ? j : n - 1 - j; };
  for (std::size_t j = 0; j < n; ++j) {
    if (j + kAhead < n) __builtin_prefetch(&saved_[changes.keyHash(nth(j + kAhead)) & mask]);
    const std::size_t i = nth(j);
    const EntryChangeView change = changes[i];
    Saved& saved = saved_[slotOf(change.key, changes.keyHash(i))];
    if (saved.empty()) continue;  // a step pushed as the saved state, whose keys are noted nowhere
    const StepValue was = saved.value();
    const StepValue now = valueOn(change, side);
    const bool differs = now ? !was || !sameText(*now, *was) : was.has_value();
    if (differs != static_cast<bool>(saved.differs)) differs ? ++differing_ : --differing_;
    saved.differs = differs;
  }
}

template <typename Record, typename TakeBack>
void EntryHistory::applyAndTell(const EntryStep& step, ChangeSide side, Record record, TakeBack takeBack) {
  applyEntryChanges(store_, step.changes, side);
  countDiffering(step, side);
  const EntryStep& recorded = record();
  if (!listener_) return;
  try {
    listener_(recorded, side);
  } catch (const std::bad_alloc&) {
    // What the listener shows has to be true: the step goes back, and the listener shows that. An
    // entry put back gets the room it gave up a moment ago.
    const ChangeSide back = side == ChangeSide::kAfter ? ChangeSide::kBefore : ChangeSide::kAfter;
    const EntryStep& again = takeBack();
    applyEntryChanges(store_, again.changes, back);
    countDiffering(again, back);
    listener_(again, back);
    throw;
  }
}

bool EntryHistory::push(EntryStep made, bool markedSaved) {
  if (made.changes.empty()) return false;
  makeRoomForStep();  // as prepare() did; nothing to make by now
  const Step step = std::move(made);
  step.changes.block_->serial = ++lastSerial_;
  if (!markedSaved) noteSavedValues(step, ChangeSide::kBefore);
  // What is dropped once the step is in (the steps undone, and the saved state when the step is the
  // new one) is moved aside, which takes no memory, so that taking the step back can put it back.
  std::vector<Step> undone;
  undone.reserve(undone_.capacity());  // the room the history keeps for steps undone
  std::vector<Saved> saved;
  std::size_t savedCount = 0;
  std::size_t differing = 0;
  const auto swapDropped = [&] {
    undone.swap(undone_);
    if (markedSaved) {
      saved.swap(saved_);
      std::swap(savedCount, savedCount_);
      std::swap(differing, differing_);
    }
  };
  applyAndTell(
      step, ChangeSide::kAfter,
      [&]() -> const EntryStep& {
        done_.push_back(step);
        swapDropped();
        return done_.back();
      },
      [&]() -> const EntryStep& {
        done_.pop_back();
        swapDropped();
        return step;
      });
  return true;
}

void EntryHistory::undo() { moveStep(done_, undone_, ChangeSide::kBefore); }

void EntryHistory::redo() { moveStep(undone_, done_, ChangeSide::kAfter); }

void EntryHistory::moveStep(std::vector<Step>& from, std::vector<Step>& to, ChangeSide side) {
  if (from.empty()) return;
  const Step step = from.back();
  // The keys first touched now are as saved on the side the step stands on.
  noteSavedValues(step, side == ChangeSide::kBefore ? ChangeSide::kAfter : ChangeSide::kBefore);
  applyAndTell(
      step, side,
      [&]() -> const EntryStep& {
        to.push_back(step);
        from.pop_back();
        return to.back();
      },
      [&]() -> const EntryStep& {
        from.push_back(step);
        to.pop_back();
        return from.back();
      });
}

void EntryHistory::markSaved() noexcept {
  saved_.clear();
  savedCount_ = 0;
  differing_ = 0;
}

void applyEntryChanges(KeyValueStore& store, const std::vector<EntryChange>& changes, ChangeSide side) {
  applyChanges(store, changes, side);
}

void applyEntryChanges(KeyValueStore& store, const StepChanges& changes, ChangeSide side) {
  applyChanges(store, changes, side);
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
