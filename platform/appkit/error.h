#pragma once

#include <string>
#include <utility>

namespace trellwick {

inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
// The user cancelled the operation: the document architecture shows no alert of its own for it.
inline constexpr int NSUserCancelledError = 3072;
inline constexpr const char* NSPOSIXErrorDomain = "NSPOSIXErrorDomain";
// The system's number for "out of memory" (ENOMEM), fixed on Linux.
inline constexpr int kOutOfMemoryErrorCode = 12;

// An error as the document architecture passes it around: a description for the user (a failed read
// or write names the system's reason), and a domain and a code. The one error told apart by its
// domain and code are the user-cancelled one, after which nothing more is shown, and the out-of-memory
// one, which the caller words for what it was doing ("There is not enough memory to open ..."); every
// other error has neither and is shown with its description.
struct Error {
  std::string domain;
  int code = 0;
  std::string description;

  bool isUserCancelled() const { return domain == NSCocoaErrorDomain && code == NSUserCancelledError; }
  static Error userCancelled() { return {NSCocoaErrorDomain, NSUserCancelledError, {}}; }
  bool isOutOfMemory() const { return domain == NSPOSIXErrorDomain && code == kOutOfMemoryErrorCode; }
  static Error outOfMemory() { return {NSPOSIXErrorDomain, kOutOfMemoryErrorCode, {}}; }
  // An error to show, with no domain or code.
  static Error withDescription(std::string description) { return {{}, 0, std::move(description)}; }
};

// For a function that answers false with an error: sets *error, when the caller asks for it, to the
// error with `description`, and answers false.
inline bool failWith(Error* error, std::string description) {
  if (error) *error = Error::withDescription(std::move(description));
  return false;
}

}  // namespace trellwick
