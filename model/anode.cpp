#include "model/anode.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <string>

#include "model/line_output.h"

namespace {

// Scratch loads for isValid. It grows to the largest bin count seen, so a
// process that checks problems of several sizes never writes past its end.
std::vector<int32_t> binLoads;

}  // namespace

uint32_t ANode::stateHash() const {
  uint32_t sum = 0;
  for (int32_t i = 0; i < itemCount; ++i) sum += static_cast<uint32_t>(binOf(i));
  return sum;
}

bool ANode::equals(const ANode &other) const {
  // The moved items go through binOf. Every other item reads both arrays
  // unchanged, so the stretches between the moved items compare as memory.
  if (movedItem >= 0 && binOf(movedItem) != other.binOf(movedItem)) return false;
  if (other.movedItem >= 0 && binOf(other.movedItem) != other.binOf(other.movedItem)) return false;
  if (bins == other.bins) return true;
  const auto same = [this, &other](int32_t from, int32_t to) {
    return from >= to || std::equal(bins + from, bins + to, other.bins + from);
  };
  const int32_t low = std::min(movedItem, other.movedItem);
  const int32_t high = std::max(movedItem, other.movedItem);
  if (high < 0) return same(0, itemCount);
  if (low < 0 || low == high) return same(0, high) && same(high + 1, itemCount);
  return same(0, low) && same(low + 1, high) && same(high + 1, itemCount);
}

int32_t ANode::misplacedCount(const ANode &goal) const {
  int32_t count = 0;
  for (int32_t i = 0; i < itemCount; ++i) {
    if (binOf(i) != goal.binOf(i)) ++count;
  }
  return count;
}

bool ANode::isValid() const {
  if (binLoads.size() < static_cast<std::size_t>(binCount)) binLoads.resize(binCount);
  std::fill_n(binLoads.begin(), binCount, 0);
  for (int32_t i = 0; i < itemCount; ++i) {
    assert(binOf(i) >= 0 && binOf(i) < binCount);  // bins 0 to binCount - 1
    assert(sizes[i] >= 0);                         // so the first overflow decides
    int32_t &load = binLoads[binOf(i)];
    load += sizes[i];
    if (load > kBinCapacity) return false;
  }
  return true;
}

void ANode::print() const {
  // Room for "node: " and, per item, up to 11 characters of a bin and " ,".
  std::string line(6 + 13 * static_cast<std::size_t>(itemCount), '\0');
  char *out = std::copy_n("node: ", 6, line.data());
  char *const last = line.data() + line.size();
  for (int32_t i = 0; i < itemCount; ++i) {
    out = std::to_chars(out, last, binOf(i)).ptr;
    *out++ = ' ';
    *out++ = ',';
  }
  line.resize(static_cast<std::size_t>(out - line.data()));
  writeLine(line);
}
