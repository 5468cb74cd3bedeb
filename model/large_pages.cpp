#include "model/large_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "model/out_of_memory.h"

namespace {

std::size_t roundUp(std::size_t bytes) {
  return (bytes + kHugePageSize - 1) & ~(kHugePageSize - 1);
}

}  // namespace

void *allocateZeroed(std::size_t bytes) {
  if (bytes < kHugePageSize) {
    void *region = std::calloc(1, bytes == 0 ? 1 : bytes);
    if (region == nullptr) exitOutOfMemory();
    return region;
  }
  // Map one huge page more than needed, then give back the parts before the
  // first boundary and after the region.
  const std::size_t size = roundUp(bytes);
  const std::size_t mapped = size + kHugePageSize;
  void *raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) exitOutOfMemory();
  auto *base = static_cast<std::byte *>(raw);
  const std::size_t head =
      roundUp(reinterpret_cast<std::uintptr_t>(raw)) - reinterpret_cast<std::uintptr_t>(raw);
  if (head != 0) munmap(base, head);
  if (mapped - head - size != 0) munmap(base + head + size, mapped - head - size);
  // Only advice: a kernel without transparent huge pages keeps small pages.
  madvise(base + head, size, MADV_HUGEPAGE);
  return base + head;
}

void releaseZeroed(void *region, std::size_t bytes) {
  if (region == nullptr) return;
  if (bytes < kHugePageSize) {
    std::free(region);
    return;
  }
  munmap(region, roundUp(bytes));
}
