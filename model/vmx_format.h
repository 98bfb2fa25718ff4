#pragma once

// The vmx text as the editor reads and writes it: one `key = value` setting per line, `#` comments.
// Reading is tolerant (blank lines and comments skipped, keys and values trimmed, the user asked about
// any other line); writing is canonical (a header, then every entry sorted by key).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/key_value_store.h"
#include "platform/foundation/text.h"

namespace trellwick {

// The name of the encoding of files that are neither UTF-8 nor in a set they name.
inline constexpr std::string_view kMacOSRoman = "Mac OS Roman";

// Decoded texts this long or longer, in UTF-16 code units, are refused as too big; "File too big"
// names the number. The limit, 2^31 - 2, is the format's, made for text counted in signed 32-bit
// lengths and positions, as ICU counts it: the longest text read, 2^31 - 3 units, takes 2^31 - 2 with
// the NUL that ends a string for ICU, so that the size of that string and every position in it stay
// below 2^31 - 1, the largest such number and the one a search gives for "not found". Every line, key
// and value is part of such a text and goes to ICU whole.
inline constexpr std::size_t kTextLengthLimit = std::numeric_limits<std::int32_t>::max() - 1;
static_assert(kTextLengthLimit == 2147483646);

// The most bytes that may still decode to fewer than `lengthLimit` UTF-16 code units; a larger file is
// too big whatever its bytes, so it can be refused by its size without being read. Each encoding the
// reader knows gives at least one code unit for every four bytes: Mac OS Roman one per byte, UTF-8 one
// per sequence of up to three bytes and two per four-byte sequence, UTF-16 and UTF-32 one per two or
// four bytes, and a set a file names at least one per character of at most four bytes, but for the
// escapes of a set such as ISO-2022-JP, which give none: a file in such a set is too big by its size
// alone when it is larger than this. Of the byte order marks, which are dropped, UTF-8's takes three
// bytes: 4 * limit + 1 bytes with it still leave 4 * limit - 2 bytes, more than `lengthLimit`
// three-byte units; UTF-32's takes four, and one to three bytes left over after the last whole unit
// give one U+FFFD. (A file the reader could not decode at all is refused too; it
// opens no more than one that is too big.)
constexpr std::uint64_t largestVMXDataSize(std::size_t lengthLimit = kTextLengthLimit) {
  return 4 * static_cast<std::uint64_t>(lengthLimit);
}

// Asked about each line that is neither blank, a comment nor a setting, with the trimmed line, in the
// order of the lines: true ignores the line and reading goes on, false gives up.
using UnrecognizedLineQuestion = std::function<bool(TextView line)>;

// A place in a file's bytes as a user finds it in a text editor: its line, from 1, each LF, CR or CR LF
// ending one; and the byte that stands there.
struct BytePlace {
  std::size_t line = 0;
  unsigned char byte = 0;
  friend bool operator==(const BytePlace&, const BytePlace&) = default;
};

// The encoding a user chose to read a file in, by a name Charset::forLabel takes, "UTF-8" or
// kMacOSRoman; and whether what that set does not decode is read as U+FFFD (each byte sequence it does
// not define, each byte for UTF-8), rather than not read at all.
struct EncodingChoice {
  std::string encoding;
  bool replaceUndecodable = false;
};

struct VMXReadResult {
  enum Outcome {
    kRead,          // every line was read or ignored
    kNotDecodable,  // the bytes are in no encoding the reader knows; nothing was read
    kTooBig,        // the decoded text reaches the length limit; nothing was read
    kCancelled,     // the question, or the read's progress, was answered false
    kOutOfMemory,   // memory ran out (std::bad_alloc) before the text was read; the store is to be dropped
  };
  // Why the file's last `.encoding` setting was not followed.
  enum Unfollowed {
    kFollowed,       // it was, or there is none, or it names UTF-8, or its set reads the bytes as UTF-8
                     // does (7-bit bytes in a set that keeps ASCII), or a byte order mark decides
    kUnknownSet,     // it names no set that the web or ICU knows, or one the reader cannot take apart
    kDoesNotDecode,  // its set does not define the bytes
    kBytesAreUTF8,   // it names a Unicode form of more than one byte a unit, which bytes that declare
                     // it in ASCII cannot be in; they are valid UTF-8, read so
  };
  VMXReadResult(Outcome outcome_ = kRead, std::string encoding_ = {}, std::string unfollowed_ = {},
                Unfollowed unfollowedReason_ = kFollowed, std::size_t replaced_ = 0,
                bool otherAsUTF8_ = false)
      : outcome(outcome_),
        encoding(std::move(encoding_)),
        unfollowed(std::move(unfollowed_)),
        unfollowedReason(unfollowedReason_),
        replaced(replaced_),
        otherAsUTF8(otherAsUTF8_) {}

  Outcome outcome;
  // What the bytes were read as: "UTF-8"; the set a `.encoding` setting names, by the web's name for
  // it where the web names it ("windows-1252" for "ISO-8859-1"), else as written there; the Unicode
  // form a byte order mark gives ("UTF-16LE"); or kMacOSRoman. Empty when nothing was read.
  std::string encoding;
  // The value of the file's last `.encoding` setting, as written there, when the bytes are not read
  // as it says (but read by an earlier one, as Mac OS Roman, or as UTF-8); and why. Empty when it is
  // followed.
  std::string unfollowed;
  Unfollowed unfollowedReason;
  // The byte sequences of a file in UTF-16 or UTF-32 (by its byte order mark or its UTF-16
  // declaration) that are no character of that form, a lone surrogate or bytes left over at the end,
  // each read as U+FFFD.
  std::size_t replaced;
  // The bytes, read in the set their declaration names, are valid UTF-8 as well, which would read
  // them as another text.
  bool otherAsUTF8;
  // Read in the set the user chose (EncodingChoice), not in the one the bytes gave; `replaced` then
  // counts what was read as U+FFFD.
  bool chosen = false;
  // Where the bytes stopped being in a set: for a read that fell back to Mac OS Roman, the first byte
  // that is not UTF-8; for a chosen set that does not decode them (kNotDecodable), the first byte of
  // the first sequence it does not define.
  std::optional<BytePlace> undecodableAt;
  // The lines that a save does not keep: comment lines (but a first line that names this editor, as a
  // save writes it again), and lines that are not settings that the user chose to ignore.
  std::size_t commentLines = 0;
  std::size_t ignoredLines = 0;
  // Settings whose key a later line of the file sets again, which then stands alone.
  std::size_t overriddenLines = 0;
  friend bool operator==(const VMXReadResult&, const VMXReadResult&) = default;
};

// Reads the bytes of a vmx file into `store`, which should be empty, asking `ignoreLine` about every
// unrecognized line. Nothing is put into `store` when the bytes cannot be decoded or are too long; a
// read cancelled at a line leaves the settings of the lines before it. The bytes are decoded as
// chooseDecoding (model/declared_encoding.h) says: a UTF-16 or UTF-32 byte order mark, else the set
// of the last `.encoding` setting (the key in any letter case) that decodes them, even where they are
// valid UTF-8 too, else UTF-8, else Mac OS Roman, which gives every byte a character; only where ICU lacks
// that converter are they not decodable. Bytes in UTF-16 or UTF-32 decode whatever they hold, U+FFFD for what
// is no character. A read that runs out of memory gives kOutOfMemory, whatever the file's size, and may leave
// part of the file in `store`. `lengthLimit` is kTextLengthLimit but for tests of the boundary.
VMXReadResult readVMXData(std::string_view data, KeyValueStore& store,
                          const UnrecognizedLineQuestion& ignoreLine,
                          std::size_t lengthLimit = kTextLengthLimit);

// Reads `text`, already decoded (a paste), as the lines of a vmx file are read: the same lines,
// comments, trimming and questions as readVMXData, into `store`, which should be empty.
VMXReadResult readVMXText(TextView text, KeyValueStore& store, const UnrecognizedLineQuestion& ignoreLine);

// Told how far a read has got: `done` of the `total` bytes of the file's text (of its code units, for
// a text decoded whole), at the start, about every kProgressInterval of them and at the end. False stops the
// read there as if the question had been answered false (kCancelled, the settings of the lines before kept).
using ReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
inline constexpr std::uint64_t kProgressInterval = 4 << 20;

// readVMXData that tells `progress` how far it has got, as ReadProgress says.
VMXReadResult readVMXData(std::string_view data, KeyValueStore& store,
                          const UnrecognizedLineQuestion& ignoreLine, const ReadProgress& progress,
                          std::size_t lengthLimit = kTextLengthLimit);

// readVMXData in the set the user chose, whatever the bytes declare (chosenDecoding,
// model/declared_encoding.h): kNotDecodable, with undecodableAt, when the set does not decode them and
// no replacement is asked for, or without it when the set is not known here.
VMXReadResult readVMXData(std::string_view data, KeyValueStore& store,
                          const UnrecognizedLineQuestion& ignoreLine, const ReadProgress& progress,
                          const EncodingChoice& choice);

// How a read divides the work of a large file: its lines in parts of about `partBytes` bytes (0: a
// size chosen for the file and the cores), read on up to `threads` threads at once (0: every core the
// process may run on), then added to the store in order. A read gives the same store, questions,
// progress and result however it is divided; tests read the same bytes divided in many ways.
struct ReadDivision {
  std::size_t threads = 0;
  std::size_t partBytes = 0;
  std::size_t partsAhead = 0;  // parts begun before the store takes them, at most (0: a few a thread)
};
ReadDivision& readDivision();

// The text of the store as UTF-8: the header, then "key = value\n" for every entry in sorted key order.
std::string vmxData(const KeyValueStore& store);

// Told how far the making of a text has got: `done` of its `total` bytes, at the start, at the end of
// the first line past each kProgressInterval bytes, and at the end. The making does not stop half-way.
using WriteProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// vmxData that tells `progress` how far it has got, as WriteProgress says.
std::string vmxData(const KeyValueStore& store, const WriteProgress& progress);

// The lines that vmxData writes for the entries of `keys`, in the order of `keys` rather than sorted,
// without the header: a fragment of a vmx file. Keys that the store lacks are left out.
std::string vmxLines(const KeyValueStore& store, const std::vector<Text>& keys);

// The same for the entries at the positions of `runs` in the store's sorted order (ithKey), each run
// its first and last position, the runs ascending and apart: read from the order itself, with no key
// sought. Positions past the store's end are left out.
std::string vmxLinesOfPositions(const KeyValueStore& store,
                                const std::vector<std::pair<EntryIndex, EntryIndex>>& runs);

// The setting that names the character set of a file's bytes, and the value a save gives it when the
// file says otherwise (encodingDeclarationsToSet, model/declared_encoding.h). The reader takes the key
// in any letter case.
inline constexpr TextView kEncodingKey = u".encoding";
inline constexpr TextView kUTF8EncodingValue = u"\"UTF-8\"";

// Whether a key or value typed by the user would be split or lost when the saved file is read again:
// a key that holds `=`, CR or LF or begins with `#` once trimmed, a value that holds CR or LF.
bool keyBreaksLine(TextView key);
bool valueBreaksLine(TextView value);

// A character of the trimming set at the beginning of `text`, else at its end: reading drops it, so
// a key would come back as another key (a key of white space alone as the empty key), a value would
// come back changed. Nothing when both ends are kept.
std::optional<char16_t> trimmedEnd(TextView text);

}  // namespace trellwick
