// Reading the host of an absolute address as a browser does.

#include <gtest/gtest.h>

#include "quorvane/tools/url.hpp"

namespace qv {
namespace {

// An address ends in one of three ways: no value when it is not absolute or is malformed, a value
// with an empty host, or a value whose host must match exactly. A port equal to the scheme's
// default is dropped after being read as a number, so 0080 under http vanishes while 444 under wss
// stays.
TEST(ParseUrl, Hosts) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: not an absolute address
  };
  const Case cases[] = {
      {"https://Example.ORG:8443/login?x=1#y", "example.org:8443"},
      {"https://example.org:443/", "example.org"},
      {"http://example.org:80", "example.org"},
      {"http://example.org:0080/", "example.org"},
      {"wss://chat.example.org:444", "chat.example.org:444"},
      {"http://user:pw@site.com/x", "site.com"},
      {"  https://a.b  ", "a.b"},
      {"HTTPS:\\\\Example.com\\path", "example.com"},
      {"https:example.com/path", "example.com"},
      {"https://[::1]:8080/", "[::1]:8080"},
      {"https://a%2Eb.com", "a.b.com"},
      {"custom://Host/x", "Host"},
      {"example.com:8443", ""},  // "example.com" is read as the scheme
      {"mailto:a@b.c", ""},
      {"example.com", nullptr},
      {"1http://x", nullptr},
      {"http://", nullptr},
      {"https://exa mple.com", nullptr},
      {"https://example.com:99999", nullptr},
      {"https://example.com:8a", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto url = parseUrl(c.text);
    if (c.host == nullptr) {
      EXPECT_FALSE(url.has_value()) << c.text;
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the optional.
      ASSERT_TRUE(url.has_value()) << c.text;
      EXPECT_EQ(url->host(), c.host) << c.text;
    }
  }
  // The protocol comes back in lower case with its colon, and the query stays in the rest.
  EXPECT_EQ(parseUrl("HTTPS://x.y/p")->protocol, "https:");
  EXPECT_EQ(parseUrl("https://x.y/p?q")->rest, "/p?q");
}

}  // namespace
}  // namespace qv
