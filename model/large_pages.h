// Zeroed memory for the arena's blocks and the registry's tables.
//
// A region of kHugePageSize bytes or more is mapped from the kernel on a
// kHugePageSize boundary and advised as huge pages (madvise MADV_HUGEPAGE):
// where the kernel's transparent huge pages allow it, one page fault then
// brings in 2 MiB instead of 4 KiB. A smaller region comes from calloc.
// Either way a failed allocation ends the program as out of memory
// (model/out_of_memory.h), so the result is never null.
#pragma once

#include <cstddef>

inline constexpr std::size_t kHugePageSize = std::size_t{1} << 21;

void *allocateZeroed(std::size_t bytes);

// Releases a region from allocateZeroed, given the same size; null is allowed.
void releaseZeroed(void *region, std::size_t bytes);
