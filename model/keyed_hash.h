#pragma once

// SipHash, the keyed hash built to keep hash tables fast against inputs chosen to collide: without
// the key, which no file can know, nobody can tell which keys share a slot.

#include <cstddef>
#include <cstdint>

namespace trellwick {

struct SipHashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// SipHash-c-d of the `size` bytes at `data` under `key`: `compressionRounds` rounds per eight-byte
// word, `finalizationRounds` at the end. SipHash-2-4 is the reference form; hash tables use the
// faster SipHash-1-3.
std::uint64_t sipHash(const SipHashKey& key, const void* data, std::size_t size, int compressionRounds,
                      int finalizationRounds);

// sipHash(key, data, size, 1, 3), the same value, with its rounds fixed at compile time.
std::uint64_t sipHash13(const SipHashKey& key, const void* data, std::size_t size);

// A key drawn from the system's random source once per process: the same for every call of one run,
// different from run to run.
const SipHashKey& processHashKey();

}  // namespace trellwick
