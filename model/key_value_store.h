#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/text.h"

namespace trellwick {

// The settings of one vmx file: a mapping from key to value, one entry per key.
//
// Keys are matched exactly: two keys are the same key only when their UTF-16 code units are the
// same, so keys that differ in letter case are separate entries. Values are held as they were set.
// Besides the mapping the store keeps one derived view, its keys in case-insensitive order
// (caseInsensitiveCompare), ties broken by code unit so that the order is total: every position
// names one key, the same on every call while the store is unchanged.
class KeyValueStore {
 public:
  // Room for `capacity` entries at first; a hint for the first allocation, never a limit.
  explicit KeyValueStore(std::size_t capacity = 32);

  std::size_t count() const { return entries_.size(); }

  // The key's value, or null when the key is absent. Valid until the store next changes.
  const Text* objectForKey(TextView key) const;

  // Adds the entry, or replaces the value when the key is present.
  void setObject(Text value, Text key);

  // Removes the key's entry; nothing happens when the key is absent.
  void removeObjectForKey(TextView key);

  // All keys, in no defined order.
  std::vector<Text> allKeys() const;

  // The key at `position` of the sorted order, or null outside 0 to count - 1. Valid until the store
  // next changes. The order is sorted once and kept until an entry is added or removed (replacing a
  // value keeps it), so walking all n positions costs one sort of n keys, and each call after it O(1).
  const Text* ithKey(std::int64_t position) const;

  // The position of `key` in the order of ithKey, or nothing when the key is absent. A binary search
  // once the order is sorted.
  std::optional<std::size_t> positionOfKey(TextView key) const;

  // Calls visit(key, value) for every entry in the order of ithKey, as the writer walks it.
  template <typename Visit>
  void forEachInOrder(Visit visit) const;

  // A hint that `key` is about to be set or looked up: starts fetching its table slot from memory.
  // Reading a large file stalls on exactly those fetches otherwise; the hint changes nothing else.
  void prefetch(TextView key) const;

 private:
  struct Entry {
    Text key;
    Text value;
    // The key's caseless form when the key is not ASCII; null for an ASCII key, whose letters are
    // lowered on the fly. Computed once, when the key enters the store.
    std::unique_ptr<Text> caseless;
  };

  // Open addressing with linear probing over indices into entries_: the table stays small and
  // contiguous, so a look-up touches one slot run and one entry.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  static std::uint32_t hashOf(TextView key);
  std::size_t slotOf(TextView key,
                     std::uint32_t hash) const;  // the key's slot, or the empty one it would take
  void growTableIfNeeded();
  void sortIfNeeded() const;

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // a power of two in size, at most 3/4 full
  mutable std::vector<std::uint32_t> order_;
  mutable bool orderValid_ = true;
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

}  // namespace trellwick
