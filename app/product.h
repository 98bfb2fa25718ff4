#pragma once

// What the program says about itself: on the command line (--help, --version) and in About Trellwick.
// Its version is the build's, kTrellwickVersion, which the saved files' header names too.

#include "trellwick/version.h"

namespace trellwick {

inline constexpr char kProductName[] = "Trellwick";
inline constexpr char kProductSummary[] =
    "An editor for the settings of virtual machine configuration (.vmx) files.";
inline constexpr char kProductLicense[] = "MIT License";
inline constexpr char kProductCopyright[] = "Copyright \u00A9 The Trellwick developers";

}  // namespace trellwick
