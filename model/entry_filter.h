#pragma once

// Filtering the entries of a store by a text that the user types: an entry passes when its key or its
// value contains the text, ignoring letter case. The entries that pass keep the store's sorted order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/key_value_store.h"
#include "platform/foundation/text.h"

namespace trellwick {

// A text to look for, ignoring letter case. Containment is judged on caseless forms (caselessForm:
// case folding and canonical decomposition, the basis of caseInsensitiveCompare), so "É" finds both
// the composed and the decomposed "é", "ss" finds "ß", and a needle without accents also finds its
// letters under accents, since the decomposed "é" holds an "e".
class CaselessNeedle {
 public:
  explicit CaselessNeedle(TextView needle);

  bool empty() const { return form_.empty(); }

  // True when `text` contains the needle, ignoring letter case. Every text contains the empty needle.
  bool isFoundIn(TextView text) const;

 private:
  // Whether the caseless form of `text` holds the needle's. The form is matched as it is made, unit by
  // unit from caselessUnitTable(), with no copy; only a text that has a unit without a form there has
  // its form made whole, through ICU.
  bool holdsForm(TextView text) const;
  // The same, the text's form made whole through ICU.
  bool holdsWholeForm(TextView text) const;

  // Whether a match can begin in the form of `c`: its form holds the needle's first unit, or it has no
  // form in caselessUnitTable(). Between matches, every other unit is passed over at one lookup.
  bool mayBegin(char16_t c) const { return (mayBegin_[c >> 6] >> (c & 63)) & 1; }

  Text form_;
  bool asciiForm_;  // an ASCII text, whose caseless form is itself lowered, can hold only an ASCII form
  // For each length of a partial match of form_, the length of its longest proper border: how much of
  // the match still stands when the next unit does not continue it.
  std::vector<std::size_t> borders_;
  std::array<std::uint64_t, 0x10000 / 64> mayBegin_{};  // a bit for each code unit, 8 KB
  mutable Text textForm_;  // the form of the last text made whole, its room kept for the next
};

// The rows of a table of a store's entries, filtered by a text. Without a text every entry is a row
// and row i is position i of the store's sorted order (ithKey); with one, the rows are the positions of
// the entries that contain it, ascending. The positions are those of the store at the last call of
// filter(): they name the right entries only until the store gains or loses one.
class EntryFilter {
 public:
  // Finds the entries of `store` that contain `text`, walking every entry once; an empty text finds
  // them all without walking any.
  void filter(const KeyValueStore& store, TextView text);

  // True when the last filter() had a text.
  bool isFiltering() const { return filtering_; }

  // The number of rows, `store` being the one last filtered.
  EntryIndex rowCount(const KeyValueStore& store) const;

  // The store position shown at `row`, or nothing outside 0 to rowCount - 1.
  std::optional<EntryIndex> positionOfRow(const KeyValueStore& store, EntryIndex row) const;

  // The row that shows store position `position`, or nothing when that entry is filtered out or
  // outside the store.
  std::optional<EntryIndex> rowOfPosition(const KeyValueStore& store, EntryIndex position) const;

 private:
  bool filtering_ = false;
  std::vector<EntryIndex> positions_;  // ascending; empty unless filtering
};

}  // namespace trellwick
