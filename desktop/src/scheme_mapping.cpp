#include "scheme_mapping.hpp"

#include "quorvane/encoding/text.hpp"

namespace qv::desktop {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// How many bytes from `p` belong to one ill-formed part (the longest start of a sequence that could still
// have become well-formed, at least one byte), so that each part gives one replacement character.
std::size_t illFormedLength(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = p[0];
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t n = 1;
  for (std::size_t i = 0; i < need && p + n < end; ++i) {
    const unsigned char next = p[n];
    if (next < lo || next > hi) break;
    lo = 0x80;
    hi = 0xBF;
    ++n;
  }
  return n;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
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
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const std::size_t n = utf8SequenceLength(p, end);
    if (n > 0) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    } else {
      out += "\xEF\xBF\xBD";
      p += illFormedLength(p, end);
    }
  }
  return out;
}

std::string mapRequestToKey(std::string_view address, const std::function<bool(std::string_view)>& has,
                            const std::function<void(std::string_view)>& diagnose) {
  std::string_view rest = address;
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
    const std::size_t path = rest.find_first_of("/?#");
    rest.remove_prefix(path == std::string_view::npos ? rest.size() : path);
  }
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
  return "/index.html";
}

bool isAppAddress(std::string_view address) {
  if (address.substr(0, APP_ORIGIN.size()) != APP_ORIGIN) return false;
  const std::string_view rest = address.substr(APP_ORIGIN.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace qv::desktop
