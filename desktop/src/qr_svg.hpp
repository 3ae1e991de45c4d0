#pragma once
// QR codes drawn by the page: the dark modules of a code as one SVG path.

#include <string>
#include <string_view>

namespace qv::desktop {

/// A QR code as an SVG path of unit squares on a `size` × `size` grid (a quiet zone of 2 included).
struct QrPath {
  int size = 0;
  std::string path;
};

/// The QR code of a text (error correction level M); size 0 when the text does not fit one.
[[nodiscard]] QrPath qrPath(std::string_view text);

}  // namespace qv::desktop
