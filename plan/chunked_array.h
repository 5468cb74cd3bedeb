// ChunkedArray: a growing array of a trivial type in chunks of 2^16
// elements that never move.
//
// The search's node records, runs and queue grow to millions of entries.
// A std::vector would copy all of them each time it doubles (about 0.1 s at
// 200 MB, during which the search could read no clock) and hold twice its
// size while it does; a std::deque frees its small blocks one by one at the
// end. Here growing takes one allocation of a chunk, an element keeps its
// address, and freeing is one call per chunk. A chunk is taken from the
// system untouched (make_unique_for_overwrite of more than 128 KiB is a
// fresh mapping), so its pages cost memory only once they are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace plan {

template <typename T>
class ChunkedArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T &operator[](std::size_t index) { return chunks_[index >> kBits][index & kMask]; }
  const T &operator[](std::size_t index) const { return chunks_[index >> kBits][index & kMask]; }
  T &back() { return (*this)[size_ - 1]; }

  void push_back(const T &value) {
    if ((size_ >> kBits) == chunks_.size()) {
      chunks_.push_back(std::make_unique_for_overwrite<T[]>(std::size_t{1} << kBits));
    }
    (*this)[size_++] = value;
    if (size_ > most_) most_ = size_;
  }
  // Keeps the chunks, to be filled again.
  void pop_back() { --size_; }

  // Memory in use: the pages written so far (a popped element's page is
  // still counted until its chunk is freed) and the list of chunks.
  std::size_t bytes() const {
    constexpr std::size_t kPage = 4096;
    return (most_ * sizeof(T) + kPage - 1) / kPage * kPage +
           chunks_.capacity() * sizeof(std::unique_ptr<T[]>);
  }

 private:
  static constexpr int kBits = 16;
  static constexpr std::size_t kMask = (std::size_t{1} << kBits) - 1;

  std::vector<std::unique_ptr<T[]>> chunks_;
  std::size_t size_ = 0;
  std::size_t most_ = 0;  // the largest size so far
};

}  // namespace plan
