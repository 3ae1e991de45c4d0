#include "quorvane/encoding/base32.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

Bytes ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

struct Vector {
  std::string_view plain;
  std::string_view encoded;
};

// RFC 4648 section 10, without the padding, plus the word "hello".
constexpr Vector kVectors[] = {
    {"", ""},          {"f", "MY"},          {"fo", "MZXQ"},          {"foo", "MZXW6"},
    {"foob", "MZXW6YQ"}, {"fooba", "MZXW6YTB"}, {"foobar", "MZXW6YTBOI"}, {"hello", "NBSWY3DP"},
};

TEST(Base32, KnownVectorsBothWays) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(std::string(v.plain));
    EXPECT_EQ(bytesToBase32(ascii(v.plain)), v.encoded);
    EXPECT_EQ(base32ToBytes(v.encoded), ascii(v.plain));
  }
}

TEST(Base32, DecodesLowerAndMixedCase) {
  EXPECT_EQ(base32ToBytes("nbswy3dp"), ascii("hello"));
  EXPECT_EQ(base32ToBytes("NbSwY3dP"), ascii("hello"));
}

TEST(Base32, RoundTripsEveryLengthAndByteValue) {
  Bytes data;
  for (int i = 0; i < 300; ++i) {
    data.push_back(static_cast<std::uint8_t>((i * 151 + 7) & 0xFF));
    const std::string encoded = bytesToBase32(data);
    ASSERT_EQ(encoded.size(), (data.size() * 8 + 4) / 5);
    ASSERT_EQ(encoded.find('='), std::string::npos);
    ASSERT_EQ(base32ToBytes(encoded), data) << "length " << data.size();
  }
}

TEST(Base32, SixteenBytesGiveTwentySixCharacters) {
  EXPECT_EQ(bytesToBase32(Bytes(16, 0xAB)).size(), 26u);
}

TEST(Base32, DecodedLengthIsFloorOfFiveEighthsAndLeftoverBitsAreDropped) {
  // One character holds 5 bits: not a byte. "MY" = 10 bits -> 1 byte; the 2 extra bits are dropped,
  // whatever they are ("MZ" differs from "MY" only there).
  const struct {
    std::string_view text;
    Bytes expected;
  } cases[] = {
      {"M", {}},
      {"MY", ascii("f")},
      {"MZ", ascii("f")},
      {"MZXW6YTBO", ascii("fooba")},
      {"77777777", Bytes(5, 0xFF)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(base32ToBytes(c.text), c.expected);
    EXPECT_EQ(base32ToBytes(c.text).size(), c.text.size() * 5 / 8);
  }
}

TEST(Base32, CharactersOutsideTheAlphabetFailWithTheCharacter) {
  const struct {
    std::string_view text;
    std::string_view reported;
  } cases[] = {
      {"NBSWY3DP=", "="},         // padding is not accepted
      {"NBSW Y3DP", " "},         // nor spaces
      {"NBSW-Y3DP", "-"},         // nor hyphens
      {"MZXW1", "1"},             // 0, 1, 8 and 9 are not digits of this alphabet
      {"MZXW8", "8"},
      {"abc!", "!"},
      {"ab\xc3\xa9", "\xc3\xa9"},  // a non-ASCII character is reported whole
      {"ab\xc3", "\xef\xbf\xbd"},  // a cut-off sequence is reported as the replacement character
      {std::string_view("ab\0c", 4), std::string_view("\0", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    try {
      (void)base32ToBytes(c.text);
      ADD_FAILURE() << "no failure";
    } catch (const Err& e) {
      EXPECT_TRUE(e.is(ErrorCode::ENCODING_ERROR));
      EXPECT_EQ(e.message(), "Invalid Base32 character found: " + std::string(c.reported));
    }
  }
}

}  // namespace
}  // namespace qv
