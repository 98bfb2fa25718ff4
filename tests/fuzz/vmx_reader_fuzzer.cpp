// libFuzzer target for the vmx reader: every input goes through readerFaults() (see reader_checks.h for
// how an input chooses the answers and the length limit); a broken property stops the run with the list.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/fuzz/reader_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto faults = trellwick::readerFaults(std::string_view(reinterpret_cast<const char*>(data), size));
  if (faults.empty()) return 0;
  for (const auto& fault : faults) std::fprintf(stderr, "vmx reader fault: %s\n", fault.c_str());
  std::abort();
}
