#pragma once

#include <string>

namespace trellwick {

inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
// Errors of system calls: the code is the errno value, the description the system's text for it.
inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
// A file that cannot be read for what it is (not a regular file, say); the description says why.
inline constexpr int NSFileReadUnknownError = 256;
// The user cancelled the operation: the document architecture shows no alert of its own for it.
inline constexpr int NSUserCancelledError = 3072;

// An error as the document architecture passes it around: a domain and a code, plus an optional
// description for errors that are shown to the user (a failed write names the system's reason).
struct Error {
  std::string domain;
  int code = 0;
  std::string description;

  bool isUserCancelled() const { return domain == NSCocoaErrorDomain && code == NSUserCancelledError; }
  static Error userCancelled() { return {NSCocoaErrorDomain, NSUserCancelledError, {}}; }
};

}  // namespace trellwick
