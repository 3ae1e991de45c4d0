#pragma once
// Reading QR codes: decoding an image with zbar, and where the shell finds one to decode (the screen, an
// image file the user picks, the camera).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/async/async.hpp"

namespace qv::desktop {

/// Where a QR code is looked for.
enum class QrSource { Camera, Screen, File };

/// The source named `name` ("camera", "screen", "file"); nullopt for any other name.
[[nodiscard]] std::optional<QrSource> qrSourceNamed(std::string_view name);

/// An 8-bit gray image, one byte per pixel, rows packed without padding.
struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

/// A gray image of RGB (3 channels) or RGBA (4 channels) pixels whose rows are `stride` bytes apart.
/// Transparent pixels count as white, as a code drawn on a transparent background is seen on a page.
[[nodiscard]] GrayImage toGray(const std::uint8_t* pixels, int width, int height, std::size_t stride, int channels);

/// The text of the first QR code found in `image`; nullopt when it holds none.
[[nodiscard]] std::optional<std::string> decodeQr(const GrayImage& image);

/// Whether a video device (/dev/video*) is present.
[[nodiscard]] bool cameraPresent();

/// A platform that reads QR codes from more places than the camera.
class QrScanner {
 public:
  virtual ~QrScanner() = default;
  /// The text of a QR code found at `source`; an empty text when the user cancelled (closed the file
  /// chooser, stopped the camera). Fails with NOT_FOUND when no code was found, NOT_SUPPORTED when the
  /// source is missing (no camera), and with the reason when the source could not be read.
  [[nodiscard]] virtual Task<std::string> scanQrFrom(QrSource source) = 0;
};

/// Scans with the current platform: through its QrScanner when it is one; otherwise only the camera is
/// offered, through the platform's own scanQR, and the other sources fail with NOT_SUPPORTED.
[[nodiscard]] Task<std::string> scanQrWithPlatform(QrSource source);

}  // namespace qv::desktop
