/*
 * Pins the exact results of the base64, hex, UTF-8, counter and concatenation helpers, mostly as
 * literal pairs of input and output. The tests share no state and can run in any order. Malformed
 * input is handled differently by each group: base64 and UTF-8 decoding substitute, parseHex
 * returns no value, and the counter functions throw qv::Err.
 */
#include <gtest/gtest.h>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"

using qv::Bytes;

namespace {

TEST(Base64, Rfc4648Vectors) {
  struct Case {
    const char* in;
    const char* padded;
    const char* url;
  } cases[] = {{"", "", ""},           {"f", "Zg==", "Zg"},         {"fo", "Zm8=", "Zm8"},
               {"foo", "Zm9v", "Zm9v"}, {"foob", "Zm9vYg==", "Zm9vYg"}, {"fooba", "Zm9vYmE=", "Zm9vYmE"},
               {"foobar", "Zm9vYmFy", "Zm9vYmFy"}};
  // None of these vectors yields a character that differs between the two alphabets, so only the
  // padding separates the forms here. The 0xFF case in the next test covers the alphabets.
  for (const auto& c : cases) {
    Bytes b = qv::stringToBytes(c.in);
    EXPECT_EQ(qv::bytesToBase64(b, false), c.padded);
    EXPECT_EQ(qv::bytesToBase64(b), c.url);
    EXPECT_EQ(qv::base64ToBytes(c.padded), b);
    EXPECT_EQ(qv::base64ToBytes(c.url), b);
  }
}

TEST(Base64, AlphabetsMixAndBadCharactersCountAsZero) {
  Bytes ff = {0xFF};
  // Eight one-bits split into 111111 (63, the last character of either alphabet) and 11 padded to
  // 110000 (48, 'w').
  EXPECT_EQ(qv::bytesToBase64(ff), "_w");
  EXPECT_EQ(qv::bytesToBase64(ff, false), "/w==");
  for (const char* t : {"_w", "_w==", "/w", "/w=="}) EXPECT_EQ(qv::base64ToBytes(t), ff) << t;
  EXPECT_EQ(qv::base64ToBytes("QUJD"), (Bytes{0x41, 0x42, 0x43}));
  // The fifth character brings only six bits, too few for a byte, so it adds nothing to the
  // output.
  EXPECT_EQ(qv::base64ToBytes("QUJDR"), (Bytes{0x41, 0x42, 0x43}));
  EXPECT_EQ(qv::base64ToBytes("+/-_"), qv::base64ToBytes("-_+/"));
  // Each '!' stands for six zero bits, so four make 24 bits, or three zero bytes. Padding
  // characters add no output at all.
  EXPECT_EQ(qv::base64ToBytes("!!!!"), (Bytes{0, 0, 0}));
  EXPECT_EQ(qv::base64ToBytes("====").size(), 0u);
}

TEST(Base64, EveryByteValueAndLengthRoundTrips) {
  // All 256 byte values in every position of a group, at each length modulo three.
  for (std::size_t n = 0; n < 300; ++n) {
    Bytes b(n);
    // 7 is odd, so i * 7 passes through all 256 byte values before repeating, and n shifts the
    // pattern for each length.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + n);
    for (bool url : {true, false}) {
      const std::string text = qv::bytesToBase64(b, url);
      // The size computed in advance must equal what the encoder writes: for n = 1 that is 2
      // characters unpadded and 4 padded.
      EXPECT_EQ(text.size(), qv::base64Size(n, url)) << n;
      EXPECT_EQ(qv::base64ToBytes(text), b) << n << (url ? " url" : " standard");
      EXPECT_EQ(text.find(url ? '=' : '-'), std::string::npos) << text;
    }
  }
}

TEST(Hex, BothWays) {
  EXPECT_EQ(qv::bytesToHex(Bytes{0x0A, 0xFF}), "0aff");
  EXPECT_EQ(qv::hexToBytes("0AfF"), (Bytes{0x0A, 0xFF}));
  EXPECT_EQ(qv::parseHex("0AfF"), (Bytes{0x0A, 0xFF}));
  EXPECT_FALSE(qv::parseHex("abc").has_value());
  EXPECT_FALSE(qv::parseHex("zz").has_value());
  // The same odd-length text that parseHex refuses gives one byte here.
  EXPECT_EQ(qv::hexToBytes("abc").size(), 1u);
}

TEST(Utf8, DecodingReplacesInvalidSequencesAndDropsBom) {
  EXPECT_EQ(qv::bytesToString(qv::stringToBytes("\xEF\xBB\xBFhi")), "hi");
  // The expected literal is split because an unbroken \xBDb would be read as one longer hex
  // escape.
  EXPECT_EQ(qv::bytesToString(Bytes{'a', 0xFF, 'b'}), "a\xEF\xBF\xBD" "b");
  // A truncated sequence is one replacement; a lone continuation byte is one each.
  EXPECT_EQ(qv::bytesToString(Bytes{0xE4, 0xB8, 'x'}), "\xEF\xBF\xBDx");
  EXPECT_EQ(qv::bytesToString(Bytes{0x80, 0x80}), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(qv::bytesToString(qv::stringToBytes("中文")), "中文");
  EXPECT_EQ(qv::base64ToString(qv::stringToBase64("a@b.c")), "a@b.c");
}

TEST(Counter, NumToBytesAndBack) {
  EXPECT_EQ(qv::numToBytes(1), (Bytes{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(qv::bytesToNum(Bytes{0, 0, 0, 0, 0, 0, 0, 1}), 1u);
  // This is 2^53 - 1. From 2^53 on, neighbouring integers share a double, so a counter could no
  // longer be told from the next one.
  EXPECT_EQ(qv::bytesToNum(qv::numToBytes(9007199254740991.0)), 9007199254740991u);
  EXPECT_THROW((void)qv::numToBytes(9007199254740992.0), qv::Err);
  EXPECT_THROW((void)qv::numToBytes(-1), qv::Err);
  EXPECT_THROW((void)qv::numToBytes(1.5), qv::Err);
  // 0x20 in the second of eight big-endian bytes is 2^53, so reading enforces the same limit as
  // writing.
  EXPECT_THROW((void)qv::bytesToNum(Bytes{0, 0x20, 0, 0, 0, 0, 0, 0}), qv::Err);
  EXPECT_EQ(qv::bytesToNum(Bytes{}), 0u);
}

TEST(Concat, DelimiterBetweenEveryTwoParts) {
  Bytes empty, ab = {0x61, 0x62}, a = {0x61};
  // Empty parts still count, so the delimiter leads the result here. Three empty parts give two
  // delimiters and nothing else.
  EXPECT_EQ(qv::concatBytes({empty, ab}, 0), (Bytes{0x00, 0x61, 0x62}));
  EXPECT_EQ(qv::concatBytes({a, empty}, 0), (Bytes{0x61, 0x00}));
  EXPECT_EQ(qv::concatBytes({a, ab}), (Bytes{0x61, 0x61, 0x62}));
  EXPECT_EQ(qv::concatBytes({}, 0), Bytes{});
  EXPECT_EQ(qv::concatBytes({empty, empty, empty}, 0), (Bytes{0, 0}));
  EXPECT_TRUE(qv::equalBytes(a, Bytes{0x61}));
  EXPECT_FALSE(qv::equalBytes(a, ab));
}

}  // namespace
