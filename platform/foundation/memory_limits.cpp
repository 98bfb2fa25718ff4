#include "platform/foundation/memory_limits.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace trellwick {
namespace {

// A decimal number at the start of `text` after blanks, and nothing else but blanks after it.
std::optional<std::uint64_t> numberIn(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The value in kB of the line "NAME: N kB" of a /proc file such as meminfo or status, in bytes.
std::optional<std::uint64_t> kilobyteField(const std::string& text, std::string_view name) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 || line[name.size()] != ':')
      continue;
    std::string_view rest = std::string_view(line).substr(name.size() + 1);
    if (rest.size() >= 3 && rest.substr(rest.size() - 3) == " kB") rest.remove_suffix(3);
    const std::optional<std::uint64_t> kilobytes = numberIn(rest);
    if (!kilobytes || *kilobytes > UINT64_MAX / 1024) return std::nullopt;
    return *kilobytes * 1024;
  }
  return std::nullopt;
}

// `path` (absolute, such as "/user.slice/app.scope") and each group above it, up to "/".
std::vector<std::string> groupAndAncestors(std::string path) {
  std::vector<std::string> groups;
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (;;) {
    groups.push_back(path.empty() ? "/" : path);
    if (path.empty()) break;
    path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  }
  return groups;
}

// The value of the line "NAME N" of a memory.stat file; nothing when there is none or it does not parse.
std::optional<std::uint64_t> statField(const std::string& text, std::string_view name) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 && line[name.size()] == ' ')
      return numberIn(std::string_view(line).substr(name.size() + 1));
  }
  return std::nullopt;
}

// The files of one version of the memory controller: the limit, the usage, and the line of memory.stat
// that counts the inactive file cache in the usage.
struct GroupFiles {
  const char* limit;
  const char* usage;
  const char* inactiveFile;
};
constexpr GroupFiles kGroupV2{"memory.max", "memory.current", "inactive_file"};
constexpr GroupFiles kGroupV1{"memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};

// The room the group at `folder` leaves: its limit less its usage, nothing when either cannot be read
// or the limit is "max". The usage counts the page cache of the files the group has read or written;
// the kernel gives back the inactive part of it first when the group nears its limit, so that part
// is left out (where memory.stat tells it), else a group that has read large files would seem full.
std::optional<std::uint64_t> groupRoom(const MemorySources& sources, const std::string& folder,
                                       const GroupFiles& files) {
  const std::optional<std::string> limitText = sources.readText(folder + "/" + files.limit);
  if (!limitText) return std::nullopt;
  const std::optional<std::uint64_t> limit = numberIn(*limitText);  // "max" is none
  if (!limit) return std::nullopt;
  const std::optional<std::string> usageText = sources.readText(folder + "/" + files.usage);
  std::optional<std::uint64_t> usage = usageText ? numberIn(*usageText) : std::nullopt;
  if (!usage) return std::nullopt;
  const std::optional<std::string> stat = sources.readText(folder + "/memory.stat");
  const std::optional<std::uint64_t> reclaimable = stat ? statField(*stat, files.inactiveFile) : std::nullopt;
  if (reclaimable) *usage -= std::min(*usage, *reclaimable);
  return *limit > *usage ? *limit - *usage : 0;
}

// The least room the process's control groups leave, by the lines "ID:CONTROLLERS:PATH" of
// /proc/self/cgroup: "0::PATH" is the v2 group; a line whose controllers include "memory" the v1 one.
std::optional<std::uint64_t> controlGroupRoom(const MemorySources& sources) {
  const std::optional<std::string> membership = sources.readText("/proc/self/cgroup");
  if (!membership) return std::nullopt;
  std::optional<std::uint64_t> least;
  const auto consider = [&least](std::optional<std::uint64_t> room) {
    if (room && (!least || *room < *least)) least = room;
  };
  std::istringstream lines(*membership);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (path.empty() || path.front() != '/') continue;
    bool memoryV1 = false;
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');) memoryV1 = memoryV1 || name == "memory";
    // A group's limit binds every group below it, so each one above counts too.
    for (const std::string& group : groupAndAncestors(path)) {
      const std::string below = group == "/" ? "" : group;
      if (line.compare(0, 3, "0::") == 0)
        consider(groupRoom(sources, "/sys/fs/cgroup" + below, kGroupV2));
      else if (memoryV1)
        consider(groupRoom(sources, "/sys/fs/cgroup/memory" + below, kGroupV1));
    }
  }
  return least;
}

std::optional<std::uint64_t> addressSpaceRoom(const MemorySources& sources) {
  const std::optional<std::uint64_t> limit = sources.addressSpaceLimit();
  if (!limit) return std::nullopt;
  const std::optional<std::string> status = sources.readText("/proc/self/status");
  const std::optional<std::uint64_t> size = status ? kilobyteField(*status, "VmSize") : std::nullopt;
  if (!size) return std::nullopt;
  return *limit > *size ? *limit - *size : 0;
}

}  // namespace

MemorySources MemorySources::ofThisProcess() {
  return {
      [](const std::string& path) -> std::optional<std::string> {
        std::ifstream file(path);
        if (!file) return std::nullopt;
        std::ostringstream text;
        text << file.rdbuf();
        if (file.bad()) return std::nullopt;
        return text.str();
      },
      []() -> std::optional<std::uint64_t> {
        struct rlimit limit {};
        if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
        return static_cast<std::uint64_t>(limit.rlim_cur);
      },
  };
}

std::optional<std::uint64_t> availableMemory(const MemorySources& sources) {
  std::optional<std::uint64_t> least;
  const std::optional<std::string> meminfo = sources.readText("/proc/meminfo");
  for (const std::optional<std::uint64_t> room :
       {meminfo ? kilobyteField(*meminfo, "MemAvailable") : std::nullopt, controlGroupRoom(sources),
        addressSpaceRoom(sources)})
    if (room && (!least || *room < *least)) least = room;
  return least;
}

std::optional<std::uint64_t> memoryForWork(const MemorySources& sources) {
  std::optional<std::uint64_t> least;
  const auto consider = [&least](std::optional<std::uint64_t> room, std::uint64_t kept) {
    if (!room) return;
    const std::uint64_t left = *room > kept ? *room - kept : 0;
    if (!least || left < *least) least = left;
  };
  const std::optional<std::string> meminfo = sources.readText("/proc/meminfo");
  consider(meminfo ? kilobyteField(*meminfo, "MemAvailable") : std::nullopt, kMemoryKeptForTheToolkit);
  consider(controlGroupRoom(sources), kMemoryKeptForTheToolkit);
  consider(addressSpaceRoom(sources), kAddressSpaceKeptForTheToolkit);
  return least;
}

std::string byteCountText(std::uint64_t bytes, Rounding rounding) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  std::size_t unit = 0;
  std::uint64_t scale = 1000;
  while (unit + 1 < std::size(kUnits) && bytes / scale >= 1000) {
    scale *= 1000;
    ++unit;
  }
  // In tenths of the unit below 10 of it, else in whole units; rounding may carry into 10 or 1000.
  const auto rounded = [&](std::uint64_t step) {
    const std::uint64_t whole = bytes / step;
    return whole + (rounding == Rounding::kUp && bytes % step != 0 ? 1 : 0);
  };
  std::uint64_t tenths = rounded(scale / 10);
  if (tenths < 100)
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit];
  std::uint64_t whole = rounded(scale);
  if (whole >= 1000 && unit + 1 < std::size(kUnits)) {
    scale *= 1000;
    ++unit;
    tenths = rounded(scale / 10);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit];
  }
  return std::to_string(whole) + " " + kUnits[unit];
}

}  // namespace trellwick
