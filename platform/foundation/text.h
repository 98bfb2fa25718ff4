#pragma once

// Text services for the layers that have no Qt: decoding, encoding, trimming and the
// case-insensitive comparison. Text is UTF-16; lengths and positions count code units.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellwick {

using Text = std::u16string;
using TextView = std::u16string_view;

// The first code unit beyond ASCII: every unit below it is an ASCII character, in UTF-16 as in UTF-8,
// where no byte of a longer sequence is below it either.
inline constexpr char16_t kFirstBeyondASCII = 0x80;

// ASCII letters:

// A to Z lowered to a to z; every other unit as it is. The case folding of an ASCII text.
constexpr char16_t lowerASCII(char16_t c) {
  constexpr char16_t kCaseDistance = u'a' - u'A';
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + kCaseDistance) : c;
}

// Whether `text` begins with `prefix`, or equals `other`, but for the case of ASCII letters: as the
// machine's reader takes keys and the words of values ("TRUE", "auto detect").
constexpr bool beginsWithIgnoringASCIICase(TextView text, TextView prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lowerASCII(text[i]) != lowerASCII(prefix[i])) return false;
  return true;
}
constexpr bool equalIgnoringASCIICase(TextView text, TextView other) {
  return text.size() == other.size() && beginsWithIgnoringASCIICase(text, other);
}

// Decoding and encoding:

// The number of UTF-16 code units that `bytes` decode to, or nothing when they are not strict UTF-8
// (overlong forms, encoded surrogates, code points past U+10FFFF and truncated sequences are invalid).
// Builds no string, so that a size limit can be checked before decoding.
std::optional<std::size_t> utf8DecodedLength(std::string_view bytes);

// What decodeUTF8 makes of `bytes`, strict UTF-8 or not: the UTF-16 code units it writes, the bytes
// it reads as U+FFFD (one each), and where the first of those stands (bytes.size() when none does).
// `untilInvalid` stops at the first of them, counted as the one replaced byte.
struct UTF8Reading {
  std::size_t units = 0;
  std::size_t replaced = 0;
  std::size_t firstInvalid = 0;
};
UTF8Reading utf8ReadingOf(std::string_view bytes, bool untilInvalid = false);

// Appends the UTF-16 form of `bytes`, which must be strict UTF-8 (see utf8DecodedLength).
void appendDecodedUTF8(std::string_view bytes, Text& out);

// Writes the UTF-16 form of `bytes` at `out`, which has room for bytes.size() code units, and returns
// the end of what it wrote. As appendDecodedUTF8: strict UTF-8 decodes exactly, any other byte
// sequence becomes U+FFFD.
char16_t* decodeUTF8(std::string_view bytes, char16_t* out);

// Decodes text this program wrote itself or a test spells out; invalid sequences become U+FFFD.
Text fromUTF8(std::string_view bytes);

// The character that each byte value stands for in Mac OS Roman, from ICU's "macintosh" converter
// (the published mapping: 0xE9 is U+00C8, 0xDB is U+20AC). Nothing when ICU lacks the converter.
const char16_t* macRomanTable();

// Writes `bytes` decoded as Mac OS Roman at `out`, which has room for bytes.size() code units (every
// byte is one), and returns the end. `table` is macRomanTable(), or the table of another set of one
// unit a byte (Charset::table()), which this decodes alike.
char16_t* decodeMacRoman(std::string_view bytes, const char16_t* table, char16_t* out);

// Appends the UTF-8 form of `text`. A lone surrogate, which no encoding can carry, becomes U+FFFD.
void appendUTF8(TextView text, std::string& out);
std::string toUTF8(TextView text);

// The number of bytes of the UTF-8 form of `text`, as appendUTF8 writes it.
std::size_t utf8Length(TextView text);

// Writes the UTF-8 form of `text` at `out`, which has room for utf8Length(text) bytes, and returns the
// end.
char* encodeUTF8(TextView text, char* out);

// Trimming:

// The ASCII members of the trimming set: space and U+0009 to U+000D. All that can be told of white
// space in bytes whose encoding is not known yet, or before they are decoded.
constexpr bool isASCIIBlank(char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r'); }

// `bytes` without the ASCII members of the trimming set at either end.
constexpr std::string_view trimmedASCII(std::string_view bytes) {
  const auto blank = [](char b) { return isASCIIBlank(static_cast<unsigned char>(b)); };
  while (!bytes.empty() && blank(bytes.front())) bytes.remove_prefix(1);
  while (!bytes.empty() && blank(bytes.back())) bytes.remove_suffix(1);
  return bytes;
}

// The trimming set: the characters of the general categories Zs, Zl and Zp, U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(char16_t c);

// `text` without the characters of the trimming set at either end.
TextView trimmed(TextView text);

// "U+0020 (SPACE)": the code point and, where Unicode gives it one, the character's name.
std::string describeCharacter(char16_t c);

// Numbers:

// `count` with its digits in groups of three, as the program's English text writes it: "100,000,002".
Text groupedDigits(std::size_t count);

// Cutting:

// The part of a text that a cut keeps.
enum class TextPart { kBeginning, kEnd };

// The beginning (or the end) of `text` that is at most `length` code units long and splits no
// character: `text` itself when it is no longer, else its first (last) `length` units, one fewer where
// the unit at the cut is the first half of a surrogate pair (the second half, for the end). For a text
// too long to lay out whole.
TextView cutToLength(TextView text, std::size_t length, TextPart kept = TextPart::kBeginning);

// Case-insensitive comparison:

// Orders two texts as if each were replaced by its case folding and canonical decomposition
// (the canonical caseless form NFD(fold(NFD(x)))) and the results compared by code unit, a prefix first.
// Negative, zero or positive. Texts that differ only in letter case or composition compare equal.
int caseInsensitiveCompare(TextView a, TextView b);

// True when every code unit is below 0x80: such a text folds by mapping A-Z to a-z alone.
bool isASCII(TextView text);

// The folded and decomposed form that caseInsensitiveCompare compares, for a text that is not ASCII.
// ICU counts code units in an int32_t: a step that would take or give a text of 2^31 units or more,
// past what it can count, leaves the text as it is.
Text caselessForm(TextView text);

// Appends caselessForm(text) to `out`, fast for the common text: where each code unit of `text` has a
// form of its own that begins with a character of combining class 0, as has its decomposition, the
// text's form is those forms one after the other, taken from a table of the BMP's forms (built on first
// use, about 350 KB). Other texts (combining marks of their own, surrogates) go through ICU whole.
void appendCaselessForm(TextView text, Text& out);
// The same, for the forms of many texts kept one after the other in one vector.
void appendCaselessForm(TextView text, std::vector<char16_t>& out);

// That table: for each BMP code unit, its caseless form, or none where only the whole text's form is
// right. A text whose every unit has a form here has for caseless form those forms one after the other.
struct CaselessUnitTable {
  // Calls emit(u) for each code unit of the form of `c`, in order; false, calling nothing, when `c` has
  // no form here.
  template <typename Emit>
  bool forEachUnitOfForm(char16_t c, Emit emit) const {
    const std::uint32_t entry = entries[c];
    const std::uint32_t length = entry >> kLengthShift;
    const std::uint32_t low = entry & kLowMask;
    if (length == 1) {
      emit(static_cast<char16_t>(low));
    } else if (length != 0) {
      for (std::uint32_t i = 0; i < length; ++i) emit(pool[low + i]);
    } else {
      return false;
    }
    return true;
  }

 protected:
  // An entry: the form's length in the top byte (0: no form here), below it the one unit of a form of
  // one, or where the longer form starts in the pool.
  static constexpr unsigned kLengthShift = 24;
  static constexpr std::uint32_t kLowMask = (1u << kLengthShift) - 1;
  const std::uint32_t* entries = nullptr;  // 0x10000 of them
  const char16_t* pool = nullptr;
};
// The table, built on first use.
const CaselessUnitTable& caselessUnitTable();

// Compares two caseless forms; either side may be an ASCII text not yet folded (`lowerA`/`lowerB`
// true), whose letters are then lowered on the fly. Both spellings of a text compare the same.
int compareCaseless(TextView a, bool lowerA, TextView b, bool lowerB);

}  // namespace trellwick
