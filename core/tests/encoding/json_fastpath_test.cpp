// The word-at-a-time text escaping and the in-place parser on the inputs where their shortcuts could go
// wrong: special bytes at every position of an eight-byte word, texts longer than one output slice,
// repeated keys whose quick signatures collide with other keys.
#include <gtest/gtest.h>

#include <string>

#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/json_writer.hpp"

namespace {

using qv::Json;

// The canonical text of one byte inside a text (the escapes JSON.stringify uses).
std::string escaped(char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\x01': return "\\u0001";
    case '\x1f': return "\\u001f";
    case '\xff': return "\xEF\xBF\xBD";  // not UTF-8: the replacement character
    default: return std::string(1, c);
  }
}

TEST(JsonFastPath, SpecialBytesAtEveryPositionAndLength) {
  for (char special : {'"', '\\', '\n', '\x01', '\x1f', '\xff'}) {
    for (std::size_t length = 1; length <= 20; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'x');
        text[at] = special;
        std::string expected = "\"" + std::string(at, 'x') + escaped(special) + std::string(length - at - 1, 'x') + "\"";
        ASSERT_EQ(qv::marshal(Json(text)), expected) << "byte " << int(special) << " at " << at << " of " << length;
      }
    }
  }
}

TEST(JsonFastPath, LongTextsAcrossSlices) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string utf8 = "\xE4\xB8\xAD";  // one three-byte character
  Case cases[] = {
      {std::string(10000, 'a'), std::string(10000, 'a')},
      // Escapes that grow the text sixfold, longer than one slice of input.
      {std::string(5000, '\x01'), [] {
         std::string s;
         for (int i = 0; i < 5000; ++i) s += "\\u0001";
         return s;
       }()},
      // A multi-byte character cut by the slice boundary, and specials right at it.
      {std::string(4095, 'b') + utf8 + "\"" + std::string(9, 'c'), std::string(4095, 'b') + utf8 + "\\\"" + std::string(9, 'c')},
      {std::string(4096, 'd') + "\\" + "\xff", std::string(4096, 'd') + "\\\\" + "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qv::marshal(Json(c.text)), "\"" + c.expected + "\"");
    // And as a key, through the writer directly.
    qv::JsonWriter w(16, true);
    w.key(c.text);
    EXPECT_EQ(w.view(), "\"" + c.expected + "\":");
  }
}

TEST(JsonFastPath, RepeatedKeysAmongLookAlikes) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      // Same length, first and last byte: distinct keys that the quick signature cannot tell apart.
      {R"({"ab":1,"ab":2})", R"({"ab":2})"},
      {R"({"axb":1,"ayb":2,"azb":3,"ayb":4})", R"({"axb":1,"ayb":4,"azb":3})"},
      {R"({"":1,"a":2,"":3})", R"({"":3,"a":2})"},
      // A repeated key may change the value's type either way.
      {R"({"k":[1,{"x":2}],"j":0,"k":"s"})", R"({"k":"s","j":0})"},
      {R"({"k":"s","k":{"a":[1,2]}})", R"({"k":{"a":[1,2]}})"},
      {R"({"k":1,"k":null,"n":null,"n":false})", R"({"k":null,"n":false})"},
      {R"([{"a":1,"a":2},{"a":3}])", R"([{"a":2},{"a":3}])"},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::marshal(qv::unmarshal(c.text)), c.expected) << c.text;

  // Objects above the linear search's limit: repeats anywhere, including the last member.
  std::string big = "{";
  std::string expected = "{";
  for (int i = 0; i < 100; ++i) {
    big += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    expected += "\"key" + std::to_string(i) + "\":" + std::to_string(i % 7 == 0 ? -i : i) + (i < 99 ? "," : "}");
  }
  for (int i = 0; i < 100; i += 7) big += "\"key" + std::to_string(i) + "\":" + std::to_string(-i) + ",";
  big.back() = '}';
  EXPECT_EQ(qv::marshal(qv::unmarshal(big)), expected);
}

}  // namespace
