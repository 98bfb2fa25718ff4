// The reader at its real size limit: a text one code unit under it is read, one at it is refused with
// as too big before any string of that size is built. Needs about 2.2 GB of memory per file.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/memory.h"
#include "model/vmx_format.h"

namespace trellwick::bench {
namespace {

// `length` bytes of ASCII: a few settings, then comment lines of 1,000 characters, padded to the length.
std::string textOfLength(std::size_t length) {
  std::string text = "memsize = \"8192\"\nnumvcpus = \"4\"\n";
  const std::string comment = "#" + std::string(998, 'x') + "\n";
  text.reserve(length);
  while (text.size() + comment.size() <= length) text += comment;
  text.append(length - text.size(), '#');
  return text;
}

void readAtLength(benchmark::State& state, std::size_t length, bool expectRead) {
  const std::string text = textOfLength(length);
  for (auto _ : state) {
    KeyValueStore store;
    const std::size_t before = heapInUse();
    resetPeakHeap();
    const VMXReadResult result = readVMXData(text, store, [](TextView) { return true; });
    const std::size_t peak = peakHeap() - before;
    if (result.outcome != (expectRead ? VMXReadResult::kRead : VMXReadResult::kTooBig)) {
      state.SkipWithError("unexpected outcome at the limit");
      break;
    }
    state.counters["entries"] = static_cast<double>(store.count());
    state.counters["input_MB"] = static_cast<double>(text.size()) / 1e6;
    // Heap the read itself took, beyond the input bytes the caller already holds.
    state.counters["read_heap_MB"] = static_cast<double>(peak) / 1e6;
  }
}

void BM_ReadJustUnderTheLimit(benchmark::State& state) { readAtLength(state, kTextLengthLimit - 1, true); }
void BM_RefuseAtTheLimit(benchmark::State& state) { readAtLength(state, kTextLengthLimit, false); }

BENCHMARK(BM_ReadJustUnderTheLimit)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseAtTheLimit)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trellwick::bench

BENCHMARK_MAIN();
