#include "model/entry_filter.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace trellwick {

CaselessNeedle::CaselessNeedle(TextView needle) {
  if (isASCII(needle)) {
    form_.resize(needle.size());
    std::transform(needle.begin(), needle.end(), form_.begin(), lowerASCII);
  } else {
    form_ = caselessForm(needle);
  }
  asciiForm_ = isASCII(form_);
  borders_.assign(form_.size(), 0);
  for (std::size_t i = 1, border = 0; i < form_.size(); ++i) {
    while (border > 0 && form_[i] != form_[border]) border = borders_[border - 1];
    if (form_[i] == form_[border]) ++border;
    borders_[i] = border;
  }
  if (form_.empty()) return;
  const CaselessUnitTable& units = caselessUnitTable();
  const char16_t first = form_[0];
  for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
    const char16_t c = static_cast<char16_t>(unit);
    bool holdsFirst = false;
    if (!units.forEachUnitOfForm(c, [&](char16_t u) { holdsFirst = holdsFirst || u == first; }) || holdsFirst)
      mayBegin_[unit >> 6] |= std::uint64_t{1} << (unit & 63);
  }
}

bool CaselessNeedle::isFoundIn(TextView text) const {
  if (form_.empty()) return true;
  if (!asciiForm_) return !isASCII(text) && holdsForm(text);
  // Most texts are ASCII, and their caseless form is their letters lowered: they are compared on the
  // fly, in one pass and with no copy, since filtering walks every key and value of the store at each
  // change of the text. A match in the ASCII part before a first other unit is a match in the caseless
  // form too, as neither folding nor decomposition changes an ASCII character or its place.
  const char16_t first = form_[0];
  const std::size_t length = form_.size();
  const std::size_t size = text.size();
  for (std::size_t start = 0; start < size; ++start) {
    const char16_t c = text[start];
    if (c >= kFirstBeyondASCII) return holdsForm(text);
    if (lowerASCII(c) != first) continue;
    std::size_t matched = 1;
    while (matched < length && start + matched < size && lowerASCII(text[start + matched]) == form_[matched])
      ++matched;
    if (matched == length) return true;
  }
  return false;
}

bool CaselessNeedle::holdsForm(TextView text) const {
  const CaselessUnitTable& units = caselessUnitTable();
  const std::size_t length = form_.size();
  const std::size_t size = text.size();
  std::size_t matched = 0;
  const auto next = [&](char16_t u) {
    while (matched > 0 && form_[matched] != u) matched = borders_[matched - 1];
    if (form_[matched] == u) ++matched;
  };
  std::size_t i = 0;
  for (; i < size && matched < length; ++i) {
    if (matched == 0) {
      // With nothing matched, a unit whose form lacks the needle's first unit leaves nothing matched:
      // such units are passed over in a loop of their own.
      while (i < size && !mayBegin(text[i])) ++i;
      if (i == size) break;
    }
    const char16_t c = text[i];
    if (!units.forEachUnitOfForm(c, [&](char16_t u) {
          if (matched < length) next(u);
        }))
      return holdsWholeForm(text);
  }
  if (matched < length) return false;
  // Found; the rest of the text need only have forms here too, or the whole text's form may differ
  // from the forms one after the other (a mark after the match may move into it).
  for (; i < size; ++i)
    if (!units.forEachUnitOfForm(text[i], [](char16_t) {})) return holdsWholeForm(text);
  return true;
}

bool CaselessNeedle::holdsWholeForm(TextView text) const {
  textForm_.clear();
  textForm_ += caselessForm(text);
  return TextView(textForm_).find(form_) != TextView::npos;
}

void EntryFilter::filter(const KeyValueStore& store, TextView text) {
  positions_.clear();
  filtering_ = !text.empty();
  if (!filtering_) {
    positions_.shrink_to_fit();  // a million rows hold 4 MB that no row needs any more
    return;
  }
  const CaselessNeedle needle(text);
  EntryIndex position = 0;
  store.forEachInOrder([&](TextView key, TextView value) {
    if (needle.isFoundIn(key) || needle.isFoundIn(value)) positions_.push_back(position);
    ++position;
  });
}

EntryIndex EntryFilter::rowCount(const KeyValueStore& store) const {
  // A count of entries fits an index: a store holds fewer than 2^31 entries.
  return static_cast<EntryIndex>(filtering_ ? positions_.size() : store.count());
}

std::optional<EntryIndex> EntryFilter::positionOfRow(const KeyValueStore& store, EntryIndex row) const {
  if (row < 0 || row >= rowCount(store)) return std::nullopt;
  return filtering_ ? positions_[static_cast<std::size_t>(row)] : row;
}

std::optional<EntryIndex> EntryFilter::rowOfPosition(const KeyValueStore& store, EntryIndex position) const {
  if (position < 0) return std::nullopt;
  if (!filtering_) return position < rowCount(store) ? std::optional<EntryIndex>(position) : std::nullopt;
  const auto at = std::lower_bound(positions_.begin(), positions_.end(), position);
  if (at == positions_.end() || *at != position) return std::nullopt;
  return static_cast<EntryIndex>(at - positions_.begin());
}

}  // namespace trellwick
