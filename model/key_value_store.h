#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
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

  // The key's value, or null when the key is absent. Valid until the entry is set or removed.
  const Text* objectForKey(const Text& key) const;

  // Adds the entry, or replaces the value when the key is present.
  void setObject(Text value, Text key);

  // Removes the key's entry; nothing happens when the key is absent.
  void removeObjectForKey(const Text& key);

  // All keys, in no defined order.
  std::vector<Text> allKeys() const;

  // The key at `position` of the sorted order, or null outside 0 to count - 1.
  // The order is sorted once and kept until an entry is added or removed; replacing a value keeps
  // it. So walking all n positions costs one sort of n keys, and each call after the sort is O(1).
  const Text* ithKey(std::int64_t position) const;

 private:
  struct Entry {
    Text value;
    // The key's caseless form when the key is not ASCII; empty for an ASCII key, whose letters are
    // lowered on the fly while sorting. Computed once, when the key enters the store.
    Text caseless;
    bool ascii = true;
  };
  using Map = std::unordered_map<Text, Entry>;

  void sortIfNeeded() const;

  Map entries_;
  // Pointers to the map's nodes, which stay put while other entries come and go.
  mutable std::vector<const Map::value_type*> order_;
  mutable bool orderValid_ = true;
};

}  // namespace trellwick
