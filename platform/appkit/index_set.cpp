#include "platform/appkit/index_set.h"

#include <algorithm>
#include <cstdint>

namespace trellwick {
namespace {

std::size_t lengthOf(const IndexSet::Run& run) { return static_cast<std::size_t>(run.last - run.first) + 1; }

// The runs of the indexes for which keep(in a, in b) holds: one walk over the bounds of both, each run
// taken as the half-open stretch [first, last + 1).
template <typename Keep>
std::vector<IndexSet::Run> combine(const std::vector<IndexSet::Run>& a, const std::vector<IndexSet::Run>& b,
                                   Keep keep) {
  std::vector<IndexSet::Run> out;
  out.reserve(a.size() + b.size());
  std::size_t i = 0, j = 0;
  bool inA = false, inB = false, kept = false;
  std::int64_t start = 0;
  // The next bound of each list: a run's first while outside it, one past its last while inside.
  const auto boundOf = [](const std::vector<IndexSet::Run>& runs, std::size_t at, bool inside) {
    if (at >= runs.size()) return INT64_MAX;
    return inside ? static_cast<std::int64_t>(runs[at].last) + 1 : static_cast<std::int64_t>(runs[at].first);
  };
  for (;;) {
    const std::int64_t nextA = boundOf(a, i, inA), nextB = boundOf(b, j, inB);
    const std::int64_t at = std::min(nextA, nextB);
    if (at == INT64_MAX) break;
    if (nextA == at) {
      if (inA) ++i;
      inA = !inA;
    }
    if (nextB == at) {
      if (inB) ++j;
      inB = !inB;
    }
    const bool nowKept = keep(inA, inB);
    if (nowKept == kept) continue;
    if (nowKept)
      start = at;
    else
      out.push_back({static_cast<int>(start), static_cast<int>(at - 1)});
    kept = nowKept;
  }
  return out;
}

std::size_t countOf(const std::vector<IndexSet::Run>& runs) {
  std::size_t count = 0;
  for (const IndexSet::Run& run : runs) count += lengthOf(run);
  return count;
}

}  // namespace

bool IndexSet::contains(int index) const {
  // The last run that begins at or before the index.
  auto at = std::upper_bound(runs_.begin(), runs_.end(), index,
                             [](int value, const Run& run) { return value < run.first; });
  return at != runs_.begin() && std::prev(at)->last >= index;
}

void IndexSet::append(int first, int last) {
  if (!runs_.empty() && runs_.back().last + 1 >= first) {
    count_ -= lengthOf(runs_.back());
    runs_.back().last = std::max(runs_.back().last, last);
  } else {
    runs_.push_back({first, last});
  }
  count_ += lengthOf(runs_.back());
}

void IndexSet::insertRange(int first, int last) {
  if (last < first) return;
  // Past the last run, as when indexes come ascending.
  if (runs_.empty() || first > runs_.back().last) return append(first, last);
  // The runs that overlap or touch first to last give way to one.
  auto from = std::lower_bound(runs_.begin(), runs_.end(), first, [](const Run& run, int value) {
    return static_cast<std::int64_t>(run.last) + 1 < value;
  });
  auto to = std::upper_bound(from, runs_.end(), last, [](int value, const Run& run) {
    return static_cast<std::int64_t>(value) + 1 < run.first;
  });
  Run joined{first, last};
  for (auto at = from; at != to; ++at) {
    joined.first = std::min(joined.first, at->first);
    joined.last = std::max(joined.last, at->last);
    count_ -= lengthOf(*at);
  }
  count_ += lengthOf(joined);
  if (from == to) {
    runs_.insert(from, joined);
  } else {
    *from = joined;
    runs_.erase(from + 1, to);
  }
}

void IndexSet::eraseRange(int first, int last) {
  if (last < first || runs_.empty()) return;
  auto from = std::lower_bound(runs_.begin(), runs_.end(), first,
                               [](const Run& run, int value) { return run.last < value; });
  auto to =
      std::upper_bound(from, runs_.end(), last, [](int value, const Run& run) { return value < run.first; });
  if (from == to) return;
  std::vector<Run> kept;
  if (from->first < first) kept.push_back({from->first, first - 1});
  if (std::prev(to)->last > last) kept.push_back({last + 1, std::prev(to)->last});
  for (auto at = from; at != to; ++at) count_ -= lengthOf(*at);
  for (const Run& run : kept) count_ += lengthOf(run);
  const auto at = runs_.erase(from, to);
  runs_.insert(at, kept.begin(), kept.end());
}

IndexSet IndexSet::unitedWith(const IndexSet& other) const {
  if (other.empty()) return *this;
  if (empty()) return other;
  IndexSet out;
  out.runs_ = combine(runs_, other.runs_, [](bool a, bool b) { return a || b; });
  out.count_ = countOf(out.runs_);
  return out;
}

IndexSet IndexSet::without(const IndexSet& other) const {
  if (other.empty() || empty()) return *this;
  IndexSet out;
  out.runs_ = combine(runs_, other.runs_, [](bool a, bool b) { return a && !b; });
  out.count_ = countOf(out.runs_);
  return out;
}

IndexSet IndexSet::toggledBy(const IndexSet& other) const {
  if (other.empty()) return *this;
  if (empty()) return other;
  IndexSet out;
  out.runs_ = combine(runs_, other.runs_, [](bool a, bool b) { return a != b; });
  out.count_ = countOf(out.runs_);
  return out;
}

IndexSet IndexSet::below(int limit) const {
  if (empty() || last() < limit) return *this;
  IndexSet out;
  for (const Run& run : runs_) {
    if (run.first >= limit) break;
    out.append(run.first, std::min(run.last, limit - 1));
  }
  return out;
}

IndexSet IndexSet::afterInserting(const IndexSet& inserted) const {
  if (inserted.empty() || empty()) return *this;
  IndexSet out;
  out.runs_.reserve(runs_.size() + inserted.runs_.size());
  const std::vector<Run>& gaps = inserted.runs_;
  std::size_t next = 0;    // the first inserted run not yet passed
  std::int64_t shift = 0;  // the inserted rows passed so far
  for (const Run& run : runs_) {
    // Each stretch of the run goes as far as the next inserted run, which pushes the rest past it.
    std::int64_t from = run.first;
    while (from <= run.last) {
      std::int64_t moved = from + shift;
      while (next < gaps.size() && gaps[next].first <= moved) {
        shift += static_cast<std::int64_t>(lengthOf(gaps[next]));
        moved = from + shift;
        ++next;
      }
      std::int64_t to = run.last;
      if (next < gaps.size()) to = std::min<std::int64_t>(to, from + (gaps[next].first - moved) - 1);
      out.append(static_cast<int>(moved), static_cast<int>(to + shift));
      from = to + 1;
    }
  }
  return out;
}

IndexSet IndexSet::afterRemoving(const IndexSet& removed) const {
  if (removed.empty() || empty()) return *this;
  const IndexSet kept = without(removed);
  IndexSet out;
  out.runs_.reserve(kept.runs_.size());
  const std::vector<Run>& gone = removed.runs_;
  std::size_t next = 0;    // the first removed run above the runs met so far
  std::int64_t shift = 0;  // the rows removed below them
  for (const Run& run : kept.runs_) {
    // No kept run overlaps a removed one: each lies wholly above or below it.
    while (next < gone.size() && gone[next].last < run.first)
      shift += static_cast<std::int64_t>(lengthOf(gone[next++]));
    out.append(static_cast<int>(run.first - shift), static_cast<int>(run.last - shift));
  }
  return out;
}

}  // namespace trellwick
