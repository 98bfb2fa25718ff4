#include "model/key_value_store.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "model/keyed_hash.h"
#include "model/parallel_work.h"

namespace trellwick {

namespace {

// The table is at most kLoadNumerator / kLoadDenominator full, so that every probe run ends at an
// empty slot soon.
constexpr std::size_t kLoadNumerator = 3;
constexpr std::size_t kLoadDenominator = 4;
constexpr std::size_t kSmallestTable = 16;

bool tableHolds(std::size_t size, std::size_t entries) {
  return entries * kLoadDenominator <= size * kLoadNumerator;
}

std::size_t tableSizeFor(std::size_t entries) {
  std::size_t size = kSmallestTable;
  while (!tableHolds(size, entries)) size *= 2;
  return size;
}

// Room for one element more, growing by half again at least, so that adding n elements one at a time
// moves them a bounded number of times. Done before anything changes, so that running out of memory
// changes nothing.
template <typename Vector>
void reserveOneMore(Vector& vector) {
  if (vector.size() < vector.capacity()) return;
  constexpr std::size_t kSmallest = 16;
  vector.reserve(std::max(kSmallest, vector.capacity() + vector.capacity() / 2 + 1));
}

// A copy of a text in storage of its own, held here until an entry adopts it (released by
// releaseOwned) and freed with the copy otherwise; the empty text needs none.
class OwnedCopy {
 public:
  explicit OwnedCopy(TextView text)
      : units_(text.empty() ? nullptr : new char16_t[text.size()]), size_(text.size()) {
    if (units_) std::memcpy(units_.get(), text.data(), text.size() * sizeof(char16_t));
  }
  TextView view() const { return {units_.get(), size_}; }
  bool owns() const { return units_ != nullptr; }
  void adopt() noexcept { units_.release(); }

 private:
  std::unique_ptr<char16_t[]> units_;
  std::size_t size_;
};

void releaseOwned(TextView text) noexcept { delete[] text.data(); }

// The caseless form of a key beyond ASCII (an ASCII key has none: its letters are lowered as it is
// compared), from the table of the units' forms where it can be, which spares most keys a pass through
// ICU.
Text formBeyondASCII(TextView key) {
  Text form;
  appendCaselessForm(key, form);
  return form;
}

// Sorting the order: each key's form packed, its first kPackedUnits bytes (packPrefix), into two numbers
// that order the same as far as they reach. Packed to twenty bytes, the sort's two buffers of them being the
// largest memory it takes.
constexpr std::size_t kPackedUnits = 16;
constexpr unsigned kUnitsPerWord = 8;
constexpr unsigned kBitsPerByte = 8;
struct __attribute__((packed, aligned(4))) Item {
  std::uint64_t prefix[2];
  std::uint32_t entry;
};
static_assert(sizeof(Item) == 20);
static_assert(sizeof(Item::prefix) == kPackedUnits);

constexpr unsigned kByteValues = 256;
constexpr unsigned kByteMask = kByteValues - 1;

// Sets the item's prefix to the kPackedUnits bytes at `bytes`, as two words that compare as the bytes do.
void setPrefix(Item& item, const unsigned char* bytes) {
  std::uint64_t words[2];
  std::memcpy(words, bytes, sizeof words);
  if constexpr (std::endian::native == std::endian::little) {
    words[0] = __builtin_bswap64(words[0]);
    words[1] = __builtin_bswap64(words[1]);
  }
  item.prefix[0] = words[0];
  item.prefix[1] = words[1];
}

// The packed prefix of kPackedUnits units of ASCII at `units`, lowered when `lower`: loops of a fixed
// length and no exit, which the compiler turns into a few vector instructions (though not once they
// are inlined into the sort's loop over the keys); most keys of a large file are at least this long.
__attribute__((noinline)) void packASCIIPrefix(const char16_t* units, bool lower, Item& item) {
  unsigned char bytes[kPackedUnits];
  if (lower) {
    for (std::size_t k = 0; k < kPackedUnits; ++k)
      bytes[k] = static_cast<unsigned char>(lowerASCII(units[k]));
  } else {
    for (std::size_t k = 0; k < kPackedUnits; ++k) bytes[k] = static_cast<unsigned char>(units[k]);
  }
  setPrefix(item, bytes);
}

bool allASCII(const char16_t* units) {
  char16_t all = 0;
  for (std::size_t k = 0; k < kPackedUnits; ++k) all |= units[k];
  return all < kFirstBeyondASCII;
}

// The packed prefix of a key's form, its bytes from `skip` on, the first in the most significant byte;
// an ASCII key's letters lowered on the way. Each unit packs as the one to three bytes that UTF-8 gives
// a code point of its value (a surrogate too, on its own): ASCII as itself, and in every case bytes that
// order as the units do, none of them the beginning of another's. The bytes of two forms so packed then
// order as the forms do, as far as they reach, so that keys beyond ASCII are sorted by their bytes as
// ASCII keys are, and an ASCII key and a caseless form can be compared by them. False when the form
// has no bytes from `skip` on.
bool packPrefix(TextView text, bool lower, Item& item, std::size_t skip = 0) {
  if (lower || skip == 0) {
    // An ASCII key, one byte a unit; or the common form that begins with ASCII.
    if (lower) text.remove_prefix(std::min(skip, text.size()));
    if (text.size() >= kPackedUnits && (lower || allASCII(text.data()))) {
      packASCIIPrefix(text.data(), lower, item);
      return true;
    }
    if (lower) skip = 0;
  }
  // The units wholly before `skip` are passed over by their lengths alone; the one that `skip` cuts is
  // written from before the bytes kept, into room kept in front of them for it.
  const auto bytesOf = [lower](char16_t c) -> std::size_t {
    if (lower) return 1;
    return 1 + (c >= 0x80) + (c >= 0x800);
  };
  std::size_t k = 0;
  std::size_t at = 0;
  for (; k < text.size(); ++k) {
    const std::size_t length = bytesOf(text[k]);
    if (at + length > skip) break;
    at += length;
  }
  if (k == text.size()) {
    item.prefix[0] = item.prefix[1] = 0;
    return false;
  }
  constexpr std::size_t kRoomBefore = 2;
  unsigned char room[kRoomBefore + kPackedUnits + 2] = {};  // and the last unit's bytes past the end
  unsigned char* out = room + kRoomBefore - (skip - at);
  unsigned char* const end = room + kRoomBefore + kPackedUnits;
  for (; k < text.size() && out < end; ++k) {
    const char16_t c = lower ? lowerASCII(text[k]) : text[k];
    if (c < 0x80) {
      *out++ = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
      out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
      out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      out += 2;
    } else {
      out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
      out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      out += 3;
    }
  }
  const bool packed = out > room + kRoomBefore;
  unsigned char* const bytes = room + kRoomBefore;
  setPrefix(item, bytes);
  return packed;
}

unsigned byteOf(const Item& item, unsigned depth) {
  return static_cast<unsigned>(item.prefix[depth / kUnitsPerWord] >>
                               (kBitsPerByte * (kUnitsPerWord - 1 - depth % kUnitsPerWord))) &
         kByteMask;
}

// Most-significant-byte radix sort on the packed prefixes, from byte `depth` on, of the `n` items at
// `data` whose earlier bytes are all equal. Each pass moves the items between `data` and `other`, the
// same span of the other buffer; `inOriginal` says whether `data` is in the buffer the sorted items
// must end in. Runs whose prefixes are equal throughout are packed anew from the next kPackedUnits bytes
// of their forms, `repack(data, n, level)` packing those of the level'th such step (false when no form
// reaches so far), so that keys that share a long beginning are still sorted by radix; after
// kDeepestLevel steps, or where no form reaches further, they go to `sortRun`, which sorts by the full
// order, as do runs too short to pay for a pass.
constexpr unsigned kDeepestLevel = 4;
template <typename Repack, typename SortRun>
void radixSort(Item* data, Item* other, std::size_t n, unsigned depth, bool inOriginal, unsigned level,
               const Repack& repack, const SortRun& sortRun) {
  constexpr std::size_t kShortRun = 48;
  constexpr unsigned kBytes = kPackedUnits;
  while (true) {
    if (depth == kBytes && n >= kShortRun && level + 1 < kDeepestLevel && repack(data, n, level + 1)) {
      ++level;
      depth = 0;
    }
    if (n < kShortRun || depth == kBytes) {
      sortRun(data, n);
      if (!inOriginal) std::memcpy(static_cast<void*>(other), data, n * sizeof(Item));
      return;
    }
    std::size_t counts[kByteValues] = {};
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
        depth = static_cast<unsigned>(__builtin_clzll(differ[0])) / kBitsPerByte;
      else if (differ[1] != 0)
        depth = kUnitsPerWord + static_cast<unsigned>(__builtin_clzll(differ[1])) / kBitsPerByte;
      else
        depth = kBytes;
      continue;
    }
    std::size_t starts[kByteValues];
    std::size_t sum = 0;
    for (unsigned b = 0; b < kByteValues; ++b) {
      starts[b] = sum;
      sum += counts[b];
    }
    for (std::size_t i = 0; i < n; ++i) other[starts[byteOf(data[i], depth)]++] = data[i];
    std::size_t begin = 0;
    for (unsigned b = 0; b < kByteValues; ++b) {
      if (counts[b] > 1)
        radixSort(other + begin, data + begin, counts[b], depth + 1, !inOriginal, level, repack, sortRun);
      else if (counts[b] == 1 && inOriginal)
        data[begin] = other[begin];
      begin += counts[b];
    }
    return;
  }
}

// Below this many entries the sort keeps to the calling thread, all its items sorted at once: waking
// others, and cutting the items into buckets, cost more than they save. From there on the items are
// sorted in buckets (sortInParallel), which holds them once, on every thread the process may run on,
// one as well.
constexpr std::size_t kParallelSortEntries = 1 << 15;

// A sort of `n` items spread over `workers` threads, for stores large enough to pay for it: splitters
// taken from a sorted sample cut the order into buckets, many more than there are threads; each thread
// packs a part of the items and numbers each item's bucket, then packs them again straight into their
// buckets in `items`; then each bucket is sorted in its place by radixSort, the buckets taken in turn
// by whichever thread is free, each with room of its own the size of the largest bucket. The items
// are held once, not twice, as the radix sort of them all at once would need. `before` is the order
// itself, so that the buckets lie in order whatever the keys share; `packOne(i, item)` packs the item
// of entry i.
template <typename PackOne, typename Before, typename Repack, typename SortRun>
void sortInParallel(Item* items, std::size_t n, std::size_t workers, const PackOne& packOne,
                    const Before& before, const Repack& repack, const SortRun& sortRun) {
  // Enough buckets that the larger ones, which a sample cuts unevenly, are shared out with the rest.
  constexpr std::size_t kMostBuckets = 256;
  constexpr std::size_t kSamplesPerBucket = 16;
  const std::size_t buckets = std::min(kMostBuckets, workers * 16);
  const std::size_t parts = workers * 4;
  // Everything that takes memory first, but for the room of the buckets' sorts, which waits for their
  // sizes.
  std::vector<Item> splitters(buckets * kSamplesPerBucket);
  std::vector<std::size_t> counts(parts * buckets);
  std::vector<std::size_t> bucketStarts(buckets + 1);
  std::unique_ptr<std::uint8_t[]> bucketOf(new std::uint8_t[n]);
  const auto partBegin = [n, parts](std::size_t part) {
    return n / parts * part + std::min(part, n % parts);
  };

  // The sample: an item at a place of its own within each stretch of the entries, sorted. The places
  // follow a fixed sequence of numbers that looks random: places spaced evenly would follow a file's
  // own repeating pattern and might leave out whole kinds of keys.
  const std::size_t samples = splitters.size();
  std::uint64_t scrambled = 0x9E3779B97F4A7C15ull;
  for (std::size_t s = 0; s < samples; ++s) {
    scrambled ^= scrambled << 13;
    scrambled ^= scrambled >> 7;
    scrambled ^= scrambled << 17;
    const std::size_t at = n / samples * s + static_cast<std::size_t>(scrambled % (n / samples));
    packOne(at, splitters[s]);
  }
  std::sort(splitters.begin(), splitters.end(), before);
  for (std::size_t b = 0; b + 1 < buckets; ++b) splitters[b] = splitters[(b + 1) * kSamplesPerBucket - 1];
  const Item* const cuts = splitters.data();
  const std::size_t cutCount = buckets - 1;

  const auto classify = [&](std::size_t part) {
    std::size_t* const partCounts = &counts[part * buckets];
    for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i) {
      Item item;
      packOne(i, item);
      // The number of cuts that come before the item: a binary search over them.
      std::size_t low = 0;
      std::size_t high = cutCount;
      while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (before(cuts[middle], item))
          low = middle + 1;
        else
          high = middle;
      }
      bucketOf[i] = static_cast<std::uint8_t>(low);
      ++partCounts[low];
    }
  };
  runTasks(parts, classify);

  // Where each part's items of each bucket go: the buckets in order, each part's share in order of parts.
  std::size_t sum = 0;
  std::size_t largest = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    bucketStarts[b] = sum;
    for (std::size_t part = 0; part < parts; ++part) {
      const std::size_t count = counts[part * buckets + b];
      counts[part * buckets + b] = sum;
      sum += count;
    }
    largest = std::max(largest, sum - bucketStarts[b]);
  }
  bucketStarts[buckets] = sum;
  // Room for the sorts of the buckets: a share the size of the largest bucket for each thread, or,
  // where the buckets came out so uneven that the shares would take more, the place of each bucket in
  // room for all the items.
  const bool shares = workers * largest < n;
  const std::size_t roomItems = shares ? workers * largest : n;
  const std::size_t roomBytes = std::max<std::size_t>(roomItems, 1) * sizeof(Item);
  struct Room {
    Item* items;
    std::size_t bytes;
    ~Room() { releaseLargeBlock(items, bytes); }
  } room{static_cast<Item*>(allocateLargeBlock(roomBytes)), roomBytes};
  std::unique_ptr<std::atomic<bool>[]> shareTaken(new std::atomic<bool>[workers]);
  for (std::size_t w = 0; w < workers; ++w) shareTaken[w].store(false, std::memory_order_relaxed);

  const auto distribute = [&](std::size_t part) {
    std::size_t* const next = &counts[part * buckets];
    for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i)
      packOne(i, items[next[bucketOf[i]]++]);
  };
  runTasks(parts, distribute);
  bucketOf.reset();

  const auto sortBucket = [&](std::size_t b) {
    const std::size_t begin = bucketStarts[b];
    const std::size_t count = bucketStarts[b + 1] - begin;
    if (count < 2) return;
    if (!shares) {
      radixSort(items + begin, room.items + begin, count, 0, true, 0, repack, sortRun);
      return;
    }
    // No more buckets are sorted at once than there are threads, so a share is always free by then.
    std::size_t share = 0;
    while (shareTaken[share].exchange(true, std::memory_order_acquire)) share = (share + 1) % workers;
    radixSort(items + begin, room.items + share * largest, count, 0, true, 0, repack, sortRun);
    shareTaken[share].store(false, std::memory_order_release);
  };
  runTasks(buckets, sortBucket);
}

}  // namespace

KeyValueStore::KeyValueStore(std::size_t capacity) : slots_(tableSizeFor(capacity), kEmpty) {
  entries_.reserve(capacity);
}

KeyValueStore::KeyValueStore(const KeyValueStore& other)
    : slots_(other.slots_),
      caselessForms_(other.caselessForms_),
      freeCaselessForms_(other.freeCaselessForms_),
      order_(other.order_),
      orderKept_(other.orderKept_) {
  // All texts of the copy in one room, the forms kept in blocks too; the slots and the order refer to
  // entries by index, and the entries to forms, which the copy keeps.
  std::size_t units = 0;
  for (const Entry& entry : other.entries_) units += entry.key.size() + entry.value.size();
  for (const TextView form : other.blockForms_) units += form.size();
  rooms_.push_back(newRoom(units));
  char16_t* room = rooms_.back().get();
  const auto copy = [&room](TextView text) {
    if (text.empty()) return TextView();
    std::memcpy(room, text.data(), text.size() * sizeof(char16_t));
    const TextView copied(room, text.size());
    room += text.size();
    return copied;
  };
  blockForms_.reserve(other.blockForms_.size());
  for (const TextView form : other.blockForms_) blockForms_.push_back(copy(form));
  entries_.reserve(other.entries_.size());
  for (const Entry& entry : other.entries_) {
    const TextView key = copy(entry.key);
    const TextView value = copy(entry.value);
    entries_.push_back({key, value, entry.caseless, 0});
  }
}

KeyValueStore::KeyValueStore(KeyValueStore&& other) noexcept
    : entries_(std::exchange(other.entries_, {})),
      slots_(std::exchange(other.slots_, {})),
      caselessForms_(std::exchange(other.caselessForms_, {})),
      freeCaselessForms_(std::exchange(other.freeCaselessForms_, {})),
      blockForms_(std::exchange(other.blockForms_, {})),
      formBlocks_(std::exchange(other.formBlocks_, {})),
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
  slots_ = std::exchange(other.slots_, {});
  caselessForms_ = std::exchange(other.caselessForms_, {});
  freeCaselessForms_ = std::exchange(other.freeCaselessForms_, {});
  blockForms_ = std::exchange(other.blockForms_, {});
  formBlocks_ = std::exchange(other.formBlocks_, {});
  rooms_ = std::exchange(other.rooms_, {});
  order_ = std::exchange(other.order_, {});
  orderKept_ = std::exchange(other.orderKept_, true);
  return *this;
}

KeyValueStore::~KeyValueStore() { releaseAll(); }

KeyValueStore::Room KeyValueStore::newRoom(std::size_t units) {
  // Left uninitialised: a room sized for the most a read can need is only touched as far as it is
  // written.
  const std::size_t bytes = std::max<std::size_t>(units, 1) * sizeof(char16_t);
  return Room(static_cast<char16_t*>(allocateLargeBlock(bytes)), RoomRelease{bytes});
}

void KeyValueStore::releaseEntry(Entry& entry) noexcept {
  if (entry.owned & kOwnsKey) releaseOwned(entry.key);
  if (entry.owned & kOwnsValue) releaseOwned(entry.value);
  if (entry.caseless != kASCIIKey && !(entry.caseless & kFormInBlock)) {
    caselessForms_[entry.caseless] = Text();
    freeCaselessForms_.push_back(entry.caseless);  // room made by the removal
  }
  entry.owned = 0;
}

void KeyValueStore::releaseAll() noexcept {
  for (Entry& entry : entries_) {
    if (entry.owned & kOwnsKey) releaseOwned(entry.key);
    if (entry.owned & kOwnsValue) releaseOwned(entry.value);
  }
  entries_.clear();
}

KeyValueStore::Hash KeyValueStore::hashOf(TextView key) {
  return static_cast<Hash>(sipHash13(processHashKey(), key.data(), key.size() * sizeof(char16_t)));
}

std::size_t KeyValueStore::slotOf(TextView key, Hash hash) const {
  const std::uint32_t mask = slotMask();
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot slot = slots_[i];
    if (slot == kEmpty) return i;
    if (((slot ^ hash) & ~mask) == 0 && entries_[slot & mask].key == key) return i;
  }
}

const KeyValueStore::Entry* KeyValueStore::find(TextView key, Hash hash) const {
  if (entries_.empty()) return nullptr;  // also a moved-from store, which has no table
  const std::uint32_t entry = entryAt(slotOf(key, hash));
  return entry == kEmpty ? nullptr : &entries_[entry];
}

void KeyValueStore::growTable(std::size_t entries) {
  const std::size_t size = std::max(tableSizeFor(entries), slots_.size());
  if (size == slots_.size()) return;
  LargeVector<Slot> grown(size, kEmpty);
  // The slots keep part of each hash only: the keys are hashed again for their places in the new table.
  const auto mask = static_cast<std::uint32_t>(size - 1);
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    const Hash hash = hashOf(entries_[e].key);
    std::size_t i = hash & mask;
    while (grown[i] != kEmpty) i = (i + 1) & mask;
    grown[i] = (hash & ~mask) | static_cast<std::uint32_t>(e);
  }
  slots_.swap(grown);
}

void KeyValueStore::reserveEntries(std::size_t entries) {
  entries_.reserve(entries);
  if (slots_.empty() || !tableHolds(slots_.size(), entries)) growTable(entries);
}

const TextView* KeyValueStore::objectForKey(TextView key) const {
  const Entry* entry = find(key, hashOf(key));
  return entry ? &entry->value : nullptr;
}

std::size_t KeyValueStore::slotForNewEntry(TextView key, Hash hash, std::size_t slot) {
  if (tableHolds(slots_.size(), entries_.size() + 1)) return slot;
  growTable(entries_.size() + 1);
  return slotOf(key, hash);
}

// Inline where it is called, every call being in this file: the entry is then written into its place
// field by field, not built on the stack and read back in pieces of other sizes, a read that waits for
// every write before it to reach memory (a slot, a form, the entries) and so runs no two of them at once.
[[gnu::always_inline]] inline std::uint32_t KeyValueStore::addEntry(std::size_t slot, Hash hash, Entry entry,
                                                                    Text* caseless) {
  if (caseless)
    entry.caseless = freeCaselessForms_.empty() ? static_cast<std::uint32_t>(caselessForms_.size())
                                                : freeCaselessForms_.back();
  const auto added = static_cast<std::uint32_t>(entries_.size());
  entries_.push_back(entry);
  if (caseless) {
    if (freeCaselessForms_.empty()) {
      caselessForms_.push_back(std::move(*caseless));  // into the room made for it
    } else {
      freeCaselessForms_.pop_back();
      caselessForms_[entry.caseless] = std::move(*caseless);
    }
  }
  slots_[slot] = slotFor(hash, added);
  return added;
}

void KeyValueStore::replaceValueWithCopy(Entry& entry, TextView value) {
  // The new value is copied before the old one goes: it may be a view of it.
  OwnedCopy copy(value);
  if (entry.owned & kOwnsValue) releaseOwned(entry.value);
  const bool owns = copy.owns();
  entry.value = copy.view();
  copy.adopt();
  entry.owned = static_cast<std::uint8_t>(owns ? entry.owned | kOwnsValue : entry.owned & ~kOwnsValue);
}

void KeyValueStore::replaceValueInRoom(Entry& entry, TextView value) noexcept {
  if (entry.owned & kOwnsValue) releaseOwned(entry.value);
  entry.value = value;
  entry.owned = static_cast<std::uint8_t>(entry.owned & ~kOwnsValue);
}

void KeyValueStore::setObject(TextView value, TextView key) {
  if (slots_.empty()) growTable(1);  // a moved-from store has no table
  const Hash hash = hashOf(key);
  std::size_t slot = slotOf(key, hash);
  if (entryAt(slot) != kEmpty) {
    replaceValueWithCopy(entries_[entryAt(slot)], value);  // same keys, same order
    return;
  }
  // Everything that takes memory first, while the store is as it was: the copies, held here until the
  // entry adopts them, the caseless form and the room in every array.
  OwnedCopy ownKey(key);
  OwnedCopy ownValue(value);
  const bool ascii = isASCII(key);
  Text caseless = ascii ? Text() : formBeyondASCII(key);
  slot = slotForNewEntry(ownKey.view(), hash, slot);
  if (!ascii && freeCaselessForms_.empty()) reserveOneMore(caselessForms_);
  std::size_t position = 0;
  if (orderKept_) {
    reserveOneMore(order_);
    const Form form = ascii ? Form{ownKey.view(), true} : Form{caseless, false};
    position = orderPositionOf(form, ownKey.view());
  }
  const auto owned =
      static_cast<std::uint8_t>((ownKey.owns() ? kOwnsKey : 0) | (ownValue.owns() ? kOwnsValue : 0));
  const std::uint32_t added =
      addEntry(slot, hash, {ownKey.view(), ownValue.view(), kASCIIKey, owned}, ascii ? nullptr : &caseless);
  ownKey.adopt();  // the entry holds the copies now
  ownValue.adopt();
  // Its place in the order, found by binary search; the positions after it move up by one.
  if (orderKept_) order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(position), added);
}

void KeyValueStore::setObjectInRoom(TextView value, TextView key, Hash hash) {
  // The store has a table: the loader made it room.
  const std::size_t slot = slotOf(key, hash);
  if (entryAt(slot) != kEmpty) {
    replaceValueInRoom(entries_[entryAt(slot)], value);
    return;
  }
  if (isASCII(key))
    addEntry(slotForNewEntry(key, hash, slot), hash, {key, value, kASCIIKey, 0}, nullptr);
  else
    addEntryBeyondASCII(slot, hash, key, value);
  orderKept_ = false;
}

void KeyValueStore::setPartObjectInRoom(TextView value, TextView key, Hash hash, bool ascii, TextView form) {
  const std::size_t slot = slotOf(key, hash);
  if (entryAt(slot) != kEmpty) {
    replaceValueInRoom(entries_[entryAt(slot)], value);
    return;
  }
  if (ascii) {
    addEntry(slotForNewEntry(key, hash, slot), hash, {key, value, kASCIIKey, 0}, nullptr);
  } else {
    const std::size_t formSlot = slotForNewEntry(key, hash, slot);
    reserveOneMore(blockForms_);
    const auto index = static_cast<std::uint32_t>(blockForms_.size());
    addEntry(formSlot, hash, {key, value, kFormInBlock | index, 0}, nullptr);
    blockForms_.push_back(form);  // into the room made for it
  }
  orderKept_ = false;
}

void KeyValueStore::addEntryBeyondASCII(std::size_t slot, Hash hash, TextView key, TextView value,
                                        Text* made) {
  Text caseless = made ? std::move(*made) : formBeyondASCII(key);
  slot = slotForNewEntry(key, hash, slot);
  if (freeCaselessForms_.empty()) reserveOneMore(caselessForms_);
  addEntry(slot, hash, {key, value, kASCIIKey, 0}, &caseless);
}

void KeyValueStore::removeObjectForKey(TextView key) {
  if (entries_.empty()) return;
  std::size_t hole = slotOf(key, hashOf(key));
  const std::uint32_t removed = entryAt(hole);
  if (removed == kEmpty) return;
  // The one thing that takes memory, done first: room in the list of free caseless forms.
  if (entries_[removed].caseless != kASCIIKey) reserveOneMore(freeCaselessForms_);

  if (orderKept_) {
    // Its gap in the order closes; the positions after it move down by one.
    const Entry& going = entries_[removed];
    const std::size_t position = orderPositionOf(formOf(going), going.key);
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(position));
  }

  // The last entry moves into the removed one's place; its slot and its position follow it. Its slot
  // is found while every entry the table names still has its key, the removed one's among them.
  const auto last = static_cast<std::uint32_t>(entries_.size() - 1);
  const Hash movingHash = removed != last ? hashOf(entries_[last].key) : 0;
  const std::size_t movingSlot = removed != last ? slotOf(entries_[last].key, movingHash) : 0;
  releaseEntry(entries_[removed]);
  if (removed != last) {
    const Entry& moving = entries_[last];
    slots_[movingSlot] = slotFor(movingHash, removed);
    if (orderKept_) order_[orderPositionOf(formOf(moving), moving.key)] = removed;
    entries_[removed] = entries_[last];
  }
  entries_.pop_back();

  // Backward-shift deletion: pull later members of the probe run into the hole so that no look-up
  // stops early at it.
  const std::size_t mask = slotMask();
  slots_[hole] = kEmpty;
  for (std::size_t i = (hole + 1) & mask; slots_[i] != kEmpty; i = (i + 1) & mask) {
    const std::size_t home = homeOf(i);
    const bool movable = ((i - home) & mask) >= ((i - hole) & mask);
    if (movable) {
      slots_[hole] = slots_[i];
      slots_[i] = kEmpty;
      hole = i;
    }
  }
}

std::vector<const TextView*> KeyValueStore::objectsForKeys(const std::vector<TextView>& keys) const {
  std::vector<const TextView*> values(keys.size(), nullptr);
  if (entries_.empty()) return values;  // also a moved-from store, which has no table
  std::vector<Hash> hashes(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) hashes[i] = hashOf(keys[i]);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    prefetchFindAhead(hashes, i);
    const std::uint32_t entry = entryAt(slotOf(keys[i], hashes[i]));
    if (entry != kEmpty) values[i] = &entries_[entry].value;
  }
  return values;
}

void KeyValueStore::removeObjectsForKeys(const std::vector<TextView>& keys) {
  if (entries_.empty() || keys.empty()) return;
  // Everything that takes memory first, while the store is as it was: which entries go, where each
  // that stays moves to, the keys' hashes, and room in the list of free caseless forms.
  std::vector<std::uint8_t> going(entries_.size(), 0);
  std::vector<std::uint32_t> movedTo(entries_.size());
  std::vector<Hash> hashes(keys.size());
  // The slot that names each key's entry, as it reads before any is emptied; kEmpty for a key absent
  // or named before.
  std::vector<Slot> slotOfKey(keys.size(), kEmpty);
  std::size_t caselessGoing = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) hashes[i] = hashOf(keys[i]);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    prefetchFindAhead(hashes, i);
    const std::uint32_t entry = entryAt(slotOf(keys[i], hashes[i]));
    if (entry == kEmpty || going[entry]) continue;
    going[entry] = 1;
    slotOfKey[i] = slotFor(hashes[i], entry);
    if (entries_[entry].caseless != kASCIIKey) ++caselessGoing;
  }
  freeCaselessForms_.reserve(freeCaselessForms_.size() + caselessGoing);

  // Each key's slot emptied, later members of its probe run pulled back as removeObjectForKey does.
  // The slot is found by what it holds, which names one entry alone, with no look at the entries:
  // the slots move within the runs as others are emptied, but each keeps its value.
  // Pulling back a member of the run hashes its key again, for its home slot: the entries and then the
  // keys' texts of the first few slots of the runs of keys a few ahead are asked of memory meanwhile.
  const std::size_t mask = slotMask();
  constexpr std::size_t kRunFetched = 4;
  const auto prefetchRun = [&](std::size_t k, bool texts) {
    std::size_t i = hashes[k] & mask;
    for (std::size_t n = 0; n < kRunFetched && slots_[i] != kEmpty; ++n, i = (i + 1) & mask) {
      const Entry& entry = entries_[slots_[i] & mask];
      prefetchLine(texts ? static_cast<const void*>(entry.key.data()) : &entry);
    }
  };
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (k + kFindAhead < keys.size()) prefetchLine(&slots_[hashes[k + kFindAhead] & mask]);
    if (k + kFindAhead / 2 < keys.size()) prefetchRun(k + kFindAhead / 2, false);
    if (k + kFindAhead / 4 < keys.size()) prefetchRun(k + kFindAhead / 4, true);
    if (slotOfKey[k] == kEmpty) continue;  // absent, or named before
    std::size_t hole = hashes[k] & mask;
    while (slots_[hole] != slotOfKey[k]) hole = (hole + 1) & mask;
    slots_[hole] = kEmpty;
    for (std::size_t i = (hole + 1) & mask; slots_[i] != kEmpty; i = (i + 1) & mask) {
      const std::size_t home = homeOf(i);
      if (((i - home) & mask) >= ((i - hole) & mask)) {
        slots_[hole] = slots_[i];
        slots_[i] = kEmpty;
        hole = i;
      }
    }
  }
  // The entries that stay close up in their order; the slots and the order follow them.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (going[i]) {
      releaseEntry(entries_[i]);
      continue;
    }
    movedTo[i] = static_cast<std::uint32_t>(kept);
    if (kept != i) entries_[kept] = entries_[i];
    ++kept;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
  const auto entryMask = static_cast<std::uint32_t>(mask);
  for (Slot& slot : slots_)
    if (slot != kEmpty) slot = (slot & ~entryMask) | movedTo[slot & entryMask];
  if (orderKept_) {
    std::size_t at = 0;
    for (const std::uint32_t entry : order_)
      if (!going[entry]) order_[at++] = movedTo[entry];
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(at), order_.end());
  }
}

namespace {

// The first position from `from` on, below `count`, where `before` answers false, `before` answering
// true up to some position and false from there: strides that double from `from`, then halving. A key
// sought near the last one's place is found in a few steps.
template <typename Before>
std::size_t gallopFrom(std::size_t from, std::size_t count, const Before& before) {
  std::size_t low = from;
  std::size_t high = from;
  std::size_t stride = 1;
  while (high < count && before(high)) {
    low = high + 1;
    high = count - high > stride ? high + stride : count;
    stride *= 2;
  }
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (before(middle))
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

}  // namespace

void KeyValueStore::prefetchPosition(std::size_t position) const {
  if (position >= order_.size()) return;
  __builtin_prefetch(&entries_[order_[position]]);
}

template <typename Before>
std::size_t KeyValueStore::seekFrom(std::size_t from, const Before& before) const {
  // Past this many positions, the doubling search compares fewer keys than the walk would.
  constexpr std::size_t kNear = 24;
  constexpr std::size_t kAhead = 6;
  const std::size_t count = order_.size();
  const std::size_t near = std::min(count, from + kNear);
  for (std::size_t i = from; i < std::min(near, from + kAhead); ++i) prefetchPosition(i);
  std::size_t at = from;
  for (; at < near; ++at) {
    prefetchPosition(at + kAhead);
    if (at + 2 < count) {
      const Entry& soon = entries_[order_[at + 2]];
      __builtin_prefetch(soon.key.data());
    }
    if (!before(at)) return at;
  }
  return at < count ? gallopFrom(at, count, before) : at;
}

void KeyValueStore::setObjectsForKeys(const std::vector<TextView>& values,
                                      const std::vector<TextView>& keys) {
  if (keys.empty()) return;
  if (slots_.empty()) growTable(1);  // a moved-from store has no table
  // Everything that takes memory first, while the store is as it was: each key's hash and entry, the
  // copies of the texts, the caseless forms of the new keys beyond ASCII, the new keys in order, the
  // merged order and the room in every array.
  const std::size_t n = keys.size();
  std::vector<Hash> hashes(n);
  std::vector<std::uint32_t> present(n);
  std::vector<std::uint32_t> fresh;  // the indexes of the keys the store lacks
  for (std::size_t i = 0; i < n; ++i) hashes[i] = hashOf(keys[i]);
  for (std::size_t i = 0; i < n; ++i) {
    prefetchFindAhead(hashes, i);
    present[i] = entryAt(slotOf(keys[i], hashes[i]));
    if (present[i] == kEmpty) fresh.push_back(static_cast<std::uint32_t>(i));
  }
  // The caseless form of each new key beyond ASCII, numbered by the key's index among `fresh`.
  std::vector<Text> caseless(fresh.size());
  std::vector<std::uint8_t> ascii(fresh.size());
  std::size_t beyondASCII = 0;
  for (std::size_t f = 0; f < fresh.size(); ++f) {
    ascii[f] = isASCII(keys[fresh[f]]);
    if (ascii[f]) continue;
    caseless[f] = formBeyondASCII(keys[fresh[f]]);
    ++beyondASCII;
  }
  const auto formAt = [&](std::uint32_t f) {
    return ascii[f] ? Form{keys[fresh[f]], true} : Form{caseless[f], false};
  };
  // The new keys in the store's order; a key named twice keeps its last place among its twins, the
  // sort being stable, and the others are dropped.
  std::vector<std::uint32_t> sorted(fresh.size());
  for (std::size_t f = 0; f < fresh.size(); ++f) sorted[f] = static_cast<std::uint32_t>(f);
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    const Form fa = formAt(a);
    const Form fb = formAt(b);
    const int byCase = compareCaseless(fa.text, fa.lower, fb.text, fb.lower);
    return byCase != 0 ? byCase < 0 : keys[fresh[a]] < keys[fresh[b]];
  };
  // Keys given in order, or in the order reversed, as an Undo applies a step's changes last to first,
  // need no sort: reversed, a run with no two keys equal is what the stable sort would make of it.
  const auto descending = [&] {
    for (std::size_t f = 1; f < sorted.size(); ++f)
      if (!before(sorted[f], sorted[f - 1])) return false;
    return true;
  };
  if (descending())
    std::reverse(sorted.begin(), sorted.end());
  else if (!std::is_sorted(sorted.begin(), sorted.end(), before))
    std::stable_sort(sorted.begin(), sorted.end(), before);
  std::size_t distinct = 0;
  for (std::size_t s = 0; s < sorted.size(); ++s) {
    if (s + 1 < sorted.size() && keys[fresh[sorted[s]]] == keys[fresh[sorted[s + 1]]]) continue;
    sorted[distinct++] = sorted[s];
  }
  sorted.resize(distinct);

  std::vector<OwnedCopy> copies;  // a value for every key, then a key for every new one
  copies.reserve(n + distinct);
  for (std::size_t i = 0; i < n; ++i) copies.emplace_back(values[i]);
  for (const std::uint32_t f : sorted) copies.emplace_back(keys[fresh[f]]);
  const std::size_t base = entries_.size();
  entries_.reserve(base + distinct);
  if (!tableHolds(slots_.size(), base + distinct)) growTable(base + distinct);
  caselessForms_.reserve(caselessForms_.size() + beyondASCII);

  // The merged order: the new keys, in order, each put after the keys ordered before it, found by a
  // search that gallops on from the last one's place, as the new keys often fall near one another.
  LargeVector<std::uint32_t> merged;
  if (orderKept_) {
    merged.reserve(order_.size() + distinct);
    std::size_t from = 0;
    for (std::size_t s = 0; s < distinct; ++s) {
      const Form form = formAt(sorted[s]);
      const TextView key = keys[fresh[sorted[s]]];
      const auto earlier = [&](std::size_t at) { return orderedBefore(entries_[order_[at]], form, key); };
      const std::size_t low = seekFrom(from, earlier);
      merged.insert(merged.end(), order_.begin() + static_cast<std::ptrdiff_t>(from),
                    order_.begin() + static_cast<std::ptrdiff_t>(low));
      merged.push_back(static_cast<std::uint32_t>(base + s));
      from = low;
    }
    merged.insert(merged.end(), order_.begin() + static_cast<std::ptrdiff_t>(from), order_.end());
  }

  // Nothing from here on takes memory. The values of the keys present, in the order given.
  for (std::size_t i = 0; i < n; ++i) {
    if (present[i] == kEmpty) continue;
    Entry& entry = entries_[present[i]];
    if (entry.owned & kOwnsValue) releaseOwned(entry.value);
    entry.value = copies[i].view();
    const bool owns = copies[i].owns();
    copies[i].adopt();
    entry.owned = static_cast<std::uint8_t>(owns ? entry.owned | kOwnsValue : entry.owned & ~kOwnsValue);
  }
  // The new entries, in order, each with its last value: the twin kept is the last one named.
  for (std::size_t s = 0; s < distinct; ++s) {
    const std::uint32_t f = sorted[s];
    const std::size_t index = fresh[f];
    OwnedCopy& key = copies[n + s];
    OwnedCopy& value = copies[index];
    const auto owned =
        static_cast<std::uint8_t>((key.owns() ? kOwnsKey : 0) | (value.owns() ? kOwnsValue : 0));
    Entry entry{key.view(), value.view(), kASCIIKey, owned};
    if (!ascii[f]) {
      if (freeCaselessForms_.empty()) {
        entry.caseless = static_cast<std::uint32_t>(caselessForms_.size());
        caselessForms_.push_back(std::move(caseless[f]));
      } else {
        entry.caseless = freeCaselessForms_.back();
        freeCaselessForms_.pop_back();
        caselessForms_[entry.caseless] = std::move(caseless[f]);
      }
    }
    key.adopt();
    value.adopt();
    entries_.push_back(entry);
    slots_[slotOf(entry.key, hashes[index])] = slotFor(hashes[index], static_cast<std::uint32_t>(base + s));
  }
  if (orderKept_) order_.swap(merged);
}

const TextView* KeyValueStore::ithKey(EntryIndex position) const {
  if (position < 0 || static_cast<std::size_t>(position) >= entries_.size()) return nullptr;
  sortIfNeeded();
  return &entries_[order_[static_cast<std::size_t>(position)]].key;
}

KeyValueStore::Form KeyValueStore::formOf(const Entry& entry) const {
  if (entry.caseless == kASCIIKey) return {entry.key, true};
  if (entry.caseless & kFormInBlock) return {blockForms_[entry.caseless & ~kFormInBlock], false};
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

std::optional<EntryIndex> KeyValueStore::positionOfKey(TextView key) const {
  const Entry* entry = find(key, hashOf(key));
  if (!entry) return std::nullopt;
  sortIfNeeded();
  return static_cast<EntryIndex>(orderPositionOf(formOf(*entry), entry->key));
}

EntryIndex KeyValueStore::positionForKey(TextView key) const {
  sortIfNeeded();
  const bool ascii = isASCII(key);
  const Text caseless = ascii ? Text() : formBeyondASCII(key);
  const Form form = ascii ? Form{key, true} : Form{caseless, false};
  return static_cast<EntryIndex>(orderPositionOf(form, key));
}

KeyValueStore::CaselessRun KeyValueStore::caselessRunOf(TextView key, EntryIndex from) const {
  sortIfNeeded();
  const bool ascii = isASCII(key);
  const Text caseless = ascii ? Text() : formBeyondASCII(key);
  const Form form = ascii ? Form{key, true} : Form{caseless, false};
  const std::size_t count = order_.size();
  const auto before = [&](std::size_t position) {
    return orderedBefore(entries_[order_[position]], form, key);
  };
  std::size_t at = 0;
  if (from <= 0 || static_cast<std::size_t>(from) > count || !before(static_cast<std::size_t>(from) - 1)) {
    at = orderPositionOf(form, key);
  } else {
    at = seekFrom(static_cast<std::size_t>(from), before);  // every key before it orders before `key`
  }
  const auto alike = [&](std::size_t position) {
    const Form other = formOf(entries_[order_[position]]);
    return compareCaseless(other.text, other.lower, form.text, form.lower) == 0;
  };
  std::size_t first = at;
  while (first > 0 && alike(first - 1)) --first;
  std::size_t last = at;
  while (last < count && alike(last)) ++last;
  return {static_cast<EntryIndex>(first), static_cast<EntryIndex>(last), static_cast<EntryIndex>(at)};
}

void KeyValueStore::sortIfNeeded() const {
  if (orderKept_) return;

  // Most comparisons look at the packed prefixes alone, in items small enough that the sort moves
  // little memory; the rest compare the forms, which for ASCII keys are the keys themselves.
  const std::size_t n = entries_.size();
  const bool inBuckets = n >= kParallelSortEntries;
  // The items, and for a sort of them all at once its second buffer beside them; written before they
  // are read: no need to clear them first.
  const std::size_t bytes = std::max<std::size_t>(n, 1) * (inBuckets ? 1 : 2) * sizeof(Item);
  struct Buffers {
    Item* items;
    std::size_t bytes;
    ~Buffers() { releaseLargeBlock(items, bytes); }
  } buffers{static_cast<Item*>(allocateLargeBlock(bytes)), bytes};
  Item* const items = buffers.items;
  const auto packOne = [this](std::size_t i, Item& item) {
    const Form form = formOf(entries_[i]);
    packPrefix(form.text, form.lower, item);
    item.entry = static_cast<std::uint32_t>(i);
  };

  const auto before = [this](const Item& a, const Item& b) {
    if (a.prefix[0] != b.prefix[0]) return a.prefix[0] < b.prefix[0];
    if (a.prefix[1] != b.prefix[1]) return a.prefix[1] < b.prefix[1];
    const Entry& ea = entries_[a.entry];
    const Entry& eb = entries_[b.entry];
    return orderedBefore(ea, formOf(eb), eb.key);
  };
  const auto repack = [this](Item* run, std::size_t length, unsigned level) {
    bool reaches = false;
    for (std::size_t i = 0; i < length; ++i) {
      const Form form = formOf(entries_[run[i].entry]);
      reaches |= packPrefix(form.text, form.lower, run[i], level * kPackedUnits);
    }
    return reaches;
  };
  const auto sortRun = [&before](Item* run, std::size_t length) {
    // Insertion sort for the shortest runs, the most numerous.
    constexpr std::size_t kInsertionSortRun = 16;
    if (length < kInsertionSortRun) {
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
  if (inBuckets) {
    sortInParallel(items, n, parallelWorkers(), packOne, before, repack, sortRun);
  } else {
    for (std::size_t i = 0; i < n; ++i) packOne(i, items[i]);
    if (n > 1) radixSort(items, items + n, n, 0, true, 0, repack, sortRun);
  }
  order_.resize(n);
  for (std::size_t i = 0; i < n; ++i) order_[i] = items[i].entry;
  orderKept_ = true;
}

// Bulk loading.

KeyValueStore::BulkLoader::BulkLoader(KeyValueStore& store, std::size_t entries, std::size_t units)
    : store_(store), expected_(store.count() + entries) {
  store_.reserveEntries(expected_);
  takeBlock(units);
}

void KeyValueStore::BulkLoader::takeBlock(std::size_t units) {
  block_ = newRoom(units);  // a block no setting lies in goes with it
  kept_ = block_.get();
  end_ = kept_ + units;
  roomBegin_ = roomEnd_ = kept_;
}

void KeyValueStore::BulkLoader::keepBlock() {
  if (!block_) return;
  // A place made first, so that the block stays the loader's should that take more memory than there is.
  store_.rooms_.emplace_back();
  store_.rooms_.back() = std::move(block_);
}

TextView KeyValueStore::BulkLoader::keepCopy(TextView text) {
  if (text.empty()) return {};
  // Behind the room, whose text may still be read.
  char16_t* at = std::max(kept_, roomEnd_);
  if (static_cast<std::size_t>(end_ - at) < text.size()) {
    takeBlock(std::max(text.size(), kSpareBlockUnits));
    at = kept_;
  }
  keepBlock();
  std::memmove(at, text.data(), text.size() * sizeof(char16_t));
  kept_ = at + text.size();
  return {at, text.size()};
}

void KeyValueStore::BulkLoader::keep(TextView& key, TextView& value) {
  // The texts in the room are kept first: a copy may move on to another block.
  const bool keyInRoom = liesInRoom(key);
  const bool valueInRoom = liesInRoom(value);
  if (keyInRoom || valueInRoom) {
    keepBlock();
    if (keyInRoom) kept_ = std::max(kept_, endInRoom(key));
    if (valueInRoom) kept_ = std::max(kept_, endInRoom(value));
  }
  if (!keyInRoom) key = keepCopy(key);
  if (!valueInRoom) value = keepCopy(value);
}

void KeyValueStore::BulkLoader::commit() {
  while (waiting_ != 0) setOldest();
}

void KeyValueStore::BulkLoader::addPart(LoadPart& part, std::size_t from, std::size_t to) {
  if (from >= to) return;
  if (!part.formEnds_.empty() && store_.blockForms_.capacity() < expected_) {
    // Keys beyond ASCII: room for as many forms as the file may still give, made once.
    store_.blockForms_.reserve(expected_);
  }
  const char16_t* const block = part.base_;
  if (part.block_) {
    // A place made first, so that the block stays the part's should that take more memory than there is.
    store_.rooms_.emplace_back();
    store_.rooms_.back() = std::move(part.block_);
  }
  if (!part.formEnds_.empty() && !part.formsBase_) {
    // The forms too, whose units stay where they are as the vector moves.
    store_.formBlocks_.emplace_back();
    part.formsBase_ = part.forms_.data();
    store_.formBlocks_.back().swap(part.forms_);
  }
  for (std::size_t i = from; i < to; ++i) {
    const LoadPart::Setting& setting = part.settings_[i];
    const bool ascii = (setting.keyLength & LoadPart::kASCIIBit) != 0;
    const std::size_t keyLength = setting.keyLength & ~LoadPart::kASCIIBit;
    const std::size_t valueLength = setting.valueLength & ~LoadPart::kApartBit;
    LoadPart::Places places{static_cast<std::uint32_t>(part.addedEnd_),
                            static_cast<std::uint32_t>(part.addedEnd_ + keyLength)};
    if (setting.valueLength & LoadPart::kApartBit) places = part.places_[part.nextPlaces_++];
    const TextView key(block + places.key, keyLength);
    const TextView value(block + places.value, valueLength);
    part.addedEnd_ = LoadPart::endAfter(part.addedEnd_, places, keyLength, valueLength);
    TextView form;
    if (!ascii) {
      const std::size_t formIndex = part.nextCaseless_++;
      const std::size_t formBegin = formIndex == 0 ? 0 : part.formEnds_[formIndex - 1];
      form = TextView(part.formsBase_ + formBegin, part.formEnds_[formIndex] - formBegin);
    }
    store_.prefetchSlot(setting.hash);
    if (waiting_ == kPendingDepth) setOldest();
    pending_[(oldest_ + waiting_) % kPendingDepth] = {key, value, setting.hash, true, ascii, form};
    ++waiting_;
  }
  commit();
}

KeyValueStore::LoadPart::LoadPart(std::size_t units) : block_(newRoom(units)), base_(block_.get()) {}

void KeyValueStore::LoadPart::fitBlock() noexcept {
  // Only the blocks of parts read side by side, each a small share of a file: a block as large as a
  // whole file would be copied while the two are held, more at once than the part ever holds.
  constexpr std::size_t kLargestFitted = std::size_t(8) << 20;
  const std::size_t bytes = block_.get_deleter().bytes;
  const std::size_t fittedBytes = std::max<std::size_t>(kept_, 1) * sizeof(char16_t);
  // A block the texts nearly fill stays: the copy would save little, and held beside it while it is
  // made it would take more at once than it saves, on every thread that reads a part.
  constexpr std::size_t kSavedAtLeast = 16;  // a sixteenth of the block
  if (!block_ || bytes > kLargestFitted || fittedBytes > bytes - bytes / kSavedAtLeast) return;
  try {
    Room fitted = newRoom(kept_);
    if (kept_ != 0) std::memcpy(fitted.get(), base_, kept_ * sizeof(char16_t));
    block_ = std::move(fitted);
    base_ = block_.get();
  } catch (const std::bad_alloc&) {
    // The texts stay where they are, in the larger block.
  }
}

void KeyValueStore::LoadPart::add(TextView key, TextView value) {
  const char16_t* const block = base_;
  const bool ascii = isASCII(key);
  if (!ascii) {
    appendCaselessForm(key, forms_);
    formEnds_.push_back(forms_.size());
  }
  const auto place = [block](TextView text) {
    return static_cast<std::uint32_t>(text.empty() ? 0 : text.data() - block);
  };
  // An empty text lies anywhere: its place is never read.
  const Places places{key.empty() ? static_cast<std::uint32_t>(kept_) : place(key),
                      value.empty() ? static_cast<std::uint32_t>(kept_ + key.size()) : place(value)};
  const bool apart = places.key != kept_ || places.value != kept_ + key.size();
  if (apart) places_.push_back(places);
  settings_.push_back({static_cast<std::uint32_t>(key.size()) | (ascii ? kASCIIBit : 0),
                       static_cast<std::uint32_t>(value.size()) | (apart ? kApartBit : 0), hashOf(key)});
  kept_ = endAfter(kept_, places, key.size(), value.size());
}

}  // namespace trellwick
