/*
 * Splits an absolute address into protocol, host name, port and the remaining text. parseUrl works
 * from front to back: it trims the input, reads the scheme, cuts out the authority, and then
 * checks the port and the host. The table of special schemes steers these steps, since its schemes
 * get default ports and stricter host rules. Malformed input gives nothing instead of an
 * exception, and user info is dropped from the result.
 */
#include "quorvane/tools/url.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace qv {
namespace {

struct Special {
  std::string_view scheme;
  std::string_view defaultPort;
};

constexpr std::array<Special, 6> kSpecial = {{
    {"ftp", "21"}, {"file", ""}, {"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"},
}};

// Expects a lower-case scheme. The pointer is into the constant table, so it stays valid; null
// marks any other scheme, and parseUrl branches on that.
const Special* special(std::string_view scheme) {
  for (const auto& s : kSpecial)
    if (s.scheme == scheme) return &s;
  return nullptr;
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters that can never stand in a host.
bool forbiddenInHost(char c) {
  // The percent sign is in the set, so one that is left over after decoding makes a special
  // scheme's host invalid.
  static constexpr std::string_view kForbidden = " #/:<>?@[\\]^|%";
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || kForbidden.find(c) != std::string_view::npos;
}

int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Percent-decodes a host; a "%" that starts no escape stays as it is.
std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Fewer than two characters follow, so this cannot be an escape: "a%4" stays as it is.
    if (i + 2 >= text.size()) {
      out.push_back('%');
      continue;
    }
    const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) {
      out.push_back('%');
      continue;
    }
    // "%2F" gives 2 * 16 + 15 = 47, a slash, which the host check in parseUrl then refuses.
    out.push_back(static_cast<char>(hi * 16 + lo));
    // Steps over both digits, so decoded output is never decoded again: "%2541" becomes "%41".
    i += 2;
  }
  return out;
}

// Splits "host[:port]" (the host may be a bracketed IPv6 address); false when malformed.
bool splitHostPort(std::string_view authority, std::string_view& host, std::string_view& port) {
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // The brackets stay part of the host: "[::1]:80" gives "[::1]" and "80". After the bracket
    // only a colon may follow.
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (after.empty()) {
      port = {};
      return true;
    }
    if (after.front() != ':') return false;
    port = after.substr(1);
    return true;
  }
  // The last colon splits, so "a:b:1" gives the host "a:b", which parseUrl refuses for special
  // schemes.
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) {
    host = authority;
    port = {};
  } else {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  return true;
}

// A port without leading zeros; nothing when it is not a number up to 65535.
std::optional<std::string> normalisePort(std::string_view port) {
  // An empty port is valid and differs from the missing result that means malformed.
  if (port.empty()) return std::string();
  if (!std::all_of(port.begin(), port.end(), isDigit)) return std::nullopt;
  long value = 0;
  for (char c : port) {
    value = value * 10 + (c - '0');
    // Testing after each digit keeps the value at 655359 or less, so even a very long port cannot
    // overflow. "0080" becomes "80".
    if (value > 65535) return std::nullopt;
  }
  return std::to_string(value);
}

}  // namespace

std::optional<Url> parseUrl(std::string_view text) {
  // Leading and trailing blanks and control characters are ignored, tabs and line breaks anywhere.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string input;
  input.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);

  // Scheme: a letter, then letters, digits, "+", "-" and "."; then ":".
  if (input.empty() || !isAlpha(input.front())) return std::nullopt;
  std::size_t i = 1;
  while (i < input.size() && (isAlpha(input[i]) || isDigit(input[i]) || input[i] == '+' || input[i] == '-' || input[i] == '.'))
    ++i;
  if (i >= input.size() || input[i] != ':') return std::nullopt;
  Url url;
  std::string scheme;
  for (std::size_t k = 0; k < i; ++k) scheme.push_back(lower(input[k]));
  url.protocol = scheme + ":";
  std::string_view rest = std::string_view(input).substr(i + 1);
  const Special* web = special(scheme);

  const auto isSlash = [&](char c) { return c == '/' || (web != nullptr && c == '\\'); };
  bool hasAuthority = false;
  // These schemes take any number of slashes, even none. A file address needs two, so "file:/x"
  // has no authority.
  if (web != nullptr && scheme != "file") {
    while (!rest.empty() && isSlash(rest.front())) rest.remove_prefix(1);
    hasAuthority = true;
  } else if (rest.size() >= 2 && isSlash(rest[0]) && isSlash(rest[1])) {
    rest.remove_prefix(2);
    hasAuthority = true;
  }
  if (!hasAuthority) {
    // For "mailto:a@b" the rest is "a@b", and no host or port is set.
    url.rest = std::string(rest);
    return url;
  }

  std::size_t end = 0;
  while (end < rest.size() && !isSlash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
  std::string_view authority = rest.substr(0, end);
  // The rest keeps its leading slash, "?" or "#" and is not decoded.
  url.rest = std::string(rest.substr(end));
  // Cutting at the last "@" removes user info that itself contains one.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host, port;
  if (!splitHostPort(authority, host, port)) return std::nullopt;
  const std::optional<std::string> portText = normalisePort(port);
  if (!portText) return std::nullopt;
  url.port = *portText;
  if (web != nullptr && url.port == web->defaultPort) url.port.clear();

  if (web != nullptr) {
    // Decoded before the check, so a forbidden character written as an escape is caught too.
    std::string name = percentDecode(host);
    if (name.empty() && scheme != "file") return std::nullopt;
    const bool bracketed = !name.empty() && name.front() == '[';
    for (char& c : name) {
      // Bracketed addresses bypass this test because their colons would fail it.
      if (!bracketed && forbiddenInHost(c)) return std::nullopt;
      c = lower(c);
    }
    url.hostname = std::move(name);
  } else {
    // Other schemes keep the host as written, with its case and escapes, and may contain percent
    // signs, brackets and colons.
    for (char c : host)
      if (c != '%' && forbiddenInHost(c) && c != '[' && c != ']' && c != ':') return std::nullopt;
    url.hostname = std::string(host);
  }
  return url;
}

}  // namespace qv
