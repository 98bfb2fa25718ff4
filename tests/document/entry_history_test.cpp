// The history's steps applied to a store either way: one entry at a time and in bulk, keys changed
// twice in one step, and the difference between two stores, compared with stores built afresh.

#include "document/entry_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trellwick {
namespace {

// The store's entries in sorted order, "key=value" each.
std::vector<std::string> entriesOf(const KeyValueStore& store) {
  std::vector<std::string> entries;
  store.forEachInOrder(
      [&](TextView key, TextView value) { entries.push_back(toUTF8(key) + "=" + toUTF8(value)); });
  return entries;
}

KeyValueStore storeOf(int count, const std::u16string& prefix) {
  KeyValueStore store;
  for (int i = 0; i < count; ++i)
    store.setObject(u"v" + fromUTF8(std::to_string(i)), prefix + fromUTF8(std::to_string(i)));
  return store;
}

// Undoing a step gives back the store as it was, redoing it the store as the step left it, whether
// few entries come and go (one at a time) or many (the store built again in bulk).
TEST(EntryHistory, AStepAppliedBackAndForthGivesEachStoreExactly) {
  const struct {
    const char* rule;
    int entries;   // a0 .. a(n-1)
    int removed;   // the first ones
    int added;     // b0 .. b(n-1)
    int replaced;  // the last ones get another value
  } cases[] = {
      {"a few of each", 20, 3, 4, 2},          {"many removed, one by one is too slow", 3000, 2500, 0, 10},
      {"many added", 100, 0, 2000, 50},        {"all removed", 1500, 1500, 0, 0},
      {"many of each", 3000, 1200, 1200, 500},
  };
  for (const auto& c : cases) {
    KeyValueStore store = storeOf(c.entries, u"a");
    std::vector<EntryChange> changes;
    for (int i = 0; i < c.removed; ++i)
      changes.push_back(
          {u"a" + fromUTF8(std::to_string(i)), u"v" + fromUTF8(std::to_string(i)), std::nullopt});
    for (int i = 0; i < c.added; ++i)
      changes.push_back({u"B" + fromUTF8(std::to_string(i)), std::nullopt, u"new"});
    for (int i = c.entries - c.replaced; i < c.entries; ++i)
      changes.push_back({u"a" + fromUTF8(std::to_string(i)), u"v" + fromUTF8(std::to_string(i)), u"other"});

    // What the step should leave, built one entry at a time.
    KeyValueStore expected = storeOf(c.entries, u"a");
    for (const EntryChange& change : changes) {
      if (change.after)
        expected.setObject(*change.after, change.key);
      else
        expected.removeObjectForKey(change.key);
    }
    const std::vector<std::string> before = entriesOf(store);
    applyEntryChanges(store, changes, ChangeSide::kAfter);
    EXPECT_EQ(entriesOf(store), entriesOf(expected)) << c.rule;
    EXPECT_EQ(store.count(), expected.count()) << c.rule;
    applyEntryChanges(store, changes, ChangeSide::kBefore);
    EXPECT_EQ(entriesOf(store), before) << c.rule;
    // The store keeps working after a bulk rebuild: look-ups, single edits, the order.
    store.setObject(u"x", u"A0");
    store.removeObjectForKey(u"a1");
    expected = storeOf(c.entries, u"a");
    expected.setObject(u"x", u"A0");
    expected.removeObjectForKey(u"a1");
    EXPECT_EQ(entriesOf(store), entriesOf(expected)) << c.rule;
    EXPECT_NE(store.objectForKey(u"A0"), nullptr) << c.rule;
  }
}

TEST(EntryHistory, AKeyChangedTwiceInOneStepEndsAsItShouldEitherWay) {
  KeyValueStore store;
  store.setObject(u"1", u"k");
  const std::vector<EntryChange> changes{
      {u"k", u"1", u"2"}, {u"k", u"2", std::nullopt}, {u"K", std::nullopt, u"3"}};
  applyEntryChanges(store, changes, ChangeSide::kAfter);
  EXPECT_EQ(entriesOf(store), (std::vector<std::string>{"K=3"}));
  applyEntryChanges(store, changes, ChangeSide::kBefore);
  EXPECT_EQ(entriesOf(store), (std::vector<std::string>{"k=1"}));
}

// A value set again unchanged is one text on both sides of its change: applying it either way leaves
// the store as it is, and it compares equal to any change of equal texts.
TEST(EntryHistory, AChangeOfOneSharedTextOnBothSidesLeavesTheStoreAsItIs) {
  KeyValueStore store;
  store.setObject(u"1", u"k");
  const ChangedValue shared(std::make_shared<const Text>(u"1"));
  const std::vector<EntryChange> changes{{u"k", shared, shared}, {u"j", std::nullopt, u"2"}};
  applyEntryChanges(store, changes, ChangeSide::kAfter);
  EXPECT_EQ(entriesOf(store), (std::vector<std::string>{"j=2", "k=1"}));
  applyEntryChanges(store, changes, ChangeSide::kBefore);
  EXPECT_EQ(entriesOf(store), (std::vector<std::string>{"k=1"}));

  EXPECT_TRUE(shared.sharesTextWith(shared));
  EXPECT_FALSE(ChangedValue(u"1").sharesTextWith(ChangedValue(u"1"))) << "two texts, however equal";
  EXPECT_EQ(shared, ChangedValue(u"1"));
  EXPECT_NE(shared, ChangedValue(u"2"));
  EXPECT_NE(shared, ChangedValue(std::nullopt));
  EXPECT_EQ(ChangedValue(std::nullopt), ChangedValue(std::shared_ptr<const Text>()));
}

TEST(EntryHistory, TheDifferenceOfTwoStoresTurnsOneIntoTheOther) {
  KeyValueStore from;
  from.setObject(u"\"1\"", u"same");
  from.setObject(u"\"2\"", u"changed");
  from.setObject(u"\"3\"", u"gone");
  from.setObject(u"\"4\"", u"Case");
  KeyValueStore to;
  to.setObject(u"\"1\"", u"same");
  to.setObject(u"\"20\"", u"changed");
  to.setObject(u"\"4\"", u"case");  // another key
  to.setObject(u"\"5\"", u"new");
  std::vector<EntryChange> changes = entryDifference(from, to);
  EXPECT_EQ(changes.size(), 5u) << "changed, gone, Case, case and new; not same";
  KeyValueStore store = from;
  applyEntryChanges(store, changes, ChangeSide::kAfter);
  EXPECT_EQ(entriesOf(store), entriesOf(to));
  applyEntryChanges(store, changes, ChangeSide::kBefore);
  EXPECT_EQ(entriesOf(store), entriesOf(from));
  EXPECT_TRUE(entryDifference(to, to).empty());
}

TEST(EntryHistory, UndoAndRedoMoveStepsBetweenDoneAndUndoneAndANewStepDropsTheUndone) {
  EntryHistory history;
  EXPECT_EQ(history.stepToUndo(), nullptr);
  history.record({u"One", {}, 1});
  history.record({u"Two", {}, 1});
  EXPECT_EQ(history.stepToUndo()->actionName, u"Two");
  EXPECT_EQ(history.undo().actionName, u"Two");
  EXPECT_EQ(history.stepToUndo()->actionName, u"One");
  EXPECT_EQ(history.stepToRedo()->actionName, u"Two");
  EXPECT_EQ(history.redo().actionName, u"Two");
  EXPECT_EQ(history.stepToRedo(), nullptr);
  history.undo();
  history.record({u"Three", {}, 1});
  EXPECT_EQ(history.stepToRedo(), nullptr);
  EXPECT_EQ(history.undo().actionName, u"Three");
  EXPECT_EQ(history.undo().actionName, u"One");
  EXPECT_EQ(history.stepToUndo(), nullptr);
}

}  // namespace
}  // namespace trellwick
