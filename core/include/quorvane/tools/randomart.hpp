#pragma once
// Randomart: the "drunken bishop" walk that turns a key fingerprint into a small heat map.

#include <string>
#include <vector>

#include "quorvane/encoding/bytes.hpp"

namespace qv {

/// A grid of cell values: `height` rows of `width` integers.
using RandomArtGrid = std::vector<std::vector<int>>;

/// Board size and the symbols of the text form.
struct RandomArtOptions {
  /// Rows of the board (a positive odd number).
  int height = 9;
  /// Columns of the board (a positive odd number).
  int width = 17;
  /// One symbol per cell value; the last two mark the start (15) and end (16) cells by default.
  std::vector<std::string> symbols{" ", ".", "o", "+", "=", "*", "B", "O", "X",
                                   "@", "%", "&", "#", "/", "^", "S", "E"};
};

/// The walk's result: the board, its values and the same grid as symbols.
struct RandomArt {
  /// Columns of the board.
  int width = 0;
  /// Rows of the board.
  int height = 0;
  /// How often the bishop visited each cell; the start cell is 15 and the end cell 16.
  RandomArtGrid values;
  /// The values as symbols; a value past the end of the list takes the densest visit symbol (the
  /// third from last, "^" by default).
  std::vector<std::vector<std::string>> symbols;
};

/// The grid of visit counts of the walk steered by the fingerprint's bytes. Fails when the width or
/// height is even or not positive, or when the fingerprint has an odd number of bytes.
[[nodiscard]] RandomArtGrid getValues(BytesView fingerprint, const RandomArtOptions& options = {});
/// The walk's values together with their symbols.
[[nodiscard]] RandomArt randomArt(BytesView fingerprint, const RandomArtOptions& options = {});

}  // namespace qv
