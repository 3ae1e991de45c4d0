/*
 * Loads a locale's translation table through a reader callback and parses its JSON, an array of
 * pairs of source text and translation. The reader returns nothing for an unknown key, which
 * drives the fallback from a locale to its language.
 */
#include "translations.hpp"

#include <gtest/gtest.h>

#include "quorvane/encoding/error.hpp"

namespace qv::desktop {
namespace {

TEST(Translations, ALocaleFallsBackToItsLanguage) {
  const std::map<std::string, std::string> files{
      {"fr", R"([["o f f l i n e", "hors ligne"], ["Cancel", ""]])"},
      {"zh-cn", R"([["o f f l i n e", "离 线"]])"},
  };
  const auto read = [&](std::string_view key) -> std::optional<std::string> {
    const auto it = files.find(std::string(key));
    return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  // "zh-CN" is found under the lower-case key "zh-cn", and "fr-CA" falls back to "fr". "zh-TW"
  // finds neither its own file nor one for "zh", and must not borrow the table of "zh-cn".
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"zh-CN", "离 线"}, {"fr-CA", "hors ligne"}, {"fr", "hors ligne"}, {"en-US", std::nullopt}, {"zh-TW", std::nullopt},
  };
  for (const auto& [locale, offline] : cases) {
    const std::optional<TranslationTable> table = loadTranslationTable(locale, read);
    EXPECT_EQ(table.has_value(), offline.has_value()) << locale;
    if (table && offline) {
      EXPECT_EQ(table->at("o f f l i n e"), *offline) << locale;
      EXPECT_FALSE(table->contains("Cancel")) << "an empty translation counts as missing";
    }
  }
}

TEST(Translations, AMalformedTableIsAnEncodingError) {
  // In turn: not an array, a pair with one element, a translation that is not a string, an entry
  // that is not a pair, and no JSON at all.
  for (const std::string text : {"{}", "[[\"a\"]]", "[[\"a\", 1]]", "[1]", "not json"}) {
    try {
      (void)parseTranslationTable(text);
      ADD_FAILURE() << text;
    } catch (const Err& e) {
      EXPECT_TRUE(e.is(ErrorCode::ENCODING_ERROR)) << text;
    }
  }
}

}  // namespace
}  // namespace qv::desktop
