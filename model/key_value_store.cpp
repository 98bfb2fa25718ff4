#include "model/key_value_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "model/keyed_hash.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace trellwick {

namespace {

std::size_t tableSizeFor(std::size_t entries) {
  std::size_t size = 16;
  while (size * 3 < entries * 4 + 4) size *= 2;
  return size;
}

// A copy of `text` in storage of its own, released by releaseOwned; the empty text needs none.
TextView ownedCopy(TextView text) {
  if (text.empty()) return {};
  auto* copy = new char16_t[text.size()];
  std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
  return {copy, text.size()};
}

void releaseOwned(TextView text) { delete[] text.data(); }

// Sorting the order: each key's form packed, first sixteen units, into two numbers that order the same
// as far as they reach. Units below 0x80 pack as bytes; the first unit at or above stops the packing
// at a byte of 0x80, which orders after every ASCII byte and leaves the rest to the full comparison.
// Packed to twenty bytes, the sort's two buffers of them being the largest memory it takes.
struct __attribute__((packed, aligned(4))) Item {
  std::uint64_t prefix[2];
  std::uint32_t entry;
};
static_assert(sizeof(Item) == 20);

unsigned byteOf(const Item& item, unsigned depth) {
  return static_cast<unsigned>(item.prefix[depth / 8] >> (8 * (7 - depth % 8))) & 0xFF;
}

// Most-significant-byte radix sort on the packed prefixes, from byte `depth` on, of the `n` items at
// `data` whose earlier bytes are all equal. Each pass moves the items between `data` and `other`, the
// same span of the other buffer; `inOriginal` says whether `data` is in the buffer the sorted items
// must end in. Runs too short to pay for a pass, and runs whose prefixes are equal throughout, go to
// `sortRun`, which sorts by the full order.
template <typename SortRun>
void radixSort(Item* data, Item* other, std::size_t n, unsigned depth, bool inOriginal,
               const SortRun& sortRun) {
  constexpr std::size_t kShortRun = 48;
  constexpr unsigned kBytes = 16;
  while (true) {
    if (n < kShortRun || depth == kBytes) {
      sortRun(data, n);
      if (!inOriginal) std::memcpy(static_cast<void*>(other), data, n * sizeof(Item));
      return;
    }
    std::size_t counts[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++counts[byteOf(data[i], depth)];
    // A byte that all items share sorts nothing; keys with a long common beginning share many, so
    // the first byte that differs anywhere is found in one pass and sorted next.
    if (counts[byteOf(data[0], depth)] == n) {
      std::uint64_t differ[2] = {0, 0};
      for (std::size_t i = 1; i < n; ++i) {
        differ[0] |= data[i].prefix[0] ^ data[0].prefix[0];
        differ[1] |= data[i].prefix[1] ^ data[0].prefix[1];
      }
      if (differ[0] != 0)
        depth = static_cast<unsigned>(__builtin_clzll(differ[0])) / 8;
      else if (differ[1] != 0)
        depth = 8 + static_cast<unsigned>(__builtin_clzll(differ[1])) / 8;
      else
        depth = kBytes;
      continue;
    }
    std::size_t starts[256];
    std::size_t sum = 0;
    for (unsigned b = 0; b < 256; ++b) {
      starts[b] = sum;
      sum += counts[b];
    }
    for (std::size_t i = 0; i < n; ++i) other[starts[byteOf(data[i], depth)]++] = data[i];
    std::size_t begin = 0;
    for (unsigned b = 0; b < 256; ++b) {
      if (counts[b] > 1)
        radixSort(other + begin, data + begin, counts[b], depth + 1, !inOriginal, sortRun);
      else if (counts[b] == 1 && inOriginal)
        data[begin] = other[begin];
      begin += counts[b];
    }
    return;
  }
}

// The packed prefix of an ASCII key, lowered; sixteen units at once where there are sixteen.
void packASCII(TextView key, Item& item) {
  std::uint64_t prefix[2] = {0, 0};
#if defined(__SSE2__)
  if (key.size() >= 16) {
    const auto lowered = [](__m128i units) {
      const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16('A' - 1)),
                                          _mm_cmplt_epi16(units, _mm_set1_epi16('Z' + 1)));
      return _mm_add_epi16(units, _mm_and_si128(upper, _mm_set1_epi16(32)));
    };
    const __m128i low = lowered(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key.data())));
    const __m128i high = lowered(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key.data() + 8)));
    unsigned char bytes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), _mm_packus_epi16(low, high));
    std::uint64_t words[2];
    std::memcpy(words, bytes, sizeof words);
    // The first unit is the most significant byte.
    item.prefix[0] = __builtin_bswap64(words[0]);
    item.prefix[1] = __builtin_bswap64(words[1]);
    return;
  }
#endif
  const std::size_t packed = std::min<std::size_t>(key.size(), 16);
  for (std::size_t k = 0; k < packed; ++k) {
    const char16_t c = lowerASCII(key[k]);
    prefix[k / 8] |= std::uint64_t(c) << (8 * (7 - k % 8));
  }
  item.prefix[0] = prefix[0];
  item.prefix[1] = prefix[1];
}

}  // namespace

KeyValueStore::KeyValueStore(std::size_t capacity) : slots_(tableSizeFor(capacity)) {
  entries_.reserve(capacity);
}

KeyValueStore::KeyValueStore(const KeyValueStore& other)
    : slots_(other.slots_),
      caselessForms_(other.caselessForms_),
      freeCaselessForms_(other.freeCaselessForms_),
      order_(other.order_),
      orderKept_(other.orderKept_) {
  // All texts of the copy in one room; the slots and the order refer to entries by index, which the
  // copy keeps.
  std::size_t units = 0;
  for (const Entry& entry : other.entries_) units += entry.key.size() + entry.value.size();
  char16_t* room = textRoom(units);
  entries_.reserve(other.entries_.size());
  for (const Entry& entry : other.entries_) {
    const auto copy = [&room](TextView text) {
      if (!text.empty()) std::memcpy(room, text.data(), text.size() * sizeof(char16_t));
      const TextView copied(room, text.size());
      room += text.size();
      return copied;
    };
    const TextView key = copy(entry.key);
    const TextView value = copy(entry.value);
    entries_.push_back({key, value, entry.caseless, 0});
  }
}

KeyValueStore::KeyValueStore(KeyValueStore&& other) noexcept
    : entries_(std::exchange(other.entries_, {})),
      slots_(std::exchange(other.slots_, LargeVector<Slot>(tableSizeFor(0)))),
      caselessForms_(std::exchange(other.caselessForms_, {})),
      freeCaselessForms_(std::exchange(other.freeCaselessForms_, {})),
      rooms_(std::exchange(other.rooms_, {})),
      order_(std::exchange(other.order_, {})),
      orderKept_(std::exchange(other.orderKept_, true)) {}

KeyValueStore& KeyValueStore::operator=(const KeyValueStore& other) {
  if (this != &other) *this = KeyValueStore(other);
  return *this;
}

KeyValueStore& KeyValueStore::operator=(KeyValueStore&& other) noexcept {
  if (this == &other) return *this;
  releaseAll();
  entries_ = std::exchange(other.entries_, {});
  slots_ = std::exchange(other.slots_, LargeVector<Slot>(tableSizeFor(0)));
  caselessForms_ = std::exchange(other.caselessForms_, {});
  freeCaselessForms_ = std::exchange(other.freeCaselessForms_, {});
  rooms_ = std::exchange(other.rooms_, {});
  order_ = std::exchange(other.order_, {});
  orderKept_ = std::exchange(other.orderKept_, true);
  return *this;
}

KeyValueStore::~KeyValueStore() { releaseAll(); }

void KeyValueStore::releaseEntry(Entry& entry) {
  if (entry.owned & kOwnsKey) releaseOwned(entry.key);
  if (entry.owned & kOwnsValue) releaseOwned(entry.value);
  if (entry.caseless != kASCIIKey) {
    caselessForms_[entry.caseless] = Text();
    freeCaselessForms_.push_back(entry.caseless);
  }
  entry.owned = 0;
}

void KeyValueStore::releaseAll() {
  for (Entry& entry : entries_) {
    if (entry.owned & kOwnsKey) releaseOwned(entry.key);
    if (entry.owned & kOwnsValue) releaseOwned(entry.value);
  }
  entries_.clear();
}

KeyValueStore::Hash KeyValueStore::hashOf(TextView key) {
  // Keyed with a secret of the process, so that no file can be made whose keys all share a slot and
  // turn every look-up into a walk over the whole table.
  return static_cast<Hash>(sipHash13(processHashKey(), key.data(), key.size() * sizeof(char16_t)));
}

std::size_t KeyValueStore::slotOf(TextView key, Hash hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == kEmpty) return i;
    if (slot.hash == hash && entries_[slot.entry].key == key) return i;
  }
}

void KeyValueStore::prefetch(Hash hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

void KeyValueStore::reserve(std::size_t entries) {
  entries_.reserve(entries);
  growTableIfNeeded(entries);
}

char16_t* KeyValueStore::textRoom(std::size_t units) {
  // Left uninitialised: a room sized for the most a read can need is only touched as far as it is
  // written.
  const std::size_t bytes = std::max<std::size_t>(units, 1) * sizeof(char16_t);
  rooms_.emplace_back(static_cast<char16_t*>(allocateLargeBlock(bytes)), RoomRelease{bytes});
  return rooms_.back().get();
}

const TextView* KeyValueStore::objectForKey(TextView key) const {
  const Slot& slot = slots_[slotOf(key, hashOf(key))];
  return slot.entry == kEmpty ? nullptr : &entries_[slot.entry].value;
}

void KeyValueStore::replaceValue(Entry& entry, TextView value, bool copy) {
  // The new value is copied before the old one goes: it may be a view of it.
  const TextView kept = copy ? ownedCopy(value) : value;
  if (entry.owned & kOwnsValue) releaseOwned(entry.value);
  entry.value = kept;
  entry.owned =
      static_cast<std::uint8_t>(copy && !kept.empty() ? entry.owned | kOwnsValue : entry.owned & ~kOwnsValue);
}

void KeyValueStore::addEntry(std::size_t at, TextView key, TextView value, Hash hash, bool keyIsASCII,
                             std::uint8_t owned) {
  std::uint32_t caseless = kASCIIKey;
  if (!keyIsASCII) {
    if (freeCaselessForms_.empty()) {
      caseless = static_cast<std::uint32_t>(caselessForms_.size());
      caselessForms_.push_back(caselessForm(key));
    } else {
      caseless = freeCaselessForms_.back();
      freeCaselessForms_.pop_back();
      caselessForms_[caseless] = caselessForm(key);
    }
  }
  slots_[at] = {hash, static_cast<std::uint32_t>(entries_.size())};
  entries_.push_back({key, value, caseless, owned});
}

void KeyValueStore::setObject(TextView value, TextView key) {
  const Hash hash = hashOf(key);
  std::size_t at = slotOf(key, hash);
  if (slots_[at].entry != kEmpty) {
    replaceValue(entries_[slots_[at].entry], value, true);  // same keys, same order
    return;
  }
  if ((entries_.size() + 1) * 4 > slots_.size() * 3) {
    growTableIfNeeded(entries_.size() + 1);
    at = slotOf(key, hash);
  }
  const TextView ownKey = ownedCopy(key);
  const TextView ownValue = ownedCopy(value);
  const auto owned =
      static_cast<std::uint8_t>((ownKey.empty() ? 0 : kOwnsKey) | (ownValue.empty() ? 0 : kOwnsValue));
  addEntry(at, ownKey, ownValue, hash, isASCII(key), owned);
  if (orderKept_) {
    // Its place in the order, by binary search; the positions after it move up by one.
    const auto added = static_cast<std::uint32_t>(entries_.size() - 1);
    const std::size_t position = orderPositionOf(formOf(entries_[added]), entries_[added].key);
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(position), added);
  }
}

void KeyValueStore::setObjectInPlace(TextView value, TextView key, Hash hash, bool keyIsASCII) {
  std::size_t at = slotOf(key, hash);
  if (slots_[at].entry != kEmpty) {
    replaceValue(entries_[slots_[at].entry], value, false);
    return;
  }
  if ((entries_.size() + 1) * 4 > slots_.size() * 3) {
    growTableIfNeeded(entries_.size() + 1);
    at = slotOf(key, hash);
  }
  addEntry(at, key, value, hash, keyIsASCII, 0);
  orderKept_ = false;
}

void KeyValueStore::removeObjectForKey(TextView key) {
  std::size_t hole = slotOf(key, hashOf(key));
  const std::uint32_t removed = slots_[hole].entry;
  if (removed == kEmpty) return;

  if (orderKept_) {
    // Its gap in the order closes; the positions after it move down by one.
    const Entry& going = entries_[removed];
    const std::size_t position = orderPositionOf(formOf(going), going.key);
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(position));
  }

  // The last entry moves into the removed one's place; its slot and its position follow it.
  releaseEntry(entries_[removed]);
  const auto last = static_cast<std::uint32_t>(entries_.size() - 1);
  if (removed != last) {
    const Entry& moving = entries_[last];
    slots_[slotOf(moving.key, hashOf(moving.key))].entry = removed;
    if (orderKept_) order_[orderPositionOf(formOf(moving), moving.key)] = removed;
    entries_[removed] = entries_[last];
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
}

void KeyValueStore::growTableIfNeeded(std::size_t entries) {
  const std::size_t size = tableSizeFor(entries);
  if (size <= slots_.size()) return;
  LargeVector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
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
  for (const Entry& entry : entries_) keys.emplace_back(entry.key);
  return keys;
}

const TextView* KeyValueStore::ithKey(std::int64_t position) const {
  if (position < 0 || static_cast<std::uint64_t>(position) >= entries_.size()) return nullptr;
  sortIfNeeded();
  return &entries_[order_[static_cast<std::size_t>(position)]].key;
}

KeyValueStore::Form KeyValueStore::formOf(const Entry& entry) const {
  if (entry.caseless == kASCIIKey) return {entry.key, true};
  return {caselessForms_[entry.caseless], false};
}

bool KeyValueStore::orderedBefore(const Entry& entry, const Form& form, TextView key) const {
  // The order of the sort: caseless forms (ASCII keys lowered on the fly), ties by code unit.
  const Form entryForm = formOf(entry);
  const int byCase = compareCaseless(entryForm.text, entryForm.lower, form.text, form.lower);
  return byCase != 0 ? byCase < 0 : entry.key < key;
}

std::size_t KeyValueStore::orderPositionOf(const Form& form, TextView key) const {
  std::size_t low = 0;
  std::size_t high = order_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (orderedBefore(entries_[order_[middle]], form, key))
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

std::optional<std::size_t> KeyValueStore::positionOfKey(TextView key) const {
  const Slot& slot = slots_[slotOf(key, hashOf(key))];
  if (slot.entry == kEmpty) return std::nullopt;
  sortIfNeeded();
  const Entry& entry = entries_[slot.entry];
  return orderPositionOf(formOf(entry), entry.key);
}

void KeyValueStore::sortIfNeeded() const {
  if (orderKept_) return;

  // Most comparisons look at the packed prefixes alone, in items small enough that the sort moves
  // little memory; the rest compare the forms, which for ASCII keys are the keys themselves.
  const std::size_t n = entries_.size();
  // Both buffers are written before they are read: no need to clear them first.
  const std::size_t bytes = std::max<std::size_t>(n, 1) * 2 * sizeof(Item);
  struct Buffers {
    Item* items;
    std::size_t bytes;
    ~Buffers() { releaseLargeBlock(items, bytes); }
  } buffers{static_cast<Item*>(allocateLargeBlock(bytes)), bytes};
  Item* const items = buffers.items;
  for (std::uint32_t i = 0; i < n; ++i) {
    const Form form = formOf(entries_[i]);
    Item& item = items[i];
    item = {{0, 0}, i};
    if (form.lower) {
      packASCII(form.text, item);
      continue;
    }
    const std::size_t packed = std::min<std::size_t>(form.text.size(), 16);
    for (std::size_t k = 0; k < packed; ++k) {
      const char16_t c = form.text[k];
      const std::uint64_t byte = c < 0x80 ? c : 0x80;
      item.prefix[k / 8] |= byte << (8 * (7 - k % 8));
      if (byte == 0x80) break;
    }
  }

  const auto before = [this](const Item& a, const Item& b) {
    if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0];
    if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1];
    const Entry& ea = entries_[a.entry];
    const Entry& eb = entries_[b.entry];
    return orderedBefore(ea, formOf(eb), eb.key);
  };
  const auto sortRun = [&before](Item* run, std::size_t length) {
    if (length < 16) {
      // Insertion sort: the shortest runs are the most numerous.
      for (std::size_t i = 1; i < length; ++i) {
        const Item moving = run[i];
        std::size_t j = i;
        for (; j > 0 && before(moving, run[j - 1]); --j) run[j] = run[j - 1];
        run[j] = moving;
      }
    } else {
      std::sort(run, run + length, before);
    }
  };
  if (n > 1) radixSort(items, items + n, n, 0, true, sortRun);
  order_.resize(n);
  for (std::size_t i = 0; i < n; ++i) order_[i] = items[i].entry;
  orderKept_ = true;
}

}  // namespace trellwick
