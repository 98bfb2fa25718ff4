#pragma once

// Keys that the hypervisor reads as one setting: it takes keys without regard to letter case, so two
// entries whose keys differ only in that stand for one setting, and which of their values it takes is
// not the file's to say. The store keeps both, each under its exact key; these find such pairs so that
// the user can be told.

#include <optional>
#include <utility>

#include "model/key_value_store.h"
#include "platform/foundation/text.h"

namespace trellwick {

// Whether `a` and `b` are two keys read as one: they differ, but only in the letter case of ASCII
// letters, as the machine's reader takes keys (and isEncodingKey the declaration's).
bool readAsOneSetting(TextView a, TextView b);

// The first two keys of `store`, in its sorted order, that are read as one; nothing when no two are.
// One pass over the order, where such keys stand side by side: the order is caseless, ties by code
// unit. (Keys beyond ASCII that fold alike in other ways may stand between two such keys, which are
// then not found; setting keys are ASCII.)
std::optional<std::pair<Text, Text>> firstKeysReadAsOne(const KeyValueStore& store);

// A key of `store` that is read as one with `key`, which the store holds; nothing when there is none.
// Looks at the keys beside it in the sorted order.
std::optional<Text> keyReadAsOneWith(const KeyValueStore& store, TextView key);

// The same for keys taken in the store's order: the search starts at the position `hint` holds, as
// caselessRunOf's does, and leaves there the place `key` has or would have.
std::optional<Text> keyReadAsOneWith(const KeyValueStore& store, TextView key, EntryIndex& hint);

}  // namespace trellwick
