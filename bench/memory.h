#pragma once

#include <cstddef>

namespace trellwick::bench {

// Heap bytes in use and the most in use since the last resetPeakHeap(), counted by this program's
// replacement of the global operator new and delete.
std::size_t heapInUse();
std::size_t peakHeap();
void resetPeakHeap();

}  // namespace trellwick::bench
