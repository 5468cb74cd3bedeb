// "Did you mean": the known name nearest a misspelt one on the command
// line, by edit distance (insertions, deletions, substitutions and swaps of
// two neighbours each count 1). A name is suggested only when it is at most
// a third of the word's length away (at least 1, at most 3); among equally
// near names the first given wins, so the suggestion is deterministic.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

std::optional<std::string> nearestName(std::string_view word,
                                       const std::vector<std::string> &names);

// The edit distance the header describes.
std::size_t editDistance(std::string_view a, std::string_view b);

}  // namespace cli
