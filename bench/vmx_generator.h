#pragma once

#include <cstddef>
#include <string>

namespace trellwick::bench {

// A realistic vmx text of `entries` distinct settings: device keys such as `ethernet12.virtualDev` and
// `scsi0:3.fileName` with quoted values, a few top-level settings, some comments and blank lines.
// The same count always gives the same text.
std::string generateVMX(std::size_t entries);

}  // namespace trellwick::bench
