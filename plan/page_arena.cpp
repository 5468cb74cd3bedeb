#include "plan/page_arena.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace plan {

PageArena::~PageArena() {
  for (void *chunk : chunks_) std::free(chunk);
}

void *PageArena::allocateBytes(std::size_t bytes, std::size_t align) {
  std::uintptr_t start = (next_ + (align - 1)) & ~(align - 1);
  if (next_ == 0 || start > end_ || bytes > end_ - start) {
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
    start = reinterpret_cast<std::uintptr_t>(chunk);
    end_ = start + size;
  }
  next_ = start + bytes;
  return reinterpret_cast<void *>(start);
}

}  // namespace plan
