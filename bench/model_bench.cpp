// Reading, writing, walking the sorted order of generated vmx files, and filtering their entries.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/colliding_keys.h"
#include "bench/memory.h"
#include "bench/vmx_generator.h"
#include "model/entry_filter.h"
#include "model/keys_read_as_one.h"
#include "model/setting_problems.h"
#include "model/settings_catalogue.h"
#include "model/vmx_format.h"
#include "platform/foundation/text.h"

namespace trellwick::bench {
namespace {

bool ignoreEveryLine(TextView) { return true; }

// The generated file of `entries` settings, its keys and values mostly beyond ASCII where asked.
const std::string& fileOf(std::size_t entries, bool beyondASCII = false) {
  static std::unordered_map<std::size_t, std::string> files[2];
  auto& made = files[beyondASCII ? 1 : 0];
  auto found = made.find(entries);
  if (found == made.end())
    found = made.emplace(entries, beyondASCII ? generateVMXBeyondASCII(entries) : generateVMX(entries)).first;
  return found->second;
}

// The file of generateVMXBeyondASCII(entries), made once.
const std::string& fileBeyondASCIIOf(std::size_t entries) { return fileOf(entries, true); }

KeyValueStore storeOf(std::size_t entries) {
  KeyValueStore store;
  readVMXData(fileOf(entries), store, ignoreEveryLine);
  return store;
}

// A store fresh from reading has not sorted its order yet; the next walk sorts it.
void rereadUnsorted(KeyValueStore& store, std::size_t entries) {
  store = KeyValueStore();
  readVMXData(fileOf(entries), store, ignoreEveryLine);
}

// Reads `file` at each iteration; sets the bytes processed and the counter peak_x_file: the peak
// memory while reading, the file's bytes included, as a multiple of the file's size.
void readMeasuringPeak(benchmark::State& state, const std::string& file) {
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
  state.counters["peak_x_file"] =
      static_cast<double>(file.size() + peakRatioBytes) / static_cast<double>(file.size());
}

// The read of a generated file; range 1 set, of the one whose keys and values are mostly beyond ASCII.
// In real time, as the read runs on every core it may: bytes per second then compare with the floor's.
void BM_Read(benchmark::State& state) {
  const std::string& file = fileOf(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  readMeasuringPeak(state, file);
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_Read)
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same generated file, 100,000 settings, as the forms a host may write it in: 0 UTF-8; 1 with a
// byte beyond ASCII in windows-1252, and 2 in Shift_JIS, both so declared (8-bit sets, read line by
// line); 3 in UTF-16 with its byte order mark (decoded whole, then divided into lines).
void BM_ReadDeclared(benchmark::State& state) {
  static const std::array<std::string, 4> files = [] {
    const std::string utf8 = generateVMX(100000);
    const std::string body = utf8.substr(utf8.find('\n', utf8.find('\n') + 1) + 1);  // past its declaration
    std::string utf16 = "\xFF\xFE";
    for (const char16_t unit : fromUTF8(utf8))
      utf16 += std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return std::array<std::string, 4>{utf8, ".encoding = \"windows-1252\"\nname = \"Caf\xE9\"\n" + body,
                                      ".encoding = \"Shift_JIS\"\nname = \"\x93\xFA\"\n" + body, utf16};
  }();
  readMeasuringPeak(state, files[static_cast<std::size_t>(state.range(0))]);
}
BENCHMARK(BM_ReadDeclared)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The reader's passes over the bytes of a generated file of 1,000,000 settings, each on one thread
// and alone: 0 the UTF-8 check that counts the units (utf8DecodedLength), 1 the decoding (decodeUTF8);
// range 1 set, of the file mostly beyond ASCII.
void BM_UTF8Pass(benchmark::State& state) {
  const std::string& file = fileOf(1000000, state.range(1) != 0);
  std::vector<char16_t> out(state.range(0) == 1 ? file.size() : 0);
  for (auto _ : state) {
    if (state.range(0) == 0)
      benchmark::DoNotOptimize(utf8DecodedLength(file));
    else
      benchmark::DoNotOptimize(decodeUTF8(file, out.data()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_UTF8Pass)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// A file of n lines that each declare a set, one that fails on the file's last byte: 0 the same label
// on every line, 1 the set's labels in every letter case in turn. Each set is decoded once, so the
// time grows with n as the bytes do, not as n times the bytes.
void BM_ReadManyFailingDeclarations(benchmark::State& state) {
  const auto lines = static_cast<int>(state.range(0));
  std::string file;
  const std::string label = "shift_jis";
  for (int i = 0; i < lines; ++i) {
    std::string spelled = label;
    if (state.range(1) != 0)
      for (std::size_t b = 0; b < spelled.size(); ++b)
        if ((i >> b) & 1)
          spelled[b] = static_cast<char>(std::toupper(static_cast<unsigned char>(spelled[b])));
    file += ".encoding = \"" + spelled + "\"\n";
  }
  file += "x = \x81";
  for (auto _ : state) {
    KeyValueStore store;
    benchmark::DoNotOptimize(readVMXData(file, store, ignoreEveryLine));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadManyFailingDeclarations)
    ->ArgsProduct({{1000, 16000, 64000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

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

// The floor: split the same bytes into lines and put trimmed key/value views into a hash map, one
// without room made for the entries (range 1 of 0), one with room for every line made first.
void BM_ReferenceSplitIntoHashMap(benchmark::State& state) {
  const std::string& file = fileOf(static_cast<std::size_t>(state.range(0)));
  const bool reserved = state.range(1) != 0;
  const auto lines = static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n') + 1);
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  for (auto _ : state) {
    std::unordered_map<std::string_view, std::string_view> map;
    if (reserved) map.reserve(lines);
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
BENCHMARK(BM_ReferenceSplitIntoHashMap)
    ->ArgsProduct({{1000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The honest floor: the least a reader must do with the bytes, beside which every speed figure of the
// reader stands. Lines found with memchr for LF (a CR before it, or alone, ends a line as well),
// trimmed views of key and value, their indices put into an open-addressing table reserved for every
// line, a later line of a key replacing an earlier one; nothing decoded, nothing copied.
void plainSplitFloor(benchmark::State& state, const std::string& file) {
  struct Entry {
    std::string_view key;
    std::string_view value;
  };
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto trim = [&blank](std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
  };
  const auto lines = static_cast<std::size_t>(std::count(file.begin(), file.end(), '\n') + 1);
  std::size_t slots = 1;
  while (slots < 2 * lines) slots *= 2;
  for (auto _ : state) {
    std::vector<Entry> entries;
    entries.reserve(lines);
    std::vector<std::uint32_t> table(slots, UINT32_MAX);
    const auto add = [&](std::string_view key, std::string_view value) {
      std::uint64_t hash = 14695981039346656037ull;
      for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
      for (std::size_t slot = hash & (slots - 1);; slot = (slot + 1) & (slots - 1)) {
        if (table[slot] == UINT32_MAX) {
          table[slot] = static_cast<std::uint32_t>(entries.size());
          entries.push_back({key, value});
          return;
        }
        if (entries[table[slot]].key == key) {
          entries[table[slot]].value = value;
          return;
        }
      }
    };
    const char* at = file.data();
    const char* const end = file.data() + file.size();
    while (at < end) {
      const auto* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      const char* lineEnd = lf ? lf : end;
      std::string_view line(at, static_cast<std::size_t>(lineEnd - at));
      at = lf ? lf + 1 : end;
      // A CR alone ends a line too: such lines are split where they stand (rare; most files end lines
      // with LF alone or CR LF).
      for (std::size_t cr; (cr = line.find('\r')) != std::string_view::npos && cr + 1 < line.size();) {
        const std::string_view part = trim(line.substr(0, cr));
        line.remove_prefix(cr + 1);
        if (part.empty() || part.front() == '#') continue;
        if (const std::size_t equals = part.find('='); equals != std::string_view::npos)
          add(trim(part.substr(0, equals)), trim(part.substr(equals + 1)));
      }
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      line = trim(line);
      if (line.empty() || line.front() == '#') continue;
      const std::size_t equals = line.find('=');
      if (equals != std::string_view::npos) add(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
    }
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
void BM_PlainSplitFloor(benchmark::State& state) {
  plainSplitFloor(state, fileOf(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_PlainSplitFloor)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// The floor over the bytes of the file beyond ASCII (generateVMXBeyondASCII), beside which its write stands.
void BM_PlainSplitFloorBeyondASCII(benchmark::State& state) {
  plainSplitFloor(state, fileBeyondASCIIOf(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_PlainSplitFloorBeyondASCII)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Reading 50 MB of lines that hold no setting: blank lines (arg 0) or comments (arg 1). The store's
// table is sized by settings, not lines, so such a file costs about nothing beyond its bytes: the
// counters give the peak heap and the resident memory the read added, in bytes per byte of file.
void BM_ReadNoSettings(benchmark::State& state) {
  const std::string line =
      state.range(0) == 0 ? std::string("\n") : std::string("# a remark on the machine\n");
  std::string data;
  data.reserve(50u << 20);
  while (data.size() + line.size() <= (50u << 20)) data += line;
  const auto resident = [] {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long residentPages = 0;
    if (statm) {
      if (std::fscanf(statm, "%ld %ld", &pages, &residentPages) != 2) residentPages = 0;
      std::fclose(statm);
    }
    return static_cast<double>(residentPages) * 4096;
  };
  double peak = 0;
  double added = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    const double residentBefore = resident();
    resetPeakHeap();
    KeyValueStore store;
    readVMXData(data, store, [](TextView) { return true; });
    peak = std::max(peak, static_cast<double>(peakHeap() - before));
    added = std::max(added, resident() - residentBefore);
    benchmark::DoNotOptimize(store.count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.counters["peak_heap_per_byte"] = peak / static_cast<double>(data.size());
  state.counters["resident_added_per_byte"] = added / static_cast<double>(data.size());
}
BENCHMARK(BM_ReadNoSettings)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The look at a whole store for two keys that differ only in letter case, as a window makes it on
// open: one pass over the sorted keys of a generated file, which holds no such pair.
void BM_FirstKeysReadAsOne(benchmark::State& state) {
  KeyValueStore store;
  readVMXData(fileOf(static_cast<std::size_t>(state.range(0))), store, [](TextView) { return true; });
  store.ithKey(0);  // sorted, as the window's table has it by then
  for (auto _ : state) benchmark::DoNotOptimize(firstKeysReadAsOne(store));
}
BENCHMARK(BM_FirstKeysReadAsOne)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The problems of a generated file's store with the built-in catalogue, found whole as on open (no file
// is looked for); then those of one entry changed, as after an edit.
void BM_FindAllProblems(benchmark::State& state) {
  KeyValueStore store;
  readVMXData(fileOf(static_cast<std::size_t>(state.range(0))), store, [](TextView) { return true; });
  store.ithKey(0);
  ProblemList list(store, SettingsCatalogue::builtIn());
  for (auto _ : state) list.findAll();
  state.counters["problems"] = static_cast<double>(list.problems().size());
}
BENCHMARK(BM_FindAllProblems)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The worst case for the look for slips: as many keys as the argument, each of a shape of its own
// (letters, no digits) that the catalogue does not know, none a problem.
void BM_FindAllProblemsOfUnknownShapes(benchmark::State& state) {
  KeyValueStore store;
  std::string file;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    std::string key = "custom.";
    for (std::int64_t n = i; n > 0 || key.size() == 7; n /= 26) key += static_cast<char>('a' + n % 26);
    file += key + " = \"1\"\n";
  }
  readVMXData(file, store, [](TextView) { return true; });
  store.ithKey(0);
  ProblemList list(store, SettingsCatalogue::builtIn());
  for (auto _ : state) list.findAll();
  state.counters["problems"] = static_cast<double>(list.problems().size());
}
BENCHMARK(BM_FindAllProblemsOfUnknownShapes)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ProblemsOfOneChange(benchmark::State& state) {
  KeyValueStore store;
  readVMXData(fileOf(static_cast<std::size_t>(state.range(0))), store, [](TextView) { return true; });
  ProblemList list(store, SettingsCatalogue::builtIn());
  list.findAll();
  const Text key = Text(*store.ithKey(static_cast<EntryIndex>(store.count() / 2)));
  bool quoted = false;
  for (auto _ : state) {
    store.setObject(quoted ? u"\"1\"" : u"1", key);
    quoted = !quoted;
    list.entriesChanged({TextView(key)});
  }
  state.counters["problems"] = static_cast<double>(list.problems().size());
}
BENCHMARK(BM_ProblemsOfOneChange)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The write of a store just read from `file`: the sort is part of every write measured. Timed by the
// clock on the wall, as the write spreads over the cores.
void writeJustRead(benchmark::State& state, const std::string& file) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    KeyValueStore store;
    readVMXData(file, store, ignoreEveryLine);
    state.ResumeTiming();
    const std::string data = vmxData(store);
    bytes = data.size();
    benchmark::DoNotOptimize(data.data());
    state.PauseTiming();
    store = KeyValueStore();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
void BM_Write(benchmark::State& state) { writeJustRead(state, fileOf(static_cast<std::size_t>(state.range(0)))); }
BENCHMARK(BM_Write)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_WriteBeyondASCII(benchmark::State& state) {
  writeJustRead(state, fileBeyondASCIIOf(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_WriteBeyondASCII)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The write of a store whose order is sorted and kept, as every save after the window has shown it.
void writeKeptOrder(benchmark::State& state, const std::string& file) {
  KeyValueStore store;
  readVMXData(file, store, ignoreEveryLine);
  benchmark::DoNotOptimize(store.ithKey(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string data = vmxData(store);
    bytes = data.size();
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
void BM_WriteKeptOrder(benchmark::State& state) {
  writeKeptOrder(state, fileOf(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_WriteKeptOrder)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_WriteKeptOrderBeyondASCII(benchmark::State& state) {
  writeKeptOrder(state, fileBeyondASCIIOf(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_WriteKeptOrderBeyondASCII)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The write of a save: the order kept, each interval of the text told to a listener, as the
// document's progress panel is.
void BM_WriteKeptOrderTellingProgress(benchmark::State& state) {
  KeyValueStore store = storeOf(static_cast<std::size_t>(state.range(0)));
  benchmark::DoNotOptimize(store.ithKey(0));
  std::size_t bytes = 0;
  std::uint64_t told = 0;
  for (auto _ : state) {
    const std::string data = vmxData(store, [&told](std::uint64_t done, std::uint64_t) { told += done; });
    bytes = data.size();
    benchmark::DoNotOptimize(data.data());
  }
  benchmark::DoNotOptimize(told);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteKeptOrderTellingProgress)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Every position of a store just read, the sort included.
void BM_IthKeyWalk(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  KeyValueStore store = storeOf(entries);
  for (auto _ : state) {
    state.PauseTiming();
    rereadUnsorted(store, entries);
    state.ResumeTiming();
    const auto n = static_cast<EntryIndex>(store.count());
    for (EntryIndex i = 0; i < n; ++i) benchmark::DoNotOptimize(store.ithKey(i));
  }
}
BENCHMARK(BM_IthKeyWalk)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One edit of a store whose order is kept, as the window keeps it: an added key (range 0), a replaced
// value (1), a removed key (2); each is undone, unmeasured, before the next.
void BM_EditKeptOrder(benchmark::State& state) {
  KeyValueStore store = storeOf(static_cast<std::size_t>(state.range(0)));
  benchmark::DoNotOptimize(store.ithKey(0));
  const Text present(*store.ithKey(static_cast<EntryIndex>(store.count() / 2)));
  const Text presentValue(*store.objectForKey(present));
  for (auto _ : state) {
    switch (state.range(1)) {
      case 0:
        store.setObject(u"\"TRUE\"", u"ethernet5000.noteAdded");
        benchmark::DoNotOptimize(store.positionOfKey(u"ethernet5000.noteAdded"));
        state.PauseTiming();
        store.removeObjectForKey(u"ethernet5000.noteAdded");
        state.ResumeTiming();
        break;
      case 1:
        store.setObject(u"\"replaced\"", present);
        benchmark::DoNotOptimize(store.positionOfKey(present));
        state.PauseTiming();
        store.setObject(presentValue, present);
        state.ResumeTiming();
        break;
      default:
        store.removeObjectForKey(present);
        benchmark::DoNotOptimize(store.ithKey(0));
        state.PauseTiming();
        store.setObject(presentValue, present);
        state.ResumeTiming();
        break;
    }
  }
}
BENCHMARK(BM_EditKeptOrder)->ArgsProduct({{1000000}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// The walk as it would be with no kept order: every position sorts all keys afresh.
void BM_NaiveIthKeyWalk(benchmark::State& state) {
  KeyValueStore store = storeOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const auto n = static_cast<EntryIndex>(store.count());
    for (EntryIndex i = 0; i < n; ++i) {
      std::vector<Text> keys;
      keys.reserve(store.count());
      store.forEach([&keys](TextView key, TextView) { keys.emplace_back(key); });
      std::sort(keys.begin(), keys.end(), [](const Text& a, const Text& b) {
        const int byCase = caseInsensitiveCompare(a, b);
        return byCase != 0 ? byCase < 0 : a < b;
      });
      benchmark::DoNotOptimize(keys[static_cast<std::size_t>(i)]);
    }
  }
}
BENCHMARK(BM_NaiveIthKeyWalk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The entries of storeOf(1000000), of which every `every`-th (0: none) has its key and value written with
// letters beyond ASCII: a, e, o and u become \u00E4, \u00E9, \u00F6 and \u00FC, so that the texts keep
// their lengths and most of them hold such a letter.
KeyValueStore storeBeyondASCII(std::size_t every) {
  const KeyValueStore ascii = storeOf(1000000);
  if (every == 0) return ascii;
  const auto accented = [](TextView text) {
    Text out(text);
    for (char16_t& c : out) {
      if (c == u'a') c = u'\u00E4';
      if (c == u'e') c = u'\u00E9';
      if (c == u'o') c = u'\u00F6';
      if (c == u'u') c = u'\u00FC';
    }
    return out;
  };
  KeyValueStore edited;
  std::size_t index = 0;
  ascii.forEach([&](TextView key, TextView value) {
    if (index++ % every == 0)
      edited.setObject(accented(value), accented(key));
    else
      edited.setObject(Text(value), Text(key));
  });
  // Read back from its file, so that its texts lie in memory as an opened file's do, not each in an
  // allocation of its own.
  KeyValueStore store;
  readVMXData(vmxData(edited), store, ignoreEveryLine);
  return store;
}

// Filtering 1,000,000 entries by a text, the store's order already sorted: the part of a key press in
// the filter field that does not depend on Qt. First range, the text: 0 one that nearly every entry
// holds, 1 one that none holds (every key and value read to its end), 2 one that a few hold, 3 a
// letter beyond ASCII, \u00C9, in a third of the entries' texts where they have it. Second range, the
// entries beyond ASCII: 0 none, 3 every third, 1 all.
void BM_FilterEntries(benchmark::State& state) {
  static const Text texts[] = {u"e", u"q", u"generatedaddress", u"\u00C9"};
  const Text& text = texts[state.range(0)];
  const KeyValueStore store = storeBeyondASCII(static_cast<std::size_t>(state.range(1)));
  store.ithKey(0);  // sorts
  EntryFilter filter;
  for (auto _ : state) {
    filter.filter(store, text);
    benchmark::DoNotOptimize(filter.rowCount(store));
  }
  static const char* const shares[] = {"ASCII", "all beyond ASCII", "", "a third beyond ASCII"};
  state.SetLabel(toUTF8(text) + ", " + shares[state.range(1)]);
  state.counters["rows"] = static_cast<double>(filter.rowCount(store));
}
BENCHMARK(BM_FilterEntries)->ArgsProduct({{0, 1, 2, 3}, {0, 3, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trellwick::bench

BENCHMARK_MAIN();
