#pragma once

// Storage for the store's arrays that grow with the file: its entries, table, order and text. Blocks
// of several megabytes are laid out on the system's large pages where it offers them, so that walking
// them randomly, as hashing and sorting do, does not miss the address cache on nearly every step, and
// filling them takes one page fault for each large page instead of one for every small one.

#include <cstddef>

namespace trellwick {

// A block of `bytes`, aligned for any type; released by releaseLargeBlock with the same size.
void* allocateLargeBlock(std::size_t bytes);
void releaseLargeBlock(void* block, std::size_t bytes) noexcept;

// Asks for large pages for the whole large pages inside `bytes` at `block`, memory that no page of
// has been touched yet, such as a string just reserved.
void adviseLargePages(void* block, std::size_t bytes) noexcept;

// The standard allocator interface over allocateLargeBlock, for std::vector.
template <typename T>
struct LargeBlockAllocator {
  using value_type = T;

  LargeBlockAllocator() = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(allocateLargeBlock(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) noexcept { releaseLargeBlock(block, n * sizeof(T)); }

  template <typename U>
  bool operator==(const LargeBlockAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace trellwick
