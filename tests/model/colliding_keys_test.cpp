// The store's table under keys that collide in it: many keys whose home slots crowd together (probe
// runs that reach round the table's end, emptied and pulled back on every removal) and pairs of keys
// whose whole 32-bit hashes are the same, so that two slots carry the same upper bits and only the key
// tells them apart. Keys are chosen by the hash the store itself takes (the process's secret key), so
// they collide in this run's table, whatever the secret.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/key_value_store.h"
#include "model/keyed_hash.h"
#include "model/vmx_format.h"

namespace trellwick {
namespace {

// The hash the store files a key by: its UTF-16 units under the process's key, cut to 32 bits.
std::uint32_t tableHash(const Text& key) {
  return static_cast<std::uint32_t>(sipHash13(processHashKey(), key.data(), key.size() * sizeof(char16_t)));
}

// Candidate keys: letters and digits, some beyond ASCII, some differing from others in case only.
Text candidate(std::uint32_t n) {
  static constexpr char16_t kDigits[] = u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  Text key = n % 7 == 0 ? u"\u0436" : (n % 5 == 0 ? u"K" : u"k");
  std::uint32_t rest = n;
  do key += kDigits[rest % 62];
  while ((rest /= 62) != 0);
  return key;
}

// Keys whose homes lie in the four slots round the end of any table of up to 1024 slots, and every
// key of the candidates found to share its whole hash with another.
std::vector<Text> collidingKeys() {
  constexpr std::uint32_t kCandidates = 700000;  // some 57 pairs of equal hashes expected
  constexpr std::size_t kCrowded = 150;
  std::vector<Text> keys;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> hashes;  // hash, candidate
  hashes.reserve(kCandidates);
  for (std::uint32_t n = 0; n < kCandidates; ++n) {
    const std::uint32_t hash = tableHash(candidate(n));
    if (keys.size() < kCrowded && ((hash + 2) & 1023) < 4) keys.push_back(candidate(n));
    hashes.emplace_back(hash, n);
  }
  std::sort(hashes.begin(), hashes.end());
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    const bool shared = (i > 0 && hashes[i - 1].first == hashes[i].first) ||
                        (i + 1 < hashes.size() && hashes[i + 1].first == hashes[i].first);
    if (shared) keys.push_back(candidate(hashes[i].second));
  }
  return keys;
}

using Reference = std::map<Text, Text>;

// The first way the store differs from the reference: its count, a key's value or absence, or, with
// `order`, its sorted order.
std::string differenceOf(const KeyValueStore& store, const Reference& reference,
                         const std::vector<Text>& keys, bool order) {
  if (store.count() != reference.size())
    return "count " + std::to_string(store.count()) + " for " + std::to_string(reference.size());
  for (const Text& key : keys) {
    const TextView* value = store.objectForKey(key);
    const auto expected = reference.find(key);
    if ((value != nullptr) != (expected != reference.end()))
      return toUTF8(key) + (value ? " present" : " missing");
    if (value && *value != expected->second) return toUTF8(key) + " has " + toUTF8(*value);
  }
  if (!order) return {};
  std::vector<Text> sorted;
  for (const auto& [key, value] : reference) sorted.push_back(key);
  std::sort(sorted.begin(), sorted.end(), [](const Text& a, const Text& b) {
    const int byCase = caseInsensitiveCompare(a, b);
    return byCase != 0 ? byCase < 0 : a < b;
  });
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (*store.ithKey(static_cast<EntryIndex>(i)) != sorted[i]) return "order at " + std::to_string(i);
  return {};
}

// Loaded in bulk, then set and removed one at a time and in batches, keys absent and named twice
// among them, the store answers every look-up as a map does after every step.
TEST(CollidingKeys, EveryStepOfSetsAndRemovalsLeavesWhatAMapHolds) {
  const std::vector<Text> keys = collidingKeys();
  ASSERT_GE(keys.size(), 150u + 40u) << "crowded keys and keys of equal hashes";
  std::mt19937 random(77);
  const auto anyKey = [&] { return keys[random() % keys.size()]; };
  const auto valueOf = [&] { return u"v" + fromUTF8(std::to_string(random() % 1000)); };
  for (int round = 0; round < 3; ++round) {
    KeyValueStore store;
    Reference reference;
    Text file;
    for (const Text& key : keys) {
      if (random() % 2 != 0) continue;
      const Text value = valueOf();
      file += key + u" = " + value + u"\n";
      reference[key] = value;
    }
    readVMXText(file, store, [](TextView) { return true; });
    ASSERT_EQ(differenceOf(store, reference, keys, true), "") << "round " << round << ", loaded";
    for (int step = 0; step < 1500; ++step) {
      const unsigned kind = random() % 10;
      if (kind < 4) {
        const Text key = anyKey();
        const Text value = valueOf();
        store.setObject(value, key);
        reference[key] = value;
      } else if (kind < 8) {
        const Text key = anyKey();
        store.removeObjectForKey(key);
        reference.erase(key);
      } else {
        std::vector<Text> named(1 + random() % 12);
        for (Text& key : named) key = anyKey();
        const std::vector<TextView> views(named.begin(), named.end());
        if (kind == 8) {
          store.removeObjectsForKeys(views);
          for (const Text& key : named) reference.erase(key);
        } else {
          std::vector<Text> values(named.size());
          for (Text& value : values) value = valueOf();
          store.setObjectsForKeys(std::vector<TextView>(values.begin(), values.end()), views);
          for (std::size_t i = 0; i < named.size(); ++i) reference[named[i]] = values[i];
        }
      }
      ASSERT_EQ(differenceOf(store, reference, keys, step % 50 == 0), "")
          << "round " << round << ", step " << step << ", kind " << kind;
    }
  }
}

}  // namespace
}  // namespace trellwick
