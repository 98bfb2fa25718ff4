#include "bench/colliding_keys.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

namespace trellwick::bench {
namespace {

// An unkeyed hash of the kind a table without a secret would use: four code units at a time,
// multiplied and folded.
constexpr std::uint64_t kStart = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kWordFactor = 0xFF51AFD7ED558CCDULL;
constexpr std::uint64_t kTailFactor = 0xC4CEB9FE1A85EC53ULL;

std::uint64_t wordOf(const std::array<char16_t, 4>& units) {
  std::uint64_t word;
  std::memcpy(&word, units.data(), sizeof word);
  return word;
}

std::uint64_t afterWord(std::uint64_t h, std::uint64_t word) {
  h = (h ^ word) * kWordFactor;
  return h ^ (h >> 32);
}

// That hash of a key of eight units, before it is cut to 32 bits: two words, no tail.
std::uint64_t unkeyedHash(std::uint64_t first, std::uint64_t second) {
  std::uint64_t h = afterWord(afterWord(kStart ^ 8, first), second);
  h *= kTailFactor;
  return h ^ (h >> 29);
}

// The inverse of multiplying by an odd number, modulo 2^64 (Newton's iteration).
std::uint64_t inverseOf(std::uint64_t odd) {
  std::uint64_t inverse = odd;
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

// The inverse of x ^ (x >> shift).
std::uint64_t unfold(std::uint64_t y, int shift) {
  std::uint64_t x = y;
  for (int i = 0; i < 64 / shift + 1; ++i) x = y ^ (x >> shift);
  return x;
}

// The second word that gives the key the hash `target` after `first`.
std::uint64_t secondWordFor(std::uint64_t first, std::uint64_t target) {
  const std::uint64_t beforeTail = unfold(target, 29) * inverseOf(kTailFactor);
  const std::uint64_t beforeFold = unfold(beforeTail, 32) * inverseOf(kWordFactor);
  return beforeFold ^ afterWord(kStart ^ 8, first);
}

// A unit that a file can hold inside a key and the reader keeps: no surrogate, line break, '=' or
// white space that trimming would take off the end.
bool usable(char16_t c) {
  if (c < 0x21 || c == u'=' || c == u'#' || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE) return false;
  return !(c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000);
}

void appendUTF8(char16_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string generateKeysCollidingInUnkeyedHash(std::size_t entries, bool collide) {
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  constexpr std::uint64_t kTarget = 0x5EED5EED5EED5EEDULL;
  std::mt19937_64 random(2007);
  std::string text;
  std::size_t made = 0;
  for (std::size_t n = 0; made < entries; ++n) {
    std::array<char16_t, 4> first{};
    std::size_t rest = n;
    for (char16_t& unit : first) {
      unit = static_cast<char16_t>(kDigits[rest % kDigits.size()]);
      rest /= kDigits.size();
    }
    const std::uint64_t second = collide ? secondWordFor(wordOf(first), kTarget) : random();
    std::array<char16_t, 4> solved;
    std::memcpy(solved.data(), &second, sizeof second);
    bool fits = true;
    for (char16_t unit : solved) fits = fits && usable(unit);
    if (!fits) continue;
    if (collide && unkeyedHash(wordOf(first), second) != kTarget) std::abort();  // the algebra is wrong
    for (char16_t unit : first) appendUTF8(unit, text);
    for (char16_t unit : solved) appendUTF8(unit, text);
    text += " = \"1\"\n";
    ++made;
  }
  return text;
}

}  // namespace trellwick::bench
