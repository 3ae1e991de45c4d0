#include "quorvane/encoding/text.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>

namespace qv {
namespace {

struct Case {
  std::string_view input;
  std::string_view expected;
};

TEST(Text, TruncateCountsCharactersNotBytes) {
  const struct {
    std::string_view text;
    std::size_t length;
    std::string_view expected;
  } cases[] = {
      {"abcdefghijkl", 10, "abcdefghij\u2026"},  // 12 characters cut to 10
      {"abcdefghij", 10, "abcdefghij"},          // exactly the length stays
      {"abc", 10, "abc"},
      {"", 0, ""},
      {"abc", 0, "\u2026"},
      {"\u00e4\u00f6\u00fc\u00df", 2, "\u00e4\u00f6\u2026"},  // two-byte characters are never split
      {"\u00e4\u00f6\u00fc\u00df", 4, "\u00e4\u00f6\u00fc\u00df"},
      {"\u65e5\u672c\u8a9e", 1, "\u65e5\u2026"},
      {"\U0001F511\U0001F512x", 2, "\U0001F511\U0001F512\u2026"},  // four-byte characters
      {"ab\xff\xfe", 3, "ab\xff\u2026"},  // a stray byte counts as one character and is kept
      {"a\xe6\x97", 2, "a\xe6\u2026"},    // a cut-off sequence: its bytes count one by one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.length));
    EXPECT_EQ(truncate(c.text, c.length), c.expected);
  }
}

TEST(Text, EscapeRegexMakesEverySpecialCharacterLiteral) {
  EXPECT_EQ(escapeRegex(".*+?^${}()|[]\\"), "\\.\\*\\+\\?\\^\\$\\{\\}\\(\\)\\|\\[\\]\\\\");
  EXPECT_EQ(escapeRegex("plain-text/with spaces"), "plain-text/with spaces");
  // The escaped text, used as an ECMAScript pattern, matches the original and nothing else.
  const std::string_view texts[] = {"a.b", "1+1=2?", "(x|y)[0]{2}", "$HOME^\\path", "C:\\*.*", "x.*"};
  for (std::string_view t : texts) {
    SCOPED_TRACE(std::string(t));
    const std::regex re(escapeRegex(t), std::regex::ECMAScript);
    EXPECT_TRUE(std::regex_match(std::string(t), re));
    EXPECT_FALSE(std::regex_match(std::string(t) + "!", re));
  }
  EXPECT_FALSE(std::regex_match(std::string("axb"), std::regex(escapeRegex("a.b"))));
}

TEST(Text, Capitalize) {
  const Case cases[] = {
      {"  login   url  ", "Login URL"},
      {"login url", "Login URL"},
      {"URL", "URL"},
      {"uRl", "URL"},
      {"urls", "Urls"},
      {"user name", "User Name"},
      {"already Capital", "Already Capital"},
      {"mIxEd case", "MIxEd Case"},  // the rest of each word is kept as it is
      {"123abc x", "123abc X"},
      {"", ""},
      {"     ", ""},
      {"tab\tseparated", "Tab\tseparated"},  // only spaces separate words
      {"\u00e9cole \u00fcber", "\u00c9cole \u00dcber"},
      {"\u043f\u0430\u0440\u043e\u043b\u044c", "\u041f\u0430\u0440\u043e\u043b\u044c"},
      {"\xff" "abc", "\xff" "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    EXPECT_EQ(capitalize(c.input), c.expected);
  }
}

TEST(Text, TrimRemovesTheJavaScriptWhiteSpaceSet) {
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r a \r\n", "a"},
      {"\u00a0a\u00a0", "a"},
      {"\ufeffa\ufeff", "a"},
      {"\u3000\u2000\u200a\u202f\u205f\u1680a\u2028\u2029", "a"},
      {"\u0085a\u0085", "\u0085a\u0085"},  // NEL is not white space here
      {"\u200ba", "\u200ba"},              // nor the zero-width space
      {"", ""},
      {" \u00a0 ", ""},
      {"a\xa0", "a\xa0"},  // a stray byte that looks like the end of NBSP stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    EXPECT_EQ(trim(c.input), c.expected);
  }
}

TEST(Text, CaseConversion) {
  const struct {
    std::string_view input;
    std::string_view lower;
    std::string_view upper;
  } cases[] = {
      {"Hello World 123", "hello world 123", "HELLO WORLD 123"},
      {"\u00c4\u00d6\u00dc \u00e4\u00f6\u00fc", "\u00e4\u00f6\u00fc \u00e4\u00f6\u00fc", "\u00c4\u00d6\u00dc \u00c4\u00d6\u00dc"},
      {"\u0391\u03b2\u0393", "\u03b1\u03b2\u03b3", "\u0391\u0392\u0393"},
      {"\u0416\u0436", "\u0436\u0436", "\u0416\u0416"},
      {"\U00010400\U00010428", "\U00010428\U00010428", "\U00010400\U00010400"},  // outside the BMP
      {"\u0130", "i\u0307", "\u0130"},  // capital I with dot keeps its dot when lowered
      {"\u65e5\u672c", "\u65e5\u672c", "\u65e5\u672c"},
      {"A\xff" "B", "a\xff" "b", "A\xff" "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    EXPECT_EQ(toLowerCase(c.input), c.lower);
    EXPECT_EQ(toUpperCase(c.input), c.upper);
  }
}

TEST(Text, SplitCodePoints) {
  const auto parts = splitCodePoints("a\u00e9\u65e5\U0001F511\xff");
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[1], "\u00e9");
  EXPECT_EQ(parts[3], "\U0001F511");
  EXPECT_EQ(parts[4], "\xff");
  // Overlong forms and encoded surrogates are not characters: each byte stands alone.
  EXPECT_EQ(splitCodePoints("\xc0\xaf").size(), 2u);
  EXPECT_EQ(splitCodePoints("\xed\xa0\x80").size(), 3u);
}

TEST(Text, GetPath) {
  const Json doc = unmarshal(R"({
    "a": {"b": {"c": 42, "n": null}},
    "list": [{"name": "first"}, {"name": "second"}],
    "": {"x": true},
    "s": "text"
  })");
  const struct {
    std::string_view path;
    const char* expected;  // canonical JSON of the value, or null when absent
  } cases[] = {
      {"a", R"({"b":{"c":42,"n":null}})"},
      {"a.b.c", "42"},
      {"a.b.n", "null"},  // a present null is a value
      {"list.1.name", R"("second")"},
      {"list.0", R"({"name":"first"})"},
      {".x", "true"},  // the empty member name
      {"a.x", nullptr},
      {"a.b.c.d", nullptr},  // stepping into a number
      {"s.length", nullptr},  // nor into a text
      {"list.2", nullptr},
      {"list.01", nullptr},   // not a canonical index
      {"list.-1", nullptr},
      {"list.name", nullptr},
      {"a.", nullptr},
      {"missing.deeper", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    const Json* found = getPath(doc, c.path);
    if (c.expected == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(marshal(*found), c.expected);
    }
  }
  EXPECT_EQ(getPath(Json(5), "a"), nullptr);

  Json editable = doc;
  Json* c = getPath(editable, "a.b.c");
  ASSERT_NE(c, nullptr);
  *c = Json(7);
  EXPECT_EQ(marshal(*getPath(std::as_const(editable), "a.b.c")), "7");
}

}  // namespace
}  // namespace qv
