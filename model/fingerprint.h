// Fingerprint: a 64-bit hash of an assignment, for exact-match lookups.
//
// The fingerprint of an assignment is the XOR, over its items, of a fixed
// pseudo-random code for each (item, bin) pair. Equal assignments have equal
// fingerprints. Because each item contributes one code, moving item i from bin
// a to bin b changes the fingerprint by itemBinCode(i, a) ^ itemBinCode(i, b),
// so a neighbour's fingerprint costs two codes instead of a pass over the
// items. Unequal assignments collide with probability about 2^-64 per pair;
// lookups still confirm every match with ANode::equals.
#pragma once

#include <cstdint>

struct ANode;

using Fingerprint = uint64_t;

// The code of item `item` sitting in bin `bin`: a bijective mix of the pair.
inline Fingerprint itemBinCode(int32_t item, int32_t bin) {
  uint64_t x =
      (static_cast<uint64_t>(static_cast<uint32_t>(item)) << 32) | static_cast<uint32_t>(bin);
  // The finaliser of SplitMix64.
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// The fingerprint of the node's assignment: one pass over its items.
Fingerprint fingerprintOf(const ANode &node);
