/*
 * Encodes a text with libqrencode and turns the module grid into one SVG path, shifted by the
 * quiet zone so that the page can draw it from the origin.
 */
#include "qr_svg.hpp"

#include <qrencode.h>

#include <memory>

namespace qv::desktop {
namespace {

constexpr int kQuietZone = 2;

struct QrFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

QrPath qrPath(std::string_view text) {
  const std::string input(text);
  // Version 0 lets the library pick the smallest size that holds the text.
  std::unique_ptr<QRcode, QrFree> code(QRcode_encodeString(input.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!code) return {};
  QrPath out;
  const int width = code->width;
  out.size = width + 2 * kQuietZone;
  // Each run of dark modules in a row is one rectangle.
  for (int row = 0; row < width; ++row) {
    int column = 0;
    while (column < width) {
      const auto dark = [&](int c) { return (code->data[std::size_t(row) * std::size_t(width) + std::size_t(c)] & 1) != 0; };
      if (!dark(column)) {
        ++column;
        continue;
      }
      const int start = column;
      while (column < width && dark(column)) ++column;
      // Seven dark modules from column 0 of row 0 give "M2 2h7v1h-7z".
      out.path += "M" + std::to_string(start + kQuietZone) + " " + std::to_string(row + kQuietZone) + "h" +
                  std::to_string(column - start) + "v1h-" + std::to_string(column - start) + "z";
    }
  }
  return out;
}

}  // namespace qv::desktop
