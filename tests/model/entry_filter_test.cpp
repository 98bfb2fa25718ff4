/*
 * Pins down which texts a caseless needle is found in, and which entries of a store a filter shows
 * as rows. The needle is held to a table of rules, then to searching whole caseless forms on
 * thousands of random texts. The filter tests build a store, call filter with a text, and read the
 * result back through rowCount, positionOfRow and rowOfPosition, handing the store in again on
 * each call. Once the store has been edited, they filter again before reading rows.
 */
#include "model/entry_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace trellwick {
namespace {

// The marks cases rest on canonical order, where U+0323 sorts before U+0301. So x, U+00E1, U+0323
// has the form x, a, U+0323, U+0301: the needle U+00E1, whose form is a, U+0301, is no longer
// contiguous there and must not be found.
TEST(CaselessNeedle, FindsItsTextIgnoringLetterCaseAndComposition) {
  const struct {
    const char* rule;
    // The needle comes first and the text second; both are Text, so a swapped pair still compiles
    // and tests the opposite question.
    Text needle, text;
    bool found;
  } cases[] = {
      {"the empty needle is in every text", u"", u"", true},
      {"the empty needle is in a text", u"", u"memsize", true},
      {"at the start", u"mem", u"memsize", true},
      {"at the end", u"size", u"memsize", true},
      {"the whole text", u"memsize", u"memsize", true},
      {"longer than the text", u"memsizes", u"memsize", false},
      {"a capital needle in a small text", u"BIOS", u"bios.bootDelay", true},
      {"a small needle in a capital text", u"bootdelay", u"bios.bootDelay", true},
      {"a part that begins like the needle, then the needle", u"aab", u"aaab", true},
      {"letters out of order", u"ba", u"ab", false},
      {"punctuation matches itself", u":0.", u"scsi0:0.present", true},
      {"no letter case for digits and quotation marks", u"\"4096\"", u"\"4096\"", true},
      {"a letter next to one that differs only past Z", u"[", u"{", false},
      {"a non-ASCII needle in another case", u"\u00C9T\u00C9", u"\u00E9t\u00E9", true},
      {"a composed needle in a decomposed text", u"\u00E9", u"cafe\u0301", true},
      {"a decomposed needle in a composed text", u"E\u0301", u"caf\u00E9", true},
      {"an unaccented needle finds the letter under its accent", u"cafe", u"caf\u00E9", true},
      {"an accented needle does not find the bare letter", u"caf\u00E9", u"cafe", false},
      {"sharp s folds to ss", u"STRASSE", u"stra\u00DFe", true},
      {"a capital sharp s folds to ss", u"\u1E9E", u"strasse", true},
      {"the Kelvin sign folds to k", u"\u212A", u"disk", true},
      {"a non-ASCII needle is never in an ASCII text", u"\u00E9", u"e", false},
      {"Greek final sigma folds as sigma", u"\u03A3", u"\u03BB\u03CC\u03B3\u03BF\u03C2", true},
      {"a character of two code units", u"\U0001F600", u"face \U0001F600 here", true},
      {"a small sharp s finds capital SS", u"\u00DF", u"STRASSE", true},
      {"SS finds a sharp s after other letters beyond ASCII", u"SS", u"\u00C4u\u00DFere", true},
      {"one s is in a sharp s", u"s", u"\u00DF", true},
      {"a capital I does not find the dotless i", u"I", u"\u0131", false},
      {"the dotless i does not find i", u"\u0131", u"\u00EFi", false},
      {"the dotless i finds itself in capitals around it", u"\u0131", u"D\u0130YARBAKIR \u0131", true},
      {"i finds the dotted capital I, which folds to i and a dot", u"i", u"\u0130stanbul", true},
      {"the dotted capital I finds i with a combining dot", u"\u0130", u"i\u0307\u00E7", true},
      {"final sigma finds capital sigma", u"\u03C2", u"\u039B\u038C\u0393\u039F\u03A3", true},
      {"sigma finds final sigma", u"\u03C3", u"\u03BB\u03CC\u03B3\u03BF\u03C2", true},
      {"marks in either order are one text", u"a\u0323\u0301", u"x\u00E1\u0323", true},
      {"marks in the other order in the text", u"\u1EA1\u0301", u"a\u0301\u0323", true},
      {"a mark after a match that sorts before the matched mark undoes it", u"\u00E1", u"x\u00E1\u0323",
       false},
      {"a mark alone finds it under a composed letter", u"\u0301", u"caf\u00E9", true},
      {"iota subscript folds to iota", u"\u0391\u0399", u"\u1FB3", true},
      {"an iota after an iota subscript", u"\u03B1\u03B9\u03B9", u"\u03B1\u0345\u0399", true},
      {"a ligature folds to its letters", u"FFI", u"o\uFB03ce", true},
      {"a needle that begins inside the form of one unit", u"FI", u"o\uFB03ce", true},
      {"a Hangul syllable finds its decomposed letters", u"\u1100\u1161", u"\uAC00", true},
      {"a Deseret capital finds its small letter", u"\U00010400", u"\u00E9\U00010428", true},
      {"a letter beyond ASCII differs from others", u"\u00E9", u"\u00E8", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CaselessNeedle(c.needle).isFoundIn(c.text), c.found) << c.rule;
}

// Texts of units drawn from a small pool of letters whose forms are one unit, several units or marks,
// and of units the table has no form for: a needle found by matching forms as they are made must be
// found exactly where the whole caseless form of the text holds the whole caseless form of the needle.
TEST(CaselessNeedle, AgreesWithTheWholeFormsOfTextsAndNeedles) {
  // Each character here is a single code unit, so picking by index never splits one. A character
  // beyond U+FFFF would enter the texts as lone surrogate halves.
  const Text pool =
      u"aAeEfFiIsSx\u00E9\u00C9\u00DF\uFB03\u0130\u0131\u0301\u0323\u0307\u03A3\u03C2\uAC00\u1100";
  // The fixed seed gives the same texts on every run, so a failure can be repeated; adding or
  // moving a draw changes all the texts after it.
  std::mt19937 random(1);
  const auto text = [&](std::size_t longest) {
    // The length runs from 0 to longest inclusive, so empty needles and empty texts are tried too;
    // the spaces are only filler, overwritten below.
    Text out(random() % (longest + 1), u' ');
    for (char16_t& c : out) c = pool[random() % pool.size()];
    return out;
  };
  for (int round = 0; round < 2000; ++round) {
    const Text needle = text(3);
    // One needle serves ten texts, so a search that left state behind in it would show up as a
    // wrong answer in a later one.
    const CaselessNeedle caseless(needle);
    for (int each = 0; each < 10; ++each) {
      const Text haystack = text(8);
      // Searching whole forms lets a match start inside the form of one unit: U+FB03 becomes ffi,
      // where fi is found at 1.
      const bool expected = caselessForm(haystack).find(caselessForm(needle)) != Text::npos;
      ASSERT_EQ(caseless.isFoundIn(haystack), expected) << toUTF8(needle) << " in " << toUTF8(haystack);
    }
  }
}

// Pairs are written key first, while setObject takes the value first, hence the swap.
KeyValueStore storeOf(const std::vector<std::pair<Text, Text>>& entries) {
  KeyValueStore store;
  for (const auto& [key, value] : entries) store.setObject(value, key);
  return store;
}

// The keys of the rows, in row order.
std::vector<Text> rowKeys(const EntryFilter& filter, const KeyValueStore& store) {
  std::vector<Text> keys;
  // Staying below rowCount is what allows both dereferences: a row out of range gives no position,
  // and a position out of range gives no key.
  for (EntryIndex row = 0; row < filter.rowCount(store); ++row)
    keys.emplace_back(*store.ithKey(*filter.positionOfRow(store, row)));
  return keys;
}

TEST(EntryFilter, RowsAreTheMatchingEntriesInSortedOrderAndMapBothWays) {
  // The entries are given out of sorted order, so rows in sorted order cannot come from the order
  // of insertion.
  const KeyValueStore store = storeOf({{u"memsize", u"\"4096\""},
                                       {u"displayName", u"\"Build server\""},
                                       {u"ethernet0.present", u"\"TRUE\""},
                                       {u"Ethernet1.present", u"\"FALSE\""},
                                       {u"guestOS", u"\"debian12-64\""},
                                       {u"numvcpus", u"\"4\""}});
  const struct {
    const char* rule;
    Text text;
    std::vector<Text> rows;
  } cases[] = {
      {"an empty text shows every entry",
       u"",
       {u"displayName", u"ethernet0.present", u"Ethernet1.present", u"guestOS", u"memsize", u"numvcpus"}},
      {"by key, ignoring case", u"ETHERNET", {u"ethernet0.present", u"Ethernet1.present"}},
      {"by value", u"build", {u"displayName"}},
      {"by key or by value",
       u"e",
       {u"displayName", u"ethernet0.present", u"Ethernet1.present", u"guestOS", u"memsize"}},
      {"a value's quotation marks count", u"\"4", {u"memsize", u"numvcpus"}},
      {"across key and value is no match", u"memsize\"", {}},
      {"nothing matches", u"usb", {}},
  };
  // One filter goes through all the cases, so each call must replace the rows of the one before,
  // including going from some rows to none.
  EntryFilter filter;
  for (const auto& c : cases) {
    filter.filter(store, c.text);
    // Filtering depends on the text and not on the outcome: it stays true for usb, which leaves no
    // rows.
    EXPECT_EQ(filter.isFiltering(), !c.text.empty()) << c.rule;
    EXPECT_EQ(rowKeys(filter, store), c.rows) << c.rule;
    const auto rows = static_cast<EntryIndex>(c.rows.size());
    // The row count is the first row out of range; when nothing matches, that is already row 0.
    EXPECT_EQ(filter.positionOfRow(store, rows), std::nullopt) << c.rule;
    EXPECT_EQ(filter.positionOfRow(store, -1), std::nullopt) << c.rule;
    // Every entry maps to its row when shown and to nothing when filtered out.
    const auto count = static_cast<EntryIndex>(store.count());
    // With the text ETHERNET, positions 1 and 2 map to rows 0 and 1, and positions 0, 3, 4 and 5
    // map to nothing.
    for (EntryIndex position = 0; position < count; ++position) {
      const Text key(*store.ithKey(position));
      const auto shownAt = std::find(c.rows.begin(), c.rows.end(), key);
      // The second branch names the optional type because nullopt and a plain iterator difference
      // have no common type.
      const std::optional<EntryIndex> expected =
          shownAt == c.rows.end() ? std::nullopt : std::optional<EntryIndex>(shownAt - c.rows.begin());
      EXPECT_EQ(filter.rowOfPosition(store, position), expected) << c.rule << ", " << toUTF8(key);
    }
    EXPECT_EQ(filter.rowOfPosition(store, count), std::nullopt) << c.rule;
    EXPECT_EQ(filter.rowOfPosition(store, -1), std::nullopt) << c.rule;
  }
}

TEST(EntryFilter, FilteringAgainFindsTheEntriesOfTheStoreAsItIsNow) {
  KeyValueStore store = storeOf({{u"b.one", u"x"}, {u"c.two", u"y"}});
  EntryFilter filter;
  filter.filter(store, u"one");
  EXPECT_EQ(rowKeys(filter, store), (std::vector<Text>{u"b.one"}));
  store.setObject(u"x", u"a.one");    // sorts before the shown entry
  store.setObject(u"one", u"c.two");  // a value that now matches
  // The added key moves b.one from position 0 to 1, so positions found by the first call would now
  // name a.one. The key c.two does not hold the text, so it can only be shown for its value.
  filter.filter(store, u"one");
  EXPECT_EQ(rowKeys(filter, store), (std::vector<Text>{u"a.one", u"b.one", u"c.two"}));
  // An empty text brings every entry back, and row and position are then the same number.
  filter.filter(store, u"");
  EXPECT_EQ(filter.rowCount(store), 3);
  EXPECT_EQ(filter.positionOfRow(store, 2), 2);
  EXPECT_EQ(filter.rowOfPosition(store, 1), 1);
}

}  // namespace
}  // namespace trellwick
