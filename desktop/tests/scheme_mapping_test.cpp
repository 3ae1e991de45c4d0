/*
 * Follows an address of the app's own scheme to the key of an embedded file, and checks
 * percent-decoding and the test for the app's origin. The mapping takes two callbacks, one that
 * says whether a key exists and one that receives a line about a missing key, so a plain set and a
 * vector stand in for the embedded files and the log.
 */
#include "scheme_mapping.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace qv::desktop {
namespace {

struct MappingCase {
  std::string address;
  std::string key;
  // Lines written about missing keys.
  std::size_t diagnostics;
};

TEST(SchemeMapping, EveryAddressEndsAtAnEmbeddedFile) {
  // The transparent comparison lets the lookup below search with a string_view without building a
  // string.
  const std::set<std::string, std::less<>> table{"/index.html", "/main.js", "/docs/index.html", "/about.html",
                                                 "/caf\xC3\xA9.svg"};
  // A line is expected when the path itself is no key and a fallback was needed: "/about" is
  // missing, so "/about.html" is served with one line. A trailing slash after an existing file
  // costs none, while an unknown route ends at "/index.html" with one.
  const std::vector<MappingCase> cases{
      {"quorvane://app/", "/index.html", 0},
      {"quorvane://app", "/index.html", 0},
      {"quorvane://app/index.html", "/index.html", 0},
      {"quorvane://app/index.html/", "/index.html", 0},
      {"quorvane://app/index", "/index.html", 1},
      {"quorvane://app/items/5b1c2d3e-aaaa-4bbb-8ccc-0123456789ab", "/index.html", 1},
      {"quorvane://app/items/x/edit?vault=1", "/index.html", 1},
      {"quorvane://app/main.js?x=1#y", "/main.js", 0},
      {"quorvane://app/main.js#y?x=1", "/main.js", 0},
      {"quorvane://app/%6Dain.js", "/main.js", 0},
      {"quorvane://app/about", "/about.html", 1},
      {"quorvane://app/docs", "/docs/index.html", 1},
      {"quorvane://app/docs/", "/docs/index.html", 1},
      {"quorvane://app/caf%C3%A9.svg", "/caf\xC3\xA9.svg", 0},
      {"quorvane://app/?next=items", "/index.html", 0},
      {"quorvane://app//", "/index.html", 0},
  };
  for (const MappingCase& c : cases) {
    std::vector<std::string> lines;
    const std::string key = mapRequestToKey(
        c.address, [&](std::string_view k) { return table.find(k) != table.end(); },
        [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(key, c.key) << c.address;
    EXPECT_EQ(lines.size(), c.diagnostics) << c.address;
  }
}

TEST(SchemeMapping, TheDiagnosticNamesTheMissingKey) {
  std::vector<std::string> lines;
  (void)mapRequestToKey("quorvane://app/settings/display", [](std::string_view k) { return k == "/index.html"; },
                        [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_EQ(lines.size(), 1u);
  // Searched without the leading slash, so the test does not depend on whether the line shows one.
  EXPECT_NE(lines[0].find("settings/display"), std::string::npos);
}

TEST(SchemeMapping, PercentDecodingReplacesIllFormedUtf8) {
  // Ill-formed input is replaced by U+FFFD, the bytes EF BF BD. In "a%E2%82b" the bytes E2 82
  // begin a valid three-byte sequence that "b" cuts off, hence one replacement. C0 can never begin
  // a sequence and AF cannot stand alone, hence two. The "%00x" case gives its length explicitly
  // because a NUL would otherwise end the expected string.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"plain", "plain"},
      {"%41%62", "Ab"},
      {"%e2%82%ac", "\xE2\x82\xAC"},
      {"%FF", "\xEF\xBF\xBD"},
      {"a%E2%82b", "a\xEF\xBF\xBD" "b"},      // a cut-off sequence is one replacement
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // an overlong form: each byte
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"%zz%4", "%zz%4"},                      // not escapes: kept as they are
      {"100%", "100%"},
      {"%00x", std::string("\0x", 2)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percentDecode(in), out) << in;
}

TEST(SchemeMapping, OnlyTheAppsOwnOriginCounts) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"quorvane://app/", true},           {"quorvane://app", true},
      {"quorvane://app/items?x=1", true},  {"quorvane://app#x", true},
      {"quorvane://application/", false},  {"quorvane://app.evil.example/", false},
      {"quorvane://ap/", false},           {"https://app/", false},
      {"http://127.0.0.1:8080/", false},   {"about:blank", false},
      {"QUORVANE://app/", false},          {"", false},
  };
  for (const auto& [address, own] : cases) EXPECT_EQ(isAppAddress(address), own) << address;
}

}  // namespace
}  // namespace qv::desktop
