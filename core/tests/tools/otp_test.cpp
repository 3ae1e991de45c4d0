/*
 * Checks one-time codes from the bare HOTP calculation up to the otpauth addresses that carry
 * their settings. Codes are compared with the published RFC vectors, and totp also with hotp at
 * the counter worked out from the time. Addresses are read by two separate functions, one for the
 * secret and one for period, digits and hash, and several tests feed their results back into totp.
 * Errors come as two exception types, Failure for plain messages and Err for those with an error
 * code, and the tests tell them apart.
 */
#include "quorvane/tools/otp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/encoding/base32.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

// Keys of RFC 4226 Appendix D and RFC 6238 Appendix B.
const Bytes kSha1Key = stringToBytes("12345678901234567890");
// The keys repeat the same ten digits up to 20, 32 and 64 bytes, the output sizes of SHA-1,
// SHA-256 and SHA-512. The codes below hold only with the key of matching length.
const Bytes kSha256Key = stringToBytes("12345678901234567890123456789012");
const Bytes kSha512Key = stringToBytes("1234567890123456789012345678901234567890123456789012345678901234");

TEST(Hotp, Rfc4226AppendixD) {
  // The position in the list is the counter, so the order must not change.
  const std::vector<std::string> expected = {"755224", "287082", "359152", "969429", "338314",
                                             "254676", "287922", "162583", "399871", "520489"};
  for (std::int64_t counter = 0; counter < 10; ++counter)
    EXPECT_EQ(hotp(kSha1Key, counter), expected[static_cast<std::size_t>(counter)]) << "counter " << counter;
}

TEST(Totp, Rfc6238AppendixB) {
  struct Case {
    std::int64_t seconds;
    const char* sha1;
    const char* sha256;
    const char* sha512;
  };
  // The last time, 20000000000 seconds, doesn't fit in 32 bits, so it also shows that times are
  // kept in 64 bits.
  const Case cases[] = {
      {59, "94287082", "46119246", "90693936"},         {1111111109, "07081804", "68084774", "25091201"},
      {1111111111, "14050471", "67062674", "99943326"}, {1234567890, "89005924", "91819424", "93441116"},
      {2000000000, "69279037", "90698825", "38618901"}, {20000000000, "65353130", "77737706", "47863826"},
  };
  for (const auto& c : cases) {
    // The RFC gives seconds while totp takes milliseconds: 59 becomes 59000, which lies in the
    // second 30-second step and so has counter 1.
    const std::int64_t ms = c.seconds * 1000;
    EXPECT_EQ(totp(kSha1Key, ms, {30, 8, "SHA-1"}), c.sha1) << c.seconds;
    EXPECT_EQ(totp(kSha256Key, ms, {30, 8, "SHA-256"}), c.sha256) << c.seconds;
    EXPECT_EQ(totp(kSha512Key, ms, {30, 8, "SHA-512"}), c.sha512) << c.seconds;
    // The default of six digits is the last six digits of the eight-digit code, leading zeros kept.
    EXPECT_EQ(totp(kSha1Key, ms), std::string(c.sha1).substr(2)) << c.seconds;
  }
}

TEST(Hotp, FailsClearlyOnBadInput) {
  struct Case {
    const char* name;
    Bytes secret;
    std::int64_t counter;
    HotpOptions options;
    std::optional<ErrorCode> code;  // nothing: a plain failure
  };
  // The number behind a code has 31 bits, at most 2147483647, so it has no more than ten digits
  // and eleven are refused. Counters must lie between 0 and 2^53 - 1, the range in which a double
  // holds each whole number exactly.
  const Case cases[] = {
      {"empty secret", {}, 0, {}, std::nullopt},
      {"no digits", kSha1Key, 0, {"SHA-1", 0}, std::nullopt},
      {"more digits than the number has", kSha1Key, 0, {"SHA-1", 11}, std::nullopt},
      {"negative counter", kSha1Key, -1, {}, ErrorCode::ENCODING_ERROR},
      {"counter of 2^53", kSha1Key, std::int64_t{1} << 53, {}, ErrorCode::ENCODING_ERROR},
      {"unsupported hash", kSha1Key, 0, {"MD5", 6}, ErrorCode::NOT_SUPPORTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.code) {
      // Caught by hand because EXPECT_THROW can't look at the error code. An exception of another
      // type leaves the test body and is reported by the test framework.
      try {
        (void)hotp(c.secret, c.counter, c.options);
        ADD_FAILURE() << "no failure";
      } catch (const Err& e) {
        EXPECT_TRUE(e.is(*c.code)) << e.codeText();
      }
    } else {
      EXPECT_THROW((void)hotp(c.secret, c.counter, c.options), Failure);
    }
  }
  // The largest counter that has a code still works.
  EXPECT_EQ(hotp(kSha1Key, (std::int64_t{1} << 53) - 1).size(), 6u);
}

TEST(Totp, GetCounter) {
  struct Case {
    std::int64_t ms;
    std::int64_t interval;
    std::int64_t counter;
  };
  // The division rounds down, not towards zero: -1 ms belongs to step -1, whereas plain integer
  // division in C++ would put it into step 0 together with the first 30 seconds.
  const Case cases[] = {
      {0, 30, 0},     {29999, 30, 0}, {30000, 30, 1},   {59999, 60, 0},
      {60000, 60, 1}, {-1, 30, -1},   {-30000, 30, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(getCounter(c.ms, c.interval), c.counter) << c.ms << " / " << c.interval;
  // An interval of zero would mean a division by zero, and a negative one would let the counter
  // run backwards, so both are refused.
  EXPECT_THROW((void)getCounter(0, 0), Failure);
  EXPECT_THROW((void)getCounter(0, -30), Failure);
  // Before the epoch there is no counter, so no code either.
  EXPECT_THROW((void)totp(kSha1Key, -1), Err);
}

TEST(Totp, FollowsTheIntervalOption) {
  // The values sit on both sides of the 30-second border. None is negative, so the plain division
  // below rounds the same way as getCounter.
  for (std::int64_t ms : {0LL, 29999LL, 30000LL, 59999LL, 1700000000123LL}) {
    EXPECT_EQ(totp(kSha1Key, ms), hotp(kSha1Key, ms / 30000)) << ms;
    EXPECT_EQ(totp(kSha1Key, ms, {60, 6, "SHA-1"}), hotp(kSha1Key, ms / 60000)) << ms;
  }
}

TEST(ValidateHotp, AcceptsCodesWithinTheWindow) {
  const std::string code5 = "254676";  // counter 5 of RFC 4226
  struct Case {
    const char* code;
    // The counter is a double, so a caller may pass a time divided by the interval without
    // rounding it first.
    double counter;
    std::int64_t window;
    bool valid;
  };
  // The fraction is dropped before the window is laid around the counter: 6.9 becomes 6 and covers
  // 5 to 7, while 3.99 becomes 3 and covers 2 to 4, which misses 5. A negative window covers
  // nothing. Near zero the window reaches below 0, and those counters are passed over without an
  // error.
  const Case cases[] = {
      {"254676", 5, 1, true},  {"254676", 4, 1, true},   {"254676", 6, 1, true},   {"254676", 7, 1, false},
      {"254676", 3, 1, false}, {"254676", 4.9, 1, true}, {"254676", 6.9, 1, true}, {"254676", 3.99, 1, false},
      {"254676", 5, 0, true},  {"254676", 4, 0, false},  {"254676", 7, 2, true},   {"254676", 5, -1, false},
      {"254677", 5, 1, false}, {"2546760", 5, 1, false}, {"25467", 5, 1, false},   {"", 5, 1, false},
      {"755224", 0, 1, true},  {"755224", 0.5, 3, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(validateHotp(kSha1Key, c.code, c.counter, {c.window}), c.valid)
        << c.code << " at " << c.counter << " window " << c.window;
  // Eight-digit codes with another hash.
  EXPECT_TRUE(validateHotp(kSha256Key, "46119246", 1, {1, "SHA-256", 8}));
  // The same key, counter and length under another hash must fail, which shows that the hash
  // option reaches the calculation.
  EXPECT_FALSE(validateHotp(kSha256Key, "46119246", 1, {1, "SHA-1", 8}));
}

TEST(ValidateHotp, RefusesCountersThatAreNotNumbers) {
  // These throw where a wrong code would only return false. NaN and the infinities have no integer
  // value, and the last number is 2^53, the first one past the counter limit.
  for (double counter : {std::nan(""), HUGE_VAL, -HUGE_VAL, 9007199254740992.0}) {
    try {
      (void)validateHotp(kSha1Key, "755224", counter);
      ADD_FAILURE() << counter;
    } catch (const Err& e) {
      EXPECT_TRUE(e.is(ErrorCode::ENCODING_ERROR));
    }
  }
}

TEST(GenerateSecret, SixteenRandomBytesInBase32) {
  const std::string a = generateSecret();
  const std::string b = generateSecret();
  // 16 bytes are 128 bits, and at five bits per character that takes 25.6, so 26 characters.
  // Padding would make the text longer.
  EXPECT_EQ(a.size(), 26u);
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"), std::string::npos) << a;
  EXPECT_EQ(base32ToBytes(a).size(), 16u);
  // Two draws of 128 random bits agree by chance so rarely that equal secrets mean the random
  // source repeats itself.
  EXPECT_NE(a, b);
  EXPECT_EQ(decodeSecret(a).size(), 16u);
}

TEST(ParseURL, ReturnsOnlyTheSecret) {
  struct Case {
    const char* url;
    const char* secret;
  };
  // The scheme, the host and the other parameters have no influence on the result, and "secret"
  // may stand anywhere in the query. The text comes back unescaped but otherwise unchanged, so
  // lower case stays lower case.
  const Case cases[] = {
      {"otpauth://totp/"
       "Quorvane:alice%40example.com?secret=JBFHX9CSUMMI2IFV&issuer=Quorvane&digits=8&period=60",
       "JBFHX9CSUMMI2IFV"},
      {"otpauth://totp/ACME?issuer=ACME&secret=jbswy3dp&algorithm=SHA256", "jbswy3dp"},  // kept as written
      {"otpauth://totp/x?secret=JBSW%59%33DP", "JBSWY3DP"},                              // percent escapes
      {"otpauth://totp/x?secret=JBSWY3DP&secret=GEZDGNBV", "JBSWY3DP"},                  // the first one
      {"otpauth://hotp/x?counter=3&secret=GEZDGNBV#secret=JBSWY3DP", "GEZDGNBV"},        // not the fragment
      {"  otpauth://totp/x?secret=JBSWY3DP\n", "JBSWY3DP"},  // outer space ignored
      {"otpauth://totp/x?secret=JBSW\tY3DP", "JBSWY3DP"},    // tabs dropped
      {"OTPAUTH://totp/x?secret=JBSWY3DP", "JBSWY3DP"},
      {"otpauth:totp?secret=JBSWY3DP", "JBSWY3DP"},
      {"otpauth://user@host:123/x?secret=JBSWY3DP", "JBSWY3DP"},
      {"https://example.com/otp?secret=JBSWY3DP", "JBSWY3DP"},
  };
  for (const auto& c : cases) EXPECT_EQ(parseURL(c.url), c.secret) << c.url;
}

TEST(ParseURL, TheSecretOfAnAddressGetsTheDefaultCodes) {
  // The address asks for eight digits and 60 seconds, but parseURL passes on neither. Whoever
  // needs them has to call totpOptionsFromURL on the same address.
  const std::string secret =
      parseURL("otpauth://totp/Quorvane:a%40b.c?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&digits=8&period=60");
  const SecretBytes key = decodeSecret(secret);
  // 32 Base32 characters of five bits each make 160 bits, the 20 bytes of the SHA-1 key.
  EXPECT_EQ(key.view().size(), kSha1Key.size());
  // Had the 60-second period been used, 59000 ms would still be counter 0 and the code "755224".
  EXPECT_EQ(totp(key, 59000), "287082");  // six digits of a 30-second step: counter 1
}

TEST(ParseURL, FailsAsDocumented) {
  struct Case {
    const char* url;
    const char* message;  // a plain failure with this text; nullptr: ENCODING_ERROR
  };
  // Three outcomes are kept apart: text that is no address, an address without a usable secret,
  // and a secret with characters that can't be decoded. In a query "+" stands for a space, so
  // "JBSW+Y3DP" fails for the same reason as the "%20" form. Padding with "=" is refused too.
  const Case cases[] = {
      {"", "Invalid URL"},
      {"JBFHX9CSUMMI2IFV", "Invalid URL"},
      {"not an address", "Invalid URL"},
      {"://totp/x?secret=JBSWY3DP", "Invalid URL"},
      {"1otpauth://totp/x?secret=JBSWY3DP", "Invalid URL"},
      {"otpauth://ho st/x?secret=JBSWY3DP", "Invalid URL"},
      {"otpauth://host:99999/x?secret=JBSWY3DP", "Invalid URL"},
      {"otpauth://host:12a/x?secret=JBSWY3DP", "Invalid URL"},
      {"otpauth://[::1/x?secret=JBSWY3DP", "Invalid URL"},
      {"http:///?secret=JBSWY3DP", "Invalid URL"},
      {"otpauth://totp/x", "Invalid secret"},
      {"otpauth://totp/x?issuer=ACME", "Invalid secret"},
      {"otpauth://totp/x?secret", "Invalid secret"},
      {"otpauth://totp/x?secret=", "Invalid secret"},
      {"otpauth://totp/x?secret=A", "Invalid secret"},  // five bits: no whole byte
      {"otpauth://totp/x#?secret=JBSWY3DP", "Invalid secret"},
      {"otpauth://totp/x?secret=JBSWY3DP=", nullptr},
      {"otpauth://totp/x?secret=JBSW+Y3DP", nullptr},
      {"otpauth://totp/x?secret=JBSW%20Y3DP", nullptr},
      {"otpauth://totp/x?secret=JBSW-Y3DP", nullptr},
      {"otpauth://totp/x?secret=%FF%FE", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    try {
      (void)parseURL(c.url);
      ADD_FAILURE() << "accepted";
    } catch (const Failure& e) {
      EXPECT_NE(c.message, nullptr) << e.what();
      // EXPECT_NE records a failure but lets the test go on, so the text is compared only where
      // one is expected.
      if (c.message != nullptr) {
        EXPECT_STREQ(e.what(), c.message);
      }
    } catch (const Err& e) {
      // Reaching this handler is right only for the rows with nullptr, whose errors carry a code.
      EXPECT_EQ(c.message, nullptr) << e.message();
      EXPECT_TRUE(e.is(ErrorCode::ENCODING_ERROR)) << e.codeText();
    }
  }
}

TEST(TotpOptionsFromURL, ReadsPeriodDigitsAndAlgorithm) {
  struct Case {
    const char* url;
    std::int64_t interval;
    int digits;
    const char* hash;
  };
  // Missing parameters fall back to 30 seconds, six digits and SHA-1. Hash names are accepted in
  // any case, with or without the hyphen, and come out in the hyphenated form that totp takes. Ten
  // digits is the upper limit, as the next test refuses eleven.
  const Case cases[] = {
      {"otpauth://totp/x?secret=JBSWY3DP", 30, 6, "SHA-1"},
      {"otpauth://totp/x?secret=JBSWY3DP&digits=8&period=60&algorithm=SHA256", 60, 8, "SHA-256"},
      {"OTPAUTH://TOTP/x?algorithm=sha512&secret=JBSWY3DP&digits=10", 30, 10, "SHA-512"},
      {"otpauth://totp/x?secret=JBSWY3DP&algorithm=SHA-1&digits=6", 30, 6, "SHA-1"},
      {"otpauth:totp?secret=JBSWY3DP&period=15", 15, 6, "SHA-1"},
  };
  for (const auto& c : cases) {
    const TotpOptions options = totpOptionsFromURL(c.url);
    EXPECT_EQ(options.interval, c.interval) << c.url;
    EXPECT_EQ(options.digits, c.digits) << c.url;
    EXPECT_EQ(options.hash, c.hash) << c.url;
  }
  // The RFC 6238 eight-digit SHA-512 code through an address.
  const std::string address = "otpauth://totp/x?secret=" + bytesToBase32(kSha512Key) + "&algorithm=SHA512&digits=8";
  // Both functions read the same address. Leaving out the options would give a six-digit SHA-1
  // code for the same moment.
  EXPECT_EQ(totp(decodeSecret(parseURL(address)), 59000, totpOptionsFromURL(address)), "90693936");
}

TEST(TotpOptionsFromURL, RefusesWhatWouldGiveAWrongCode) {
  // Falling back to a default here would produce codes that look fine but never match, so each
  // value that can't be honoured is an error. An empty algorithm differs from a missing one, "30s"
  // is not read as 30, and five digits lie just below the accepted range.
  const char* const cases[] = {
      "otpauth://hotp/x?secret=JBSWY3DP&counter=1",
      "otpauth://totp/x?secret=JBSWY3DP&algorithm=MD5",
      "otpauth://totp/x?secret=JBSWY3DP&algorithm=",
      "otpauth://totp/x?secret=JBSWY3DP&digits=5",
      "otpauth://totp/x?secret=JBSWY3DP&digits=11",
      "otpauth://totp/x?secret=JBSWY3DP&digits=eight",
      "otpauth://totp/x?secret=JBSWY3DP&period=0",
      "otpauth://totp/x?secret=JBSWY3DP&period=-30",
      "otpauth://totp/x?secret=JBSWY3DP&period=30s",
  };
  for (const char* url : cases) {
    try {
      (void)totpOptionsFromURL(url);
      ADD_FAILURE() << "accepted " << url;
    } catch (const Err& e) {
      // The code is NOT_SUPPORTED even for malformed numbers such as "eight", so callers have a
      // single error to handle.
      EXPECT_TRUE(e.is(ErrorCode::NOT_SUPPORTED)) << url << ": " << e.codeText();
    }
  }
}

TEST(GenerateURL, BuildsTheAddress) {
  OtpUrlParams own;
  own.secret = "JBFHX9CSUMMI2IFV";
  own.account = "alice@example.com";
  own.issuer = "Quorvane";
  // The whole text is compared, so the order of the parameters counts too. The hash is written
  // without its hyphen, a form that totpOptionsFromURL accepts.
  EXPECT_EQ(generateURL(own),
            "otpauth://totp/Quorvane:alice%40example.com"
            "?secret=JBFHX9CSUMMI2IFV&issuer=Quorvane&digits=6&algorithm=SHA1&period=30");

  // Without an issuer the default one is used, and it has to appear in the label as well as in the
  // query.
  OtpUrlParams defaults;
  defaults.secret = "GEZDGNBV";
  defaults.account = "bob";
  EXPECT_EQ(generateURL(defaults),
            "otpauth://totp/Zembra:bob?secret=GEZDGNBV&issuer=Zembra&digits=6&algorithm=SHA1&period=30");

  // Label and query encode differently: the label keeps ! ~ * ' ( ), the query keeps only * - . _
  // and writes a space as "+".
  OtpUrlParams odd;
  odd.secret = "GEZDGNBV";
  // "é" is two bytes in UTF-8 and becomes %C3%A9, because escaping works byte by byte.
  odd.account = "a b/c?d&é!~*'()";
  odd.issuer = "Acme & Co.";
  odd.type = "hotp";
  odd.interval = 60;
  odd.digits = 8;
  odd.hash = "SHA-256";
  // The issuer shows both encodings: its spaces are %20 in the label and "+" in the query. The
  // period is written for "hotp" as well.
  EXPECT_EQ(generateURL(odd),
            "otpauth://hotp/Acme%20%26%20Co.:a%20b%2Fc%3Fd%26%C3%A9!~*'()"
            "?secret=GEZDGNBV&issuer=Acme+%26+Co.&digits=8&algorithm=SHA256&period=60");
}

TEST(GenerateURL, RoundTripsThroughParseURL) {
  // Each text could do harm if it went in unescaped: "?secret=AAAA&" would put another secret
  // ahead of the real one, and "#x" would turn the whole query into a fragment. The empty text
  // leaves a label with nothing around the colon.
  for (const char* account : {"alice@example.com", "?secret=AAAA&", "#x", "a+b c", "%41", ""}) {
    OtpUrlParams params;
    params.secret = generateSecret();
    params.account = account;
    // Using the same text as issuer sends it through the query encoding too, not just through that
    // of the label.
    params.issuer = account;
    EXPECT_EQ(parseURL(generateURL(params)), params.secret) << account;
  }
}

}  // namespace
}  // namespace qv
