/*
 * Turns pictures into QR text and picks where a scan happens. Pixels from a caller go through
 * toGray into a packed gray image, which decodeQr hands to zbar; the result is the bytes of the
 * first QR code or nothing. Scans that need a camera, the screen or a file go to the current
 * platform instead. Nothing is kept between calls.
 */
#include "qr_scan.hpp"

#include <zbar.h>

#include <filesystem>
#include <memory>

#include "quorvane/app/platform.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv::desktop {

// Under C++, zbar.h declares its C interface inside namespace zbar.
using namespace zbar;

std::optional<QrSource> qrSourceNamed(std::string_view name) {
  if (name == "camera") return QrSource::Camera;
  if (name == "screen") return QrSource::Screen;
  if (name == "file") return QrSource::File;
  return std::nullopt;
}

GrayImage toGray(const std::uint8_t* pixels, int width, int height, std::size_t stride, int channels) {
  GrayImage out;
  // An empty size or another channel count gives a 0 by 0 image, which decodeQr answers with
  // nullopt.
  if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::uint8_t* to = out.pixels.data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* p = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x, p += channels) {
      // Integer luma (ITU-R BT.601 weights).
      unsigned luma = (77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8;
      // Blends over white: black (luma 0) at alpha 128 gives 255 * 127 / 255 = 127, and alpha 0
      // gives 255 whatever the color.
      if (channels == 4) luma = (luma * p[3] + 255u * (255u - p[3])) / 255u;
      *to++ = static_cast<std::uint8_t>(luma);
    }
  }
  return out;
}

std::optional<std::string> decodeQr(const GrayImage& image) {
  const auto size = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  // zbar gets a bare pointer and a length, so a buffer shorter than width times height must stop
  // here.
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() < size) return std::nullopt;

  std::unique_ptr<zbar_image_scanner_t, decltype(&zbar_image_scanner_destroy)> scanner(zbar_image_scanner_create(),
                                                                                      &zbar_image_scanner_destroy);
  // ZBAR_NONE addresses all symbol types, so this has to come before QR codes are switched on
  // again.
  zbar_image_scanner_set_config(scanner.get(), ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
  zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
  // The bytes as encoded: left to itself, zbar guesses a character set and turns UTF-8 into other text.
  zbar_image_scanner_set_config(scanner.get(), ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);

  std::unique_ptr<zbar_image_t, decltype(&zbar_image_destroy)> zimage(zbar_image_create(), &zbar_image_destroy);
  zbar_image_set_format(zimage.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar_image_set_size(zimage.get(), static_cast<unsigned>(image.width), static_cast<unsigned>(image.height));
  // zbar only reads the pixels; the image does not own them (no cleanup handler).
  zbar_image_set_data(zimage.get(), image.pixels.data(), size, nullptr);

  if (zbar_scan_image(scanner.get(), zimage.get()) <= 0) return std::nullopt;
  for (const zbar_symbol_t* symbol = zbar_image_first_symbol(zimage.get()); symbol;
       symbol = zbar_symbol_next(symbol)) {
    if (zbar_symbol_get_type(symbol) != ZBAR_QRCODE) continue;
    const char* data = zbar_symbol_get_data(symbol);
    // Copied by length because the bytes may contain a zero, and copied now because the symbol
    // data goes with zimage.
    if (data) return std::string(data, zbar_symbol_get_data_length(symbol));
  }
  return std::nullopt;
}

bool cameraPresent() {
  // With the error code, a /dev that cannot be opened gives an empty listing, hence false, instead
  // of an exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec))
    if (entry.path().filename().string().rfind("video", 0) == 0) return true;
  return false;
}

Task<std::string> scanQrWithPlatform(QrSource source) {
  Platform& platform = getPlatform();
  if (auto* scanner = dynamic_cast<QrScanner*>(&platform)) co_return co_await scanner->scanQrFrom(source);
  if (source == QrSource::Camera) co_return co_await platform.scanQR();
  throw Err(ErrorCode::NOT_SUPPORTED, "Scanning QR codes from the screen or from files is not available here.");
}

}  // namespace qv::desktop
