// Running out of memory in the middle of a change of the store, or of a step of its history: this
// program replaces the global operator new and delete, so that a test can make any one allocation
// fail, and checks that each change either happens whole or leaves the store (and the history, and
// what its listener shows) as it was, still working.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/entry_history.h"
#include "model/key_value_store.h"
#include "platform/foundation/text.h"

namespace {

// The allocations still to succeed before one fails; negative while none is to fail.
long allocationsBeforeFailure = -1;

void* allocate(std::size_t size, std::size_t alignment) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;  // only that one fails
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  void* block = alignment == 0
                    ? std::malloc(std::max<std::size_t>(size, 1))
                    : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
// The forms that give null for want of memory (a sort's buffer asks so) count and fail alike.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
  return operator new(size, nothrow);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }

namespace trellwick {
namespace {

// While it lives, allocation number `n` from now on (counting from 0) fails.
class FailingAllocation {
 public:
  explicit FailingAllocation(long n) { allocationsBeforeFailure = n; }
  ~FailingAllocation() { allocationsBeforeFailure = -1; }
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

// All that can be seen of a store: its entries by look-up and its order by position, checked against
// each other and against the order sorted afresh.
struct Seen {
  std::map<Text, Text> entries;
  std::vector<Text> order;
  std::vector<std::string> faults;
  friend bool operator==(const Seen&, const Seen&) = default;
};

Seen seen(const KeyValueStore& store) {
  Seen result;
  store.forEach([&](TextView key, TextView value) { result.entries[Text(key)] = value; });
  for (EntryIndex i = 0; i < static_cast<EntryIndex>(store.count()); ++i) {
    const TextView* key = store.ithKey(i);
    if (!key) {
      result.faults.push_back("no key at position " + std::to_string(i));
      continue;
    }
    result.order.emplace_back(*key);
    const TextView* value = store.objectForKey(*key);
    if (!value || result.entries[Text(*key)] != *value) result.faults.push_back("look-up of " + toUTF8(*key));
    if (store.positionOfKey(*key) != i) result.faults.push_back("position of " + toUTF8(*key));
  }
  std::vector<Text> sorted;
  for (const auto& [key, value] : result.entries) sorted.push_back(key);
  std::sort(sorted.begin(), sorted.end(), [](const Text& a, const Text& b) {
    const int byCase = caseInsensitiveCompare(a, b);
    return byCase != 0 ? byCase < 0 : a < b;
  });
  if (sorted != result.order) result.faults.push_back("the order is not the sorted order");
  if (result.entries.size() != store.count()) result.faults.push_back("the count differs from the walk");
  return result;
}

std::string described(const Seen& store) {
  std::string out;
  for (const auto& [key, value] : store.entries) out += toUTF8(key) + "=" + toUTF8(value) + " ";
  for (const std::string& fault : store.faults) out += "[" + fault + "] ";
  return out;
}

const std::vector<std::pair<Text, Text>> kEntries = {
    {u"bios.bootDelay", u"\"5000\""},
    {u"ethernet0.generatedAddress", u"\"00:0c:29\""},
    {u"Ethernet0.present", u"\"TRUE\""},
    {u"\u00E9t\u00E9", u"\"summer\""},
    {u"e\u0301t\u00E9", u"\"decomposed\""},
    {u"stra\u00DFe", u"\"street\""},
    {u"memsize", u"\"4096\""},
    {u"", u""},
    {u"scsi0:0.fileName", u"\"disk.vmdk\""},
    {u"displayName", u"\"Build server\""},
    {u"usb.present", u"\"TRUE\""},
    {u"guestOS", u"\"debian12-64\""},
};

// A store of kEntries, made as the editor makes stores: set one at a time into a store of room for
// `capacity` entries, or loaded in bulk as the reader loads them and then sorted or not.
enum class Made { kOneAtATime, kLoadedAndSorted, kLoaded };
KeyValueStore storeOfEntries(Made made, std::size_t capacity = 32) {
  KeyValueStore store(capacity);
  if (made == Made::kOneAtATime) {
    for (const auto& [key, value] : kEntries) store.setObject(value, key);
    return store;
  }
  {
    KeyValueStore::BulkLoader loader(store, kEntries.size(), 0);
    for (const auto& [key, value] : kEntries) loader.add(key, value);
    loader.commit();
  }
  if (made == Made::kLoadedAndSorted) store.ithKey(0);
  return store;
}

// Does `change` to the store that `make` gives with allocation 0 failing, then 1, and so on until
// it succeeds: each failure must leave the store as it was, and the change done again must then give
// what it gives on a store where nothing failed.
template <typename Make, typename Change>
void expectEveryFailureToLeaveTheStoreAsItWas(const char* what, const Make& make, const Change& change) {
  const Seen before = seen(make());
  ASSERT_TRUE(before.faults.empty()) << what << ": " << described(before);
  KeyValueStore changed = make();
  change(changed);
  const Seen after = seen(changed);
  ASSERT_TRUE(after.faults.empty()) << what << ": " << described(after);
  for (long n = 0;; ++n) {
    KeyValueStore store = make();
    bool failed = false;
    {
      const FailingAllocation failing(n);
      try {
        change(store);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
    if (!failed) {
      EXPECT_GT(n, 0) << what << " takes no memory: nothing was tried";
      EXPECT_EQ(seen(store), after) << what;
      return;
    }
    const Seen left = seen(store);
    ASSERT_EQ(left, before) << what << ", allocation " << n << " failing: " << described(left);
    change(store);
    ASSERT_EQ(seen(store), after) << what << ", done again after allocation " << n << " failed";
  }
}

TEST(StoreAllocation, AChangeThatRunsOutOfMemoryLeavesTheStoreAsItWas) {
  // A sorted order just as long as it needs to be, so that the next key takes memory for it.
  const auto sorted = [] { return storeOfEntries(Made::kLoadedAndSorted); };
  const auto unsorted = [] { return storeOfEntries(Made::kLoaded); };
  // Twelve entries fill a table of sixteen slots as far as it may be filled: the next one grows it.
  const auto fullTable = [] { return storeOfEntries(Made::kOneAtATime, 0); };
  const KeyValueStore source = storeOfEntries(Made::kOneAtATime);

  expectEveryFailureToLeaveTheStoreAsItWas("adding an ASCII key", sorted, [](KeyValueStore& store) {
    store.setObject(u"\"TRUE\"", u"ethernet1.present");
  });
  expectEveryFailureToLeaveTheStoreAsItWas("adding a key beyond ASCII", sorted, [](KeyValueStore& store) {
    store.setObject(u"\"screen\"", u"\u00C9cran");
  });
  expectEveryFailureToLeaveTheStoreAsItWas(
      "adding a key that grows the table", fullTable,
      [](KeyValueStore& store) { store.setObject(u"v", u"\u00C9cran"); });
  expectEveryFailureToLeaveTheStoreAsItWas(
      "adding a key to an order put aside", unsorted,
      [](KeyValueStore& store) { store.setObject(u"v", u"\u00C9cran"); });
  expectEveryFailureToLeaveTheStoreAsItWas(
      "replacing a value", sorted, [](KeyValueStore& store) { store.setObject(u"\"8192\"", u"memsize"); });
  expectEveryFailureToLeaveTheStoreAsItWas("removing a key beyond ASCII", sorted, [](KeyValueStore& store) {
    store.removeObjectForKey(u"\u00E9t\u00E9");
  });
  expectEveryFailureToLeaveTheStoreAsItWas("sorting an order put aside", unsorted,
                                           [](KeyValueStore& store) { store.ithKey(0); });
  expectEveryFailureToLeaveTheStoreAsItWas("copying a store over it", sorted,
                                           [&source](KeyValueStore& store) {
                                             KeyValueStore other = source;
                                             other.setObject(u"\"copied\"", u"copy.marker");
                                             store = other;
                                           });
}

// A load in bulk puts its settings in one at a time: running out of memory leaves those before the
// failing one, each whole, and none after it; the store works on, and loading again completes it.
TEST(StoreAllocation, ALoadThatRunsOutOfMemoryKeepsTheSettingsBeforeTheFailure) {
  const std::vector<std::pair<Text, Text>> settings = {
      {u"a.first", u"1"}, {u"\u00C9tat", u"2"}, {u"memsize", u"\"8192\""}, {u"z.last", u"4"}};
  const auto load = [&settings](KeyValueStore& store) {
    KeyValueStore::BulkLoader loader(store, settings.size(), 8);
    for (const auto& [key, value] : settings) {
      // The key written into the loader's room, the value copied from the caller's text.
      char16_t* room = loader.room(key.size());
      std::copy(key.begin(), key.end(), room);
      loader.add(TextView(room, key.size()), value);
    }
    loader.commit();
  };
  KeyValueStore loaded = storeOfEntries(Made::kOneAtATime);
  load(loaded);
  const Seen after = seen(loaded);
  for (long n = 0;; ++n) {
    KeyValueStore store = storeOfEntries(Made::kOneAtATime);
    bool failed = false;
    {
      const FailingAllocation failing(n);
      try {
        load(store);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
    const Seen left = seen(store);
    if (!failed) {
      EXPECT_EQ(left, after);
      return;
    }
    ASSERT_TRUE(left.faults.empty()) << "allocation " << n << " failing: " << described(left);
    // The entries of kEntries, each with the value of the last setting that went in.
    std::map<Text, Text> expected(kEntries.begin(), kEntries.end());
    bool matched = left.entries == expected;
    for (const auto& [key, value] : settings) {
      expected[key] = value;
      matched = matched || left.entries == expected;
    }
    EXPECT_TRUE(matched) << "allocation " << n << " failing: " << described(left);
    load(store);
    ASSERT_EQ(seen(store), after) << "loaded again after allocation " << n << " failed";
  }
}

// What a step of the history can change: the store, the steps to undo and redo, the edited state
// and what the listener shows.
struct State {
  Seen store;
  std::string undo, redo;
  bool edited = false;
  std::map<Text, Text> shown;
  friend bool operator==(const State&, const State&) = default;
};

std::string described(const State& state) {
  std::string shown;
  for (const auto& [key, value] : state.shown) shown += toUTF8(key) + "=" + toUTF8(value) + " ";
  return described(state.store) + "| undo " + state.undo + ", redo " + state.redo +
         (state.edited ? ", edited" : ", clean") + " | shown: " + shown;
}
// A store of kEntries with its history, one step done and one undone, and a listener that copies
// the store, as a table would show it.
struct Setting {
  KeyValueStore store = storeOfEntries(Made::kLoadedAndSorted);
  EntryHistory history{store};
  std::map<Text, Text> shown;
  Setting() {
    history.setListener([this](const EntryStep&, ChangeSide) {
      std::map<Text, Text> copy;
      store.forEach([&](TextView key, TextView value) { copy.emplace(key, value); });
      shown.swap(copy);
    });
    push(u"Memory", {{u"memsize", std::nullopt, u"\"8192\""}});
    push(u"Delay", {{u"bios.bootDelay", std::nullopt, std::nullopt}});
    history.undo();
  }
  void push(TextView name, std::vector<EntryChange> changes, bool markedSaved = false) {
    history.push(history.prepare(name, std::move(changes)), markedSaved);
  }
  State state() const {
    const auto name = [](const Text* text) { return text ? toUTF8(*text) : std::string("-"); };
    return {seen(store), name(history.undoActionName()), name(history.redoActionName()), history.isEdited(),
            shown};
  }
};

// Each kind of step of the history, with any one allocation failing, from the first until the step
// completes: a step that runs out of memory leaves the store, the steps to undo and redo, the edited
// state and what the listener shows as they were; the one that completes leaves them as a step
// without a failure does.
TEST(HistoryAllocation, AStepThatRunsOutOfMemoryLeavesTheStoreTheHistoryAndTheListenerAsTheyWere) {
  std::vector<EntryChange> many;
  for (int i = 0; i < 1100; ++i) many.push_back({u"added" + fromUTF8(std::to_string(i)), std::nullopt, u"v"});
  const struct {
    const char* what;
    std::function<void(Setting&)> step;
  } kinds[] = {
      {"a value replaced",
       [](Setting& s) {
         s.push(u"Replace", {{u"guestOS", std::nullopt, u"\"other\""}});
       }},
      {"a key added beyond ASCII",
       [](Setting& s) {
         s.push(u"Add", {{u"\u00C9cran", std::nullopt, u"1"}});
       }},
      {"keys removed",
       [](Setting& s) {
         s.push(u"Delete", {{u"\u00E9t\u00E9", std::nullopt, std::nullopt},
                            {u"usb.present", std::nullopt, std::nullopt}});
       }},
      {"many keys added, in bulk", [&many](Setting& s) { s.push(u"Paste", many); }},
      {"a revert, marked saved",
       [](Setting& s) {
         s.push(u"Revert", {{u"memsize", std::nullopt, u"\"1024\""}}, /*markedSaved=*/true);
       }},
      {"an undo", [](Setting& s) { s.history.undo(); }},
      {"a redo", [](Setting& s) { s.history.redo(); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    Setting unfailing;
    const State before = unfailing.state();
    kind.step(unfailing);
    const State after = unfailing.state();
    // Done again after each failure, the step must complete; checked in full where the store stays
    // small, as the check of a large one would take most of the time.
    const bool small = after.store.entries.size() < 100;
    for (long n = 0;; ++n) {
      Setting setting;
      bool failed = false;
      {
        const FailingAllocation failing(n);
        try {
          kind.step(setting);
        } catch (const std::bad_alloc&) {
          failed = true;
        }
      }
      if (!failed) {
        EXPECT_TRUE(setting.state() == after) << "allocation " << n << ": " << described(setting.state());
        break;
      }
      ASSERT_TRUE(setting.state() == before)
          << "allocation " << n << " failing: " << described(setting.state());
      if (!small) continue;
      kind.step(setting);
      ASSERT_TRUE(setting.state() == after) << "done again after allocation " << n << " failed";
    }
  }
}

}  // namespace
}  // namespace trellwick
