#include "model/key_value_store.h"

#include <algorithm>

#include "model/keyed_hash.h"

namespace trellwick {

namespace {

std::size_t tableSizeFor(std::size_t entries) {
  std::size_t size = 16;
  while (size * 3 < entries * 4 + 4) size *= 2;
  return size;
}

}  // namespace

KeyValueStore::KeyValueStore(std::size_t capacity) : slots_(tableSizeFor(capacity)) {
  entries_.reserve(capacity);
}

std::uint32_t KeyValueStore::hashOf(TextView key) {
  // Keyed with a secret of the process, so that no file can be made whose keys all share a slot and
  // turn every look-up into a walk over the whole table.
  return static_cast<std::uint32_t>(
      sipHash(processHashKey(), key.data(), key.size() * sizeof(char16_t), 1, 3));
}

std::size_t KeyValueStore::slotOf(TextView key, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == kEmpty) return i;
    if (slot.hash == hash && entries_[slot.entry].key == key) return i;
  }
}

void KeyValueStore::prefetch(TextView key) const {
  __builtin_prefetch(&slots_[hashOf(key) & (slots_.size() - 1)]);
}

const Text* KeyValueStore::objectForKey(TextView key) const {
  const Slot& slot = slots_[slotOf(key, hashOf(key))];
  return slot.entry == kEmpty ? nullptr : &entries_[slot.entry].value;
}

void KeyValueStore::setObject(Text value, Text key) {
  const std::uint32_t hash = hashOf(key);
  std::size_t at = slotOf(key, hash);
  if (slots_[at].entry != kEmpty) {
    entries_[slots_[at].entry].value = std::move(value);  // same keys, same order
    return;
  }
  if ((entries_.size() + 1) * 4 > slots_.size() * 3) {
    growTableIfNeeded();
    at = slotOf(key, hash);
  }
  std::unique_ptr<Text> caseless;
  if (!isASCII(key)) caseless = std::make_unique<Text>(caselessForm(key));
  slots_[at] = {hash, static_cast<std::uint32_t>(entries_.size())};
  entries_.push_back({std::move(key), std::move(value), std::move(caseless)});
  orderValid_ = false;
}

void KeyValueStore::removeObjectForKey(TextView key) {
  std::size_t hole = slotOf(key, hashOf(key));
  const std::uint32_t removed = slots_[hole].entry;
  if (removed == kEmpty) return;

  // The last entry moves into the removed one's place; its slot follows it.
  const std::uint32_t last = static_cast<std::uint32_t>(entries_.size() - 1);
  if (removed != last) {
    const Entry& moving = entries_[last];
    slots_[slotOf(moving.key, hashOf(moving.key))].entry = removed;
    entries_[removed] = std::move(entries_[last]);
  }
  entries_.pop_back();

  // Backward-shift deletion: pull later members of the probe run into the hole so that no look-up
  // stops early at it.
  const std::size_t mask = slots_.size() - 1;
  slots_[hole] = Slot{};
  for (std::size_t i = (hole + 1) & mask; slots_[i].entry != kEmpty; i = (i + 1) & mask) {
    const std::size_t home = slots_[i].hash & mask;
    const bool movable = ((i - home) & mask) >= ((i - hole) & mask);
    if (movable) {
      slots_[hole] = slots_[i];
      slots_[i] = Slot{};
      hole = i;
    }
  }
  orderValid_ = false;
}

void KeyValueStore::growTableIfNeeded() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.entry == kEmpty) continue;
    std::size_t i = slot.hash & mask;
    while (slots_[i].entry != kEmpty) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

std::vector<Text> KeyValueStore::allKeys() const {
  std::vector<Text> keys;
  keys.reserve(entries_.size());
  for (const Entry& entry : entries_) keys.push_back(entry.key);
  return keys;
}

const Text* KeyValueStore::ithKey(std::int64_t position) const {
  if (position < 0 || static_cast<std::uint64_t>(position) >= entries_.size()) return nullptr;
  sortIfNeeded();
  return &entries_[order_[static_cast<std::size_t>(position)]].key;
}

std::optional<std::size_t> KeyValueStore::positionOfKey(TextView key) const {
  if (!objectForKey(key)) return std::nullopt;
  sortIfNeeded();
  // The order of the sort: caseless forms (ASCII keys lowered on the fly), ties by code unit.
  const bool keyIsASCII = isASCII(key);
  const Text keyForm = keyIsASCII ? Text() : caselessForm(key);
  const TextView form = keyIsASCII ? key : TextView(keyForm);
  const auto before = [&](std::uint32_t index) {
    const Entry& entry = entries_[index];
    const TextView entryForm = entry.caseless ? TextView(*entry.caseless) : TextView(entry.key);
    const int byCase = compareCaseless(entryForm, !entry.caseless, form, keyIsASCII);
    return byCase != 0 ? byCase < 0 : TextView(entry.key) < key;
  };
  std::size_t low = 0;
  std::size_t high = order_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (before(order_[middle]))
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

void KeyValueStore::sortIfNeeded() const {
  if (orderValid_ && order_.size() == entries_.size()) return;

  // The caseless forms, ASCII ones lowered, go into one contiguous buffer, and each entry gets the
  // first sixteen of its units packed into two numbers that order the same as far as they reach. Most
  // comparisons look at those numbers alone, in items small enough that the sort moves little memory;
  // the rest compare the forms.
  struct Item {
    std::uint64_t prefix[2];
    std::uint32_t entry;
  };
  struct Span {
    std::size_t begin;  // caseless forms can be longer than their keys: no narrower type is safe
    std::size_t length;
  };
  std::size_t total = 0;
  for (const Entry& entry : entries_) total += entry.caseless ? entry.caseless->size() : entry.key.size();
  Text forms(total, u'\0');
  std::vector<Span> spans(entries_.size());
  std::vector<Item> items(entries_.size());
  char16_t* form = forms.data();
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    const TextView source = entry.caseless ? TextView(*entry.caseless) : TextView(entry.key);
    const bool lower = !entry.caseless;
    spans[i] = {static_cast<std::size_t>(form - forms.data()), source.size()};
    // Units below 0x80 pack as bytes; the first unit at or above stops the packing at a byte of 0x80,
    // which orders after every ASCII byte and leaves the rest to the full comparison.
    Item& item = items[i];
    item = {{0, 0}, i};
    bool packing = true;
    for (std::size_t k = 0; k < source.size(); ++k) {
      const char16_t c =
          lower && source[k] >= u'A' && source[k] <= u'Z' ? char16_t(source[k] + 32) : source[k];
      form[k] = c;
      if (packing && k < 16) {
        const std::uint64_t byte = c < 0x80 ? c : 0x80;
        item.prefix[k / 8] |= byte << (8 * (7 - k % 8));
        packing = byte != 0x80;
      }
    }
    form += source.size();
  }
  const char16_t* base = forms.data();
  std::sort(items.begin(), items.end(), [this, base, &spans](const Item& a, const Item& b) {
    if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0];
    if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1];
    const Span& sa = spans[a.entry];
    const Span& sb = spans[b.entry];
    const int byCase = compareCaseless(TextView(base + sa.begin, sa.length), false,
                                       TextView(base + sb.begin, sb.length), false);
    if (byCase != 0) return byCase < 0;
    return entries_[a.entry].key < entries_[b.entry].key;  // keys that compare equal: by code unit
  });
  order_.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) order_[i] = items[i].entry;
  orderValid_ = true;
}

}  // namespace trellwick
