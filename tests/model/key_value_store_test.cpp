#include "model/key_value_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trellwick {
namespace {

std::vector<Text> walk(const KeyValueStore& store) {
  std::vector<Text> keys;
  for (EntryIndex i = 0; i < static_cast<EntryIndex>(store.count()); ++i) keys.emplace_back(*store.ithKey(i));
  return keys;
}

// What ithKey must give: all keys sorted afresh, case-insensitively, ties by code unit.
std::vector<Text> sortedAfresh(const KeyValueStore& store) {
  std::vector<Text> keys;
  store.forEach([&keys](TextView key, TextView) { keys.emplace_back(key); });
  std::sort(keys.begin(), keys.end(), [](const Text& a, const Text& b) {
    const int byCase = caseInsensitiveCompare(a, b);
    return byCase != 0 ? byCase < 0 : a < b;
  });
  return keys;
}

// That `many`, edited many keys at once, holds what `one`, edited one key at a time, holds: the same
// entries, values, order and positions for every key of `pool`, and an order as a fresh sort gives it.
void expectSameStores(const KeyValueStore& many, const KeyValueStore& one, const std::vector<Text>& pool,
                      const std::string& name) {
  ASSERT_EQ(many.count(), one.count()) << name;
  ASSERT_EQ(walk(many), walk(one)) << name;
  ASSERT_EQ(walk(many), sortedAfresh(many)) << name;
  for (const Text& key : pool) {
    const TextView* value = many.objectForKey(key);
    const TextView* expected = one.objectForKey(key);
    ASSERT_EQ(value != nullptr, expected != nullptr) << name << ": " << toUTF8(key);
    if (value) {
      EXPECT_EQ(*value, *expected) << name;
    }
    EXPECT_EQ(many.positionOfKey(key), one.positionOfKey(key)) << name << ": " << toUTF8(key);
  }
}

TEST(KeyValueStore, SetReplacesLooksUpExactlyAndRemoves) {
  KeyValueStore store;
  store.setObject(u"\"5000\"", u"bios.bootDelay");
  store.setObject(u"\"2000\"", u"bios.bootDelay");
  EXPECT_EQ(store.count(), 1u);
  ASSERT_NE(store.objectForKey(u"bios.bootDelay"), nullptr);
  EXPECT_EQ(*store.objectForKey(u"bios.bootDelay"), u"\"2000\"");

  store.setObject(u"other", u"BIOS.bootDelay");  // letter case makes another key
  EXPECT_EQ(store.count(), 2u);
  EXPECT_EQ(*store.objectForKey(u"bios.bootDelay"), u"\"2000\"");
  EXPECT_EQ(*store.objectForKey(u"BIOS.bootDelay"), u"other");
  EXPECT_EQ(store.objectForKey(u"bios.bootdelay"), nullptr);
  EXPECT_EQ(store.objectForKey(u"e\u0301"), nullptr);
  store.setObject(u"precomposed", u"\u00E9");
  EXPECT_EQ(store.objectForKey(u"e\u0301"), nullptr) << "no normalisation decides identity";

  store.setObject(u"", u"");  // the empty key and the empty value are ordinary
  EXPECT_EQ(store.count(), 4u);
  EXPECT_EQ(*store.objectForKey(u""), u"");
  ASSERT_NE(store.objectForKey(TextView()), nullptr) << "a view with no data names the empty key";

  store.removeObjectForKey(u"absent");
  EXPECT_EQ(store.count(), 4u);
  store.removeObjectForKey(u"bios.bootDelay");
  EXPECT_EQ(store.count(), 3u);
  EXPECT_EQ(store.objectForKey(u"bios.bootDelay"), nullptr);
  EXPECT_EQ(*store.objectForKey(u"BIOS.bootDelay"), u"other");
}

TEST(KeyValueStore, PresetKeysSortCaseInsensitively) {
  const std::vector<Text> expected = {u"bios.bootDelay",
                                      u"gui.exitonCLIHLT",
                                      u"hard-disk.useUnbuffered",
                                      u"msg.autoAnswer",
                                      u"RemoteDisplay.vnc.enabled",
                                      u"RemoteDisplay.vnc.password",
                                      u"RemoteDisplay.vnc.port",
                                      u"usb.analyzer.enable",
                                      u"usb.generic.allowHID",
                                      u"vmi.present",
                                      u"vmmouse.present"};
  std::vector<Text> shuffled = expected;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  KeyValueStore store;
  for (const Text& key : shuffled) store.setObject(u"\"TRUE\"", key);
  EXPECT_EQ(walk(store), expected);
}

TEST(KeyValueStore, PunctuationDigitsAndEqualKeysHaveOneStableOrder) {
  KeyValueStore store;
  for (const char16_t* key :
       {u"a_b", u"aB", u"a.b", u"a1", u"Ab", u"ab", u"AB", u"\u00E9", u"e\u0301", u"E\u0301"})
    store.setObject(u"v", key);
  // '.' and digits before '_', '_' before letters; keys equal but for case or composition sit
  // side by side, ordered by code unit.
  const std::vector<Text> expected = {u"a.b", u"a1", u"a_b",     u"AB",      u"Ab",
                                      u"aB",  u"ab", u"E\u0301", u"e\u0301", u"\u00E9"};
  EXPECT_EQ(walk(store), expected);
  EXPECT_EQ(walk(store), expected) << "the same on every call";
  EXPECT_EQ(store.ithKey(-1), nullptr);
  EXPECT_EQ(store.ithKey(static_cast<EntryIndex>(store.count())), nullptr);
}

TEST(KeyValueStore, OrderFollowsEveryAddAndRemoveAsIfSortedAfresh) {
  std::mt19937 random(42);
  const std::vector<Text> pool = {u"ethernet0.present",  u"Ethernet0.present", u"ethernet0.virtualDev",
                                  u"ethernet10.present", u"ethernet1.present", u"scsi0:0.fileName",
                                  u"scsi0.present",      u"SCSI0.present",     u"displayName",
                                  u"\u00E9cran",         u"e\u0301cran",       u"memsize",
                                  u"numvcpus",           u"guestOS",           u""};
  KeyValueStore store;
  for (int step = 0; step < 400; ++step) {
    const Text& key = pool[random() % pool.size()];
    switch (random() % 3) {
      case 0:
        store.setObject(u"\"" + Text(1, char16_t(u'a' + step % 26)) + u"\"", key);
        break;
      case 1:
        store.removeObjectForKey(key);
        break;
      default:
        if (const TextView* value = store.objectForKey(key)) store.setObject(Text(*value) + u"x", key);
        break;
    }
    const std::vector<Text> order = walk(store);
    ASSERT_EQ(order, sortedAfresh(store)) << "after step " << step;
    for (const Text& probe : pool) {
      const auto at = std::find(order.begin(), order.end(), probe);
      const std::optional<EntryIndex> expected =
          at == order.end() ? std::nullopt : std::optional<EntryIndex>(at - order.begin());
      ASSERT_EQ(store.positionOfKey(probe), expected) << "after step " << step << ", " << toUTF8(probe);
    }
  }
}

// Finding many keys at once finds what finding each finds: the same value, none for a key absent,
// one in letter case only, or of a store emptied or moved from; a key named twice found both times.
TEST(KeyValueStore, FindingManyAtOnceFindsWhatFindingEachFinds) {
  std::vector<Text> pool;
  for (int i = 0; i < 500; ++i) pool.push_back(u"key" + fromUTF8(std::to_string(i * 7919 % 1000)));
  for (const char16_t* odd : {u"Key5", u"\u00E9cran", u"E\u0301cran", u"\U0001F600", u""})
    pool.emplace_back(odd);
  KeyValueStore store;
  for (std::size_t i = 0; i < pool.size(); i += 2) store.setObject(fromUTF8(std::to_string(i)), pool[i]);
  std::vector<TextView> keys(pool.begin(), pool.end());
  for (const char16_t* other : {u"KEY5", u"\u00C9cran", u"key0", u"absent"}) keys.emplace_back(other);
  KeyValueStore moved(store);
  KeyValueStore away(std::move(moved));
  KeyValueStore emptied(store);
  for (const Text& key : pool) emptied.removeObjectForKey(key);
  for (const KeyValueStore* searched : {&store, &emptied, &moved}) {
    const std::vector<const TextView*> found = searched->objectsForKeys(keys);
    ASSERT_EQ(found.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(found[i], searched->objectForKey(keys[i])) << toUTF8(Text(keys[i]));
  }
  EXPECT_TRUE(store.objectsForKeys({}).empty());
}

// Removing many keys at once leaves the store that removing them one by one leaves: the same entries,
// order and positions, and a store that goes on taking edits as one would.
TEST(KeyValueStore, RemovingManyAtOnceLeavesWhatRemovingOneByOneLeaves) {
  std::vector<Text> pool;
  for (int i = 0; i < 300; ++i) pool.push_back(u"key" + fromUTF8(std::to_string(i * 7919 % 1000)));
  for (const char16_t* odd : {u"Key5", u"KEY5", u"\u00E9cran", u"E\u0301cran", u"\u00C9CRAN", u""})
    pool.emplace_back(odd);
  struct Case {
    const char* name;
    bool sorted;        // the order asked for before the removal, so that it is kept through it
    std::size_t every;  // of the pool, every such key removed
    bool twice;         // each removed key named twice, and absent keys named too
  };
  const Case cases[] = {{"a few, order kept", true, 97, false},   {"every third, order kept", true, 3, false},
                        {"all, order kept", true, 1, false},      {"every other, order put aside", false, 2, false},
                        {"named twice and absent", true, 5, true}};
  for (const Case& c : cases) {
    KeyValueStore one;
    for (std::size_t i = 0; i < pool.size(); ++i) one.setObject(fromUTF8(std::to_string(i)), pool[i]);
    KeyValueStore many(one);
    if (c.sorted) {
      one.ithKey(0);
      many.ithKey(0);
    }
    std::vector<TextView> keys;
    for (std::size_t i = 0; i < pool.size(); i += c.every) {
      keys.emplace_back(pool[i]);
      one.removeObjectForKey(pool[i]);
    }
    const Text absent = u"absent";
    if (c.twice) {
      const std::vector<TextView> again = keys;
      keys.insert(keys.end(), again.rbegin(), again.rend());
      keys.emplace_back(absent);
    }
    many.removeObjectsForKeys(keys);
    ASSERT_NO_FATAL_FAILURE(expectSameStores(many, one, pool, c.name));
    // Later edits find their places as in the other.
    for (std::size_t i = 0; i < pool.size(); i += 4) {
      one.setObject(u"again", pool[i]);
      many.setObject(u"again", pool[i]);
    }
    many.removeObjectForKey(pool[1]);
    one.removeObjectForKey(pool[1]);
    EXPECT_EQ(walk(many), walk(one)) << c.name;
  }
}

TEST(KeyValueStore, SettingManyAtOnceLeavesWhatSettingOneByOneLeaves) {
  // Keys beyond ASCII, letter-case twins and keys that share a long beginning, among plain ones.
  std::vector<Text> pool;
  for (int i = 0; i < 300; ++i) pool.push_back(u"key" + fromUTF8(std::to_string(i * 7919 % 1000)));
  for (int i = 0; i < 40; ++i) pool.push_back(u"ethernet0.a.long.shared.beginning." + fromUTF8(std::to_string(i)));
  for (const char16_t* odd : {u"Key5", u"KEY5", u"\u00E9cran", u"E\u0301cran", u"\u00C9CRAN", u"\u00E9CRAN",
                              u"\u03A3\u03C3", u"\U0001F600", u""})
    pool.emplace_back(odd);
  struct Case {
    const char* name;
    bool sorted;        // the order asked for before, so that it is kept through the setting
    std::size_t every;  // of the pool, every such key in the store first
    std::size_t step;   // of the pool, every such key set
    bool twice;         // each key set named twice, the second time with another value
    int given = 0;      // the keys set in the pool's order (0), the store's (1) or the store's reversed (-1)
  };
  const Case cases[] = {{"new keys among many, order kept", true, 2, 3, false},
                        {"into an empty store", true, 1000, 1, false},
                        {"new and present keys, named twice", true, 3, 2, true},
                        {"order put aside", false, 2, 1, false},
                        {"all present", true, 1, 5, true},
                        {"new keys in the store's order", true, 2, 1, false, 1},
                        {"new keys in the store's order reversed", true, 3, 1, false, -1},
                        {"in the store's order reversed, named twice", true, 3, 1, true, -1}};
  // The store's order of the whole pool.
  KeyValueStore whole;
  for (const Text& key : pool) whole.setObject(u"", key);
  std::vector<std::size_t> inOrder(pool.size());
  for (std::size_t i = 0; i < pool.size(); ++i)
    inOrder[static_cast<std::size_t>(*whole.positionOfKey(pool[i]))] = i;
  for (const Case& c : cases) {
    KeyValueStore one;
    for (std::size_t i = 0; i < pool.size(); i += c.every) one.setObject(u"first", pool[i]);
    one.removeObjectForKey(u"\u00E9CRAN");  // a caseless form freed for reuse
    KeyValueStore many(one);
    if (c.sorted) {
      one.ithKey(0);
      many.ithKey(0);
    }
    std::vector<Text> texts;  // the values set, kept alive
    texts.reserve(2 * pool.size());
    std::vector<TextView> keys;
    std::vector<TextView> values;
    for (int round = 0; round < (c.twice ? 2 : 1); ++round) {
      for (std::size_t n = 0; n < pool.size(); n += c.step) {
        const std::size_t i = c.given == 0 ? n : inOrder[c.given > 0 ? n : pool.size() - 1 - n];
        texts.push_back(fromUTF8(std::to_string(round * 10000 + static_cast<int>(i))));
        keys.emplace_back(pool[i]);
        values.emplace_back(texts.back());
        one.setObject(texts.back(), pool[i]);
      }
    }
    many.setObjectsForKeys(values, keys);
    ASSERT_NO_FATAL_FAILURE(expectSameStores(many, one, pool, c.name));
    texts.clear();  // the store holds copies of its own
    // Later edits find their places as in the other.
    for (std::size_t i = 0; i < pool.size(); i += 4) {
      one.setObject(u"again", pool[i]);
      many.setObject(u"again", pool[i]);
    }
    for (std::size_t i = 1; i < pool.size(); i += 7) {
      one.removeObjectForKey(pool[i]);
      many.removeObjectForKey(pool[i]);
    }
    many.setObject(u"1", u"\u00E9CRAN");
    one.setObject(u"1", u"\u00E9CRAN");
    EXPECT_EQ(walk(many), walk(one)) << c.name;
    for (const Text& key : pool) {
      const TextView* value = many.objectForKey(key);
      const TextView* expected = one.objectForKey(key);
      ASSERT_EQ(value != nullptr, expected != nullptr) << c.name << ": " << toUTF8(key);
      if (value) {
        EXPECT_EQ(*value, *expected) << c.name;
      }
    }
  }
}

TEST(KeyValueStore, CaselessRunsAreTheKeysEqualButForCaseWhereverTheSearchStarts) {
  KeyValueStore store;
  const std::vector<Text> keys = {u"alpha",       u"Alpha",       u"ALPHA",  u"alphabet", u"beta",
                                  u"\u00E9cran", u"\u00C9CRAN", u"ecran",  u"E\u0301cran", u"\u03A3\u03C3",
                                  u"\u03C3\u03C2", u"zeta",     u""};
  for (const Text& key : keys) store.setObject(u"1", key);
  const std::vector<Text> walked = walk(store);
  std::vector<Text> sought = keys;
  for (const char16_t* absent : {u"ALPHAbet", u"aLpHa", u"\u00C9cran", u"gamma", u"\uFFFF", u"0"})
    sought.emplace_back(absent);
  for (const Text& key : sought) {
    // What the run must be: every key whose caseless comparison with `key` is equal.
    EntryIndex first = -1;
    EntryIndex last = -1;
    for (EntryIndex i = 0; i < static_cast<EntryIndex>(walked.size()); ++i) {
      if (caseInsensitiveCompare(walked[static_cast<std::size_t>(i)], key) != 0) continue;
      if (first < 0) first = i;
      last = i + 1;
    }
    const EntryIndex at = store.positionForKey(key);
    if (first < 0) first = last = at;
    for (EntryIndex from = -1; from <= static_cast<EntryIndex>(walked.size()) + 1; ++from) {
      const KeyValueStore::CaselessRun run = store.caselessRunOf(key, from);
      EXPECT_EQ(run.at, at) << toUTF8(key) << " from " << from;
      EXPECT_EQ(run.first, first) << toUTF8(key) << " from " << from;
      EXPECT_EQ(run.last, last) << toUTF8(key) << " from " << from;
    }
  }
}

TEST(KeyValueStore, AddShiftsLaterKeysUpAndRemoveShiftsThemDown) {
  KeyValueStore store;
  store.setObject(u"1", u"alpha");
  store.setObject(u"1", u"gamma");
  EXPECT_EQ(*store.ithKey(1), u"gamma");
  store.setObject(u"1", u"Beta");
  EXPECT_EQ(*store.ithKey(1), u"Beta");
  EXPECT_EQ(*store.ithKey(2), u"gamma");
  store.setObject(u"2", u"gamma");  // a replacement keeps the order
  EXPECT_EQ(*store.ithKey(2), u"gamma");
  store.removeObjectForKey(u"alpha");
  EXPECT_EQ(*store.ithKey(0), u"Beta");
  EXPECT_EQ(*store.ithKey(1), u"gamma");
  EXPECT_EQ(store.ithKey(2), nullptr);
}

// Loads `keys`, each set to "v", as the reader does: in parts read apart (their texts and caseless
// forms made in the parts, each part added in two pieces, the parts gone before the store is used), or
// one key at a time.
void loadInBulk(KeyValueStore& store, const std::vector<Text>& keys, bool inParts) {
  KeyValueStore::BulkLoader loader(store, keys.size(), 0);
  if (!inParts) {
    for (const Text& key : keys) loader.add(key, u"v");
    loader.commit();
    return;
  }
  constexpr std::size_t kPartKeys = 700;
  for (std::size_t first = 0; first < keys.size(); first += kPartKeys) {
    const std::size_t last = std::min(first + kPartKeys, keys.size());
    std::size_t units = 0;
    for (std::size_t i = first; i < last; ++i) units += keys[i].size() + 1;
    KeyValueStore::LoadPart part(units);
    for (std::size_t i = first; i < last; ++i) {
      char16_t* const room = part.room(keys[i].size() + 1);
      std::copy(keys[i].begin(), keys[i].end(), room);
      room[keys[i].size()] = u'v';
      part.add(TextView(room, keys[i].size()), TextView(room + keys[i].size(), 1));
    }
    part.fitBlock();
    const std::size_t half = part.count() / 2;
    loader.addPart(part, 0, half);
    loader.addPart(part, half, part.count());
  }
  loader.commit();
}

// Keys loaded in bulk are sorted at once, by packed prefixes of sixteen units and, past them, by their
// full forms; ASCII keys are lowered on the fly, the others compared by their caseless forms. Edits
// after that put single keys into the kept order and take them out; a copy keeps the order, and its
// keys' forms, once the store it was copied from is gone.
TEST(KeyValueStore, BulkLoadedKeysSortAsIfSortedAfreshAndEditsKeepTheOrder) {
  for (const bool inParts : {false, true}) {
    SCOPED_TRACE(inParts ? "loaded in parts" : "loaded key by key");
    std::mt19937 random(11);
    const std::vector<Text> beginnings = {u"",
                                          u"ethernet0.generated",  // longer than the packed prefix
                                          u"Ethernet0.GENERATED",
                                          u"ethernet",
                                          u"\u00C9tat.",
                                          u"e\u0301tat.",
                                          u"stra\u00DFe",
                                          u"STRASSE"};
    const std::vector<Text> letters = {u"a", u"A",      u"z",      u"_",      u".",          u"0",
                                       u"9", u"\u00E9", u"\u00C9", u"\u00DF", u"\U0001F600", Text(1, u'\0')};
    std::vector<Text> keys;
    for (int i = 0; i < 3000; ++i) {
      Text key = beginnings[random() % beginnings.size()];
      for (unsigned n = random() % 6; n > 0; --n) key += letters[random() % letters.size()];
      keys.push_back(key);
    }
    auto store = std::make_unique<KeyValueStore>();
    loadInBulk(*store, keys, inParts);
    ASSERT_EQ(store->count(), std::set<Text>(keys.begin(), keys.end()).size());
    ASSERT_EQ(walk(*store), sortedAfresh(*store));

    for (int step = 0; step < 300; ++step) {
      const Text& key = keys[random() % keys.size()];
      if (random() % 2)
        store->removeObjectForKey(key);
      else
        store->setObject(u"w", key + letters[random() % letters.size()]);
      if (step % 30 == 0) {
        const std::vector<Text> order = walk(*store);
        ASSERT_EQ(order, sortedAfresh(*store)) << "after step " << step;
        ASSERT_EQ(store->positionOfKey(order[order.size() / 2]), static_cast<EntryIndex>(order.size() / 2));
      }
    }
    ASSERT_EQ(walk(*store), sortedAfresh(*store));
    KeyValueStore copy = *store;  // a copy holds texts of its own and the same order
    const std::vector<Text> order = walk(*store);
    store.reset();
    ASSERT_EQ(walk(copy), order);
    for (std::size_t i = 0; i < 100; ++i) copy.setObject(u"x", keys[i] + u"\u00E9");
    ASSERT_EQ(walk(copy), sortedAfresh(copy));
  }
}

// Keys of every kind the sort must tell apart, loaded in bulk and sorted at once, in stores small enough
// to be sorted by one thread and large enough to be sorted by several: the order is the one std::sort
// gives with the comparison itself (caseInsensitiveCompare, ties by code unit), each key's caseless form
// made once for it. Pieces that fold alike (É, é, E and a combining accent; ß, ẞ, SS; Σ, σ, ς; the
// dotted and dotless I; ﬁ and fi) make many keys of equal caseless forms; long shared beginnings make
// keys that differ only past the sixteen bytes the sort packs.
TEST(KeyValueStore, KeysOfEveryScriptSortAsTheComparisonOrdersThem) {
  const std::vector<Text> beginnings = {u"",
                                        u"ethernet0.generatedAddress",
                                        u"\u00C9th\u00E9rnet\u65E5\u672C.",
                                        u"e\u0301the\u0301rnet\u65E5\u672C.",
                                        u"\u65E5\u672C\u8A9E\u306E\u30C7\u30A3\u30B9\u30AF.",
                                        u"\u03A3\u03BF\u03C6\u03CC\u03C2.",
                                        u"\U0001F600\U00020000."};
  const std::vector<Text> pieces = {u"a",
                                    u"A",
                                    u"z",
                                    u"Z",
                                    u"_",
                                    u".",
                                    u"0",
                                    u"9",
                                    u" ",
                                    u"\u00E9",
                                    u"\u00C9",
                                    u"e\u0301",
                                    u"E\u0301",
                                    u"\u00DF",
                                    u"\u1E9E",
                                    u"SS",
                                    u"ss",
                                    u"\u0130",
                                    u"\u0131",
                                    u"i",
                                    u"I",
                                    u"\u03A3",
                                    u"\u03C3",
                                    u"\u03C2",
                                    u"\uFB01",
                                    u"fi",
                                    u"\u65E5",
                                    u"\u672C",
                                    u"\u30C7",
                                    u"\uFF21",
                                    u"\U0001F600",
                                    u"\U0001D400",
                                    Text(1, char16_t(0xD800)),
                                    Text(1, char16_t(0xDC00)),
                                    u"\u0301",
                                    u"\uFFFF",
                                    Text(1, u'\0')};
  // The forms caseInsensitiveCompare compares, made once per key: an ASCII key lowered, any other folded
  // and decomposed.
  const auto formOf = [](const Text& key) {
    if (!isASCII(key)) return caselessForm(key);
    Text lowered = key;
    for (char16_t& c : lowered) c = lowerASCII(c);
    return lowered;
  };
  for (const std::size_t count : {std::size_t(5000), std::size_t(70000)}) {
    std::mt19937 random(static_cast<unsigned>(count));
    std::vector<Text> keys;
    for (std::size_t i = 0; i < count; ++i) {
      Text key = beginnings[random() % beginnings.size()];
      for (unsigned n = random() % 9; n > 0; --n) key += pieces[random() % pieces.size()];
      keys.push_back(key);
    }
    KeyValueStore store;
    {
      KeyValueStore::BulkLoader loader(store, keys.size(), 0);
      for (const Text& key : keys) loader.add(key, u"v");
      loader.commit();
    }
    std::vector<std::pair<Text, Text>> formed;  // each distinct key with its form
    store.forEach([&](TextView key, TextView) { formed.emplace_back(formOf(Text(key)), Text(key)); });
    std::sort(formed.begin(), formed.end(), [](const auto& a, const auto& b) {
      const int byCase = compareCaseless(a.first, false, b.first, false);
      return byCase != 0 ? byCase < 0 : a.second < b.second;
    });
    std::vector<Text> expected;
    for (const auto& [form, key] : formed) expected.push_back(key);
    ASSERT_EQ(walk(store), expected) << count << " keys";
    // The forms made once compare as the comparison itself does.
    for (int pair = 0; pair < 2000; ++pair) {
      const auto& a = formed[random() % formed.size()];
      const auto& b = formed[random() % formed.size()];
      const int byForms = compareCaseless(a.first, false, b.first, false);
      ASSERT_EQ(byForms < 0, caseInsensitiveCompare(a.second, b.second) < 0) << toUTF8(a.second);
      ASSERT_EQ(byForms == 0, caseInsensitiveCompare(a.second, b.second) == 0) << toUTF8(a.second);
    }
  }
}

// The loader writes nothing twice where it can: texts written into its room become the entries' texts
// where they lie, in a block that the store then keeps. Any other text is copied, so that no entry
// points into storage the caller owns.
TEST(KeyValueStoreBulkLoader, KeepsTextsOfItsRoomInPlaceAndCopiesAnyOther) {
  KeyValueStore store;
  const TextView* inRoom = nullptr;
  const char16_t* roomStart = nullptr;
  {
    KeyValueStore::BulkLoader loader(store, 4, 64);
    // A line's text written into the room; the key and value are views into it.
    const TextView line = u"  alpha\u00E9 = \"1\"";
    char16_t* room = loader.room(line.size());
    std::copy(line.begin(), line.end(), room);
    roomStart = room;
    loader.add(TextView(room + 2, 6), TextView(room + 11, 3));
    // Texts of the caller's own, which go out of scope before the store is read.
    {
      Text key = u"beta";
      Text value = u"\"2\"";
      loader.add(key, value);
      key.assign(key.size(), u'x');
      value.assign(value.size(), u'x');
    }
    // A view into the room of a line whose setting was added, and then the next line's room.
    char16_t* next = loader.room(8);
    EXPECT_GE(next, room + line.size()) << "the text of an added setting is not written over";
    std::copy_n(u"gamma=3", 7, next);
    loader.add(TextView(next, 5), TextView(next + 6, 1));
    // Added but not committed: dropped with the loader.
    loader.add(u"dropped", u"");
    loader.commit();
    loader.add(u"uncommitted", u"");
  }
  EXPECT_EQ(store.count(), 4u);
  EXPECT_EQ(store.objectForKey(u"uncommitted"), nullptr);
  ASSERT_NE(store.objectForKey(u"alpha\u00E9"), nullptr);
  inRoom = store.objectForKey(u"alpha\u00E9");
  EXPECT_EQ(inRoom->data(), roomStart + 11) << "a value written into the room is not copied";
  EXPECT_EQ(*inRoom, u"\"1\"");
  EXPECT_EQ(*store.objectForKey(u"beta"), u"\"2\"");
  EXPECT_EQ(*store.objectForKey(u"gamma"), u"3");
  EXPECT_EQ(*store.objectForKey(u"dropped"), u"");
  EXPECT_EQ(walk(store), (std::vector<Text>{u"alpha\u00E9", u"beta", u"dropped", u"gamma"}));

  // A later load sets keys as setObject does: a key present gets the new value, letter case counts.
  {
    KeyValueStore::BulkLoader loader(store, 2, 0);
    loader.add(u"beta", u"\"3\"");
    loader.add(u"Beta", u"\"4\"");
    loader.add(u"beta", u"\"5\"");
    loader.commit();
  }
  EXPECT_EQ(store.count(), 5u);
  EXPECT_EQ(*store.objectForKey(u"beta"), u"\"5\"");
  EXPECT_EQ(*store.objectForKey(u"Beta"), u"\"4\"");
  EXPECT_EQ(walk(store), sortedAfresh(store));

  // Settings far beyond the first block's room go into blocks of their own.
  {
    KeyValueStore::BulkLoader loader(store, 0, 4);
    for (int i = 0; i < 2000; ++i) {
      const Text key = u"key" + fromUTF8(std::to_string(i));
      char16_t* room = loader.room(key.size());
      std::copy(key.begin(), key.end(), room);
      loader.add(TextView(room, key.size()), TextView(room, key.size()));
    }
    loader.commit();
  }
  EXPECT_EQ(store.count(), 2005u);
  EXPECT_EQ(*store.objectForKey(u"key1999"), u"key1999");
  EXPECT_EQ(*store.objectForKey(u"key0"), u"key0");
  EXPECT_EQ(walk(store), sortedAfresh(store));
}

TEST(KeyValueStore, AMovedFromStoreIsEmptyAndStillWorks) {
  KeyValueStore store;
  store.setObject(u"1", u"a");
  KeyValueStore taken = std::move(store);
  EXPECT_EQ(taken.count(), 1u);
  EXPECT_EQ(store.count(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from store is empty
  EXPECT_EQ(store.objectForKey(u"a"), nullptr);
  EXPECT_EQ(store.positionOfKey(u"a"), std::nullopt);
  EXPECT_EQ(store.ithKey(0), nullptr);
  store.removeObjectForKey(u"a");
  store.setObject(u"2", u"b");
  EXPECT_EQ(*store.objectForKey(u"b"), u"2");
  EXPECT_EQ(walk(store), std::vector<Text>{u"b"});
  KeyValueStore again = std::move(taken);
  {
    KeyValueStore::BulkLoader loader(taken, 1, 0);  // NOLINT(bugprone-use-after-move)
    loader.add(u"c", u"3");
    loader.commit();
  }
  EXPECT_EQ(walk(taken), std::vector<Text>{u"c"});
}

}  // namespace
}  // namespace trellwick
