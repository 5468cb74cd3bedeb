#include "plan/page_arena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace plan {

PageArena::~PageArena() {
  for (void *chunk : chunks_) std::free(chunk);
}

void *PageArena::allocateBytes(std::size_t bytes, std::size_t align) {
  const auto address = reinterpret_cast<std::uintptr_t>(next_);
  std::size_t pad = (0 - address) & (align - 1);
  if (next_ == nullptr || pad > static_cast<std::size_t>(end_ - next_) ||
      bytes > static_cast<std::size_t>(end_ - next_) - pad) {
    // A new chunk, the rest of the current one left unused. The first is
    // small, so that a small search does not pay for clearing a huge page
    // it would hardly use.
    const bool first = chunks_.empty() && bytes <= kFirstChunk;
    const std::size_t unit = first ? kPage : kChunk;
    const std::size_t size = first ? kFirstChunk : (bytes + unit - 1) / unit * unit;
    void *chunk = std::aligned_alloc(unit, size);
    if (chunk == nullptr) throw std::bad_alloc();
    // A hint: without it the pages are small.
    if (unit == kChunk) madvise(chunk, size, MADV_HUGEPAGE);
    chunks_.push_back(chunk);
    reserved_ += size;
    next_ = static_cast<std::byte *>(chunk);
    end_ = next_ + size;
    pad = 0;  // a chunk is aligned to a page at least
  }
  std::byte *start = next_ + pad;
  next_ = start + bytes;
  return start;
}

}  // namespace plan
