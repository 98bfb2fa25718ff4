#pragma once

// The character sets that a file may name for its bytes, through ICU's converters.

#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/text.h"

struct UConverter;

namespace trellwick {

// A character set of ICU's that keeps ASCII as ASCII: each printable ASCII byte, tab and the line
// breaks stand alone for the character of that code, and no state changes what a byte means (so that
// lines can be found in its bytes, and a CR or LF byte is never part of a longer sequence). Decoding is
// strict: a byte sequence the set does not define makes it fail.
class Charset {
 public:
  // The set ICU knows by `name`, its aliases included; nothing when ICU knows no such set or it does
  // not keep ASCII as ASCII.
  static std::unique_ptr<Charset> open(std::string_view name);
  ~Charset();
  Charset(const Charset&) = delete;
  Charset& operator=(const Charset&) = delete;

  // The number of UTF-16 code units that `bytes` decode to, or nothing when they hold a sequence the
  // set does not define. Builds no string, so that a size limit can be checked first.
  std::optional<std::size_t> decodedLength(std::string_view bytes);

  // Appends `bytes` decoded; they must decode (see decodedLength).
  void appendDecoded(std::string_view bytes, Text& out);

 private:
  explicit Charset(UConverter* converter) : converter_(converter) {}
  // Decodes one piece of bytes that holds no CR or LF, handing the units to `take(units, count)` a
  // buffer at a time; false when the piece holds a sequence the set does not define.
  template <typename Take>
  bool decodePiece(std::string_view piece, const Take& take);

  UConverter* converter_;
};

// Whether `name` is a name of UTF-8 that ICU knows ("UTF-8", "utf8", ...). A name ICU does not know
// is no name of UTF-8.
bool namesUTF8(std::string_view name);

}  // namespace trellwick
