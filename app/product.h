#pragma once

// What the program says about itself: on the command line (--help, --version) and in About Trellwick.

namespace trellwick {

inline constexpr char kProductName[] = "Trellwick";
// The build's version, from the CMake project (the saved files' header names it too).
inline constexpr char kProductVersion[] = TRELLWICK_VERSION;
inline constexpr char kProductSummary[] =
    "An editor for the settings of virtual machine configuration (.vmx) files.";
inline constexpr char kProductLicense[] = "MIT License";
inline constexpr char kProductCopyright[] = "Copyright \u00A9 The Trellwick developers";

}  // namespace trellwick
