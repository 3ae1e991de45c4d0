#include "qr_svg.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "qr_scan.hpp"

namespace qv::desktop {
namespace {

// Paints the path's rectangles ("M x y h w v1 h-w z" each) black on white, `scale` pixels a module.
GrayImage paint(const QrPath& qr, int scale) {
  GrayImage image;
  image.width = image.height = qr.size * scale;
  image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 255);
  std::istringstream in(qr.path);
  char m = 0, h = 0, v = 0, back = 0, z = 0;
  int x = 0, y = 0, w = 0, one = 0, minusW = 0;
  while (in >> m >> x >> y >> h >> w >> v >> one >> back >> minusW >> z) {
    EXPECT_EQ(std::string({m, h, v, back, z}), "Mhvhz");
    EXPECT_EQ(one, 1);
    EXPECT_EQ(minusW, -w);
    for (int py = y * scale; py < (y + 1) * scale; ++py)
      for (int px = x * scale; px < (x + w) * scale; ++px)
        image.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(px)] = 0;
  }
  return image;
}

TEST(QrSvg, ThePathReadsBackAsTheText) {
  for (const std::string& text : {std::string("otpauth://totp/Quorvane:a%40b.c?secret=JBSWY3DPEHPK3PXP&issuer=Quorvane"),
                                 std::string("otpauth://totp/Zoë?secret=") + std::string(64, 'A')}) {
    SCOPED_TRACE(text);
    const QrPath qr = qrPath(text);
    ASSERT_GT(qr.size, 20);
    EXPECT_EQ(decodeQr(paint(qr, 4)), text);
  }
  // Beyond the largest code's capacity there is no code.
  EXPECT_EQ(qrPath(std::string(4000, 'x')).size, 0);
}

}  // namespace
}  // namespace qv::desktop
