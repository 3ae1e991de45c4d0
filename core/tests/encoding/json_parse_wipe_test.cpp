// Parsed texts may hold secrets: the parser's buffers must not keep them once a parse is done with.
// The wiped part of the string buffer is found through the tape; it must reach past the end of the
// last string for every shape of document.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/json_simd.hpp"

namespace qv {
namespace {

// The end (in the string buffer) of every string and key of the document, found through the DOM.
std::size_t lastStringEndByDom(const simdjson::dom::document& doc, simdjson::dom::element e) {
  const auto* base = reinterpret_cast<const char*>(doc.string_buf.get());
  auto end = [&](std::string_view s) { return static_cast<std::size_t>(s.data() + s.size() + 1 - base); };
  std::size_t last = 0;
  switch (e.type()) {
    case simdjson::dom::element_type::STRING:
      return end(e.get_string().value_unsafe());
    case simdjson::dom::element_type::ARRAY: {
      simdjson::dom::array list = e.get_array().value_unsafe();
      for (auto child : list) last = std::max(last, lastStringEndByDom(doc, child));
      return last;
    }
    case simdjson::dom::element_type::OBJECT: {
      simdjson::dom::object object = e.get_object().value_unsafe();
      for (auto [key, value] : object) {
        last = std::max(last, end(key));
        last = std::max(last, lastStringEndByDom(doc, value));
      }
      return last;
    }
    default:
      return 0;
  }
}

bool allZero(const std::uint8_t* p, std::size_t n) {
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

TEST(JsonParseWipe, UsedStringBytesReachTheLastString) {
  const std::vector<std::string> docs = {
      R"("secret")",
      R"([])",
      R"({})",
      R"([1,2.5,-3,18446744073709551615,true,false,null])",
      R"(["a",1,2,3])",
      R"(["a",[1,[2,{}]],[3]])",
      R"(["a",[1,["b",{"c":1}]],[3,[]]])",
      R"({"k":"v","n":[{"deep":"x"},{"deeper":[["y"]]}],"t":1})",
      R"({"items":[{"id":"1","f":[{"v":"p\u00e9\"\\"}]}],"version":"4.0.0"})",
      R"(["","","",""])",
      R"([1.0e300,-0.0,"\ud83d\ude00",9223372036854775807,-9223372036854775808])",
      // Numbers whose second tape word looks like a string or a container.
      R"([2449958197289549824,"z",6557241057451442176,"w",-1])",
  };
  simdjson::dom::parser parser;
  detail::PaddedText copy;
  for (const auto& text : docs) {
    detail::WipedParse parse(parser, copy, text);
    ASSERT_EQ(parse.error(), simdjson::SUCCESS) << text;
    const std::size_t last = lastStringEndByDom(parser.doc, parse.root());
    const std::size_t used = detail::usedStringBytes(parser.doc);
    // The end of the last string, plus the block the parser may have written past it.
    EXPECT_EQ(used, last == 0 ? 0 : last + simdjson::SIMDJSON_PADDING) << text;
  }
}

TEST(JsonParseWipe, ParseLeavesNothingOfTheText) {
  const std::vector<std::string> docs = {
      R"({"password":"hunter2","list":["a","b",{"c":"d"}],"n":1})",
      R"(["only", "strings"])",
      R"({"broken": "text)",  // a failed parse wipes too
  };
  // Buffers allocated up front and zeroed, so that anything non-zero afterwards was left by a parse.
  simdjson::dom::parser parser;
  detail::PaddedText copy;
  {
    detail::WipedParse sizing(parser, copy, "[" + std::string(4094, ' ') + "]");
    ASSERT_EQ(sizing.error(), simdjson::SUCCESS);
  }
  std::fill_n(parser.doc.string_buf.get(), 4096, std::uint8_t{0});
  for (const auto& text : docs) {
    {
      detail::WipedParse parse(parser, copy, text);
    }
    EXPECT_TRUE(allZero(reinterpret_cast<const std::uint8_t*>(copy.data.get()), text.size())) << text;
    EXPECT_TRUE(allZero(parser.doc.string_buf.get(), 5 * text.size() / 3)) << text;
  }
}

TEST(JsonParseWipe, UnmarshalStillReadsEverything) {
  // Parsing twice on one thread with buffers wiped in between must not change any result.
  const std::string a = R"({"x":"first","y":[1,"two"]})";
  const std::string b = R"({"x":"second"})";
  EXPECT_EQ(marshal(unmarshal(a)), a);
  EXPECT_EQ(marshal(unmarshal(b)), b);
  EXPECT_EQ(marshal(unmarshal(a)), a);
}

}  // namespace
}  // namespace qv
