#include "model/keyed_hash.h"

#include <sys/random.h>
#include <sys/types.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace trellwick {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }

  // One compression round per word.
  void absorb(std::uint64_t word) {
    v3 ^= word;
    round();
    v0 ^= word;
  }
};

// The bytes of a little-endian word, whatever the machine's order.
std::uint64_t littleEndianWord(const unsigned char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t(bytes[i]) << (8 * i);
  return word;
}

SipHashKey randomKey() {
  SipHashKey key;
  unsigned char bytes[sizeof key.k0 + sizeof key.k1];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No random source (a very old kernel): the clock still keeps the key from being known ahead.
      const auto now =
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      return {now ^ 0x9E3779B97F4A7C15ULL, rotl(now, 32) ^ reinterpret_cast<std::uintptr_t>(&got)};
    }
  }
  key.k0 = littleEndianWord(bytes, 8);
  key.k1 = littleEndianWord(bytes + 8, 8);
  return key;
}

}  // namespace

std::uint64_t sipHash13(const SipHashKey& key, const void* data, std::size_t size) {
  // The initial state is the key mixed with the four words of "somepseudorandomlygeneratedbytes".
  SipState state{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
                 key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  constexpr std::size_t kWord = 8;
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::size_t whole = size - size % kWord;
  for (std::size_t i = 0; i < whole; i += kWord) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, kWord);
    if constexpr (std::endian::native == std::endian::big) word = littleEndianWord(bytes + i, kWord);
    state.absorb(word);
  }
  // The last word holds the bytes left over and, in its top byte, the length modulo 256.
  constexpr std::size_t kLengthModulus = 256;
  constexpr int kLengthShift = 56;
  const std::uint64_t last =
      littleEndianWord(bytes + whole, size % kWord) | (std::uint64_t(size % kLengthModulus) << kLengthShift);
  state.absorb(last);
  constexpr std::uint64_t kFinalization = 0xFF;
  state.v2 ^= kFinalization;
  constexpr int kFinalizationRounds = 3;
  for (int i = 0; i < kFinalizationRounds; ++i) state.round();
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

const SipHashKey& processHashKey() {
  static const SipHashKey key = randomKey();
  return key;
}

}  // namespace trellwick
