#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "model/large_block.h"
#include "platform/foundation/text.h"

namespace trellwick {

// A position in a store's sorted order, and a row of a table of its entries, which counts its rows the
// same way. Signed, as a position is taken and a table says "no row" with -1; 32 bits, as the store
// numbers its entries: a store holds fewer than 2^31 of them, which no file comes near (reading gives
// at most one entry for every two code units of a text shorter than 2^31).
using EntryIndex = std::int32_t;

// The settings of one vmx file: a mapping from key to value, one entry per key.
//
// Keys are matched exactly: two keys are the same key only when their UTF-16 code units are the
// same, so keys that differ in letter case are separate entries. Values are held as they were set.
// Besides the mapping the store keeps one derived view, its keys in case-insensitive order
// (caseInsensitiveCompare), ties broken by code unit so that the order is total: every position
// names one key, the same on every call while the store is unchanged.
//
// Keys and values are each shorter than 2^31 code units. An operation that runs out of memory
// (std::bad_alloc) leaves the store as it was.
class KeyValueStore {
 public:
  class BulkLoader;
  class LoadPart;

  // Room for `capacity` entries at first; a hint for the first allocation, never a limit.
  explicit KeyValueStore(std::size_t capacity = 32);
  KeyValueStore(const KeyValueStore& other);
  KeyValueStore(KeyValueStore&& other) noexcept;
  KeyValueStore& operator=(const KeyValueStore& other);
  KeyValueStore& operator=(KeyValueStore&& other) noexcept;
  ~KeyValueStore();

  std::size_t count() const { return entries_.size(); }

  // The key's value, or null when the key is absent. Valid until the store next changes.
  const TextView* objectForKey(TextView key) const;

  // Adds the entry, or replaces the value when the key is present. The store keeps copies of both.
  void setObject(TextView value, TextView key);

  // Removes the key's entry; nothing happens when the key is absent.
  void removeObjectForKey(TextView key);

  // The value of each of `keys`, as objectForKey gives it, at the same index: for finding many keys
  // of a large store, whose slots and entries lie all over memory, the keys a few ahead asked of
  // memory while each is found.
  std::vector<const TextView*> objectsForKeys(const std::vector<TextView>& keys) const;

  // Removes the entries of all of `keys` (those absent, or named twice, are passed over), as
  // removeObjectForKey would one by one, in one pass over the entries and the order rather than a
  // move of the order for each: for removing many entries of a large store.
  void removeObjectsForKeys(const std::vector<TextView>& keys);

  // Sets each of `keys` to the value at the same index of `values` (of the same size), as setObject
  // would one by one in that order, a key named twice taking its last value: the keys the store lacks
  // are sorted once and merged into the order in one pass, rather than a move of the order for each.
  // For adding many entries to a large store.
  void setObjectsForKeys(const std::vector<TextView>& values, const std::vector<TextView>& keys);

  // The key at `position` of the sorted order, or null outside 0 to count - 1. Valid until the store
  // next changes. The order is sorted once, on the first call after entries were loaded in bulk
  // (BulkLoader), and from then on kept: setObject and removeObjectForKey each put one key into its
  // place or take it out, with a binary search and a move of the positions after it.
  const TextView* ithKey(EntryIndex position) const;

  // The position of `key` in the order of ithKey, or nothing when the key is absent. A binary search
  // once the order is sorted.
  std::optional<EntryIndex> positionOfKey(TextView key) const;

  // The position that `key` has in the order of ithKey, or would take were it added: the number of
  // keys ordered before it. A binary search once the order is sorted.
  EntryIndex positionForKey(TextView key) const;

  // The positions of the keys that the order takes as equal to `key` but for letter case (their
  // caseless forms are the same), `first` up to but not including `last`, and the position that `key`
  // has or would take, `at`, as positionForKey gives it. Where `key` orders no earlier than the key
  // before position `from`, as the next of keys taken in order does, it is sought from there by a
  // search that doubles its stride, which compares a few keys near one another rather than some twenty
  // across the order; otherwise over the whole order.
  struct CaselessRun {
    EntryIndex first;
    EntryIndex last;
    EntryIndex at;
  };
  CaselessRun caselessRunOf(TextView key, EntryIndex from = 0) const;

  // Calls visit(key, value), two TextViews, for every entry in the order of ithKey, as the writer
  // walks it.
  template <typename Visit>
  void forEachInOrder(Visit visit) const {
    forEachInOrder(0, count(), visit);
  }

  // The same for the positions from `first` up to but not including `last` of that order.
  template <typename Visit>
  void forEachInOrder(std::size_t first, std::size_t last, Visit visit) const;

  // Sorts the order now where it was put aside, as the first ithKey would. Once it is sorted, and while
  // the store is unchanged, the walks of forEachInOrder and ithKey read the store alone, so that several
  // threads may walk parts of the order at once.
  void sortOrder() const { sortIfNeeded(); }

  // Calls visit(key, value) for every entry in no defined order, the fastest walk there is.
  template <typename Visit>
  void forEach(Visit visit) const;

 private:
  using Hash = std::uint32_t;

  // Keys and values are views: into a room of text that the store keeps (rooms_), or into storage of
  // their own that the store allocated for a setObject (`owned` says which).
  struct Entry {
    TextView key;
    TextView value;
    // An index into caselessForms_ for a key that is not ASCII, or with kFormInBlock set into
    // blockForms_; kASCIIKey for an ASCII key, whose letters are lowered on the fly.
    std::uint32_t caseless;
    std::uint8_t owned;
  };
  static constexpr std::uint32_t kASCIIKey = 0xFFFFFFFF;
  static constexpr std::uint32_t kFormInBlock = 0x80000000;
  static constexpr std::uint8_t kOwnsKey = 1;
  static constexpr std::uint8_t kOwnsValue = 2;

  // Open addressing with linear probing over indices into entries_: the table stays small and
  // contiguous, so a look-up touches one slot run and one entry. A slot of a table of 2^b slots takes
  // 32 bits: the entry's index in the low b bits, which a table at most 3/4 full never fills with
  // ones, and above them the bits of the key's hash that its home slot does not tell, so that a look-up
  // passes over nearly every other key without a look at its entry. An empty slot is all ones.
  using Slot = std::uint32_t;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::uint32_t slotMask() const { return static_cast<std::uint32_t>(slots_.size() - 1); }
  // The entry that slot `i` names, or kEmpty.
  std::uint32_t entryAt(std::size_t i) const {
    const Slot slot = slots_[i];
    return slot == kEmpty ? kEmpty : slot & slotMask();
  }
  Slot slotFor(Hash hash, std::uint32_t entry) const { return (hash & ~slotMask()) | entry; }
  // The home slot of the entry that slot `i` names: its key hashed again, as the slot keeps only the
  // hash's upper bits.
  std::size_t homeOf(std::size_t i) const { return hashOf(entries_[entryAt(i)].key) & slotMask(); }

  // The form the order compares for one key: its caseless form, or the ASCII key to be lowered.
  struct Form {
    TextView text;
    bool lower;
  };

  // Text that the store keeps, left uninitialised until written.
  struct RoomRelease {
    std::size_t bytes = 0;
    void operator()(char16_t* room) const noexcept { releaseLargeBlock(room, bytes); }
  };
  using Room = std::unique_ptr<char16_t[], RoomRelease>;
  static Room newRoom(std::size_t units);

  // Keyed with a secret of the process, so that no file can be made whose keys all share a slot.
  static Hash hashOf(TextView key);
  const Entry* find(TextView key, Hash hash) const;
  std::size_t slotOf(TextView key, Hash hash) const;  // the key's slot, or the empty one it would take
  // For a store with a table, as the loader's has.
  void prefetchSlot(Hash hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }
  // For a walk that finds keys i = 0, 1, ... of a batch by their `hashes`: asks memory, at key i, for
  // what finding the keys a few ahead will touch, so that those waits overlap.
  // Asks memory for the line at `address`, to be read soon. The empty statement after the prefetch
  // takes the address as used: without it, the compiler leaves the prefetches out of some loops, the
  // batches' among them.
  static void prefetchLine(const void* address) {
    __builtin_prefetch(address);
    asm volatile("" : : "r"(address));
  }
  static constexpr std::size_t kFindAhead = 8;
  void prefetchFindAhead(const std::vector<Hash>& hashes, std::size_t i) const {
    // The slot of a key far enough ahead to have come by the time its entry is wanted; the entry of
    // one nearer, whose slot came a while ago; and the key's text of one nearer still, whose entry
    // has come, which the comparison of keys reads.
    if (i + 2 * kFindAhead < hashes.size()) prefetchLine(&slots_[hashes[i + 2 * kFindAhead] & slotMask()]);
    if (i + kFindAhead < hashes.size()) {
      const std::uint32_t soon = entryAt(hashes[i + kFindAhead] & slotMask());
      if (soon != kEmpty) prefetchLine(&entries_[soon]);
    }
    if (i + kFindAhead / 2 < hashes.size()) {
      const std::uint32_t nearer = entryAt(hashes[i + kFindAhead / 2] & slotMask());
      if (nearer != kEmpty) prefetchLine(entries_[nearer].key.data());
    }
  }
  // A table for at least `entries` entries, built beside the old one, which stays whole until then.
  void growTable(std::size_t entries);
  // Room for `entries` entries without a move of the entries or a new table.
  void reserveEntries(std::size_t entries);

  // Adding an entry: first what takes memory, while the store is as it was. slotForNewEntry grows the
  // table if one more entry would fill it too far and gives the slot for `key`, which was `slot` in the
  // table as it was; room for a caseless form is made by the caller. addEntry then puts `entry` at
  // that slot: the entry goes in first, the one step left that may fail and then changes nothing, and
  // the table names it only once it exists. `caseless` is the caseless form of a key beyond ASCII,
  // taken from there and numbered in the entry, null for an ASCII key.
  std::size_t slotForNewEntry(TextView key, Hash hash, std::size_t slot);
  std::uint32_t addEntry(std::size_t slot, Hash hash, Entry entry, Text* caseless);
  // Sets a key and value that lie in a room the store keeps; an added key puts the kept order aside
  // until the next ithKey, positionOfKey or forEachInOrder sorts it anew.
  void setObjectInRoom(TextView value, TextView key, Hash hash);
  // Its rarer case, kept apart: a new key beyond ASCII, whose caseless form is made first, or taken
  // from `caseless` where the loader made it already.
  void addEntryBeyondASCII(std::size_t slot, Hash hash, TextView key, TextView value,
                           Text* caseless = nullptr);
  // setObjectInRoom for a key whose hash, letters (`ascii`) and, beyond ASCII, caseless form a part
  // read on another thread gave: `form` lies in a block of forms that the store keeps (formBlocks_).
  void setPartObjectInRoom(TextView value, TextView key, Hash hash, bool ascii, TextView form);
  void replaceValueWithCopy(Entry& entry, TextView value);
  void replaceValueInRoom(Entry& entry, TextView value) noexcept;

  Form formOf(const Entry& entry) const;
  // Whether `entry` comes before the key of `form` and `key` in the order.
  bool orderedBefore(const Entry& entry, const Form& form, TextView key) const;
  std::size_t orderPositionOf(const Form& form, TextView key) const;  // lower bound in order_
  // The first position from `from` on where `before` answers false, `before` answering true up to
  // some position and false from there. The next of many keys taken in order most often lies a few
  // positions on: the positions nearest `from` are compared one after another, their entries and keys
  // fetched ahead, so that their waits on memory overlap; beyond those, a search that doubles its
  // stride.
  template <typename Before>
  std::size_t seekFrom(std::size_t from, const Before& before) const;
  // Asks memory for the entry at `position` of order_, and for its key where the entry is at hand.
  void prefetchPosition(std::size_t position) const;
  void sortIfNeeded() const;
  void releaseEntry(Entry& entry) noexcept;
  void releaseAll() noexcept;

  template <typename T>
  using LargeVector = std::vector<T, LargeBlockAllocator<T>>;

  LargeVector<Entry> entries_;
  LargeVector<Slot> slots_;  // a power of two in size, at most 3/4 full; empty in a moved-from store
  std::vector<Text> caselessForms_;
  std::vector<std::uint32_t> freeCaselessForms_;
  // The caseless forms that parts read on other threads made, views into the blocks of forms that the
  // store took from them, so that such a key costs no string of its own. The form of a removed key
  // stays in its block, as its text stays in its room.
  std::vector<TextView> blockForms_;
  std::vector<std::vector<char16_t>> formBlocks_;
  std::vector<Room> rooms_;
  // The positions of the entries in sorted order while orderKept_; stale otherwise.
  mutable LargeVector<std::uint32_t> order_;
  mutable bool orderKept_ = true;
};

// Loads many settings into a store at once, as the reader does, without a copy per key and value: the
// loader hands out room in a block of text, the caller writes a line's text there, and the settings
// added from it keep pointing into the block, which the store keeps from then on. Settings go into the
// store a few at a time behind add(), each hashed once while the store fetches its table slot, and all
// by commit(); an added key puts the store's order aside until it is next asked for, so that loading n
// entries costs one sort rather than n insertions.
class KeyValueStore::BulkLoader {
 public:
  // Readies `store` for `entries` more entries, a hint, and takes a block of `units` code units for
  // their text; room() takes another block where that runs out.
  BulkLoader(KeyValueStore& store, std::size_t entries, std::size_t units);
  BulkLoader(const BulkLoader&) = delete;
  BulkLoader& operator=(const BulkLoader&) = delete;
  // Settings still waiting for commit() are dropped; those that went in stay.
  ~BulkLoader() = default;

  // Room for `units` code units, for a line's text to be written before its setting is added. Valid
  // until the next room() or add(); what no setting keeps is written over by the next line.
  char16_t* room(std::size_t units) {
    if (static_cast<std::size_t>(end_ - kept_) < units) takeBlock(std::max(units, kSpareBlockUnits));
    roomBegin_ = kept_;
    roomEnd_ = kept_ + units;
    return kept_;
  }

  // Sets `key` to `value` as setObject does, by the next commit() at the latest, settings going in in
  // the order they were added. Texts in the room last given stay where they are; any other text is
  // copied into the block first. Either way the store holds no view of storage that it does not keep.
  void add(TextView key, TextView value);

  // Puts every setting added so far into the store.
  void commit();

  // Sets, as add() does, the settings `from` to `to` (not included) of `part` in their order. The
  // part's block is the store's from then on, once any setting of it goes in.
  void addPart(LoadPart& part, std::size_t from, std::size_t to);

 private:
  struct Pending {
    TextView key;
    TextView value;
    Hash hash;
    // For a setting of a part: whether its key is all ASCII, and else its caseless form.
    bool fromPart;
    bool ascii;
    TextView form;
  };
  // Enough settings in waiting to hide the fetch of a slot from memory behind the work of the next.
  static constexpr std::size_t kPendingDepth = 8;
  // A block taken when text outgrows the first: at least this many code units.
  static constexpr std::size_t kSpareBlockUnits = 4096;

  bool liesInRoom(TextView text) const {
    // Compared as addresses: a text from elsewhere may lie in any other storage.
    const std::less_equal<const char16_t*> notAfter;
    return !text.empty() && notAfter(roomBegin_, text.data()) &&
           notAfter(text.data() + text.size(), roomEnd_);
  }
  void takeBlock(std::size_t units);
  void keepBlock();
  // The end of a text that lies in the room.
  char16_t* endInRoom(TextView text) const { return roomBegin_ + (text.data() + text.size() - roomBegin_); }
  // Keeps `key` and `value` where they lie in the room, or copies them into the block, as add() says.
  void keep(TextView& key, TextView& value);
  TextView keepCopy(TextView text);
  void setOldest() {
    const Pending& setting = pending_[oldest_];
    if (setting.fromPart)
      store_.setPartObjectInRoom(setting.value, setting.key, setting.hash, setting.ascii, setting.form);
    else
      store_.setObjectInRoom(setting.value, setting.key, setting.hash);
    oldest_ = (oldest_ + 1) % kPendingDepth;
    --waiting_;
  }

  KeyValueStore& store_;
  std::size_t expected_;  // the entries the store was readied for
  Room block_;            // the block being written, while no setting lies in it; the store's once one does
  char16_t* kept_ = nullptr;  // the end of what settings keep of the block being written
  char16_t* end_ = nullptr;   // the end of that block
  char16_t* roomBegin_ = nullptr;
  char16_t* roomEnd_ = nullptr;
  std::array<Pending, kPendingDepth> pending_;
  std::size_t oldest_ = 0;
  std::size_t waiting_ = 0;
};

// The settings of one part of a file, read on a thread of its own before a BulkLoader adds them in
// order (addPart): their texts written into a block of the part's, each key hashed and, beyond ASCII,
// given its caseless form there, so that adding them is only filing them. Parts of one file are read
// at once, each on its own thread; a part is used by one thread at a time.
class KeyValueStore::LoadPart {
 public:
  // A block of `units` code units for the part's texts: as many as all its lines' texts take.
  explicit LoadPart(std::size_t units);
  LoadPart(const LoadPart&) = delete;
  LoadPart& operator=(const LoadPart&) = delete;
  LoadPart(LoadPart&&) noexcept = default;
  LoadPart& operator=(LoadPart&&) noexcept = default;
  ~LoadPart() = default;

  // Room for `units` code units after the texts kept so far, as BulkLoader::room gives it; the block
  // holds them, as the part was made for all its texts.
  char16_t* room(std::size_t /*units*/) { return base_ + kept_; }

  // Room for `settings` settings, so that the part's list of them is made once, the size it ends.
  void reserve(std::size_t settings) { settings_.reserve(settings); }

  // Keeps `key` and `value`, which lie in the room last given, as the part's next setting.
  void add(TextView key, TextView value);

  // Moves the texts kept into a block of their own size, once the part's lines are all read: the block
  // was made for every byte of the lines, of which the separators, the line breaks and the comments
  // keep nothing, and the store would keep it whole. Where that block cannot be had the texts stay.
  void fitBlock() noexcept;

  std::size_t count() const { return settings_.size(); }

 private:
  friend class BulkLoader;
  // Lengths, so that a setting takes 12 bytes while it waits, which a file's settings all may do at
  // once while the store takes the parts in turn. A line's key is written where the texts kept so far
  // end and its value right after it, so that the places follow from the lengths; a setting whose texts
  // lie elsewhere (a line that begins or ends with white space beyond ASCII) has kApartBit set and
  // its places, in the order of such settings, in places_.
  struct Setting {
    std::uint32_t keyLength;    // kASCIIBit set for a key that is all ASCII
    std::uint32_t valueLength;  // kApartBit set for texts whose places are given apart
    Hash hash;
  };
  static constexpr std::uint32_t kASCIIBit = 0x80000000;
  static constexpr std::uint32_t kApartBit = 0x80000000;
  struct Places {
    std::uint32_t key;
    std::uint32_t value;
  };
  // The end of the texts kept, `end` so far, once a setting of these places and lengths is kept.
  static std::size_t endAfter(std::size_t end, Places places, std::size_t keyLength,
                              std::size_t valueLength) {
    if (keyLength != 0) end = std::max<std::size_t>(end, places.key + keyLength);
    if (valueLength != 0) end = std::max<std::size_t>(end, places.value + valueLength);
    return end;
  }

  Room block_;      // until the store keeps it
  char16_t* base_;  // where it begins, wherever it is kept
  std::size_t kept_ = 0;
  std::vector<Setting> settings_;
  std::vector<Places> places_;
  // The caseless forms of the keys beyond ASCII, made on the part's thread so that the store only
  // files them: one after the other in one vector, which the store takes whole, and where each ends, in
  // the order of their settings.
  std::vector<char16_t> forms_;
  std::vector<std::size_t> formEnds_;
  const char16_t* formsBase_ = nullptr;  // where the forms lie once the store has taken them
  std::size_t nextCaseless_ = 0;         // the form of the next setting beyond ASCII to be added
  // Where the texts kept by the settings before the next to be added end, and that setting's places
  // if they are apart: the settings are added in their order.
  std::size_t addedEnd_ = 0;
  std::size_t nextPlaces_ = 0;
};

// Inline, as the reader calls it for every line: the common case, a key and value written into the room
// of a block the store keeps already, takes a few comparisons.
inline void KeyValueStore::BulkLoader::add(TextView key, TextView value) {
  if (!block_ && liesInRoom(key) && liesInRoom(value))
    kept_ = std::max({kept_, endInRoom(key), endInRoom(value)});
  else
    keep(key, value);
  const Hash hash = hashOf(key);
  store_.prefetchSlot(hash);
  if (waiting_ == kPendingDepth) setOldest();
  pending_[(oldest_ + waiting_) % kPendingDepth] = {key, value, hash, false, false, {}};
  ++waiting_;
}

template <typename Visit>
void KeyValueStore::forEachInOrder(std::size_t first, std::size_t last, Visit visit) const {
  sortIfNeeded();
  // The entries are visited out of their memory order; fetching a few positions ahead hides the wait.
  constexpr std::size_t kAhead = 8;
  const std::size_t n = std::min(last, order_.size());
  for (std::size_t i = first; i < n; ++i) {
    if (i + 2 * kAhead < n) __builtin_prefetch(&entries_[order_[i + 2 * kAhead]]);
    if (i + kAhead < n) {
      const Entry& soon = entries_[order_[i + kAhead]];
      __builtin_prefetch(soon.key.data());
      __builtin_prefetch(soon.value.data());
    }
    const Entry& entry = entries_[order_[i]];
    visit(entry.key, entry.value);
  }
}

template <typename Visit>
void KeyValueStore::forEach(Visit visit) const {
  for (const Entry& entry : entries_) visit(entry.key, entry.value);
}

}  // namespace trellwick
