#pragma once
// The secret of a one-time-password address (otpauth://totp/Label?secret=...&issuer=...), read the way
// a browser reads an address's query: "&"-separated pairs, "+" as a space, percent escapes decoded.

#include <optional>
#include <string>
#include <string_view>

#include "quorvane/tools/url.hpp"

namespace qv::detail {

/// Decodes one query component ("+" is a space; a "%" that starts no escape stays as it is).
inline std::string decodeQueryComponent(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

/// The first value of a query parameter of an absolute address; nothing when the text is not an
/// address or the parameter is missing.
inline std::optional<std::string> queryParameter(std::string_view address, std::string_view name) {
  const std::optional<Url> url = parseUrl(address);
  if (!url) return std::nullopt;
  std::string_view rest = url->rest;
  const std::size_t question = rest.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = rest.substr(question + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    if (decodeQueryComponent(pair.substr(0, eq)) != name) continue;
    return eq == std::string_view::npos ? std::string() : decodeQueryComponent(pair.substr(eq + 1));
  }
  return std::nullopt;
}

}  // namespace qv::detail
