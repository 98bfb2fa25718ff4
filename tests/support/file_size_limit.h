#pragma once

// Writes that fail the way they fail on a full disk, whoever the process runs as: under a lowered
// file size limit (RLIMIT_FSIZE) a write past the limit fails with EFBIG ("File too large").

#include <signal.h>
#include <sys/resource.h>

#include <utility>

namespace trellwick::testing {

// Runs `write` with the process's file size limit lowered to `bytes` and gives back what it returns;
// the old limit is back before this returns. SIGXFSZ stays ignored afterwards, so that passing the
// limit fails the write instead of ending the process.
template <typename Write>
auto underFileSizeLimit(rlim_t bytes, Write&& write) {
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &small);
  auto result = std::forward<Write>(write)();
  setrlimit(RLIMIT_FSIZE, &old);
  return result;
}

}  // namespace trellwick::testing
