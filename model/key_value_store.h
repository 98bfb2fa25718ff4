#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/large_block.h"
#include "platform/foundation/text.h"

namespace trellwick {

// The settings of one vmx file: a mapping from key to value, one entry per key.
//
// Keys are matched exactly: two keys are the same key only when their UTF-16 code units are the
// same, so keys that differ in letter case are separate entries. Values are held as they were set.
// Besides the mapping the store keeps one derived view, its keys in case-insensitive order
// (caseInsensitiveCompare), ties broken by code unit so that the order is total: every position
// names one key, the same on every call while the store is unchanged.
//
// Keys and values are each shorter than 2^31 code units.
class KeyValueStore {
 public:
  // What hashOf gives: one per key, computed once and handed to prefetch and setObjectInPlace.
  using Hash = std::uint32_t;

  // Room for `capacity` entries at first; a hint for the first allocation, never a limit.
  explicit KeyValueStore(std::size_t capacity = 32);
  KeyValueStore(const KeyValueStore& other);
  KeyValueStore(KeyValueStore&& other) noexcept;
  KeyValueStore& operator=(const KeyValueStore& other);
  KeyValueStore& operator=(KeyValueStore&& other) noexcept;
  ~KeyValueStore();

  std::size_t count() const { return entries_.size(); }

  // The key's value, or null when the key is absent. Valid until the store next changes.
  const TextView* objectForKey(TextView key) const;

  // Adds the entry, or replaces the value when the key is present. The store keeps copies of both.
  void setObject(TextView value, TextView key);

  // Removes the key's entry; nothing happens when the key is absent.
  void removeObjectForKey(TextView key);

  // All keys, in no defined order.
  std::vector<Text> allKeys() const;

  // The key at `position` of the sorted order, or null outside 0 to count - 1. Valid until the store
  // next changes. The order is sorted once, on the first call after entries were added in bulk
  // (setObjectInPlace), and from then on kept: setObject and removeObjectForKey each put one key into
  // its place or take it out, with a binary search and a move of the positions after it.
  const TextView* ithKey(std::int64_t position) const;

  // The position of `key` in the order of ithKey, or nothing when the key is absent. A binary search
  // once the order is sorted.
  std::optional<std::size_t> positionOfKey(TextView key) const;

  // Calls visit(key, value), two TextViews, for every entry in the order of ithKey, as the writer
  // walks it.
  template <typename Visit>
  void forEachInOrder(Visit visit) const;

  // Calls visit(key, value) for every entry in no defined order, the fastest walk there is.
  template <typename Visit>
  void forEach(Visit visit) const;

  // Bulk loading, as the reader does it:

  // The keyed hash of `key`, for the calls below.
  static Hash hashOf(TextView key);

  // Room for at least `entries` entries without a rehash or a move of the entries.
  void reserve(std::size_t entries);

  // Room for `units` code units that the store keeps, unchanged, until it is destroyed. Texts written
  // there can be handed to setObjectInPlace, which then copies nothing.
  char16_t* textRoom(std::size_t units);

  // A hint that the key of `hash` is about to be set or looked up: starts fetching its table slot
  // from memory. Reading a large file stalls on exactly those fetches otherwise.
  void prefetch(Hash hash) const;

  // As setObject, for a key and value that lie in room from textRoom (or in storage that outlives the
  // store); `hash` is hashOf(key), `keyIsASCII` whether every unit of the key is below 0x80. An added
  // key puts the kept order aside until the next ithKey, positionOfKey or forEachInOrder sorts it
  // anew, so that loading n entries costs one sort rather than n insertions.
  void setObjectInPlace(TextView value, TextView key, Hash hash, bool keyIsASCII);

 private:
  // Keys and values are views: into room from textRoom, or into storage of their own that the
  // store allocated for a setObject (`owned` says which).
  struct Entry {
    TextView key;
    TextView value;
    // An index into caselessForms_ for a key that is not ASCII; kASCIIKey for an ASCII key, whose
    // letters are lowered on the fly.
    std::uint32_t caseless;
    std::uint8_t owned;
  };
  static constexpr std::uint32_t kASCIIKey = 0xFFFFFFFF;
  static constexpr std::uint8_t kOwnsKey = 1;
  static constexpr std::uint8_t kOwnsValue = 2;

  // Open addressing with linear probing over indices into entries_: the table stays small and
  // contiguous, so a look-up touches one slot run and one entry.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  // The form the order compares for one key: its caseless form, or the ASCII key to be lowered.
  struct Form {
    TextView text;
    bool lower;
  };

  std::size_t slotOf(TextView key,
                     Hash hash) const;  // the key's slot, or the empty one it would take
  void growTableIfNeeded(std::size_t entries);
  // Adds a new entry at slot `at`; its texts are already where the entry will point.
  void addEntry(std::size_t at, TextView key, TextView value, Hash hash, bool keyIsASCII, std::uint8_t owned);
  void replaceValue(Entry& entry, TextView value, bool copy);
  Form formOf(const Entry& entry) const;
  // Whether `entry` comes before the key of `form` and `key` in the order.
  bool orderedBefore(const Entry& entry, const Form& form, TextView key) const;
  std::size_t orderPositionOf(const Form& form, TextView key) const;  // lower bound in order_
  void sortIfNeeded() const;
  void releaseEntry(Entry& entry);
  void releaseAll();

  template <typename T>
  using LargeVector = std::vector<T, LargeBlockAllocator<T>>;
  struct RoomRelease {
    std::size_t bytes;
    void operator()(char16_t* room) const noexcept { releaseLargeBlock(room, bytes); }
  };

  LargeVector<Entry> entries_;
  LargeVector<Slot> slots_;  // a power of two in size, at most 3/4 full
  std::vector<Text> caselessForms_;
  std::vector<std::uint32_t> freeCaselessForms_;
  std::vector<std::unique_ptr<char16_t[], RoomRelease>> rooms_;
  // The positions of the entries in sorted order while orderKept_; stale otherwise.
  mutable LargeVector<std::uint32_t> order_;
  mutable bool orderKept_ = true;
};

template <typename Visit>
void KeyValueStore::forEachInOrder(Visit visit) const {
  sortIfNeeded();
  // The entries are visited out of their memory order; fetching a few positions ahead hides the wait.
  constexpr std::size_t kAhead = 8;
  const std::size_t n = order_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 2 * kAhead < n) __builtin_prefetch(&entries_[order_[i + 2 * kAhead]]);
    if (i + kAhead < n) {
      const Entry& soon = entries_[order_[i + kAhead]];
      __builtin_prefetch(soon.key.data());
      __builtin_prefetch(soon.value.data());
    }
    const Entry& entry = entries_[order_[i]];
    visit(entry.key, entry.value);
  }
}

template <typename Visit>
void KeyValueStore::forEach(Visit visit) const {
  for (const Entry& entry : entries_) visit(entry.key, entry.value);
}

}  // namespace trellwick
