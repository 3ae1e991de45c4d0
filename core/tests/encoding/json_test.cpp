/*
 * Fixes the canonical JSON text and the parser's behaviour at their edges. The writer is checked
 * against literal text; many parser tests write the parsed value back with marshal, so they rely
 * on the writer being right. Failures are expected as qv::Err, and the last test edits values
 * directly, without parsing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/json_simd.hpp"

using qv::Json;

namespace {

// appendNumber adds to the end of its argument, so an empty string is needed to get the number
// alone.
std::string num(double d) {
  std::string s;
  qv::appendNumber(s, d);
  return s;
}

TEST(CanonicalJson, NumbersAsJavaScriptWritesThem) {
  // Values sit in pairs around the changes of notation: 1e20 is written in full but 1e21 with an
  // exponent, and 0.000001 in full but 1e-7 with one. 9007199254740993 is 2^53 + 1, which a double
  // cannot hold, so the literal itself already rounds to the even neighbour.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1, "-1"},
      {1000000, "1000000"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {123456789012345680000.0, "123456789012345680000"},
      {9007199254740993.0, "9007199254740992"},
      {0.1, "0.1"},
      {0.000001, "0.000001"},
      {0.0000015, "0.0000015"},
      {1.5e-7, "1.5e-7"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {123.456, "123.456"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {0.30000000000000004, "0.30000000000000004"},
      {100.5, "100.5"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(num(c.value), c.text) << c.text;
}

TEST(CanonicalJson, TextEscapes) {
  // The control character case gives its length explicitly because the text starts with a zero
  // byte, which would otherwise end it. The bytes ED A0 80 would encode a surrogate, so each of
  // the three is replaced separately.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"/ slash \x7f", "\"/ slash \x7f\""},
      {"中文 ü \xF0\x9F\x94\x91", "\"中文 ü \xF0\x9F\x94\x91\""},
      {"\u2028\u2029", "\"\u2028\u2029\""},
      // Bytes that are not well-formed UTF-8 cannot reach a JavaScript text: they become U+FFFD.
      {"a\xff" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::marshal(Json(c.in)), c.out);
}

TEST(CanonicalJson, NoWhitespaceAndMemberOrderKept) {
  // The space before "e" is deliberate input: it must be gone from the output, while "z" stays
  // ahead of "a".
  std::string text = R"({"z":1,"a":[true,false,null,"x",{"b":2,"a":1}],"m":{}, "e":[]})";
  EXPECT_EQ(qv::marshal(qv::unmarshal(text)), R"({"z":1,"a":[true,false,null,"x",{"b":2,"a":1}],"m":{},"e":[]})");
}

TEST(JsonParse, RepeatedMemberKeepsFirstPlaceAndLastValue) {
  EXPECT_EQ(qv::marshal(qv::unmarshal(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
  // Objects large enough to use the index behave the same.
  std::string big = "{";
  for (int i = 0; i < 40; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // k0 returns after 40 distinct keys. The size must stay 40, and the new value must appear in the
  // first place, not at the end.
  big += "\"k0\":\"last\"}";
  Json v = qv::unmarshal(big);
  EXPECT_EQ(v.asObject().size(), 40u);
  EXPECT_EQ(v.asObject().begin()->second, Json("last"));
}

TEST(JsonParse, NumbersReadAsDoubles) {
  // 1e400 overflows to infinity, which is written as null. 18446744073709551615 rounds to 2^64,
  // whose shortest distinguishing digits are 18446744073709552, followed by zeros.
  EXPECT_EQ(qv::marshal(qv::unmarshal("[1E3,-0,0.5e1,123456789012345678901234567890,1e400,-1e400,18446744073709551615]")),
            "[1000,0,5,1.2345678901234568e+29,null,null,18446744073709552000]");
}

TEST(JsonParse, MalformedTextFailsWithEncodingError) {
  // The last entry combines an overflowing number, acceptable by itself, with trailing junk:
  // tolerance for the number must not hide the syntax error.
  const char* bad[] = {"", "{", "[1,]", "{\"a\":}", "tru", "\"unterminated", "[1 2]", "{\"a\" 1}", "01",
                       "1.", "-", "[1e]", "\"\x01\"", "{} extra", "\"\xff\"", "[1e400 x]"};
  for (const char* text : bad) {
    // Caught by hand instead of with EXPECT_THROW, because the code and message are examined too.
    try {
      (void)qv::unmarshal(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const qv::Err& e) {
      EXPECT_TRUE(e.is(qv::ErrorCode::ENCODING_ERROR));
      EXPECT_FALSE(e.message().empty());
    }
  }
}

TEST(JsonParse, InPlaceGivesTheSameValueAndLetsTheTextGoOnlyOnceItParsed) {
  // A long string value, as a vault's data in a response, and a number beyond 64 bits (read by the
  // fallback parser, which needs the text).
  const std::string good = "{\"data\":\"" + std::string(100000, 'A') + "\",\"n\":[1,2.5,\"\\u00e9\"]}";
  for (const std::string& text : {good, std::string("{\"big\":123456789012345678901234567890}")}) {
    // The call may consume its argument, so it gets a copy and the original stays available for
    // comparison.
    std::string body = text;
    EXPECT_EQ(qv::unmarshalInPlace(body), qv::unmarshal(text));
  }
  std::string body = good;
  (void)qv::unmarshalInPlace(body);
  EXPECT_TRUE(body.empty());
  std::string bad = "{\"a\":";
  EXPECT_THROW((void)qv::unmarshalInPlace(bad), qv::Err);
  // After a failed parse the caller still has the text unchanged.
  EXPECT_EQ(bad, "{\"a\":");
}

TEST(JsonParse, DeepNestingIsRefusedNotACrash) {
  // The brackets balance, so the text is valid JSON and only its depth can be the reason for
  // refusal. Unbounded recursion could exhaust the stack here.
  std::string deep(100000, '[');
  EXPECT_THROW((void)qv::unmarshal(deep + std::string(100000, ']')), qv::Err);
}

TEST(JsonValue, ObjectEditing) {
  Json o = Json::object();
  o["b"] = 1;
  o["a"] = "x";
  // Assigning to an existing member replaces its value in place, so "b" stays ahead of "a".
  o["b"] = 2;
  EXPECT_EQ(qv::marshal(o), R"({"b":2,"a":"x"})");
  EXPECT_TRUE(o.asObject().erase("b"));
  EXPECT_FALSE(o.asObject().erase("b"));
  EXPECT_EQ(qv::marshal(o), R"({"a":"x"})");
  EXPECT_THROW((void)o.asArray(), qv::Err);
  // A missing member gives a null pointer, not an exception, so callers must test the result
  // before using it.
  EXPECT_EQ(o.find("missing"), nullptr);
}

}  // namespace
