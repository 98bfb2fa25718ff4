// How much memory the process can still have, from the kernel's files and the address-space limit as
// given by each case: the tightest limit that can be read binds, one that cannot is left out.

#include "platform/foundation/memory_limits.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace trellwick {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

const std::string kMeminfo =
    "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n"
    "Buffers:          100000 kB\n";
const std::string kStatus =
    "Name:\ttrellwick\nVmPeak:\t  900000 kB\nVmSize:\t  800000 kB\nVmRSS:\t  100000 kB\n";

struct Case {
  const char* rule;
  std::map<std::string, std::string> files;
  std::optional<std::uint64_t> addressSpaceLimit;
  std::optional<std::uint64_t> available;
};

MemorySources sourcesOf(const Case& c) {
  return {[&c](const std::string& path) -> std::optional<std::string> {
            const auto found = c.files.find(path);
            if (found == c.files.end()) return std::nullopt;
            return found->second;
          },
          [&c] { return c.addressSpaceLimit; }};
}

TEST(MemoryLimitsTest, TheTightestReadableLimitBinds) {
  const std::string v2 = "0::/user.slice/app.scope\n";
  const std::string v1 = "12:memory:/user/app\n11:cpu,cpuacct:/user/app\n";
  const Case cases[] = {
      {"nothing readable: no limit", {}, std::nullopt, std::nullopt},
      {"the machine's MemAvailable alone", {{"/proc/meminfo", kMeminfo}}, std::nullopt, 4000000 * 1024ull},
      {"meminfo without MemAvailable counts for nothing",
       {{"/proc/meminfo", "MemTotal: 16000000 kB\n"}},
       std::nullopt,
       std::nullopt},
      {"a v2 group's max less its current binds below the machine",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", v2},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", std::to_string(200 * kMiB) + "\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", std::to_string(50 * kMiB) + "\n"}},
       std::nullopt,
       150 * kMiB},
      {"\"max\" is no limit, and a group above the process binds as well",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", v2},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", "1000\n"},
        {"/sys/fs/cgroup/user.slice/memory.max", std::to_string(300 * kMiB) + "\n"},
        {"/sys/fs/cgroup/user.slice/memory.current", std::to_string(100 * kMiB) + "\n"}},
       std::nullopt,
       200 * kMiB},
      {"the root group of a container's namespace counts",
       {{"/proc/self/cgroup", "0::/\n"},
        {"/sys/fs/cgroup/memory.max", std::to_string(64 * kMiB)},
        {"/sys/fs/cgroup/memory.current", std::to_string(16 * kMiB)}},
       std::nullopt,
       48 * kMiB},
      {"a v2 max whose current cannot be read counts for nothing",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", v2},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", std::to_string(200 * kMiB)}},
       std::nullopt,
       4000000 * 1024ull},
      {"a group past its limit leaves nothing",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", v2},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", std::to_string(200 * kMiB)},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", std::to_string(201 * kMiB)}},
       std::nullopt,
       0},
      {"a v1 memory controller's limit less its usage binds",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", v1},
        {"/sys/fs/cgroup/memory/user/app/memory.limit_in_bytes", std::to_string(100 * kMiB) + "\n"},
        {"/sys/fs/cgroup/memory/user/app/memory.usage_in_bytes", std::to_string(40 * kMiB) + "\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/user/app/memory.limit_in_bytes", "1\n"}},
       std::nullopt,
       60 * kMiB},
      {"a v1 group with no limit (its huge figure) leaves the machine binding",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", v1},
        {"/sys/fs/cgroup/memory/user/app/memory.limit_in_bytes", "9223372036854771712\n"},
        {"/sys/fs/cgroup/memory/user/app/memory.usage_in_bytes", std::to_string(40 * kMiB) + "\n"}},
       std::nullopt,
       4000000 * 1024ull},
      {"a v1 line of other controllers is no memory group",
       {{"/proc/self/cgroup", "11:cpu,cpuacct:/user/app\n"},
        {"/sys/fs/cgroup/memory/user/app/memory.limit_in_bytes", "1000\n"},
        {"/sys/fs/cgroup/memory/user/app/memory.usage_in_bytes", "10\n"}},
       std::nullopt,
       std::nullopt},
      {"a v2 group's inactive file cache is reclaimable, not used",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", v2},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", std::to_string(200 * kMiB) + "\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", std::to_string(180 * kMiB) + "\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.stat",
         "anon " + std::to_string(50 * kMiB) + "\nfile " + std::to_string(130 * kMiB) +
             "\nactive_anon 0\ninactive_anon " + std::to_string(50 * kMiB) + "\nactive_file " +
             std::to_string(10 * kMiB) + "\ninactive_file " + std::to_string(120 * kMiB) + "\n"}},
       std::nullopt,
       140 * kMiB},
      {"each group above leaves out its own inactive file cache",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", v2},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", "1000\n"},
        {"/sys/fs/cgroup/user.slice/memory.max", std::to_string(300 * kMiB) + "\n"},
        {"/sys/fs/cgroup/user.slice/memory.current", std::to_string(290 * kMiB) + "\n"},
        {"/sys/fs/cgroup/user.slice/memory.stat",
         "inactive_file " + std::to_string(90 * kMiB) + "\nactive_file 0\n"}},
       std::nullopt,
       100 * kMiB},
      {"a memory.stat without inactive_file leaves the whole usage counted",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", v2},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", std::to_string(200 * kMiB)},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", std::to_string(180 * kMiB)},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.stat",
         "anon 1\ninactive_file_extra 5\ntotal_inactive_file " + std::to_string(100 * kMiB) + "\n"}},
       std::nullopt,
       20 * kMiB},
      {"an inactive file cache read as more than the usage leaves the whole limit",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", v2},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", std::to_string(200 * kMiB)},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", std::to_string(50 * kMiB)},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.stat", "inactive_file " + std::to_string(60 * kMiB)}},
       std::nullopt,
       200 * kMiB},
      {"an inactive_file that does not parse leaves the whole usage counted",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", v2},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", std::to_string(200 * kMiB)},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", std::to_string(180 * kMiB)},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.stat", "inactive_file lots\n"}},
       std::nullopt,
       20 * kMiB},
      {"a v1 group leaves out its hierarchy's inactive file cache, not its own alone",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/cgroup", v1},
        {"/sys/fs/cgroup/memory/user/app/memory.limit_in_bytes", std::to_string(100 * kMiB) + "\n"},
        {"/sys/fs/cgroup/memory/user/app/memory.usage_in_bytes", std::to_string(90 * kMiB) + "\n"},
        {"/sys/fs/cgroup/memory/user/app/memory.stat",
         "cache " + std::to_string(70 * kMiB) + "\ninactive_file " + std::to_string(5 * kMiB) +
             "\ntotal_cache " + std::to_string(70 * kMiB) + "\ntotal_inactive_file " +
             std::to_string(60 * kMiB) + "\n"}},
       std::nullopt,
       70 * kMiB},
      {"RLIMIT_AS less the virtual size binds below the machine",
       {{"/proc/meminfo", kMeminfo}, {"/proc/self/status", kStatus}},
       1000000 * 1024ull,
       200000 * 1024ull},
      {"RLIMIT_AS without a readable virtual size counts for nothing",
       {{"/proc/meminfo", kMeminfo}},
       1000000 * 1024ull,
       4000000 * 1024ull},
      {"an address space already past its limit leaves nothing",
       {{"/proc/meminfo", kMeminfo}, {"/proc/self/status", kStatus}},
       700000 * 1024ull,
       0},
      {"the machine binds below a looser group and address space",
       {{"/proc/meminfo", kMeminfo},
        {"/proc/self/status", kStatus},
        {"/proc/self/cgroup", v2},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", std::to_string(8000 * kMiB)},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", "0"}},
       std::uint64_t(100) << 30,
       4000000 * 1024ull},
      {"a limit that does not parse counts for nothing",
       {{"/proc/meminfo", "MemAvailable:    lots kB\n"},
        {"/proc/self/cgroup", v2},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "200M"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.current", "0"}},
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(availableMemory(sourcesOf(c)), c.available) << c.rule;
}

// What an operation may plan on keeps the toolkit's share of each room: a little of the memory, much
// more of the address space, for the threads it starts once a window shows.
TEST(MemoryLimitsTest, AnOperationLeavesTheToolkitItsShareOfEachRoom) {
  const std::string v1 = "12:memory:/user/app\n";
  const Case cases[] = {
      {"nothing readable: no limit", {}, std::nullopt, std::nullopt},
      {"the machine's room less the toolkit's memory",
       {{"/proc/meminfo", kMeminfo}},
       std::nullopt,
       4000000 * 1024ull - kMemoryKeptForTheToolkit},
      {"a v1 group's room less the toolkit's memory, none left below it",
       {{"/proc/self/cgroup", v1},
        {"/sys/fs/cgroup/memory/user/app/memory.limit_in_bytes", std::to_string(100 * kMiB) + "\n"},
        {"/sys/fs/cgroup/memory/user/app/memory.usage_in_bytes", std::to_string(80 * kMiB) + "\n"}},
       std::nullopt,
       0},
      {"the address space's room less the toolkit's address space, which binds before the machine's",
       {{"/proc/meminfo", kMeminfo}, {"/proc/self/status", kStatus}},
       800000 * 1024ull + 500 * kMiB,
       500 * kMiB - kAddressSpaceKeptForTheToolkit},
  };
  for (const Case& c : cases) EXPECT_EQ(memoryForWork(sourcesOf(c)), c.available) << c.rule;
}

TEST(MemoryLimitsTest, ThisProcessHasSomeRoom) {
  const std::optional<std::uint64_t> available = availableMemory(MemorySources::ofThisProcess());
  ASSERT_TRUE(available.has_value()) << "every Linux has /proc/meminfo";
  EXPECT_GT(*available, 0u);
}

TEST(MemoryLimitsTest, ByteCountsReadAsAPersonWritesThem) {
  const struct {
    std::uint64_t bytes;
    Rounding rounding;
    const char* text;
  } cases[] = {
      {0, Rounding::kDown, "0 bytes"},         {1, Rounding::kUp, "1 byte"},
      {999, Rounding::kUp, "999 bytes"},       {1000, Rounding::kDown, "1.0 kB"},
      {1250, Rounding::kDown, "1.2 kB"},       {1250, Rounding::kUp, "1.3 kB"},
      {200 * kMiB, Rounding::kDown, "209 MB"}, {200 * kMiB, Rounding::kUp, "210 MB"},
      {200000000, Rounding::kUp, "200 MB"},    {1200000000, Rounding::kDown, "1.2 GB"},
      {1200000001, Rounding::kUp, "1.3 GB"},   {9999999, Rounding::kDown, "9.9 MB"},
      {9950001, Rounding::kUp, "10 MB"},       {999999, Rounding::kDown, "999 kB"},
      {999001, Rounding::kUp, "1.0 MB"},       {UINT64_MAX, Rounding::kDown, "18 EB"},
      {UINT64_MAX, Rounding::kUp, "19 EB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(byteCountText(c.bytes, c.rounding), c.text)
        << c.bytes << (c.rounding == Rounding::kUp ? " up" : " down");
}

}  // namespace
}  // namespace trellwick
