#include "model/key_value_store.h"

#include <algorithm>

namespace trellwick {

KeyValueStore::KeyValueStore(std::size_t capacity) { entries_.reserve(capacity); }

const Text* KeyValueStore::objectForKey(const Text& key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second.value;
}

void KeyValueStore::setObject(Text value, Text key) {
  const auto found = entries_.find(key);
  if (found != entries_.end()) {
    found->second.value = std::move(value);  // same keys, same order
    return;
  }
  Entry entry;
  entry.value = std::move(value);
  entry.ascii = isASCII(key);
  if (!entry.ascii) entry.caseless = caselessForm(key);
  entries_.emplace(std::move(key), std::move(entry));
  orderValid_ = false;
}

void KeyValueStore::removeObjectForKey(const Text& key) {
  if (entries_.erase(key) != 0) orderValid_ = false;
}

std::vector<Text> KeyValueStore::allKeys() const {
  std::vector<Text> keys;
  keys.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) keys.push_back(key);
  return keys;
}

const Text* KeyValueStore::ithKey(std::int64_t position) const {
  if (position < 0 || static_cast<std::uint64_t>(position) >= entries_.size()) return nullptr;
  sortIfNeeded();
  return &order_[static_cast<std::size_t>(position)]->first;
}

void KeyValueStore::sortIfNeeded() const {
  if (orderValid_ && order_.size() == entries_.size()) return;
  order_.clear();
  order_.reserve(entries_.size());
  for (const auto& node : entries_) order_.push_back(&node);
  std::sort(order_.begin(), order_.end(), [](const Map::value_type* a, const Map::value_type* b) {
    const Entry& ea = a->second;
    const Entry& eb = b->second;
    const int byCase = compareCaseless(ea.ascii ? TextView(a->first) : TextView(ea.caseless), ea.ascii,
                                       eb.ascii ? TextView(b->first) : TextView(eb.caseless), eb.ascii);
    if (byCase != 0) return byCase < 0;
    return a->first < b->first;  // keys that compare equal: by code unit
  });
  orderValid_ = true;
}

}  // namespace trellwick
