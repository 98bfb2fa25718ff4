// The history's steps applied to a store either way: one entry at a time and in bulk, keys changed
// twice in one step, and the difference between two stores, compared with stores built afresh.

#include "model/entry_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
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

// A step that sets `key` to `value` (none: removes it), prepared and pushed.
bool set(EntryHistory& history, const Text& name, const Text& key, std::optional<Text> value) {
  std::vector<EntryChange> changes;
  changes.push_back({key, std::nullopt, ChangedValue(std::move(value))});
  return history.push(history.prepare(name, std::move(changes)));
}

TEST(EntryHistory, UndoAndRedoMoveStepsBetweenDoneAndUndoneAndANewStepDropsTheUndone) {
  KeyValueStore store;
  EntryHistory history(store);
  EXPECT_EQ(history.stepToUndo(), nullptr);
  ASSERT_TRUE(set(history, u"One", u"a", u"1"));
  ASSERT_TRUE(set(history, u"Two", u"b", u"2"));
  EXPECT_EQ(*history.undoActionName(), u"Two");
  history.undo();
  EXPECT_EQ(entriesOf(store), std::vector<std::string>{"a=1"});
  EXPECT_EQ(*history.undoActionName(), u"One");
  EXPECT_EQ(*history.redoActionName(), u"Two");
  history.redo();
  EXPECT_EQ(entriesOf(store), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(history.redoActionName(), nullptr);
  history.undo();
  ASSERT_TRUE(set(history, u"Three", u"c", u"3"));
  EXPECT_EQ(history.redoActionName(), nullptr);
  history.undo();
  EXPECT_EQ(*history.undoActionName(), u"One");
  history.undo();
  EXPECT_EQ(history.undoActionName(), nullptr);
  EXPECT_TRUE(store.count() == 0);
  history.undo();  // nothing to undo: nothing happens
  EXPECT_EQ(*history.redoActionName(), u"One");
}

// Whether the store is edited is whether any entry differs from the saved state, however the steps
// got there: a change that changes nothing makes no step, and a value changed and changed back, or
// undone and redone to where it was saved, leaves the store clean.
TEST(EntryHistory, TheStoreIsEditedExactlyWhenAnEntryDiffersFromTheSavedState) {
  using Do = std::function<void(EntryHistory&)>;
  const auto setTo = [](const char16_t* key, std::optional<Text> value) {
    return Do([=](EntryHistory& history) { set(history, u"Set", key, value); });
  };
  const Do undo = [](EntryHistory& history) { history.undo(); };
  const Do redo = [](EntryHistory& history) { history.redo(); };
  const Do save = [](EntryHistory& history) { history.markSaved(); };
  const struct {
    const char* rule;
    std::vector<Do> steps;
    bool edited;
    int undoable;  // the steps undo can take back
  } cases[] = {
      {"nothing done", {}, false, 0},
      {"a value set as it is", {setTo(u"memsize", u"\"4096\"")}, false, 0},
      {"an absent key removed", {setTo(u"absent", std::nullopt)}, false, 0},
      {"a value changed", {setTo(u"memsize", u"\"8192\"")}, true, 1},
      {"a value changed and changed back",
       {setTo(u"memsize", u"1"), setTo(u"memsize", u"\"4096\"")},
       false,
       2},
      {"a key added and removed", {setTo(u"new", u"1"), setTo(u"new", std::nullopt)}, false, 2},
      {"a key removed and added back", {setTo(u"a", std::nullopt), setTo(u"a", u"x")}, false, 2},
      {"a key's letter case is another key", {setTo(u"MEMSIZE", u"\"4096\"")}, true, 1},
      {"undone", {setTo(u"memsize", u"1"), undo}, false, 0},
      {"undone and redone", {setTo(u"memsize", u"1"), undo, redo}, true, 1},
      {"saved, then undone", {setTo(u"memsize", u"1"), save, undo}, true, 0},
      {"saved, undone and redone", {setTo(u"memsize", u"1"), save, undo, redo}, false, 1},
      {"undone past the saved state, then changed to it again",
       {setTo(u"memsize", u"1"), save, undo, setTo(u"memsize", u"1")},
       false,
       1},
      {"two keys changed, one changed back",
       {setTo(u"a", u"y"), setTo(u"b", u"z"), setTo(u"a", u"x")},
       true,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    KeyValueStore store;
    store.setObject(u"\"4096\"", u"memsize");
    store.setObject(u"x", u"a");
    EntryHistory history(store);
    for (const Do& step : c.steps) step(history);
    EXPECT_EQ(history.isEdited(), c.edited);
    int undoable = 0;
    while (history.undoActionName()) {
      history.undo();
      ++undoable;
    }
    EXPECT_EQ(undoable, c.undoable);
  }
}

// A pushed step reads back each change as it was made, whatever each side holds (no entry, an empty
// text, a key changed twice, a value given as a shared text long or short), and undo and redo give
// each store exactly; a long value given shared is kept shared, not copied.
TEST(EntryHistory, AStepHoldsEachChangeExactlyAndKeepsALongSharedValueShared) {
  KeyValueStore store;
  store.setObject(u"1", u"replaced");
  store.setObject(u"2", u"removed");
  store.setObject(u"3", u"twice");
  store.setObject(u"4", u"emptied");
  const auto longValue = std::make_shared<const Text>(100'000, u'v');
  const auto shortValue = std::make_shared<const Text>(u"short");
  std::vector<EntryChange> changes;
  changes.push_back({u"replaced", std::nullopt, u"10"});
  changes.push_back({u"removed", std::nullopt, std::nullopt});
  changes.push_back({u"added", std::nullopt, u"new"});
  changes.push_back({u"twice", std::nullopt, u"30"});
  changes.push_back({u"emptied", std::nullopt, Text()});
  changes.push_back({u"long", std::nullopt, ChangedValue(longValue)});
  changes.push_back({u"short", std::nullopt, ChangedValue(shortValue)});
  changes.push_back({u"twice", std::nullopt, u"31"});
  changes.push_back({u"absent", std::nullopt, std::nullopt});  // changes nothing: left out
  const std::vector<std::string> before = entriesOf(store);
  EntryHistory history(store);
  ASSERT_TRUE(history.push(history.prepare(u"Paste", std::move(changes))));
  const std::vector<std::string> after = entriesOf(store);
  EXPECT_EQ(after, (std::vector<std::string>{"added=new", "emptied=", "long=" + std::string(100'000, 'v'),
                                             "replaced=10", "short=short", "twice=31"}));
  const EntryStep& step = *history.stepToUndo();
  EXPECT_EQ(step.actionName(), u"Paste");
  EXPECT_EQ(step.serial(), 1u);
  std::vector<std::string> held;
  const auto side = [](const StepValue& value) { return value ? "=" + toUTF8(*value) : std::string("-"); };
  for (const EntryChangeView& change : step.changes)
    if (change.key != u"long") held.push_back(toUTF8(change.key) + side(change.before) + side(change.after));
  EXPECT_EQ(held, (std::vector<std::string>{"replaced=1=10", "removed=2-", "added-=new", "twice=3=30",
                                            "emptied=4=", "short-=short", "twice=3=31"}));
  ASSERT_EQ(step.changes.size(), 8u);
  EXPECT_EQ(step.changes[5].key, u"long");
  EXPECT_EQ(step.changes[5].after->data(), longValue->data()) << "shared, not copied";
  EXPECT_EQ(step.changes[6].after->data() == shortValue->data(), false) << "copied into the step";
  for (int round = 0; round < 2; ++round) {
    history.undo();
    EXPECT_EQ(entriesOf(store), before);
    EXPECT_FALSE(history.isEdited());
    history.redo();
    EXPECT_EQ(entriesOf(store), after);
    EXPECT_TRUE(history.isEdited());
  }
  // The step outlives the history's hold on it in a copy.
  const EntryStep copy = step;
  history.undo();
  ASSERT_TRUE(set(history, u"Other", u"x", u"1"));  // drops the step undone
  EXPECT_EQ(copy.changes[0].key, u"replaced");
  EXPECT_EQ(toUTF8(*copy.changes[3].after), "30");
}

// The listener is told of each step applied, with the side; should it run out of memory, the step is
// taken back and the listener told of that too.
TEST(EntryHistory, TheListenerIsToldOfEachStepAndAStepItCannotShowIsTakenBack) {
  KeyValueStore store;
  store.setObject(u"1", u"a");
  EntryHistory history(store);
  std::vector<std::string> told;
  bool failOnce = false;
  history.setListener([&](const EntryStep& step, ChangeSide side) {
    told.push_back(toUTF8(step.actionName()) + (side == ChangeSide::kAfter ? " done" : " undone") + ": " +
                   std::to_string(store.count()) + (history.isEdited() ? " edited" : " clean"));
    if (failOnce) {
      failOnce = false;
      throw std::bad_alloc();
    }
  });
  set(history, u"Add", u"b", u"2");
  history.undo();
  history.redo();
  failOnce = true;
  EXPECT_THROW(set(history, u"Remove", u"a", std::nullopt), std::bad_alloc);
  EXPECT_EQ(told, (std::vector<std::string>{"Add done: 2 edited", "Add undone: 1 clean", "Add done: 2 edited",
                                            "Remove done: 1 edited", "Remove undone: 2 edited"}));
  EXPECT_EQ(entriesOf(store), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(*history.undoActionName(), u"Add");
  EXPECT_EQ(history.redoActionName(), nullptr);
}

}  // namespace
}  // namespace trellwick
