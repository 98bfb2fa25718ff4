#include "model/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace trellwick {

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;
// Smaller blocks keep the ordinary heap: a large page for them would mostly hold nothing.
constexpr std::size_t kLargeBlock = 2 * kLargePage;

std::size_t roundedToLargePages(std::size_t bytes) {
  return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

}  // namespace

void* allocateLargeBlock(std::size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  const std::size_t size = roundedToLargePages(bytes);
  void* block = ::operator new(size, std::align_val_t(kLargePage));
  // Only advice: where the system has no large pages to give, the block keeps small ones.
  ::madvise(block, size, MADV_HUGEPAGE);
  return block;
}

void adviseLargePages(void* block, std::size_t bytes) noexcept {
  if (bytes < kLargeBlock) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(block) + kLargePage - 1) / kLargePage * kLargePage;
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) / kLargePage * kLargePage;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void releaseLargeBlock(void* block, std::size_t bytes) noexcept {
  if (bytes < kLargeBlock)
    ::operator delete(block);
  else
    ::operator delete(block, std::align_val_t(kLargePage));
}

}  // namespace trellwick
