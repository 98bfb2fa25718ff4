// What opening a vmx file takes in memory for each byte of the file, at its peak: the file's bytes,
// which are read whole before the reader starts, plus what the reader builds of them; then, the bytes
// freed as the document frees them once the store holds all it needs, the store and what the table's
// first sort takes. Three kinds of file: 1,000,000 short settings as a real file has them, 2,000
// settings with values of 25,000 characters, and 50 MB of comments only. Each is measured in a
// fresh process, from the heap this program counts and from the kernel's resident-set high-water
// mark, which also sees what the allocator keeps around each block. The editor's estimate of a file's
// need (vmxReadingMemoryFactor) takes the largest of these with a margin.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/memory.h"
#include "bench/vmx_generator.h"
#include "model/vmx_format.h"

namespace trellwick::bench {
namespace {

std::string shortSettings() { return generateVMX(1000000); }

std::string longValues() {
  std::string text;
  const std::string value = "\"" + std::string(25000, 'v') + "\"";
  for (int i = 0; i < 2000; ++i) text += "guestinfo.blob" + std::to_string(i) + " = " + value + "\n";
  return text;
}

std::string commentsOnly() {
  std::string text;
  const std::string comment = "# " + std::string(78, 'c') + "\n";
  while (text.size() < 50000000) text += comment;
  return text;
}

// A number of kB from a line "NAME:   N kB" of /proc/self/status.
long statusKB(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(name) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
  return -1;
}

struct Need {
  double heapPerByte = 0;
  double residentPerByte = 0;
  double fileMB = 0;
};

// Reads the text that `make` gives and sorts its keys, in a child process; what that took per byte.
Need measure(std::string (*make)()) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    std::string text = make();
    const double size = static_cast<double>(text.size());
    // The high-water mark from here on: writing 5 resets it to the resident size now.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long residentBefore = statusKB("VmRSS");
    const std::size_t heapBefore = heapInUse();
    resetPeakHeap();
    {
      KeyValueStore store;
      readVMXData(text, store, [](TextView) { return true; });
      std::string().swap(text);
      store.ithKey(0);
    }
    Need need;
    need.fileMB = size / 1e6;
    need.heapPerByte = (static_cast<double>(peakHeap() - heapBefore) + size) / size;
    need.residentPerByte = (static_cast<double>(statusKB("VmHWM") - residentBefore) * 1024 + size) / size;
    (void)!write(channel[1], &need, sizeof need);
    _exit(0);
  }
  close(channel[1]);
  Need need;
  if (read(channel[0], &need, sizeof need) != sizeof need) need = {};
  close(channel[0]);
  waitpid(child, nullptr, 0);
  return need;
}

void reportNeed(benchmark::State& state, std::string (*make)()) {
  Need need;
  for (auto _ : state) need = measure(make);
  if (need.fileMB == 0) return state.SkipWithError("the measuring process failed");
  state.counters["file_MB"] = need.fileMB;
  state.counters["heap_x_file"] = need.heapPerByte;
  state.counters["resident_x_file"] = need.residentPerByte;
}

void BM_OpeningNeed_ShortSettings(benchmark::State& state) { reportNeed(state, shortSettings); }
void BM_OpeningNeed_LongValues(benchmark::State& state) { reportNeed(state, longValues); }
void BM_OpeningNeed_CommentsOnly(benchmark::State& state) { reportNeed(state, commentsOnly); }
BENCHMARK(BM_OpeningNeed_ShortSettings)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpeningNeed_LongValues)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpeningNeed_CommentsOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace trellwick::bench

BENCHMARK_MAIN();
