#include "qr_scan.hpp"

#include <gtest/gtest.h>
#include <qrencode.h>

#include <memory>

namespace qv::desktop {
namespace {

constexpr const char* kOtpAddress = "otpauth://totp/Test:a%40b.c?secret=JBSWY3DPEHPK3PXP&issuer=Test";

/// `text` as a QR code drawn black on white: `scale` pixels a module, a quiet zone of four modules.
GrayImage qrImage(const std::string& text, int scale) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  EXPECT_NE(code, nullptr);
  const int quiet = 4;
  const int modules = code->width + 2 * quiet;
  GrayImage image;
  image.width = image.height = modules * scale;
  image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 255);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x) {
      if (!(code->data[y * code->width + x] & 1)) continue;
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          image.pixels[static_cast<std::size_t>((y + quiet) * scale + dy) * static_cast<std::size_t>(image.width) +
                       static_cast<std::size_t>((x + quiet) * scale + dx)] = 0;
    }
  return image;
}

TEST(QrScan, DecodesACodeAtAnySizeAndNothingWhereThereIsNone) {
  for (const int scale : {2, 4, 9}) {
    SCOPED_TRACE(scale);
    EXPECT_EQ(decodeQr(qrImage(kOtpAddress, scale)), kOtpAddress);
  }
  const std::string unicode = "otpauth://totp/Zoë?secret=JBSWY3DPEHPK3PXP";
  EXPECT_EQ(decodeQr(qrImage(unicode, 4)), unicode);

  GrayImage blank;
  blank.width = 320;
  blank.height = 200;
  blank.pixels.assign(320 * 200, 255);
  EXPECT_EQ(decodeQr(blank), std::nullopt);
  // Malformed images are refused rather than read past their end.
  EXPECT_EQ(decodeQr(GrayImage{}), std::nullopt);
  GrayImage shortBuffer = qrImage(kOtpAddress, 4);
  shortBuffer.pixels.resize(shortBuffer.pixels.size() / 2);
  EXPECT_EQ(decodeQr(shortBuffer), std::nullopt);
}

// A code in a colour image with padded rows (as a screenshot or a PNG arrives) and one drawn on a transparent
// background, whose empty pixels must count as white.
TEST(QrScan, ReadsCodesInColourAndTransparentImages) {
  const GrayImage code = qrImage(kOtpAddress, 4);
  for (const int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    const std::size_t stride = static_cast<std::size_t>(code.width * channels + 7);
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(code.height), 0xAB);
    for (int y = 0; y < code.height; ++y)
      for (int x = 0; x < code.width; ++x) {
        std::uint8_t* p = &pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x * channels)];
        const bool dark = code.pixels[static_cast<std::size_t>(y * code.width + x)] == 0;
        if (channels == 3) {
          p[0] = p[1] = p[2] = dark ? 0 : 255;
        } else {  // dark modules opaque black, the rest fully transparent black
          p[0] = p[1] = p[2] = 0;
          p[3] = dark ? 255 : 0;
        }
      }
    const GrayImage gray = toGray(pixels.data(), code.width, code.height, stride, channels);
    EXPECT_EQ(gray.pixels, code.pixels);
    EXPECT_EQ(decodeQr(gray), kOtpAddress);
  }
}

TEST(QrScan, NamesTheSourcesThePageMayAskFor) {
  EXPECT_EQ(qrSourceNamed("camera"), QrSource::Camera);
  EXPECT_EQ(qrSourceNamed("screen"), QrSource::Screen);
  EXPECT_EQ(qrSourceNamed("file"), QrSource::File);
  EXPECT_EQ(qrSourceNamed("Screen"), std::nullopt);
}

}  // namespace
}  // namespace qv::desktop
