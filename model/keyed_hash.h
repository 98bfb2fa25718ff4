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

// SipHash-1-3 of the `size` bytes at `data` under `key`: one round per eight-byte word, three at the
// end. The form hash tables use, faster than the reference SipHash-2-4 and, keyed, as hard to make
// collide on purpose.
std::uint64_t sipHash13(const SipHashKey& key, const void* data, std::size_t size);

// A key drawn from the system's random source once per process: the same for every call of one run,
// different from run to run.
const SipHashKey& processHashKey();

}  // namespace trellwick
