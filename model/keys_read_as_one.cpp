/*
 * Finds keys that differ only in ASCII letter case by comparing neighbours in the store's sorted
 * order, over the whole order or just beside one key, and returns them as copies.
 */
#include "model/keys_read_as_one.h"

namespace trellwick {

bool readAsOneSetting(TextView a, TextView b) { return a != b && equalIgnoringASCIICase(a, b); }

std::optional<std::pair<Text, Text>> firstKeysReadAsOne(const KeyValueStore& store) {
  std::optional<std::pair<Text, Text>> found;
  TextView previous;
  bool first = true;
  store.forEachInOrder([&](TextView key, TextView) {
    // The walk runs on after a find, so !found keeps the first pair: A, a, B, b gives A and a.
    if (!found && !first && readAsOneSetting(previous, key)) found.emplace(Text(previous), Text(key));
    previous = key;
    first = false;
  });
  return found;
}

std::optional<Text> keyReadAsOneWith(const KeyValueStore& store, TextView key) {
  const std::optional<EntryIndex> position = store.positionOfKey(key);
  if (!position) return std::nullopt;
  // Beside the first key this asks for position -1, which relies on ithKey giving null. The key
  // before wins over the one after.
  for (const EntryIndex beside : {*position - 1, *position + 1})
    if (const TextView* other = store.ithKey(beside); other && readAsOneSetting(key, *other))
      return Text(*other);
  return std::nullopt;
}

std::optional<Text> keyReadAsOneWith(const KeyValueStore& store, TextView key, EntryIndex& hint) {
  // Moved even when the key turns out absent, so the next search starts from here.
  hint = store.caselessRunOf(key, hint).at;
  const TextView* here = store.ithKey(hint);
  if (!here || *here != key) return std::nullopt;  // the store does not hold it
  for (const EntryIndex beside : {hint - 1, hint + 1})
    if (const TextView* other = store.ithKey(beside); other && readAsOneSetting(key, *other))
      return Text(*other);
  return std::nullopt;
}

}  // namespace trellwick
