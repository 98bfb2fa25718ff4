#pragma once

// The vmx text as the editor reads and writes it: one `key = value` setting per line, `#` comments.
// Reading is tolerant (blank lines and comments skipped, keys and values trimmed, the user asked about
// any other line); writing is canonical (a header, then every entry sorted by key).

#include <cstddef>
#include <string>
#include <string_view>

#include "model/store_slot.h"
#include "platform/foundation/alert_returns.h"
#include "platform/foundation/error.h"
#include "platform/foundation/text.h"

namespace trellwick {

// The two modal operations through which the reader reaches the user; the document makes them from
// the platform's alerts, tests from a scripted answerer.
class ReaderAlerts {
 public:
  virtual ~ReaderAlerts() = default;

  // A message alert with the platform's single default button; returns once it is dismissed.
  virtual void showMessage(const Text& messageText, const Text& informativeText) = 0;

  // A question with two buttons. Returns the platform's answer: NSAlertDefaultReturn (1) for the
  // default button; every other answer counts as cancel.
  virtual int askQuestion(const Text& messageText, const Text& defaultButton, const Text& alternateButton,
                          const Text& informativeText) = 0;
};

// Decoded texts this long or longer, in UTF-16 code units, are refused as too big.
inline constexpr std::size_t kTextLengthLimit = 2147483646;

// Reads the bytes of a vmx file into a new store in `slot`. True when the file was read. On failure,
// after the alert or question has been shown, gives false and places the user-cancelled error in
// `error` when one is passed. A text that cannot be decoded or is too long leaves `slot` as it was;
// a read cancelled at an unrecognized line leaves the new store with the entries read before it.
// `lengthLimit` is kTextLengthLimit but for tests of the boundary; `macRoman` is macRomanTable(), which
// tests replace by null to stand for a platform that cannot decode Mac OS Roman.
bool readVMXData(std::string_view data, StoreSlot& slot, ReaderAlerts& alerts, Error* error,
                 std::size_t lengthLimit = kTextLengthLimit, const char16_t* macRoman = macRomanTable());

// The text of the store as UTF-8: the header, then "key = value\n" for every entry in sorted key order.
// An empty slot gives the header alone. Never fails.
std::string vmxData(const StoreSlot& slot);

// Whether a key or value typed by the user would be split or lost when the saved file is read again:
// a key that holds `=`, CR or LF or begins with `#` once trimmed, a value that holds CR or LF.
// (White space at the ends is trimmed on reading, which keeps the setting; it is not refused.)
bool keyBreaksLine(TextView key);
bool valueBreaksLine(TextView value);

}  // namespace trellwick
