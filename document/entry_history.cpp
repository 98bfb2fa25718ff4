#include "document/entry_history.h"

#include <cstring>
#include <unordered_map>
#include <utility>

namespace trellwick {
namespace {

// Each entry added or removed on its own moves the positions of the store's sorted order after it;
// past this many at once, building the store afresh and sorting it once is quicker.
constexpr std::size_t kManyAddedOrRemoved = 1024;

const std::optional<Text>& valueOn(const EntryChange& change, ChangeSide side) {
  return side == ChangeSide::kBefore ? change.before : change.after;
}

// The store that holds `store`'s entries with the keys of `targets` given their values there (none:
// no entry), filled in bulk: the texts in one room, the order sorted at its first use.
KeyValueStore rebuilt(const KeyValueStore& store,
                      const std::unordered_map<TextView, const std::optional<Text>*>& targets) {
  std::size_t entries = 0;
  std::size_t units = 0;
  store.forEach([&](TextView key, TextView value) {
    if (targets.count(key)) return;
    ++entries;
    units += key.size() + value.size();
  });
  for (const auto& [key, value] : targets) {
    if (!*value) continue;
    ++entries;
    units += key.size() + (*value)->size();
  }
  KeyValueStore result(entries);
  char16_t* room = result.textRoom(units);
  const auto kept = [&room](TextView text) {
    if (!text.empty()) std::memcpy(room, text.data(), text.size() * sizeof(char16_t));
    const TextView copy(room, text.size());
    room += text.size();
    return copy;
  };
  const auto put = [&](TextView key, TextView value) {
    const TextView keyCopy = kept(key);
    const TextView valueCopy = kept(value);
    result.setObjectInPlace(valueCopy, keyCopy, KeyValueStore::hashOf(keyCopy), isASCII(keyCopy));
  };
  store.forEach([&](TextView key, TextView value) {
    if (!targets.count(key)) put(key, value);
  });
  for (const auto& [key, value] : targets)
    if (*value) put(key, **value);
  return result;
}

}  // namespace

void EntryHistory::record(EntryStep step) {
  done_.push_back(std::move(step));
  undone_.clear();
}

const EntryStep& EntryHistory::undo() {
  undone_.push_back(std::move(done_.back()));
  done_.pop_back();
  return undone_.back();
}

const EntryStep& EntryHistory::redo() {
  done_.push_back(std::move(undone_.back()));
  undone_.pop_back();
  return done_.back();
}

void applyEntryChanges(KeyValueStore& store, const std::vector<EntryChange>& changes, ChangeSide side) {
  // The value each key ends with: its last change's after, or its first change's before.
  std::unordered_map<TextView, const std::optional<Text>*> targets;
  targets.reserve(changes.size());
  const auto target = [&](const EntryChange& change) { targets[change.key] = &valueOn(change, side); };
  if (side == ChangeSide::kAfter) {
    for (const EntryChange& change : changes) target(change);
  } else {
    for (auto change = changes.rbegin(); change != changes.rend(); ++change) target(*change);
  }
  std::size_t addedOrRemoved = 0;
  for (const auto& [key, value] : targets)
    if ((store.objectForKey(key) != nullptr) != value->has_value()) ++addedOrRemoved;
  if (addedOrRemoved >= kManyAddedOrRemoved) {
    store = rebuilt(store, targets);
    return;
  }
  for (const auto& [key, value] : targets) {
    if (*value)
      store.setObject(**value, key);
    else
      store.removeObjectForKey(key);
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
