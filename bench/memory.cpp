#include "bench/memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};

// The thread that first allocates counts every allocation at once. Other threads (a reader's crew, a
// thousand allocations each at the same time) add theirs in batches of up to kBatch bytes: counted one
// by one, the two counters shared by every thread would make the program's allocations wait on each
// other, which the program without this counting does not. The peak is then known to a few batches.
constexpr long kBatch = 256 << 10;
std::atomic<bool> firstTaken{false};
thread_local const bool countsAtOnce = !firstTaken.exchange(true);
thread_local long batched = 0;

void notePeak(std::size_t now) {
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}

void count(long bytes) {
  if (!countsAtOnce) {
    batched += bytes;
    if (batched < kBatch && batched > -kBatch) return;
    bytes = batched;
    batched = 0;
  }
  const std::size_t now = inUse.fetch_add(static_cast<std::size_t>(bytes)) + static_cast<std::size_t>(bytes);
  if (bytes > 0) notePeak(now);
}

void* allocate(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  count(static_cast<long>(malloc_usable_size(p)));
  return p;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  void* p = std::aligned_alloc(static_cast<std::size_t>(alignment),
                               (size + static_cast<std::size_t>(alignment) - 1) /
                                   static_cast<std::size_t>(alignment) * static_cast<std::size_t>(alignment));
  if (!p) throw std::bad_alloc();
  count(static_cast<long>(malloc_usable_size(p)));
  return p;
}

void release(void* p) {
  if (!p) return;
  count(-static_cast<long>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAligned(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace trellwick::bench {

std::size_t heapInUse() { return inUse.load(); }
std::size_t peakHeap() { return peak.load(); }
void resetPeakHeap() { peak.store(inUse.load()); }

}  // namespace trellwick::bench
