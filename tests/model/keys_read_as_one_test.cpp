// Keys that the hypervisor reads as one setting: found over a whole store and beside one key.

#include "model/keys_read_as_one.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace trellwick {
namespace {

KeyValueStore storeOf(const std::vector<Text>& keys) {
  KeyValueStore store;
  for (const Text& key : keys) store.setObject(u"\"1\"", key);
  return store;
}

TEST(KeysReadAsOne, KeysThatDifferOnlyInLetterCaseAreFoundWhereverTheyStand) {
  using Pair = std::optional<std::pair<Text, Text>>;
  const struct {
    const char* rule;
    std::vector<Text> keys;
    Pair first;
  } cases[] = {
      {"none", {u"memsize", u"numvcpus", u"bios.bootDelay"}, std::nullopt},
      {"a preset's key beside the file's, in sorted order",
       {u"memsize", u"BIOS.bootDelay", u"bios.bootDelay"},
       Pair({u"BIOS.bootDelay", u"bios.bootDelay"})},
      {"among many, the first in order", {u"zeta", u"ZETA", u"a", u"b.c", u"B.C"}, Pair({u"B.C", u"b.c"})},
      {"a key that only begins another is another", {u"memsize", u"memSize2"}, std::nullopt},
      {"beyond ASCII, only the ASCII letters' case, as the machine reads keys",
       {u"Gr\u00FC\u00DFe", u"GR\u00DC\u00DFE", u"caf\u00E9", u"cafe\u0301"}, std::nullopt},
      {"ASCII letters' case beside a letter beyond ASCII", {u"Gr\u00FC\u00DFe", u"GR\u00FC\u00DFE"},
       Pair({u"GR\u00FC\u00DFE", u"Gr\u00FC\u00DFe"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    const KeyValueStore store = storeOf(c.keys);
    EXPECT_EQ(firstKeysReadAsOne(store), c.first);
    // Each key finds the one key that differs from it only in ASCII letter case, or none.
    for (const Text& key : c.keys) {
      std::optional<Text> partner;
      for (const Text& other : c.keys)
        if (other != key && other.size() == key.size() &&
            std::equal(key.begin(), key.end(), other.begin(),
                       [](char16_t x, char16_t y) { return lowerASCII(x) == lowerASCII(y); }))
          partner = other;
      EXPECT_EQ(keyReadAsOneWith(store, key), partner) << toUTF8(key);
    }
    // Sought from the last one's place, in the store's order and in the cases' own, and for keys it
    // lacks: the same answers.
    EntryIndex inOrder = 0;
    for (EntryIndex i = 0; i < static_cast<EntryIndex>(store.count()); ++i)
      EXPECT_EQ(keyReadAsOneWith(store, *store.ithKey(i), inOrder), keyReadAsOneWith(store, *store.ithKey(i)));
    EntryIndex given = 0;
    for (const Text& key : c.keys) {
      EXPECT_EQ(keyReadAsOneWith(store, key, given), keyReadAsOneWith(store, key)) << toUTF8(key);
      const Text lacking = key + u"~";
      EXPECT_EQ(keyReadAsOneWith(store, lacking, given), std::nullopt) << toUTF8(lacking);
    }
  }
  EXPECT_EQ(keyReadAsOneWith(storeOf({u"memsize"}), u"absent"), std::nullopt);
}

}  // namespace
}  // namespace trellwick
