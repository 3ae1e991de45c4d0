#include "quorvane/tools/randomart.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "quorvane/encoding/error.hpp"

namespace qv {

namespace {
constexpr int kStartMark = 15;
constexpr int kEndMark = 16;
}  // namespace

RandomArtGrid getValues(BytesView fingerprint, const RandomArtOptions& options) {
  const int width = options.width;
  const int height = options.height;
  if (width % 2 == 0 || height % 2 == 0) throw Failure("The height and width options must be odd numbers");
  if (width < 1 || height < 1) throw Failure("The height and width options must be positive");
  if (fingerprint.size() % 2 != 0) throw Failure("The fingerprint length must be an even number");

  RandomArtGrid grid(static_cast<std::size_t>(height), std::vector<int>(static_cast<std::size_t>(width), 0));
  const int startX = (width - 1) / 2;
  const int startY = (height - 1) / 2;
  int x = startX;
  int y = startY;
  grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] += 1;
  for (std::uint8_t byte : fingerprint) {
    // Four diagonal moves per byte, lowest bit pair first: the low bit of a pair picks left (0) or
    // right (1), the high bit up (0) or down (1). The walls stop the bishop.
    for (int shift = 0; shift < 8; shift += 2) {
      const int pair = (byte >> shift) & 0x03;
      x = std::clamp(x + ((pair & 0x01) != 0 ? 1 : -1), 0, width - 1);
      y = std::clamp(y + ((pair & 0x02) != 0 ? 1 : -1), 0, height - 1);
      grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] += 1;
    }
  }
  grid[static_cast<std::size_t>(startY)][static_cast<std::size_t>(startX)] = kStartMark;
  grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = kEndMark;
  return grid;
}

RandomArt randomArt(BytesView fingerprint, const RandomArtOptions& options) {
  RandomArt art;
  art.width = options.width;
  art.height = options.height;
  art.values = getValues(fingerprint, options);
  const auto& symbols = options.symbols;
  // Symbol of a value the list has no entry for: the densest visit symbol before the two marks.
  const std::string overflow = symbols.empty()
                                   ? std::string()
                                   : symbols[symbols.size() >= 3 ? symbols.size() - 3 : symbols.size() - 1];
  for (const auto& row : art.values) {
    std::vector<std::string>& out = art.symbols.emplace_back();
    out.reserve(row.size());
    for (int value : row)
      out.push_back(static_cast<std::size_t>(value) < symbols.size()
                        ? symbols[static_cast<std::size_t>(value)]
                        : overflow);
  }
  return art;
}

}  // namespace qv
