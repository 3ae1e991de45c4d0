/*
 * Chooses the content type of a served file and builds the page's security policy.
 * contentSecurityPolicy passes both addresses through originOf before it joins any text, and
 * pageWithPolicy puts the finished policy into the page. No state is kept between calls, and a
 * refused address throws before a policy exists.
 */
#include "page_policy.hpp"

#include <array>
#include <utility>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/text.hpp"
#include "quorvane/tools/url.hpp"

namespace qv::desktop {
namespace {

constexpr std::string_view kPolicyPlaceholder = "__QV_CSP__";

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct Origin {
  std::string scheme;
  std::string hostAndPort;
};

// Scheme and host (with port) of an absolute http(s) address whose characters cannot end a directive or
// an attribute.
Origin originOf(std::string_view address, std::string_view what) {
  for (const char c : address) {
    const auto u = static_cast<unsigned char>(c);
    // Refuses spaces, control characters and non-ASCII bytes as well as the listed marks. The
    // server address enters the policy unescaped, where a ";" would begin a new directive.
    if (u <= 0x20 || u >= 0x7F || c == ';' || c == ',' || c == '"' || c == '\'' || c == '<' || c == '>' ||
        c == '&' || c == '\\')
      throw Failure(std::string(what) + " must be a plain http or https address.");
  }
  const std::size_t sep = address.find("://");
  if (sep == std::string_view::npos) throw Failure(std::string(what) + " must be an absolute address.");
  Origin origin{toLowerCase(address.substr(0, sep)), {}};
  if (origin.scheme != "http" && origin.scheme != "https")
    throw Failure(std::string(what) + " must be an http or https address.");
  std::string_view rest = address.substr(sep + 3);
  // Cuts at the path, query or fragment: "host:8443/api?x" leaves "host:8443". Without any of them
  // the whole rest is kept.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // An "@" would mean a user name before the host.
  if (rest.empty() || rest.find('@') != std::string_view::npos)
    throw Failure(std::string(what) + " must name a host.");
  origin.hostAndPort = std::string(rest);
  return origin;
}

}  // namespace

std::string contentTypeOf(std::string_view key, std::string_view bytes) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> byExtension{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
  }};
  // The extension wins over the content; the bytes are looked at only for keys that match none of
  // these.
  for (const auto& [extension, type] : byExtension)
    if (endsWith(key, extension)) return std::string(type);
  if (bytes.substr(0, 4) == "wOF2") return "font/woff2";
  if (bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") return "image/png";
  // Leading white space is skipped so that indented markup is still recognised, and 256 bytes
  // bound the work.
  const std::string_view start = trim(bytes.substr(0, 256));
  if (start.substr(0, 4) == "<svg" || start.substr(0, 5) == "<?xml") return "image/svg+xml";
  if (start.substr(0, 9) == "<!DOCTYPE" || start.substr(0, 9) == "<!doctype" || start.substr(0, 5) == "<html")
    return "text/html; charset=utf-8";
  return "application/octet-stream";
}

std::string contentSecurityPolicy(std::string_view serverUrl, std::string_view breachServiceUrl) {
  const Origin server = originOf(serverUrl, "The server address");
  const Origin breach = originOf(breachServiceUrl, "The breach service's address");
  std::string policy = "default-src 'self' ";
  // The server address goes in whole, path included, while the breach service is reduced to its
  // origin.
  policy += serverUrl;
  policy += " wss://" + server.hostAndPort;
  policy += " " + breach.scheme + "://" + breach.hostAndPort;
  policy += " blob:; style-src 'self' 'unsafe-inline'; object-src 'self' blob:; frame-src 'self'; "
            "img-src 'self' blob: data: https:";
  return policy;
}

std::string pageWithPolicy(std::string page, std::string_view policy) {
  // Replaces the first placeholder only; a page without one comes back unchanged.
  if (const std::size_t at = page.find(kPolicyPlaceholder); at != std::string::npos)
    page.replace(at, kPolicyPlaceholder.size(), policy);
  return page;
}

}  // namespace qv::desktop
