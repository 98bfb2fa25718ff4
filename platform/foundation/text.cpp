#include "platform/foundation/text.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#endif

namespace trellwick {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of the strict UTF-8 sequence at `p` (1 to 4 bytes) and the code point it encodes,
// or a length of 0 when the bytes there are not a valid sequence.
struct Sequence {
  std::size_t length;
  char32_t codePoint;
};

Sequence sequenceAt(const unsigned char* p, const unsigned char* end) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {1, b0};
  const std::size_t left = static_cast<std::size_t>(end - p);
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    if (left < 2 || !isContinuation(p[1])) return {0, 0};
    return {2, static_cast<char32_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F))};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !isContinuation(p[1]) || !isContinuation(p[2])) return {0, 0};
    if (b0 == 0xE0 && p[1] < 0xA0) return {0, 0};  // overlong
    if (b0 == 0xED && p[1] > 0x9F) return {0, 0};  // a surrogate
    return {3, static_cast<char32_t>(((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F))};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3])) return {0, 0};
    if (b0 == 0xF0 && p[1] < 0x90) return {0, 0};  // overlong
    if (b0 == 0xF4 && p[1] > 0x8F) return {0, 0};  // past U+10FFFF
    return {4, static_cast<char32_t>(((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) |
                                     (p[3] & 0x3F))};
  }
  return {0, 0};  // a stray continuation byte, C0, C1 or F5 to FF
}

// Sixteen bytes at a time where the machine has the instructions for it: the ASCII runs that make up
// nearly all of a configuration file are tested and widened a block at once.
#if defined(__SSE2__)
bool sixteenASCIIBytes(const unsigned char* p) {
  return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0;
}

// How many of the sixteen bytes at `p` are ASCII before the first that is not (16: all of them).
std::size_t asciiBytesOfSixteen(const unsigned char* p) {
  const int beyond = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  return beyond == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(beyond)));
}

void widenSixteen(const unsigned char* p, char16_t* out) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
}
#else
bool sixteenASCIIBytes(const unsigned char* p) {
  std::uint64_t words[2];
  std::memcpy(words, p, sizeof words);
  return ((words[0] | words[1]) & 0x8080808080808080ULL) == 0;
}

std::size_t asciiBytesOfSixteen(const unsigned char* p) {
  std::size_t n = 0;
  while (n < 16 && p[n] < 0x80) ++n;
  return n;
}

void widenSixteen(const unsigned char* p, char16_t* out) {
  for (int i = 0; i < 16; ++i) out[i] = p[i];
}
#endif

// The check of UTF-8 sixteen bytes at a time, without a branch per sequence, for text mostly beyond
// ASCII, where sequences of two, three and four bytes follow one another in no order a branch could
// learn. Each byte is looked at with the one before it: three tables, indexed by the high and the low
// half of the byte before and the high half of the byte, each give the faults that the pair may be, one
// bit each; the faults of the pair are the bits set in all three. A continuation byte that follows a
// continuation byte is right only as the third or the fourth byte of a sequence, which the lead byte
// two or three places before tells. The tables' instructions came after SSE2, so the machine is asked.
#if defined(__x86_64__) && defined(__GNUC__)
#define TRELLWICK_UTF8_IN_BLOCKS 1

bool hasBlockCheck() {
  static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  return has;
}

__attribute__((target("ssse3,popcnt"))) std::optional<std::size_t> utf8DecodedLengthInBlocks(
    const unsigned char* p, std::size_t n) {
  // The faults of a pair of bytes (the byte before, the byte).
  constexpr std::uint8_t kTooShort = 1 << 0;          // a lead byte, then no continuation byte
  constexpr std::uint8_t kTooLong = 1 << 1;           // an ASCII byte, then a continuation byte
  constexpr std::uint8_t kOverlong3 = 1 << 2;         // E0, then 80 to 9F
  constexpr std::uint8_t kTooLarge = 1 << 3;          // F4 to FF, then 90 to BF
  constexpr std::uint8_t kSurrogate = 1 << 4;         // ED, then A0 to BF
  constexpr std::uint8_t kOverlong2 = 1 << 5;         // C0 or C1, then a continuation byte
  constexpr std::uint8_t kTooLargeLow = 1 << 6;       // F5 to FF, then 80 to 8F
  constexpr std::uint8_t kOverlong4 = 1 << 6;         // F0, then 80 to 8F
  constexpr std::uint8_t kTwoContinuations = 1 << 7;  // right only within a sequence of three or four
  constexpr std::uint8_t kAnyLow =
      kTooShort | kTooLong | kTwoContinuations;  // the faults no low half rules out
  const auto table = [](const std::array<std::uint8_t, 16>& entries) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries.data()));
  };
  // By the high half of the byte before.
  const __m128i byBeforeHigh = table(
      {kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoContinuations,
       kTwoContinuations, kTwoContinuations, kTwoContinuations, kTooShort | kOverlong2, kTooShort,
       kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLargeLow | kOverlong4});
  // By the low half of the byte before.
  constexpr std::uint8_t kHigh = kAnyLow | kTooLarge | kTooLargeLow;
  const __m128i byBeforeLow = table({kAnyLow | kOverlong3 | kOverlong2 | kOverlong4, kAnyLow | kOverlong2,
                                     kAnyLow, kAnyLow, kAnyLow | kTooLarge, kHigh, kHigh, kHigh, kHigh, kHigh,
                                     kHigh, kHigh, kHigh, kHigh | kSurrogate, kHigh, kHigh});
  // By the high half of the byte.
  constexpr std::uint8_t kContinuation = kTooLong | kOverlong2 | kTwoContinuations;
  const __m128i byHigh =
      table({kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
             kContinuation | kOverlong3 | kTooLargeLow | kOverlong4, kContinuation | kOverlong3 | kTooLarge,
             kContinuation | kSurrogate | kTooLarge, kContinuation | kSurrogate | kTooLarge, kTooShort,
             kTooShort, kTooShort, kTooShort});
  // A lead byte this near the end of a block wants bytes of the next.
  const __m128i lastComplete = table({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1});
  const __m128i halves = _mm_set1_epi8(0x0F);
  const __m128i zero = _mm_setzero_si128();
  __m128i before = zero;
  __m128i faults = zero;
  __m128i unfinished = zero;  // lead bytes of the last block that want bytes of this one
  std::size_t units = 0;
  // The blocks of sixteen, then the rest with at least one zero byte after it: a sequence the bytes end
  // within is then too short.
  alignas(16) unsigned char last[16] = {};
  std::size_t i = 0;
  std::size_t padding = 0;
  for (bool more = true; more;) {
    __m128i bytes;
    if (n - i >= 16) {
      bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      i += 16;
    } else {
      if (n > i) std::memcpy(last, p + i, n - i);
      padding = 16 - (n - i);
      bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
      more = false;
    }
    if (_mm_movemask_epi8(bytes) == 0) {
      faults = _mm_or_si128(faults, unfinished);
      unfinished = zero;
      // Any ASCII bytes before the next block say the same of it as zero bytes do.
      before = zero;
      units += 16;
      // The ASCII blocks that follow, two at a time.
      while (n - i >= 32 && _mm_movemask_epi8(_mm_or_si128(
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)))) == 0) {
        i += 32;
        units += 32;
      }
      continue;
    }
    const __m128i before1 = _mm_alignr_epi8(bytes, before, 15);
    const __m128i pair = _mm_and_si128(
        _mm_and_si128(_mm_shuffle_epi8(byBeforeHigh, _mm_and_si128(_mm_srli_epi16(before1, 4), halves)),
                      _mm_shuffle_epi8(byBeforeLow, _mm_and_si128(before1, halves))),
        _mm_shuffle_epi8(byHigh, _mm_and_si128(_mm_srli_epi16(bytes, 4), halves)));
    // Taken down so that only a lead of three or four bytes keeps the top bit.
    const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(bytes, before, 14), _mm_set1_epi8(0xE0 - 0x80));
    const __m128i fourth =
        _mm_subs_epu8(_mm_alignr_epi8(bytes, before, 13), _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m128i within = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
    faults = _mm_or_si128(faults, _mm_xor_si128(within, pair));
    unfinished = _mm_subs_epu8(bytes, lastComplete);
    before = bytes;
    // A unit for each byte but a continuation byte, two for a lead of four bytes.
    const int notContinuations = _mm_movemask_epi8(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-65)));
    const int leadsOfFour =
        _mm_movemask_epi8(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-17))) & _mm_movemask_epi8(bytes);
    units += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(notContinuations)) +
                                      __builtin_popcount(static_cast<unsigned>(leadsOfFour)));
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(faults, zero)) != 0xFFFF) return std::nullopt;
  return units - padding;
}
#endif

}  // namespace

std::optional<std::size_t> utf8DecodedLength(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
#if defined(TRELLWICK_UTF8_IN_BLOCKS)
  if (hasBlockCheck()) return utf8DecodedLengthInBlocks(p, bytes.size());
#endif
  const auto end = p + bytes.size();
  std::size_t units = 0;
  while (p < end) {
    // The ASCII bytes up to the next that is not, sixteen looked at together; in text mostly beyond
    // ASCII they are short runs between sequences, passed over in one step each.
    if (end - p >= 16) {
      const std::size_t ascii = asciiBytesOfSixteen(p);
      p += ascii;
      units += ascii;
      if (ascii == 16) continue;
    }
    // Then the sequences beyond ASCII that follow, up to the next ASCII byte.
    do {
      const Sequence s = sequenceAt(p, end);
      if (s.length == 0) return std::nullopt;
      p += s.length;
      units += s.length == 4 ? 2 : 1;
    } while (p < end && *p >= 0x80);
  }
  return units;
}

UTF8Reading utf8ReadingOf(std::string_view bytes, bool untilInvalid) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto begin = p;
  const auto end = p + bytes.size();
  UTF8Reading reading{.firstInvalid = bytes.size()};
  while (p < end) {
    if (end - p >= 16 && sixteenASCIIBytes(p)) {
      p += 16;
      reading.units += 16;
      continue;
    }
    const Sequence s = sequenceAt(p, end);
    if (s.length == 0) {
      if (reading.replaced++ == 0) reading.firstInvalid = static_cast<std::size_t>(p - begin);
      if (untilInvalid) break;
      ++p;
      ++reading.units;
      continue;
    }
    p += s.length;
    reading.units += s.length == 4 ? 2 : 1;
  }
  return reading;
}

char16_t* decodeUTF8(std::string_view bytes, char16_t* dst) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto end = p + bytes.size();
  while (p < end) {
    if (end - p >= 16) {
      // All sixteen widened, though only the ASCII ones up to the first that is not are kept: with
      // sixteen bytes left there is room for sixteen units here, the text written after them.
      const std::size_t ascii = asciiBytesOfSixteen(p);
      widenSixteen(p, dst);
      p += ascii;
      dst += ascii;
      if (ascii == 16) continue;
    } else if (*p < 0x80) {
      *dst++ = *p++;
      continue;
    }
    // The sequences beyond ASCII that follow, up to the next ASCII byte.
    do {
      const Sequence s = sequenceAt(p, end);
      if (s.length == 0) {
        *dst++ = u'\uFFFD';
        ++p;
        continue;
      }
      char32_t c = s.codePoint;
      if (c < 0x10000) {
        *dst++ = static_cast<char16_t>(c);
      } else {
        c -= 0x10000;
        *dst++ = static_cast<char16_t>(0xD800 + (c >> 10));
        *dst++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
      }
      p += s.length;
    } while (p < end && *p >= 0x80);
  }
  return dst;
}

void appendDecodedUTF8(std::string_view bytes, Text& out) {
  // A byte gives at most one code unit, so the room is known up front and written through a pointer.
  const std::size_t start = out.size();
  out.resize(start + bytes.size());
  char16_t* const end = decodeUTF8(bytes, out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

Text fromUTF8(std::string_view bytes) {
  Text out;
  out.reserve(bytes.size());
  appendDecodedUTF8(bytes, out);
  return out;
}

const char16_t* macRomanTable() {
  static const std::optional<std::array<char16_t, 256>> table =
      []() -> std::optional<std::array<char16_t, 256>> {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("macintosh", &status);
    if (U_FAILURE(status)) return std::nullopt;
    std::array<char16_t, 256> result{};
    for (int byte = 0; byte < 256; ++byte) {
      const char in = static_cast<char>(byte);
      UChar unit[4];
      status = U_ZERO_ERROR;
      const int32_t n = ucnv_toUChars(converter, unit, 4, &in, 1, &status);
      if (U_FAILURE(status) || n != 1) {
        ucnv_close(converter);
        return std::nullopt;
      }
      result[static_cast<std::size_t>(byte)] = unit[0];
    }
    ucnv_close(converter);
    return result;
  }();
  return table ? table->data() : nullptr;
}

char16_t* decodeMacRoman(std::string_view bytes, const char16_t* table, char16_t* out) {
  for (const char b : bytes) *out++ = table[static_cast<unsigned char>(b)];
  return out;
}

namespace {

// Four code units below 0x80 at `p`.
bool fourASCIIUnits(const char16_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0xFF80FF80FF80FF80ULL) == 0;
}

bool isLead(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isTrail(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::size_t utf8Length(TextView text) {
  const char16_t* p = text.data();
  const std::size_t n = text.size();
  std::size_t bytes = 0;
  std::size_t i = 0;
  while (i < n) {
    if (n - i >= 4 && fourASCIIUnits(p + i)) {
      i += 4;
      bytes += 4;
      continue;
    }
    const char32_t c = p[i];
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (isLead(c) && i + 1 < n && isTrail(p[i + 1])) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;  // a lone surrogate is written as U+FFFD, three bytes too
    }
    ++i;
  }
  return bytes;
}

char* encodeUTF8(TextView text, char* dst) {
  const char16_t* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    if (n - i >= 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      // A unit at or above 0x80 has a bit set outside its low seven.
      if (_mm_movemask_epi8(
              _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-128)), _mm_setzero_si128())) == 0xFFFF) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(units, units));
        i += 8;
        dst += 8;
        continue;
      }
    }
#endif
    char32_t c = p[i];
    if (c < 0x80) {
      *dst++ = static_cast<char>(c);
      ++i;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (isLead(c) && i + 1 < n && isTrail(p[i + 1])) {
        c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
      }
    }
    if (c < 0x800) {
      *dst++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *dst++ = static_cast<char>(0xE0 | (c >> 12));
      *dst++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *dst++ = static_cast<char>(0xF0 | (c >> 18));
      *dst++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *dst++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *dst++ = static_cast<char>(0x80 | (c & 0x3F));
    ++i;
  }
  return dst;
}

void appendUTF8(TextView text, std::string& out) {
  // A code unit gives at most three bytes, so the room is known up front and written through a pointer.
  const std::size_t start = out.size();
  out.resize(start + 3 * text.size());
  char* const end = encodeUTF8(text, out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string toUTF8(TextView text) {
  std::string out;
  out.reserve(text.size());
  appendUTF8(text, out);
  return out;
}

bool isWhitespaceOrNewline(char16_t c) {
  constexpr char16_t kNextLine = 0x85;  // a control character, and in the set by name
  if (c < kFirstBeyondASCII) return isASCIIBlank(c);
  if (c == kNextLine) return true;
  // The letters of most scripts, which end nearly every key and value beyond ASCII, are told without
  // ICU: between U+00A0 and U+1680, and past U+3000, no character is a separator.
  if ((c > 0xA0 && c < 0x1680) || c > 0x3000) return false;
  const int8_t type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string describeCharacter(char16_t c) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(c));
  char name[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_charName(c, U_UNICODE_CHAR_NAME, name, sizeof name, &status);
  if (U_FAILURE(status) || length <= 0) return hex;
  return std::string(hex) + " (" + std::string(name, static_cast<std::size_t>(length)) + ")";
}

TextView trimmed(TextView text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isWhitespaceOrNewline(text[begin])) ++begin;
  while (end > begin && isWhitespaceOrNewline(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

Text groupedDigits(std::size_t count) {
  const std::string digits = std::to_string(count);
  Text grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += u',';
    grouped += static_cast<char16_t>(digits[i]);
  }
  return grouped;
}

TextView cutToLength(TextView text, std::size_t length, TextPart kept) {
  if (text.size() <= length) return text;
  if (kept == TextPart::kBeginning) {
    std::size_t end = length;
    if (end > 0 && isLead(text[end - 1])) --end;
    return text.substr(0, end);
  }
  std::size_t begin = text.size() - length;
  if (begin < text.size() && isTrail(text[begin])) ++begin;
  return text.substr(begin);
}

bool isASCII(TextView text) {
  const char16_t* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    if (!fourASCIIUnits(p + i)) return false;
  for (; i < n; ++i)
    if (p[i] >= kFirstBeyondASCII) return false;
  return true;
}

namespace {

// The most code units ICU takes or gives in one string: it counts them in an int32_t.
constexpr std::size_t kLongestICUString = std::numeric_limits<int32_t>::max();

// Runs an ICU string transformation of `text`, `transform(source, length, destination, capacity,
// status)` giving the length it needs, into a buffer that grows until the result fits. `text` itself
// when ICU fails, or when `text` or the result is longer than ICU can count.
template <typename Transform>
Text transformed(const Text& text, Transform transform) {
  if (text.size() > kLongestICUString) return text;
  // Room for the text and a few units more, which folding and decomposing most texts stay within.
  constexpr std::size_t kGrowth = 8;
  Text out(std::min(text.size() + kGrowth, kLongestICUString), u'\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = transform(text.data(), static_cast<int32_t>(text.size()), out.data(),
                                static_cast<int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && n > 0 && out.size() < static_cast<std::size_t>(n)) {
      out.resize(static_cast<std::size_t>(n));
      continue;
    }
    if (U_FAILURE(status)) return text;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
}

Text normalizedNFD(const Text& text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  if (U_FAILURE(status)) return text;
  return transformed(text,
                     [nfd](const UChar* in, int32_t length, UChar* out, int32_t capacity, UErrorCode* error) {
                       return unorm2_normalize(nfd, in, length, out, capacity, error);
                     });
}

Text caseFolded(const Text& text) {
  return transformed(text,
                     [](const UChar* in, int32_t length, UChar* out, int32_t capacity, UErrorCode* error) {
                       return u_strFoldCase(out, capacity, in, length, U_FOLD_CASE_DEFAULT, error);
                     });
}

Text caselessFormOf(const Text& text) { return normalizedNFD(caseFolded(normalizedNFD(text))); }

bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Whether the first character of `text` has combining class 0, so that normalization never moves a
// mark of the text before it across it.
bool beginsWithStarter(const Text& text) {
  return !text.empty() && !isSurrogate(text[0]) && u_getCombiningClass(text[0]) == 0;
}

// The caseless form of each BMP code unit on its own, for the units whose forms join into the form of
// any text made of them. Such a unit's decomposition and its form each begin with a starter: then the
// decomposition of a text of them is their decompositions one after the other (each is normalized and
// no mark can move across the starter that begins the next), folding works code point by code point,
// and the same holds again for the decomposition of what folding gives.
class CaselessUnits : public CaselessUnitTable {
 public:
  CaselessUnits() {
    entries_.fill(0);
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
      const char16_t c = static_cast<char16_t>(unit);
      if (isSurrogate(c)) continue;
      const Text one(1, c);
      const Text form = caselessFormOf(one);
      if (!beginsWithStarter(normalizedNFD(one)) || !beginsWithStarter(form) || form.size() > kLongest)
        continue;
      if (form.size() == 1) {
        entries_[unit] = (1u << kLengthShift) | form[0];
      } else {
        entries_[unit] = static_cast<std::uint32_t>(form.size() << kLengthShift) |
                         static_cast<std::uint32_t>(pool_.size());
        pool_.insert(pool_.end(), form.begin(), form.end());
      }
    }
    entries = entries_.data();
    pool = pool_.data();
  }

  // Appends the forms of the units of `text`; false, with `out` as it was, when one has none here.
  // `out` is a Text or a vector of code units.
  template <typename Units>
  bool append(TextView text, Units& out) const {
    const std::size_t start = out.size();
    // A unit for each unit first, as most forms are one unit long, written through a pointer; a longer
    // form makes more room as it comes.
    out.resize(start + text.size());
    const std::uint32_t* const table = entries;
    char16_t* at = out.data() + start;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::uint32_t entry = table[text[i]];
      const std::uint32_t length = entry >> kLengthShift;
      if (length == 1) {
        *at++ = static_cast<char16_t>(entry & kLowMask);
        continue;
      }
      if (length == 0) {
        out.resize(start);
        return false;
      }
      const std::size_t written = static_cast<std::size_t>(at - out.data());
      out.resize(out.size() + length - 1);
      at = std::copy_n(pool + (entry & kLowMask), length, out.data() + written);
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return true;
  }

 private:
  static constexpr std::size_t kLongest = 255;
  std::array<std::uint32_t, 0x10000> entries_;
  std::vector<char16_t> pool_;
};

}  // namespace

Text caselessForm(TextView text) { return caselessFormOf(Text(text)); }

const CaselessUnitTable& caselessUnitTable() {
  static const CaselessUnits units;
  return units;
}

void appendCaselessForm(TextView text, Text& out) {
  if (!static_cast<const CaselessUnits&>(caselessUnitTable()).append(text, out)) out += caselessForm(text);
}

void appendCaselessForm(TextView text, std::vector<char16_t>& out) {
  if (static_cast<const CaselessUnits&>(caselessUnitTable()).append(text, out)) return;
  const Text form = caselessForm(text);
  out.insert(out.end(), form.begin(), form.end());
}

int compareCaseless(TextView a, bool lowerA, TextView b, bool lowerB) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t ca = lowerA ? lowerASCII(a[i]) : a[i];
    const char16_t cb = lowerB ? lowerASCII(b[i]) : b[i];
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int caseInsensitiveCompare(TextView a, TextView b) {
  const bool asciiA = isASCII(a);
  const bool asciiB = isASCII(b);
  if (asciiA && asciiB) return compareCaseless(a, true, b, true);
  const Text formA = asciiA ? Text() : caselessForm(a);
  const Text formB = asciiB ? Text() : caselessForm(b);
  return compareCaseless(asciiA ? a : TextView(formA), asciiA, asciiB ? b : TextView(formB), asciiB);
}

}  // namespace trellwick
