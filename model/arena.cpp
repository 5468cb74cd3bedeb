#include "model/arena.h"

#include <cstdint>

Arena::~Arena() {
  for (const Block &block : blocks_) releaseZeroed(block.data, block.size);
}

void *Arena::allocateSlow(std::size_t bytes, std::size_t align) {
  // Oversized requests get a block of their own; the current block keeps
  // serving small ones.
  const std::size_t size = bytes + align > kBlockSize ? bytes + align : kBlockSize;
  auto *block = static_cast<std::byte *>(allocateZeroed(size));
  blocks_.push_back({block, size});
  reserved_ += size;
  const std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(block)) & (align - 1);
  if (size != kBlockSize) return block + pad;
  next_ = block + pad + bytes;
  end_ = block + size;
  return block + pad;
}

Arena &nodeArena() {
  // Never destroyed: the memory it hands out must outlive every container
  // that points into it, including those torn down at exit.
  static Arena *arena = new Arena;
  return *arena;
}
