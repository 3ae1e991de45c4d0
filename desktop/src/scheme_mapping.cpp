/*
 * Maps addresses on the page's origin to the keys of embedded files. mapRequestToKey strips an
 * address down to its path, decodes it and tries a few keys through the caller's lookup;
 * isAppAddress is the separate test for whether an address belongs to the origin at all.
 */
#include "scheme_mapping.hpp"

#include "quorvane/encoding/encoding.hpp"

namespace qv::desktop {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A % without two hex digits after it is kept as it stands: "%4" stays "%4", while "%41"
    // becomes "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return toValidUtf8(bytes);
}

std::string mapRequestToKey(std::string_view address, const std::function<bool(std::string_view)>& has,
                            const std::function<void(std::string_view)>& diagnose) {
  std::string_view rest = address;
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    const std::size_t path = rest.find_first_of("/?#");
    rest.remove_prefix(path == std::string_view::npos ? rest.size() : path);
  }
  // Cut before decoding, so an escaped %3F stays part of the name instead of starting a query.
  if (const std::size_t cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string key = percentDecode(rest);
  if (!key.empty() && key.front() == '/') key.erase(0, 1);
  if (key.empty()) key = "index.html";

  const std::string direct = "/" + key;
  if (has(direct)) return direct;
  diagnose("No embedded file for " + key);
  for (const std::string& candidate : {direct + ".html", direct + "/index.html"})
    if (has(candidate)) return candidate;
  // Returned without a lookup, so the table has to contain it.
  return "/index.html";
}

bool isAppAddress(std::string_view address) {
  if (address.substr(0, APP_ORIGIN.size()) != APP_ORIGIN) return false;
  const std::string_view rest = address.substr(APP_ORIGIN.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace qv::desktop
