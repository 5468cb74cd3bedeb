#include "model/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(ArenaTest, AllocationsAreAlignedAndDisjoint) {
  // Random sizes, alignments and a few requests larger than a block; every
  // allocation is filled with its own byte and must still hold it at the end.
  Arena arena;
  std::mt19937 rng(7);
  struct Piece {
    unsigned char *data;
    std::size_t size;
    unsigned char mark;
  };
  std::vector<Piece> pieces;
  for (int k = 0; k < 5000; ++k) {
    const std::size_t align = std::size_t{1} << (rng() % 5);
    const std::size_t size = k % 1000 == 999 ? (3u << 20) : rng() % 300;
    auto *data = static_cast<unsigned char *>(arena.allocate(size, align));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(data) % align, 0u);
    const auto mark = static_cast<unsigned char>(k);
    std::memset(data, mark, size);
    pieces.push_back({data, size, mark});
  }
  for (const Piece &piece : pieces) {
    for (std::size_t i = 0; i < piece.size; ++i) ASSERT_EQ(piece.data[i], piece.mark);
  }
  EXPECT_GE(arena.reservedBytes(), 5 * (3u << 20));
}

TEST(ArenaTest, MakeConstructsInPlace) {
  Arena arena;
  struct Pair {
    int32_t a;
    int64_t b;
  };
  Pair *p = arena.make<Pair>(Pair{3, 4});
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(Pair), 0u);
  EXPECT_EQ(p->a, 3);
  EXPECT_EQ(p->b, 4);
  EXPECT_EQ(&nodeArena(), &nodeArena());
}

}  // namespace
