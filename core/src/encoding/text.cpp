/*
 * Text helpers over UTF-8 that follow JavaScript's ideas of white space, string length and
 * property paths. Most of them step through the text with decodeAt, which reports a malformed byte
 * as a one-byte invalid character, so loops advance and bad bytes are carried along instead of
 * raising an error. Case conversion decodes, maps and encodes again, while trimming and splitting
 * return views into the caller's text, which must outlive them. Path lookup walks a Json value one
 * dotted step at a time.
 */
#include "quorvane/encoding/text.hpp"

#include <charconv>
#include <cstdint>
#include <locale.h>
#include <wctype.h>

namespace qv {

namespace {

// One decoded character: its code point (meaningful only when `valid`) and its length in bytes.
struct Decoded {
  char32_t cp;
  std::size_t len;
  bool valid;
};

// Decodes the well-formed UTF-8 sequence at `pos` (no overlong forms, no surrogates, nothing past
// U+10FFFF); anything else is one invalid byte. Never reads past the end of the text.
Decoded decodeAt(std::string_view text, std::size_t pos) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::size_t len = utf8SequenceLength(p, reinterpret_cast<const unsigned char*>(text.data()) + text.size());
  if (len == 0) return {0, 1, false};
  if (len == 1) return {p[0], 1, true};
  // The lead byte keeps fewer payload bits as the sequence grows: the mask is 0x1F for two bytes,
  // 0x0F for three, 0x07 for four. For C3 A9 the lead gives 3, and (3 << 6) | 0x29 is U+00E9.
  char32_t cp = p[0] & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return {cp, len, true};
}

// Picks the shortest form for the code point and spreads its bits six at a time over the trailing
// bytes: U+2026 takes the three-byte branch and becomes E2 80 A6.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isJsWhiteSpace(char32_t cp) noexcept {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000: case 0xFEFF:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// The Unicode case tables of the C library's C.UTF-8 locale; null where that locale is missing,
// in which case only ASCII letters change case.
locale_t unicodeLocale() noexcept {
  // Created once, on first use, and kept for the life of the process; initialisation of a
  // function-local static is thread-safe.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// Maps one code point to exactly one other, so case changes that need several code points have to
// be handled by the caller. ASCII is answered without touching the locale.
char32_t mapCase(char32_t cp, bool upper) noexcept {
  if (cp < 0x80) {
    if (upper && cp >= 'a' && cp <= 'z') return cp - 'a' + 'A';
    if (!upper && cp >= 'A' && cp <= 'Z') return cp - 'A' + 'a';
    return cp;
  }
  const locale_t loc = unicodeLocale();
  if (loc == static_cast<locale_t>(nullptr)) return cp;
  const wint_t mapped = upper ? towupper_l(static_cast<wint_t>(cp), loc) : towlower_l(static_cast<wint_t>(cp), loc);
  return static_cast<char32_t>(mapped);
}

std::string convertCase(std::string_view text, bool upper) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decodeAt(text, pos);
    // A malformed byte is copied as it is, so converting case does not lose data.
    if (!d.valid) {
      // U+0130 lowers to two code points, i and a combining dot above, which mapCase cannot
      // return.
      out.push_back(text[pos]);
    } else if (!upper && d.cp == 0x130) {
      out += "i\u0307";
    } else {
      appendUtf8(out, mapCase(d.cp, upper));
    }
    pos += d.len;
  }
  return out;
}

// A list index as JavaScript reads a property name: canonical decimal digits only.
bool parseIndex(std::string_view step, std::size_t& index) noexcept {
  // Refuses the empty step and leading zeros: "0" and "10" are indexes, "01" is not. Signs,
  // trailing characters and values too large for size_t fail in the check after from_chars.
  if (step.empty() || (step.size() > 1 && step[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(step.data(), step.data() + step.size(), index);
  return ec == std::errc() && end == step.data() + step.size();
}

// A template so that the const and the mutable getPath share one walk. For "items.0.name" it looks
// up a member, then a list element, then a member; a missing step or a scalar in the middle gives
// null. An empty path is one empty step, not the value itself, and a key containing a dot cannot
// be reached.
template <class J>
J* followPath(J& value, std::string_view path) noexcept {
  J* current = &value;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    const std::string_view step = path.substr(start, dot == std::string_view::npos ? path.size() - start : dot - start);
    if (current->isObject()) {
      current = current->find(step);
      if (current == nullptr) return nullptr;
    } else if (current->isArray()) {
      auto& list = current->asArray();
      std::size_t index = 0;
      if (!parseIndex(step, index) || index >= list.size()) return nullptr;
      current = &list[index];
    } else {
      return nullptr;
    }
    if (dot == std::string_view::npos) return current;
    start = dot + 1;
  }
}

}  // namespace

std::size_t utf16Length(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  std::size_t units = 0;
  while (p < end) {
    const std::size_t len = utf8SequenceLength(p, end);
    // Only four-byte sequences lie above U+FFFF and need a surrogate pair; a malformed byte counts
    // as one unit. A letter followed by an emoji of four bytes gives 1 + 2 = 3.
    units += len == 4 ? 2 : 1;
    p += len == 0 ? 1 : len;
  }
  return units;
}

std::vector<std::string_view> splitCodePoints(std::string_view text) {
  std::vector<std::string_view> out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t len = decodeAt(text, pos).len;
    out.push_back(text.substr(pos, len));
    pos += len;
  }
  return out;
}

std::string_view trim(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = decodeAt(text, begin);
    if (!d.valid || !isJsWhiteSpace(d.cp)) break;
    begin += d.len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character: at most three continuation bytes.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    const Decoded d = decodeAt(text, start);
    // The decoded character must end exactly at `end`. In "a", C2 A0, 80 the step back lands on
    // C2, whose sequence stops one byte early, so the stray 80 is kept and trimming stops.
    if (!d.valid || start + d.len != end || !isJsWhiteSpace(d.cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string toLowerCase(std::string_view text) { return convertCase(text, false); }

std::string toUpperCase(std::string_view text) { return convertCase(text, true); }

// The length counts code points and leaves out the ellipsis: "abcdef" cut to 3 becomes "abc…",
// while "abc" comes back unchanged.
std::string truncate(std::string_view text, std::size_t length) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < length && pos < text.size(); ++count) pos += decodeAt(text, pos).len;
  if (pos >= text.size()) return std::string(text);
  std::string out(text.substr(0, pos));
  out += "\u2026";
  return out;
}

std::string escapeRegex(std::string_view text) {
  static constexpr std::string_view kSpecial = ".*+?^${}()|[]\\";
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    // One pass over the input, so the backslashes added here are not escaped again.
    if (kSpecial.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Words are split at spaces only, and runs of spaces collapse to one: "open  url now" becomes
// "Open URL Now". Letters after the first are left as they are.
std::string capitalize(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  // The bound includes text.size() so that a trailing space yields one last empty word, which is
  // skipped; start then moves past the end and the loop stops.
  while (start <= text.size()) {
    std::size_t space = text.find(' ', start);
    if (space == std::string_view::npos) space = text.size();
    const std::string_view word = text.substr(start, space - start);
    start = space + 1;
    if (word.empty()) continue;
    if (!out.empty()) out.push_back(' ');
    if (toLowerCase(word) == "url") {
      out += "URL";
      continue;
    }
    const Decoded first = decodeAt(word, 0);
    if (first.valid) {
      appendUtf8(out, mapCase(first.cp, true));
    } else {
      out.push_back(word[0]);
    }
    out += word.substr(first.len);
  }
  return out;
}

const Json* getPath(const Json& value, std::string_view path) noexcept { return followPath(value, path); }

Json* getPath(Json& value, std::string_view path) noexcept { return followPath(value, path); }

}  // namespace qv
