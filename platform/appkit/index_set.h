#pragma once

// A set of row indexes, held as its runs of consecutive indexes: every other row of a million is half
// a million runs of eight bytes each, and a selection of every row is one run, however many rows it
// holds. Iterating it gives each index, ascending, as a std::set<int> would.

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace trellwick {

class IndexSet {
 public:
  // Indexes first to last, both in.
  struct Run {
    int first;
    int last;
    friend bool operator==(const Run&, const Run&) = default;
  };

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = int;
    using difference_type = std::ptrdiff_t;
    using pointer = const int*;
    using reference = const int&;

    const_iterator() = default;
    const int& operator*() const { return index_; }
    const_iterator& operator++() {
      if (index_ < run_->last) {
        ++index_;
      } else if (++run_ != end_) {
        index_ = run_->first;
      } else {
        index_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.run_ == b.run_ && a.index_ == b.index_;
    }

   private:
    friend class IndexSet;
    const_iterator(const Run* run, const Run* end)
        : run_(run), end_(end), index_(run != end ? run->first : 0) {}
    const Run* run_ = nullptr;
    const Run* end_ = nullptr;
    int index_ = 0;
  };
  using iterator = const_iterator;
  using value_type = int;

  IndexSet() = default;
  IndexSet(std::initializer_list<int> indexes) {
    for (int index : indexes) insert(index);
  }
  // The indexes first to last; none when last is below first.
  static IndexSet ofRange(int first, int last) {
    IndexSet set;
    set.insertRange(first, last);
    return set;
  }

  const_iterator begin() const { return {runs_.data(), runs_.data() + runs_.size()}; }
  const_iterator end() const { return {runs_.data() + runs_.size(), runs_.data() + runs_.size()}; }

  bool empty() const { return runs_.empty(); }
  std::size_t size() const { return count_; }
  // The lowest and the highest index; the set must not be empty.
  int first() const { return runs_.front().first; }
  int last() const { return runs_.back().last; }
  bool contains(int index) const;
  std::size_t count(int index) const { return contains(index) ? 1 : 0; }
  // The runs, ascending, none touching the next.
  const std::vector<Run>& runs() const { return runs_; }

  void insert(int index) { insertRange(index, index); }
  // As std::set's insert with a hint: quickest at the end.
  void insert(const_iterator, int index) { insert(index); }
  void insertRange(int first, int last);
  void erase(int index) { eraseRange(index, index); }
  void eraseRange(int first, int last);
  void clear() {
    runs_.clear();
    count_ = 0;
  }

  // Each index of both, of this one and not `other`, or of just one of them.
  IndexSet unitedWith(const IndexSet& other) const;
  IndexSet without(const IndexSet& other) const;
  IndexSet toggledBy(const IndexSet& other) const;
  // The indexes below `limit`.
  IndexSet below(int limit) const;

  // This set of rows once the rows at `inserted` (their indexes once inserted) have come: every index
  // moves past the rows inserted at or below it, and no inserted row is in the set.
  IndexSet afterInserting(const IndexSet& inserted) const;
  // Once the rows at `removed` (their indexes before) have gone: those rows leave the set and every
  // other index moves down by the rows removed below it.
  IndexSet afterRemoving(const IndexSet& removed) const;

  friend bool operator==(const IndexSet& a, const IndexSet& b) { return a.runs_ == b.runs_; }

 private:
  // Appends the run, joining it to the last when they touch; runs must come ascending.
  void append(int first, int last);

  std::vector<Run> runs_;
  std::size_t count_ = 0;
};

inline IndexSet indexSetWithIndex(int index) { return IndexSet{index}; }

}  // namespace trellwick
