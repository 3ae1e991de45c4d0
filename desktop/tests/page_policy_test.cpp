/*
 * Checks the content type chosen for a file, the content security policy built from the server and
 * breach service addresses, and the insertion of that policy into a page. The policy text ends up
 * inside an HTML attribute, so the tests pin its exact wording and also which addresses must make
 * the builder throw.
 */
#include "page_policy.hpp"

#include <gtest/gtest.h>

#include "quorvane/encoding/error.hpp"

namespace qv::desktop {
namespace {

TEST(PagePolicy, ContentTypesComeFromTheNameOrTheBytes) {
  // A known extension decides even when the bytes are empty. "/unnamed" has none, so the bytes
  // decide: blanks before "<svg" are passed over, and bytes that match nothing give the general
  // binary type.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"/index.html", "", "text/html; charset=utf-8"},
      {"/main.js", "", "text/javascript; charset=utf-8"},
      {"/5d40dd64e2278fe436ba68ac7f1195a4.woff2", "wOF2", "font/woff2"},
      {"/logo.svg", "<svg/>", "image/svg+xml"},
      {"/locale/zh-cn.json", "[]", "application/json"},
      {"/unnamed", "wOF2\x00\x01", "font/woff2"},
      {"/unnamed", "  <svg xmlns=''>", "image/svg+xml"},
      {"/unnamed", "<!DOCTYPE html>", "text/html; charset=utf-8"},
      {"/unnamed", "\x01\x02", "application/octet-stream"},
  };
  for (const auto& [key, bytes, type] : cases) EXPECT_EQ(contentTypeOf(key, bytes), type) << key;
}

TEST(PagePolicy, ThePolicyNamesTheServerAndTheBreachService) {
  EXPECT_EQ(contentSecurityPolicy("http://127.0.0.1:8080/server/", "https://api.pwnedpasswords.com/"),
            "default-src 'self' http://127.0.0.1:8080/server/ wss://127.0.0.1:8080 https://api.pwnedpasswords.com "
            "blob:; style-src 'self' 'unsafe-inline'; object-src 'self' blob:; frame-src 'self'; "
            "img-src 'self' blob: data: https:");
}

TEST(PagePolicy, AddressesThatCouldChangeThePolicyAreRefused) {
  // Each address breaks one rule: a semicolon or line break could start another directive, a quote
  // could close the attribute, and the others have a wrong or absent scheme, no host, or a user
  // name.
  for (const std::string server : {"http://x/server/; script-src *", "http://x/\"><script>", "javascript:alert(1)",
                                   "ftp://x/server/", "http:///server/", "http://user@x/server/", "x/server/",
                                   "http://x/server/\n"}) {
    EXPECT_THROW((void)contentSecurityPolicy(server, "https://b.example/"), Failure) << server;
  }
  // Here the server address is well formed, so the failure has to come from the second argument.
  EXPECT_THROW((void)contentSecurityPolicy("https://s.example/server/", "https://b.example/ 'unsafe-eval'"), Failure);
}

TEST(PagePolicy, ThePageGetsThePolicyInPlaceOfItsPlaceholder) {
  EXPECT_EQ(pageWithPolicy("<meta content=\"__QV_CSP__\">", "default-src 'self'"),
            "<meta content=\"default-src 'self'\">");
  EXPECT_EQ(pageWithPolicy("<p>no policy</p>", "x"), "<p>no policy</p>");
}

}  // namespace
}  // namespace qv::desktop
