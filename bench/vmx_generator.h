#pragma once

#include <cstddef>
#include <string>

namespace trellwick::bench {

// A realistic vmx text of `entries` distinct settings: device keys such as `ethernet12.virtualDev` and
// `scsi0:3.fileName` with quoted values, a few top-level settings, some comments and blank lines.
// The same count always gives the same text.
std::string generateVMX(std::size_t entries);

// The same shape of file, `entries` distinct settings, with keys and values mostly beyond ASCII: device
// and setting names in Greek, Cyrillic, Japanese and accented Latin, upper and lower case, values
// holding such text too ("é日本"); the indices and punctuation stay ASCII. Same count, same text.
std::string generateVMXBeyondASCII(std::size_t entries);

}  // namespace trellwick::bench
