#include "model/keyed_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace trellwick {
namespace {

// SipHash-c-d written plainly from its definition, one byte at a time: the reference that the store's
// SipHash-1-3 is held to, itself held to the published SipHash-2-4 values.
std::uint64_t referenceSipHash(const SipHashKey& key, const std::vector<unsigned char>& message,
                               int compressionRounds, int finalizationRounds) {
  const auto rotl = [](std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); };
  std::uint64_t v[4] = {key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
                        key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  const auto rounds = [&](int n) {
    for (int i = 0; i < n; ++i) {
      v[0] += v[1], v[1] = rotl(v[1], 13), v[1] ^= v[0], v[0] = rotl(v[0], 32);
      v[2] += v[3], v[3] = rotl(v[3], 16), v[3] ^= v[2];
      v[0] += v[3], v[3] = rotl(v[3], 21), v[3] ^= v[0];
      v[2] += v[1], v[1] = rotl(v[1], 17), v[1] ^= v[2], v[2] = rotl(v[2], 32);
    }
  };
  // Words of eight bytes, little-endian; the last is padded with zeros and ends in the length.
  std::vector<unsigned char> padded = message;
  while (padded.size() % 8 != 7) padded.push_back(0);
  padded.push_back(static_cast<unsigned char>(message.size()));
  for (std::size_t i = 0; i < padded.size(); i += 8) {
    std::uint64_t word = 0;
    for (int b = 7; b >= 0; --b) word = word << 8 | padded[i + static_cast<std::size_t>(b)];
    v[3] ^= word;
    rounds(compressionRounds);
    v[0] ^= word;
  }
  v[2] ^= 0xFF;
  rounds(finalizationRounds);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

std::vector<unsigned char> countingBytes(std::size_t n) {
  std::vector<unsigned char> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i);
  return bytes;
}

// Every length from the empty message past two whole words and a part, under the reference key, the
// zero key and one with every bit set: each tail length and the length byte are covered.
TEST(KeyedHash, SipHash13GivesWhatItsDefinitionGives) {
  const SipHashKey referenceKey{0x0706050403020100ULL, 0x0F0E0D0C0B0A0908ULL};
  // The published SipHash-2-4 values for the reference key and the messages 00, 00 01, ...
  ASSERT_EQ(referenceSipHash(referenceKey, countingBytes(0), 2, 4), 0x726FDB47DD0E0E31ULL);
  ASSERT_EQ(referenceSipHash(referenceKey, countingBytes(15), 2, 4), 0xA129CA6149BE45E5ULL);

  for (const SipHashKey& key : {referenceKey, SipHashKey{}, SipHashKey{~0ULL, ~0ULL}}) {
    for (std::size_t length = 0; length <= 40; ++length) {
      const std::vector<unsigned char> message = countingBytes(length);
      EXPECT_EQ(sipHash13(key, message.data(), message.size()), referenceSipHash(key, message, 1, 3))
          << "key " << key.k0 << ", " << length << " bytes";
    }
  }
  // A length past 255 counts only its low byte, which the last word carries.
  const std::vector<unsigned char> long300 = countingBytes(300);
  EXPECT_EQ(sipHash13(referenceKey, long300.data(), long300.size()),
            referenceSipHash(referenceKey, long300, 1, 3));
}

TEST(KeyedHash, TheProcessKeyIsDrawnOnceAndChangesTheHash) {
  const SipHashKey& key = processHashKey();
  EXPECT_EQ(&processHashKey(), &key);
  EXPECT_FALSE(key.k0 == 0 && key.k1 == 0);
  const char text[] = "ethernet0.present";
  EXPECT_NE(sipHash13(key, text, sizeof text - 1), sipHash13(SipHashKey{}, text, sizeof text - 1));
}

}  // namespace
}  // namespace trellwick
