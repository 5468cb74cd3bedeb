// Arena: bump allocation for objects that live as long as the arena.
//
// Search nodes and assignment arrays are never released while the program
// runs. An arena hands out memory from blocks of one huge page each
// (model/large_pages.h) and frees it all only when it is destroyed. The
// process-wide arena that holds nodes is never destroyed. When the system has
// no memory left, the program ends as out of memory.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "model/large_pages.h"

class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena &) = delete;
  Arena &operator=(const Arena &) = delete;

  // Returns `bytes` bytes aligned to `align` (a power of two, at most 16).
  void *allocate(std::size_t bytes, std::size_t align) {
    assert(align != 0 && (align & (align - 1)) == 0 && align <= 16);
    const std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(next_)) & (align - 1);
    if (pad + bytes > static_cast<std::size_t>(end_ - next_)) [[unlikely]]
      return allocateSlow(bytes, align);
    std::byte *start = next_ + pad;
    next_ = start + bytes;
    return start;
  }

  // Constructs a T in the arena. T's destructor never runs.
  template <typename T, typename... Args>
  T *make(Args &&...args) {
    return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  // Room for `count` objects of type T, not constructed.
  template <typename T>
  T *allocateArray(std::size_t count) {
    return static_cast<T *>(allocate(count * sizeof(T), alignof(T)));
  }

  // An array of `count` 32-bit integers, uninitialised.
  int32_t *makeInts(std::size_t count) {
    return static_cast<int32_t *>(allocate(count * sizeof(int32_t), alignof(int32_t)));
  }

  // Total bytes taken from the system so far.
  std::size_t reservedBytes() const { return reserved_; }

 private:
  static constexpr std::size_t kBlockSize = kHugePageSize;

  // Starts a new block, or gives an oversized request a block of its own.
  void *allocateSlow(std::size_t bytes, std::size_t align);

  struct Block {
    std::byte *data;
    std::size_t size;
  };
  std::vector<Block> blocks_;
  // The free part of the current block; both null before the first block.
  std::byte *next_ = nullptr;
  std::byte *end_ = nullptr;
  std::size_t reserved_ = 0;
};

// The process-wide arena that holds every node and assignment array.
Arena &nodeArena();
