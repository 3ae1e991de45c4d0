/*
 * Tests the helpers that build identifiers, random strings and random numbers on top of the
 * process-wide crypto provider. Two methods are combined: scripted bytes make the results exact,
 * so that rejected draws and masked bits can be checked by hand, and the real source is used for
 * shape, range and spread. A scoped object installs the script and puts a real provider back, so
 * such a test must keep it alive while it calls the helper. The email identifier is compared with
 * fixed SHA-1 values and between spellings of one address.
 */
#include "quorvane/crypto/util.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv {
namespace {

// A random source that hands out scripted bytes in order (zeros once the script is used up) and
// supports nothing else.
class ScriptedRandom final : public CryptoProvider {
 public:
  // shortChange makes each non-empty request come back one byte short, which imitates a source
  // that fails without throwing.
  explicit ScriptedRandom(std::vector<std::uint8_t> script, bool shortChange = false)
      : script_(script.begin(), script.end()), shortChange_(shortChange) {}

  std::size_t drawn = 0;  // bytes asked for so far

  Bytes randomBytes(std::size_t n) override {
    // Counts what was requested, not what the script still held, so bytes asked for past its end
    // are included.
    drawn += n;
    // The n > 0 test keeps an empty request empty. Without it, n - 1 would wrap around to the
    // largest std::size_t.
    Bytes out(shortChange_ && n > 0 ? n - 1 : n, 0);
    for (auto& b : out) {
      if (script_.empty()) break;
      b = script_.front();
      script_.pop_front();
    }
    return out;
  }
  Bytes hash(BytesView, const HashParams&) override { unsupported(); }
  SecretBytes generateKey(const AESKeyParams&) override { unsupported(); }
  SecretBytes generateKey(const HMACKeyParams&) override { unsupported(); }
  RSAKeyPair generateKey(const RSAKeyParams&) override { unsupported(); }
  SecretBytes deriveKey(BytesView, const PBKDF2Params&) override { unsupported(); }
  Bytes encrypt(BytesView, BytesView, const AESEncryptionParams&) override { unsupported(); }
  Bytes encrypt(BytesView, BytesView, const RSAEncryptionParams&) override { unsupported(); }
  SecretBytes decrypt(BytesView, BytesView, const AESEncryptionParams&) override { unsupported(); }
  SecretBytes decrypt(BytesView, BytesView, const RSAEncryptionParams&) override { unsupported(); }
  Bytes sign(BytesView, BytesView, const HMACParams&) override { unsupported(); }
  Bytes sign(BytesView, BytesView, const RSASigningParams&) override { unsupported(); }
  bool verify(BytesView, BytesView, BytesView, const HMACParams&) override { unsupported(); }
  bool verify(BytesView, BytesView, BytesView, const RSASigningParams&) override { unsupported(); }

 private:
  // Marked noreturn so that the overrides above, which have return types, need no return statement
  // after the call.
  [[noreturn]] static void unsupported() { fail(ErrorCode::NOT_SUPPORTED); }
  std::deque<std::uint8_t> script_;
  bool shortChange_;
};

// Installs a scripted random source for the life of the object, then the real provider again.
class WithScriptedRandom {
 public:
  explicit WithScriptedRandom(std::vector<std::uint8_t> script, bool shortChange = false)
      : source_(std::make_shared<ScriptedRandom>(std::move(script), shortChange)) {
    // The registry and this object share the source, which is why drawn() can still read the
    // counter while the helpers draw through getCryptoProvider().
    setCryptoProvider(source_);
  }
  // Also runs when an ASSERT leaves the test early. It installs a new OpenSSL provider and not the
  // one that was there before, so nesting two of these objects would not bring back the outer
  // script.
  ~WithScriptedRandom() { setCryptoProvider(makeOpenSSLProvider()); }
  // A copy's destructor would take the script away while the original was still in use.
  WithScriptedRandom(const WithScriptedRandom&) = delete;
  WithScriptedRandom& operator=(const WithScriptedRandom&) = delete;
  [[nodiscard]] std::size_t drawn() const { return source_->drawn; }

 private:
  std::shared_ptr<ScriptedRandom> source_;
};

// The third group starts with the version digit 4. The fourth starts with 8, 9, a or b, the four
// hex digits whose top two bits are 10.
const std::regex kUuidShape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

TEST(Chars, ClassesAndSetsHaveTheirCharactersInOrder) {
  const std::vector<std::uint8_t> otherCodes = {0x2F, 0x2B, 0x28, 0x29, 0x25, 0x22, 0x3D, 0x26, 0x2D, 0x21, 0x3A,
                                                0x27, 0x2A, 0x23, 0x3F, 0x3B, 0x2C, 0x5F, 0x2E, 0x40, 0x60, 0x7E,
                                                0x24, 0x5E, 0x5B, 0x7B, 0x5D, 0x7D, 0x5C, 0x7C, 0x3C, 0x3E};
  // Compared as codes and in order, because a drawn byte is turned into a character by its
  // position in the set. Reordering a set would change the results of the scripted tests below.
  EXPECT_EQ(std::vector<std::uint8_t>(chars.other.begin(), chars.other.end()), otherCodes);
  EXPECT_EQ(chars.numbers, "0123456789");
  EXPECT_EQ(chars.lower, "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(chars.upper, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");

  const auto join = [](std::initializer_list<std::string_view> parts) {
    std::string s;
    for (auto p : parts) s += p;
    return s;
  };
  EXPECT_EQ(charSets.full, join({chars.numbers, chars.upper, chars.lower, chars.other}));
  EXPECT_EQ(charSets.alphanum, join({chars.numbers, chars.upper, chars.lower}));
  // Lower case comes first here, whereas full and alphanum put upper case first.
  EXPECT_EQ(charSets.alpha, join({chars.lower, chars.upper}));
  EXPECT_EQ(charSets.num, chars.numbers);
  EXPECT_EQ(charSets.hexa, join({chars.numbers, "abcdef"}));
  // 10 digits, 26 upper-case letters, 26 lower-case letters and 32 others.
  EXPECT_EQ(charSets.full.size(), 94u);
  EXPECT_EQ(std::set<char>(charSets.full.begin(), charSets.full.end()).size(), 94u);  // no repeats
}

TEST(Uuid, HasVersionAndVariantBitsInLowerCaseGroups) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = uuid();
    ASSERT_TRUE(std::regex_match(id, kUuidShape)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

// The script fills all 16 bytes with one value. Byte 6 keeps its low 4 bits and byte 8 its low 6,
// so 0x5A becomes 0x4A in the first and 0x9A in the second. Zeros show which bits are set, and
// 0xFF shows which are cleared.
TEST(Uuid, SetsExactlyTheVersionAndVariantBits) {
  const struct {
    std::uint8_t fill;
    const char* expected;
  } cases[] = {
      {0x00, "00000000-0000-4000-8000-000000000000"},
      {0xFF, "ffffffff-ffff-4fff-bfff-ffffffffffff"},
      {0x5A, "5a5a5a5a-5a5a-4a5a-9a5a-5a5a5a5a5a5a"},
  };
  for (const auto& c : cases) {
    WithScriptedRandom random(std::vector<std::uint8_t>(16, c.fill));
    EXPECT_EQ(uuid(), c.expected);
    EXPECT_EQ(random.drawn(), 16u);
  }
}

TEST(RandomString, DefaultsToThirtyTwoCharactersOfTheFullSet) {
  const std::string s = randomString();
  ASSERT_EQ(s.size(), 32u);
  for (char c : s) EXPECT_NE(charSets.full.find(c), std::string_view::npos) << c;
}

TEST(RandomString, TwoCharactersAreEquallyLikely) {
  const std::string s = randomString(20000, "ab");
  ASSERT_EQ(s.size(), 20000u);
  std::map<char, int> counts;
  for (char c : s) ++counts[c];
  // Checked before counts['a'] is read, since operator[] would quietly add a missing key with the
  // count 0.
  ASSERT_EQ(counts.size(), 2u);
  // 20000 fair draws: a standard deviation of about 71, so 600 is more than 8 of them.
  EXPECT_NEAR(counts['a'], 10000, 600);
}

// A given digit is missing from 150 fair draws with a chance of 0.9^150, so the chance that one of
// the ten is missing is about 1.4 in a million.
TEST(RandomString, EveryDigitOfALongRunAppears) {
  const std::string s = randomString(150, charSets.num);
  ASSERT_EQ(s.size(), 150u);
  EXPECT_EQ(std::set<char>(s.begin(), s.end()).size(), 10u);
}

// The limit is the largest multiple of the set's size that fits in 256, and a byte below it picks
// the character at byte modulo size. For 62 characters the limit is 248: byte 247 gives index 61,
// "z", and byte 62 gives index 0, "0". Keeping 248 to 255 would favour the first eight characters.
TEST(RandomString, DiscardsBytesAboveTheUnbiasedLimit) {
  const struct {
    const char* name;
    std::string_view charset;
    std::vector<std::uint8_t> script;
    std::size_t length;
    std::string expected;
  } cases[] = {
      // 94 characters: bytes 0..187 are used, 188 and above are dropped.
      {"full", charSets.full, {188, 255, 187, 0, 93, 94}, 4, ">0>0"},
      // 62 characters: bytes 0..247.
      {"alphanum", charSets.alphanum, {248, 247, 61, 62}, 3, "zz0"},
      // 16 characters: every byte.
      {"hexa", charSets.hexa, {255, 16, 0, 31}, 4, "f00f"},
      // 3 characters: only 255 is dropped.
      {"three", "xyz", {255, 254, 3}, 2, "zx"},
      // 2 characters: every byte.
      {"two", "ab", {255, 0, 1}, 3, "bab"},
      // Characters of a set are whole UTF-8 characters.
      {"multibyte", "\u00e9\u00fc\u2603", {0, 1, 2, 255, 4}, 4, "\u00e9\u00fc\u2603\u00fc"},
      // Long runs of dropped bytes span several batches; the bytes are still used in order.
      {"many rejections", "abc", [] {
         // 255 is the one byte that a set of 3 drops, so a hundred are discarded before 5 gives
         // index 2, "c", and 1 gives "b".
         std::vector<std::uint8_t> v(100, 255);
         v.push_back(5);
         v.push_back(1);
         return v;
       }(), 2, "cb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A batch may ask for more bytes than the script holds and then gets zeros. Those would pick
    // the first character, so the scripts supply enough usable bytes for the whole expected
    // string.
    WithScriptedRandom random(c.script);
    EXPECT_EQ(randomString(c.length, c.charset), c.expected);
  }
}

TEST(RandomString, RejectsSetsItCannotDrawFrom) {
  // Length 0 needs no draw, so even an empty set is accepted with it.
  EXPECT_EQ(randomString(0, ""), "");
  EXPECT_THROW((void)randomString(5, ""), Failure);
  // One byte can tell 256 positions apart, so a set of 257 cannot be drawn from evenly. The count
  // is in characters: this string has 514 bytes.
  std::string tooMany;
  for (int i = 0; i < 257; ++i) tooMany += "\u00e4";  // 257 characters (duplicates are allowed)
  EXPECT_THROW((void)randomString(5, tooMany), Failure);
  std::string all;
  for (int i = 0; i < 128; ++i) all += static_cast<char>(i);
  for (int i = 0; i < 128; ++i) all += "\u00e4";
  EXPECT_EQ(splitCodePoints(all).size(), 256u);
  EXPECT_EQ(splitCodePoints(randomString(10, all)).size(), 10u);  // 256 characters is the largest set
}

// The width max - min sets how many bits are kept and so how many bytes one attempt takes. For
// 0..10 that is 4 bits from one byte: 0xFF gives 15 and 0x0B gives 11, both too large, then 0x1A
// gives 10. The accepted value is added to min, so for -5..5 the byte 0xFA gives 10 and the result
// 5.
TEST(RandomNumber, ReadsBigEndianBytesKeepsTheLowBitsAndRetriesOutOfRange) {
  const struct {
    std::int64_t min;
    std::int64_t max;
    std::vector<std::uint8_t> script;
    std::int64_t expected;
    std::size_t drawn;
  } cases[] = {
      {0, 10, {0xFF, 0x0B, 0x1A}, 10, 3},        // 4 bits: 15 and 11 are out of range, 10 is not
      {0, 999, {0x03, 0xE7}, 999, 2},            // 10 bits from 2 bytes
      {0, 999, {0xFC, 0x01}, 1, 2},              // high bits beyond the 10 are ignored
      {0, 256, {0x01, 0x01, 0x01, 0x00}, 256, 4},  // 9 bits: 257 is out, 256 is in
      {0, 255, {0xFF}, 255, 1},
      {0, 1, {0xFE, 0x01}, 0, 1},
      {-5, 5, {0x00}, -5, 1},
      {-5, 5, {0xFA}, 5, 1},
      {7, 7, {}, 7, 0},  // nothing to choose: nothing drawn
      {0, (std::int64_t{1} << 53) - 1, std::vector<std::uint8_t>(7, 0xFF), (std::int64_t{1} << 53) - 1, 7},
      {-(std::int64_t{1} << 62), -(std::int64_t{1} << 62) + 2, {0x02}, -(std::int64_t{1} << 62) + 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
    WithScriptedRandom random(c.script);
    EXPECT_EQ(randomNumber(c.min, c.max), c.expected);
    // The exact count shows that a rejected attempt costs only its own bytes and that nothing is
    // drawn ahead: 0..256 needs 2 bytes per try and uses 4 after one rejection.
    EXPECT_EQ(random.drawn(), c.drawn);
  }
}

// The limit applies to the width of the range, not to its ends. In the last two rows max - min
// does not fit in a signed 64-bit integer, and they must still be refused as too wide and not wrap
// into a small range.
TEST(RandomNumber, FailsForAnEmptyOrTooWideRange) {
  const struct {
    std::int64_t min;
    std::int64_t max;
    const char* message;
  } cases[] = {
      {5, 4, "Upper bound must be greater than or equal to lower bound!"},
      {0, std::int64_t{1} << 53, "We cannot generate numbers larger than 53 bits."},
      {INT64_MIN, INT64_MAX, "We cannot generate numbers larger than 53 bits."},
      {-1, INT64_MAX, "We cannot generate numbers larger than 53 bits."},
  };
  for (const auto& c : cases) {
    try {
      (void)randomNumber(c.min, c.max);
      // Reached only if nothing was thrown. The try block is written out because the message has
      // to be compared too, which EXPECT_THROW cannot do.
      ADD_FAILURE() << "no failure for " << c.min << ".." << c.max;
    } catch (const Failure& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(RandomNumber, StaysInRangeAndReachesBothEnds) {
  // The defaults are 0 and 10. The two lines make separate draws, so each tests one bound on its
  // own number.
  EXPECT_GE(randomNumber(), 0);
  EXPECT_LE(randomNumber(), 10);
  std::set<std::int64_t> seen;
  for (int i = 0; i < 3000; ++i) {
    const auto n = randomNumber(-3, 3);
    ASSERT_GE(n, -3);
    ASSERT_LE(n, 3);
    seen.insert(n);
  }
  // All seven values from -3 to 3 must turn up, both ends included. With 3000 draws a miss by
  // chance is practically impossible.
  EXPECT_EQ(seen.size(), 7u);
}

TEST(Random, ARandomSourceThatReturnsTooFewBytesIsAnError) {
  // The script holds plenty of bytes, so the failures must come from the length of the returned
  // buffer. Without that check the helpers would work with fewer random bytes than they need.
  WithScriptedRandom random(std::vector<std::uint8_t>(64, 0x11), /*shortChange=*/true);
  EXPECT_THROW((void)uuid(), Failure);
  EXPECT_THROW((void)randomString(4, "ab"), Failure);
  EXPECT_THROW((void)randomNumber(0, 100), Failure);
}

TEST(GetIdFromEmail, IsTheSha1OfTheTrimmedLowerCaseAddress) {
  // The SHA-1 of no bytes at all: an empty address is hashed like any other and not refused. The
  // row of three spaces below must end up here too.
  EXPECT_EQ(getIdFromEmail(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(getIdFromEmail("foo@example.com"), "767e74eab7081c41e0b83630511139d130249666");
  const struct {
    std::string_view address;
    std::string_view normalized;
  } cases[] = {
      {"  Foo@Example.COM  ", "foo@example.com"},
      {"\t\r\nFOO@EXAMPLE.COM\n", "foo@example.com"},
      {"\u00a0foo@example.com\u3000\ufeff", "foo@example.com"},
      {"\u00c4BC@Example.DE", "\u00e4bc@example.de"},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address));
    EXPECT_EQ(getIdFromEmail(c.address), getIdFromEmail(c.normalized));
  }
  // The rows above only compare two results with each other and would also hold if both were wrong
  // in the same way. This fixed value ties the non-ASCII case to one digest.
  EXPECT_EQ(getIdFromEmail("\u00c4BC@example.de"), "303adb9665f6676950361f4d539730e1ff9a3f95");
  // White space inside the address is part of it.
  EXPECT_NE(getIdFromEmail("foo @example.com"), getIdFromEmail("foo@example.com"));
}

// Held to the same pattern as uuid(), version and variant digits included, and 2000 results in a
// row must not repeat.
TEST(UnsafeUuid, HasTheUuidShape) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = unsafeUUID();
    ASSERT_TRUE(std::regex_match(id, kUuidShape)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

}  // namespace
}  // namespace qv
