#pragma once

// The vmx text as the editor reads and writes it: one `key = value` setting per line, `#` comments.
// Reading is tolerant (blank lines and comments skipped, keys and values trimmed, the user asked about
// any other line); writing is canonical (a header, then every entry sorted by key).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/key_value_store.h"
#include "platform/foundation/text.h"

namespace trellwick {

// Decoded texts this long or longer, in UTF-16 code units, are refused as too big.
inline constexpr std::size_t kTextLengthLimit = 2147483646;

// The most bytes that may still decode to fewer than `lengthLimit` UTF-16 code units; a larger file is
// too big whatever its bytes, so it can be refused by its size without being read. Each encoding the
// reader knows gives at least one code unit for every three bytes: Mac OS Roman one per byte, UTF-8 one
// per sequence of up to three bytes and two per four-byte sequence. The byte order mark, the one
// sequence that is dropped, takes three bytes of them: 3 * limit + 1 bytes with a mark still leave
// 3 * limit - 2 bytes, at least `lengthLimit` units. (A file the reader could not decode at all is
// refused too; it opens no more than one that is too big.)
constexpr std::uint64_t largestVMXDataSize(std::size_t lengthLimit = kTextLengthLimit) {
  return 3 * static_cast<std::uint64_t>(lengthLimit);
}

// Asked about each line that is neither blank, a comment nor a setting, with the trimmed line, in the
// order of the lines: true ignores the line and reading goes on, false gives up.
using UnrecognizedLineQuestion = std::function<bool(TextView line)>;

struct VMXReadResult {
  enum Outcome {
    kRead,          // every line was read or ignored
    kNotDecodable,  // the bytes are neither UTF-8 nor Mac OS Roman; nothing was read
    kTooBig,        // the decoded text reaches the length limit; nothing was read
    kCancelled,     // the question was answered false at line `line`
  };
  Outcome outcome = kRead;
  std::size_t line = 0;  // for kCancelled: the line's number, counting from 1
  friend bool operator==(const VMXReadResult&, const VMXReadResult&) = default;
};

// Reads the bytes of a vmx file into `store`, which should be empty, asking `ignoreLine` about every
// unrecognized line. Nothing is put into `store` when the bytes cannot be decoded or are too long; a
// read cancelled at a line leaves the settings of the lines before it.
// `lengthLimit` is kTextLengthLimit but for tests of the boundary; `macRoman` is macRomanTable(), which
// tests replace by null to stand for a platform that cannot decode Mac OS Roman.
VMXReadResult readVMXData(std::string_view data, KeyValueStore& store,
                          const UnrecognizedLineQuestion& ignoreLine,
                          std::size_t lengthLimit = kTextLengthLimit,
                          const char16_t* macRoman = macRomanTable());

// The text of the store as UTF-8: the header, then "key = value\n" for every entry in sorted key order.
std::string vmxData(const KeyValueStore& store);

// Whether a key or value typed by the user would be split or lost when the saved file is read again:
// a key that holds `=`, CR or LF or begins with `#` once trimmed, a value that holds CR or LF.
bool keyBreaksLine(TextView key);
bool valueBreaksLine(TextView value);

// A character of the trimming set at the beginning of `text`, else at its end: reading drops it, so
// a key would come back as another key (a key of white space alone as the empty key), a value would
// come back changed. Nothing when both ends are kept.
std::optional<char16_t> trimmedEnd(TextView text);

}  // namespace trellwick
