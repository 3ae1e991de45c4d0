/*
 * Encodes a text with libqrencode and draws two module rows per line of characters, so a 21-module
 * code with its border takes 25 columns and 13 lines.
 */
#include "qr_text.hpp"

#include <qrencode.h>

#include <memory>
#include <vector>

namespace qv::cli {
namespace {

constexpr int kQuietZone = 2;

struct QrFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::string qrText(std::string_view text, bool colours) {
  const std::string input(text);
  // Version 0 lets the library pick the size, and the last argument keeps letter case; the text
  // ends at its first NUL byte.
  std::unique_ptr<QRcode, QrFree> code(QRcode_encodeString(input.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!code) return {};
  const int width = code->width;
  const int size = width + 2 * kQuietZone;
  const auto dark = [&](int row, int column) {
    row -= kQuietZone;
    column -= kQuietZone;
    if (row < 0 || column < 0 || row >= width || column >= width) return false;
    return (code->data[std::size_t(row) * std::size_t(width) + std::size_t(column)] & 1) != 0;
  };
  std::string out;
  for (int row = 0; row < size; row += 2) {
    if (colours) out += "\x1b[30;47m";  // black on white
    for (int column = 0; column < size; ++column) {
      const bool top = dark(row, column);
      // The side is always odd, so the last line has no lower row: with 25, row 24 has no row 25
      // to pair with.
      const bool bottom = row + 1 < size && dark(row + 1, column);
      if (top && bottom) out += "\u2588";
      else if (top) out += "\u2580";
      else if (bottom) out += "\u2584";
      else out += " ";
    }
    if (colours) out += "\x1b[0m";
    out += "\n";
  }
  return out;
}

}  // namespace qv::cli
