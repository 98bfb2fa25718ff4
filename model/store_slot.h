#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/key_value_store.h"

namespace trellwick {

// Where a document keeps its store (`vmxKeyValues`). A document that has read no file holds no store;
// the slot then behaves as an empty store that ignores every change: count 0, every look-up and
// ithKey gives nothing, set and remove do nothing. A read replaces the store with a new one.
class StoreSlot {
 public:
  bool holdsStore() const { return store_ != nullptr; }

  // Replaces the store held, if any, by a new, empty one with room for 32 entries, and returns it.
  KeyValueStore& replaceWithNewStore();

  std::size_t count() const { return store_ ? store_->count() : 0; }
  const Text* objectForKey(TextView key) const { return store_ ? store_->objectForKey(key) : nullptr; }
  void setObject(Text value, Text key) {
    if (store_) store_->setObject(std::move(value), std::move(key));
  }
  void removeObjectForKey(TextView key) {
    if (store_) store_->removeObjectForKey(key);
  }
  std::vector<Text> allKeys() const { return store_ ? store_->allKeys() : std::vector<Text>{}; }
  const Text* ithKey(std::int64_t position) const { return store_ ? store_->ithKey(position) : nullptr; }
  template <typename Visit>
  void forEachInOrder(Visit visit) const {
    if (store_) store_->forEachInOrder(visit);
  }

 private:
  std::unique_ptr<KeyValueStore> store_;
};

inline KeyValueStore& StoreSlot::replaceWithNewStore() {
  store_ = std::make_unique<KeyValueStore>(32);
  return *store_;
}

}  // namespace trellwick
