#pragma once

// How much more memory this process can have before the system refuses it or ends it: the least of
// what the machine has available, what the process's control group lets it take, and what is left
// of its address space. Read from the kernel's files under /proc and /sys/fs/cgroup and from
// getrlimit(2), through MemorySources so that each can be given in a test.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace trellwick {

struct MemorySources {
  // The text of a file of /proc or /sys by its absolute path; nothing when it cannot be read.
  std::function<std::optional<std::string>(const std::string& path)> readText;
  // The soft RLIMIT_AS in bytes; nothing when there is none (RLIM_INFINITY) or it cannot be had.
  std::function<std::optional<std::uint64_t>()> addressSpaceLimit;

  // This process's own.
  static MemorySources ofThisProcess();
};

// The bytes of memory the process can still take, by the tightest of these limits, each counted only
// when it can be read:
// - the machine: MemAvailable of /proc/meminfo;
// - the control group, and each group above it, from /proc/self/cgroup: with cgroup v2,
//   memory.max ("max": no limit) less memory.current, under /sys/fs/cgroup; with v1, the memory
//   controller's memory.limit_in_bytes less memory.usage_in_bytes, under /sys/fs/cgroup/memory. The
//   usage is taken without the file cache that the kernel reclaims first, the group's inactive_file
//   (v2) or total_inactive_file (v1) of its memory.stat, where that can be read;
// - the address space: RLIMIT_AS less the process's virtual size (VmSize of /proc/self/status).
// A limit already passed leaves 0. Nothing when no limit could be read.
std::optional<std::uint64_t> availableMemory(const MemorySources& sources);

// What the toolkit takes after an operation has checked its need, and which the check must leave it:
// the window's painting, fonts and images come to a little more resident memory; the threads the
// toolkit starts once a window shows (each with its stack and its own arena of the allocator) take
// far more of the address space. Measured on an open of a small file: about 10 MB more resident at
// the peak, and 373 MB more address space with five threads more.
inline constexpr std::uint64_t kMemoryKeptForTheToolkit = std::uint64_t(32) << 20;
inline constexpr std::uint64_t kAddressSpaceKeptForTheToolkit = std::uint64_t(448) << 20;

// What an operation may plan to take: availableMemory, less what it keeps for the toolkit from the
// machine's and the control group's room, and less what it keeps of the address space from that room.
// Nothing when no limit could be read.
std::optional<std::uint64_t> memoryForWork(const MemorySources& sources);

// `bytes` as a person reads an amount of memory, in decimal units as file sizes are shown: "800
// bytes", "1.2 GB", "200 MB"; one decimal below 10 of the unit, none from 10 on. Rounded up or down
// as asked, so that a need rounded up is never shown as less than what is available rounded down.
enum class Rounding { kDown, kUp };
std::string byteCountText(std::uint64_t bytes, Rounding rounding);

}  // namespace trellwick
