#include "model/arena.h"

#include <cstdint>

Arena::~Arena() {
  for (std::byte *block : blocks_) ::operator delete(block);
}

void *Arena::allocate(std::size_t bytes, std::size_t align) {
  std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || pad + bytes > left_) {
    // Oversized requests get a block of their own; the current block keeps
    // serving small ones.
    std::size_t size = bytes + align > kBlockSize ? bytes + align : kBlockSize;
    auto *block = static_cast<std::byte *>(::operator new(size));
    blocks_.push_back(block);
    reserved_ += size;
    if (size != kBlockSize) {
      std::size_t blockPad = (align - reinterpret_cast<std::uintptr_t>(block) % align) % align;
      return block + blockPad;
    }
    next_ = block;
    left_ = size;
    pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  }
  std::byte *result = next_ + pad;
  next_ = result + bytes;
  left_ -= pad + bytes;
  return result;
}

Arena &nodeArena() {
  // Never destroyed: the memory it hands out must outlive every container
  // that points into it, including those torn down at exit.
  static Arena *arena = new Arena;
  return *arena;
}
