#pragma once

#include <cstddef>
#include <string>

namespace trellwick::bench {

// A vmx text of `entries` settings whose keys all have one hash under an unkeyed multiply-and-fold
// hash: a file made to turn every look-up of a table using it into a walk over all the keys before it.
// Each key is eight UTF-16 units, four ASCII letters and digits and four units solved for the hash,
// written as UTF-8. With `collide` false the last four units are random instead: keys of the same
// shape that do not collide, for comparison.
std::string generateKeysCollidingInUnkeyedHash(std::size_t entries, bool collide = true);

}  // namespace trellwick::bench
