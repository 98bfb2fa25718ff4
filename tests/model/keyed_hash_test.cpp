#include "model/keyed_hash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace trellwick {
namespace {

TEST(KeyedHash, SipHash24GivesThePublishedValues) {
  // The reference key 00 01 .. 0F, and messages 00 01 .. of each length.
  const SipHashKey key{0x0706050403020100ULL, 0x0F0E0D0C0B0A0908ULL};
  std::array<unsigned char, 15> message{};
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(sipHash(key, message.data(), 0, 2, 4), 0x726FDB47DD0E0E31ULL);
  EXPECT_EQ(sipHash(key, message.data(), 15, 2, 4), 0xA129CA6149BE45E5ULL);
}

TEST(KeyedHash, TheProcessKeyIsDrawnOnceAndChangesTheHash) {
  const SipHashKey& key = processHashKey();
  EXPECT_EQ(&processHashKey(), &key);
  EXPECT_FALSE(key.k0 == 0 && key.k1 == 0);
  const char text[] = "ethernet0.present";
  EXPECT_NE(sipHash(key, text, sizeof text - 1, 1, 3), sipHash(SipHashKey{}, text, sizeof text - 1, 1, 3));
}

}  // namespace
}  // namespace trellwick
