#pragma once
// The strength estimator's data (strength_data.cpp, written by scripts/gen_strength_data.mjs): the
// frequency lists and the keyboard adjacency graphs of zxcvbn 4.4.2, as compact texts.

#include <array>
#include <cstddef>
#include <string_view>

namespace qv::strength {

/// A frequency list: lower-case words, one a line, the most common first (a word's rank is its line
/// number, from 1).
struct FrequencyList {
  std::string_view name;
  std::string_view words;
};

/// A keyboard (or keypad) layout: for each key, the keys next to it in a fixed order of directions.
/// `neighbours` holds, key after key, `directions` fields of two characters: the neighbour's
/// unshifted and shifted character (a keypad's single character followed by a space), or two spaces
/// where the key has no neighbour in that direction.
struct AdjacencyGraph {
  std::string_view name;
  std::size_t directions;
  std::string_view keys;
  std::string_view neighbours;
};

inline constexpr std::size_t kFrequencyListCount = 6;
inline constexpr std::size_t kAdjacencyGraphCount = 4;

/// passwords, english_wikipedia, female_names, surnames, us_tv_and_film, male_names: the order in which
/// matches are reported.
extern const std::array<FrequencyList, kFrequencyListCount> kFrequencyLists;
/// qwerty, dvorak, keypad, mac_keypad.
extern const std::array<AdjacencyGraph, kAdjacencyGraphCount> kAdjacencyGraphs;
/// Lower-case names (one a line) that a dictionary lookup finds in every list, with no rank, unless the
/// list has the word itself.
extern const std::string_view kInheritedNames;

}  // namespace qv::strength
