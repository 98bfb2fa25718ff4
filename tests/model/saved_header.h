#pragma once

// What every save begins with, for the tests that compare saved bytes: the comment line that names the
// editor and this build's version, then an empty line. VMXWriting.HeaderThenSortedLinesByteForByte
// pins the same text letter for letter.

#include <string>

#include "trellwick/version.h"

namespace trellwick {

inline const std::string kSavedHeader = std::string("# Edited with Trellwick ") + kTrellwickVersion + "\n\n";

}  // namespace trellwick
