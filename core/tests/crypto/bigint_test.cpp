/*
 * Pins how BigInt converts, computes, compares and travels through records, using fixed answers
 * and round trips. Numbers enter as big-endian bytes, decimal or hex text and leave in a canonical
 * form without leading zeros, where zero is one 0x00 byte or the digit 0. Malformed input raises
 * ENCODING_ERROR, whereas a zero modulus raises std::domain_error. The record class near the end
 * shows the same decimal rules applying when a value passes through JSON.
 */
#include "quorvane/crypto/bigint.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using test::expectErr;

BigInt dec(std::string_view text) { return BigInt::fromDecimal(text); }

TEST(BigInt, BytesRoundTripWithoutLeadingZeros) {
  struct Case {
    Bytes in;
    Bytes out;
  };
  // The nine bytes of the last case make 2^71 + 1, too big for 64 bits. Its inner zero bytes must
  // survive, as only leading ones are dropped.
  const std::vector<Case> cases = {
      {{}, {0x00}},
      {{0x00}, {0x00}},
      {{0x00, 0x00, 0x00}, {0x00}},
      {{0x00, 0x00, 0x01}, {0x01}},
      {{0x01, 0x00}, {0x01, 0x00}},
      {{0x00, 0xff, 0x00, 0x00}, {0xff, 0x00, 0x00}},
      {{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
  };
  for (const auto& c : cases) {
    BigInt n = BigInt::fromBytes(c.in);
    EXPECT_EQ(n.toBytes(), c.out) << bytesToHex(c.in);
    SecretBytes secret = n.toSecretBytes();
    EXPECT_EQ(Bytes(secret.begin(), secret.end()), c.out) << bytesToHex(c.in);
  }
}

TEST(BigInt, DecimalAndHexTexts) {
  struct Case {
    std::string decimal;
    std::string hex;
    std::string canonical;  // what toDecimal gives back
  };
  // Hex takes either letter case and an odd number of digits, as in C for 12. 2^64 is the first
  // value beyond 64 bits, and 1 followed by 50 hex zeros is 16^50 = 2^200.
  const std::vector<Case> cases = {
      {"0", "0", "0"},
      {"000", "00", "0"},
      {"255", "ff", "255"},
      {"00012", "C", "12"},
      {"18446744073709551616", "10000000000000000", "18446744073709551616"},  // 2^64
      {"1606938044258990275541962092341162602522202993782792835301376", "1" + std::string(50, '0'),
       "1606938044258990275541962092341162602522202993782792835301376"},  // 2^200
  };
  for (const auto& c : cases) {
    BigInt fromDec = BigInt::fromDecimal(c.decimal);
    EXPECT_EQ(fromDec, BigInt::fromHex(c.hex)) << c.decimal;
    EXPECT_EQ(fromDec.toDecimal(), c.canonical);
  }
  EXPECT_EQ(BigInt(255).toBytes(), Bytes{0xff});
  EXPECT_EQ(BigInt(0).toDecimal(), "0");
}

TEST(BigInt, RejectsMalformedTexts) {
  // The literal is split so that the NUL escape and the 2 do not merge into one octal escape, and
  // the explicit length 3 keeps the NUL inside the string; parsing must not stop there and return
  // 1. The last entry is one digit over the limit.
  const std::vector<std::string> badDecimal = {
      "", "-1", "+1", " 1", "1 ", "1.0", "1e3", "0x10", "12a", "\xd9\xa1" /* ARABIC-INDIC DIGIT ONE */,
      std::string("1\0" "2", 3), std::string(BigInt::kMaxDecimalDigits + 1, '7'),
  };
  for (const auto& text : badDecimal) expectErr(ErrorCode::ENCODING_ERROR, [&] { (void)BigInt::fromDecimal(text); });
  const std::vector<std::string> badHex = {"", "-ff", "0x1f", "fg", " ff"};
  for (const auto& text : badHex) expectErr(ErrorCode::ENCODING_ERROR, [&] { (void)BigInt::fromHex(text); });
  // Filled with ones rather than zeros, so the value itself is too long and not merely padded.
  expectErr(ErrorCode::ENCODING_ERROR, [] { (void)BigInt::fromBytes(Bytes(BigInt::kMaxBytes + 1, 1)); });

  // The longest accepted text still parses.
  std::string longest(BigInt::kMaxDecimalDigits, '9');
  EXPECT_EQ(BigInt::fromDecimal(longest).toDecimal(), longest);
}

TEST(BigInt, ArithmeticMatchesKnownAnswers) {
  // Values and results computed independently with arbitrary-precision arithmetic.
  const BigInt a = dec(
      "1265920084956219801845594656212667013779059121279797803581676132203066454800697164735778912395765916167094304"
      "900489893063378312638135244509086393695494584508159315613204686173943845941968317322967515953904399416");
  const BigInt e = dec("1284696941571517848672201045379680514529441820422009306936033943184858806072925625687537625");
  const BigInt m = dec(
      "2204500236295469058381577250430901750425945503362663875582427897346559446730180806871621393672528016415431933"
      "992683031420819582046438346801704596279782241973");
  // 1 - 10^200 is negative and wraps into the range 0 to m - 1. Since m is odd the result could
  // have either parity, so the check after the table confirms that it is even.
  const BigInt mEven = m.modSub(BigInt(1), dec("1" + std::string(200, '0')));

  struct Case {
    const char* name;
    BigInt got;
    const char* want;
  };
  // a exceeds m, so the base must be reduced as well. Montgomery reduction needs an odd modulus,
  // which makes the even case worth its own row. The small rows can be followed by hand: 3 - 5 =
  // -2 becomes 5 modulo 7, 1000 = 142 * 7 + 6, and a power modulo 1 is 0.
  const std::vector<Case> cases = {
      {"modExp odd modulus", a.modExp(e, m),
       "129755122782001122544108906402545897297502643152463154093095608011757828743263918410774074876165793481950196"
       "8088299316870490219318342262328943283843049016160"},
      {"modExp even modulus", a.modExp(e, mEven),
       "117410640415862719699182694472485030045579222210301671405639216708779476706253957552459478066517629829106076"
       "582580542493915004225440183881112360655323956688"},
      {"mul", a.mul(e),
       "162632366141721162189977032900284556351215927772418818632224138442196490101176020454556175923771574596521733"
       "506313502283761820268070086472612115728784927788783332386211483182570340821223028368571328393824358417345541"
       "8262727480271061201333227640312329679808419839895712613275304250684758475251528027000"},
      {"modSub below zero", e.modSub(a, m),
       "381184792469859553008766060811201693501423817949179128902722368191552743620226181842838245662325666509551827"
       "168511208551266307537297597752345329795847545935"},
      {"modAdd", a.modAdd(e, m),
       "182331544382560950537281118961970005692452168541348474667970552915757609699309766072612755010096171093493899"
       "0465015841483425342395510466661505117735309771288"},
      {"modMul", a.modMul(e, m),
       "104585887884918113361795985964824131515303575055535335877939339718258214899084087975420169793851149980082869"
       "9316915573402332962423303490401898388250737902940"},
      {"small modExp", BigInt(3).modExp(BigInt(200), BigInt(1000)), "1"},
      {"zero exponent", a.modExp(BigInt(), m), "1"},
      {"modulus one", a.modExp(e, BigInt(1)), "0"},
      {"small modSub wraps", BigInt(3).modSub(BigInt(5), BigInt(7)), "5"},
      {"mod", BigInt(1000).mod(BigInt(7)), "6"},
      {"add", BigInt(UINT64_MAX).add(BigInt(1)), "18446744073709551616"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.toDecimal(), c.want) << c.name;
  EXPECT_EQ(mEven.toDecimal().back(), '2');  // the even-modulus case really took an even modulus
}

TEST(BigInt, ZeroModulusIsRefused) {
  const BigInt zero;
  EXPECT_THROW((void)BigInt(5).mod(zero), std::domain_error);
  EXPECT_THROW((void)BigInt(5).modExp(BigInt(2), zero), std::domain_error);
  EXPECT_THROW((void)BigInt(5).modMul(BigInt(2), zero), std::domain_error);
  EXPECT_THROW((void)BigInt(5).modSub(BigInt(2), zero), std::domain_error);
  EXPECT_THROW((void)BigInt(5).modAdd(BigInt(2), zero), std::domain_error);
}

TEST(BigInt, ComparisonAndZeroForms) {
  const BigInt zeroes[] = {BigInt(), BigInt(0), BigInt::fromBytes({}), BigInt::fromBytes(Bytes{0, 0}), dec("0")};
  for (const auto& z : zeroes) {
    EXPECT_TRUE(z.isZero());
    // Zero has no significant bits, though toBytes still gives one byte, so a byte count cannot be
    // derived from bitLength alone.
    EXPECT_EQ(z.bitLength(), 0u);
    EXPECT_EQ(z, BigInt());
    EXPECT_LT(z, BigInt(1));
    EXPECT_GT(BigInt(1), z);
  }
  EXPECT_LT(BigInt(255), BigInt(256));
  // 256 = 2^8 has its only set bit at position 8, so it needs 9 bits.
  EXPECT_EQ(BigInt(256).bitLength(), 9u);
  EXPECT_NE(BigInt(2), BigInt(3));
}

TEST(BigInt, CopiesAreIndependentAndMovedFromIsZero) {
  BigInt original(12345);
  BigInt copy = original;
  BigInt moved = std::move(original);
  EXPECT_EQ(copy, BigInt(12345));
  EXPECT_EQ(moved, BigInt(12345));
  EXPECT_TRUE(original.isZero());  // NOLINT(bugprone-use-after-move): a moved-from value is zero
  // A moved-from value stays usable as an ordinary zero: 0 + 1 = 1.
  EXPECT_EQ(original.add(BigInt(1)), BigInt(1));
  copy = moved.add(BigInt(1));
  // copy has just been overwritten; moved keeping 12345 shows that the two share no storage.
  EXPECT_EQ(moved, BigInt(12345));
  EXPECT_EQ(copy, BigInt(12346));
  copy = copy;  // self-assignment keeps the value
  EXPECT_EQ(copy, BigInt(12346));
}

// A minimal record with one plain and one optional BigInt, enough to run the codec through the
// field table.
class Counter : public Serializable {
  QV_RECORD("counter")
 public:
  BigInt value;
  std::optional<BigInt> extra;
  static FieldTable makeFields() {
    return Fields<Counter>().add("value", &Counter::value).add("extra", &Counter::extra).build();
  }
};

TEST(BigInt, CodecWritesDecimalTextAndReadsOnlyThat) {
  Counter c;
  c.value = dec("18446744073709551616");
  Json raw = c.toRaw();
  ASSERT_NE(raw.find("value"), nullptr);
  EXPECT_EQ(*raw.find("value"), Json("18446744073709551616"));
  EXPECT_EQ(raw.find("extra"), nullptr);
  EXPECT_EQ(fromRaw<Counter>(raw).value, c.value);

  const std::vector<Json> bad = {Json(5), Json(true), Json("12a"), Json("-3"), Json(""), Json::array(), Json::object()};
  for (const auto& value : bad) {
    // Working on a copy keeps the rest of the record valid, so the one bad value is the cause of
    // the error.
    Json r = raw;
    r["value"] = value;
    expectErr(ErrorCode::ENCODING_ERROR, [&] { (void)fromRaw<Counter>(r); });
  }
  Json withNull = raw;
  // An explicit null reads like a missing field for an optional.
  withNull["extra"] = Json();
  EXPECT_FALSE(fromRaw<Counter>(withNull).extra.has_value());
}

}  // namespace
}  // namespace qv
