#pragma once

#include <cstddef>
#include <string>

namespace trellwick::bench {

// A realistic vmx text of `entries` distinct settings: device keys such as `ethernet12.virtualDev` and
// `scsi0:3.fileName` with quoted values, a few top-level settings, some comments and blank lines.
// The same count always gives the same text.
// With `beyondASCII`, every device's key and value hold "\u00E9\u65E5\u672C" (two and three bytes a
// character in UTF-8) as well: a file of the same lines whose keys and values are mostly beyond ASCII.
std::string generateVMX(std::size_t entries, bool beyondASCII = false);

}  // namespace trellwick::bench
