// PageArena: memory that lives as long as the arena, taken from the system
// in a first chunk of 256 KiB, then in chunks of 2 MiB or more, aligned to
// 2 MiB and advised as huge pages where the kernel allows it.
//
// The search's nodes each hold a few arrays as long as items or bins and are
// never freed before the search ends. From one chunk they cost one page
// fault per 2 MiB instead of one per 4 KiB, and no allocator bookkeeping.
// Throws std::bad_alloc when the system has no memory left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plan {

class PageArena {
 public:
  PageArena() = default;
  ~PageArena();
  PageArena(const PageArena &) = delete;
  PageArena &operator=(const PageArena &) = delete;

  // `count` uninitialised objects of a trivial type T.
  template <typename T>
  T *allocate(std::size_t count) {
    return static_cast<T *>(allocateBytes(count * sizeof(T), alignof(T)));
  }

  // Bytes taken from the system.
  std::size_t reservedBytes() const { return reserved_; }

 private:
  static constexpr std::size_t kChunk = std::size_t{2} << 20;  // a huge page
  static constexpr std::size_t kFirstChunk = std::size_t{256} << 10;
  static constexpr std::size_t kPage = 4096;

  void *allocateBytes(std::size_t bytes, std::size_t align);

  std::vector<void *> chunks_;
  std::byte *next_ = nullptr;  // the free part of the last chunk
  std::byte *end_ = nullptr;
  std::size_t reserved_ = 0;
};

}  // namespace plan
