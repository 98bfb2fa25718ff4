// Reading, writing, walking the sorted order of generated vmx files, and filtering their entries.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bench/colliding_keys.h"
#include "bench/memory.h"
#include "bench/vmx_generator.h"
#include "model/entry_filter.h"
#include "model/vmx_format.h"

namespace trellwick::bench {
namespace {

bool ignoreEveryLine(TextView) { return true; }

const std::string& fileOf(std::size_t entries) {
  static std::unordered_map<std::size_t, std::string> files;
  auto found = files.find(entries);
  if (found == files.end()) found = files.emplace(entries, generateVMX(entries)).first;
  return found->second;
}

KeyValueStore storeOf(std::size_t entries) {
  KeyValueStore store;
  readVMXData(fileOf(entries), store, ignoreEveryLine);
  return store;
}

// Adding and removing a key throws the kept order away, so the next walk sorts again.
void forgetOrder(KeyValueStore& store) {
  store.setObject(u"", u"~");
  store.removeObjectForKey(u"~");
}

void BM_Read(benchmark::State& state) {
  const std::string& file = fileOf(static_cast<std::size_t>(state.range(0)));
  std::size_t peakRatioBytes = 0;
  for (auto _ : state) {
    KeyValueStore store;
    const std::size_t before = heapInUse();
    resetPeakHeap();
    benchmark::DoNotOptimize(readVMXData(file, store, ignoreEveryLine));
    peakRatioBytes = std::max(peakRatioBytes, peakHeap() - before);
    state.PauseTiming();
    store = KeyValueStore();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  // Peak memory while reading, the file's bytes included, as a multiple of the file's size.
  state.counters["peak_x_file"] =
      static_cast<double>(file.size() + peakRatioBytes) / static_cast<double>(file.size());
}
BENCHMARK(BM_Read)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Keys made to collide in an unkeyed multiply-and-fold hash (range 1 set), or keys of the same shape
// that do not: the two should cost the same.
void BM_ReadCraftedKeys(benchmark::State& state) {
  const std::string file =
      generateKeysCollidingInUnkeyedHash(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    KeyValueStore store;
    benchmark::DoNotOptimize(readVMXData(file, store, ignoreEveryLine));
    state.PauseTiming();
    store = KeyValueStore();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_ReadCraftedKeys)->Args({100000, 1})->Args({100000, 0})->Unit(benchmark::kMillisecond);

// The floor: split the same bytes into lines and put trimmed key/value views into a hash map.
void BM_ReferenceSplitIntoHashMap(benchmark::State& state) {
  const std::string& file = fileOf(static_cast<std::size_t>(state.range(0)));
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  for (auto _ : state) {
    std::unordered_map<std::string_view, std::string_view> map;
    std::string_view rest = file;
    while (!rest.empty()) {
      const std::size_t end = rest.find_first_of("\r\n");
      const std::string_view line = trim(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      if (line.empty() || line.front() == '#') continue;
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      map[trim(line.substr(0, equals))] = trim(line.substr(equals + 1));
    }
    benchmark::DoNotOptimize(map.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReferenceSplitIntoHashMap)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  KeyValueStore store = storeOf(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    forgetOrder(store);  // the sort is part of every write measured
    state.ResumeTiming();
    const std::string data = vmxData(store);
    bytes = data.size();
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Write)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_IthKeyWalk(benchmark::State& state) {
  KeyValueStore store = storeOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    forgetOrder(store);
    state.ResumeTiming();
    const auto n = static_cast<std::int64_t>(store.count());
    for (std::int64_t i = 0; i < n; ++i) benchmark::DoNotOptimize(store.ithKey(i));
  }
}
BENCHMARK(BM_IthKeyWalk)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The walk as it would be with no kept order: every position sorts all keys afresh.
void BM_NaiveIthKeyWalk(benchmark::State& state) {
  KeyValueStore store = storeOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const auto n = static_cast<std::int64_t>(store.count());
    for (std::int64_t i = 0; i < n; ++i) {
      std::vector<Text> keys = store.allKeys();
      std::sort(keys.begin(), keys.end(), [](const Text& a, const Text& b) {
        const int byCase = caseInsensitiveCompare(a, b);
        return byCase != 0 ? byCase < 0 : a < b;
      });
      benchmark::DoNotOptimize(keys[static_cast<std::size_t>(i)]);
    }
  }
}
BENCHMARK(BM_NaiveIthKeyWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Filtering 1,000,000 entries by a text, the store's order already sorted: the part of a key press in
// the filter field that does not depend on Qt. Range: 0 a text that nearly every entry holds, 1 one
// that none holds (every key and value read to its end), 2 one that a few hold.
void BM_FilterEntries(benchmark::State& state) {
  static const Text texts[] = {u"e", u"q", u"generatedaddress"};
  const Text& text = texts[state.range(0)];
  const KeyValueStore store = storeOf(1000000);
  store.ithKey(0);  // sorts
  EntryFilter filter;
  for (auto _ : state) {
    filter.filter(store, text);
    benchmark::DoNotOptimize(filter.rowCount(store));
  }
  state.SetLabel(toUTF8(text));
  state.counters["rows"] = static_cast<double>(filter.rowCount(store));
}
BENCHMARK(BM_FilterEntries)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trellwick::bench

BENCHMARK_MAIN();
