#pragma once

#include <string>

namespace trellwick {

inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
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
  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace trellwick
