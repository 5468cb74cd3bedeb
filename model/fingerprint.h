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

// SplitMix64's finaliser: a bijective mix of 64 bits.
inline uint64_t mix64(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Odd pseudo-random factors, one per item and one per bin.
inline uint64_t itemFactor(int32_t item) {
  return mix64(static_cast<uint32_t>(item) + 0x9e3779b97f4a7c15ULL) | 1;
}
inline uint64_t binFactor(int32_t bin) {
  return mix64(static_cast<uint32_t>(bin) + 0x632be59bd9b4e019ULL) | 1;
}

// The code of item `item` sitting in bin `bin`: the product of the two
// factors. For a fixed item the codes of distinct bins differ, and the other
// way round, since odd factors are invertible; the top bits, which the
// indexes key on, depend on every bit of both. Successor generation keeps
// the factors of the expanded node's item and of every bin at hand, so a
// code costs one multiplication.
inline Fingerprint itemBinCode(int32_t item, int32_t bin) {
  return itemFactor(item) * binFactor(bin);
}

// The fingerprint of the node's assignment: one pass over its items.
Fingerprint fingerprintOf(const ANode &node);
