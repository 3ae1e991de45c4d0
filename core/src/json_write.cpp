// Canonical JSON text: byte for byte what JavaScript's JSON.stringify writes.

#include <charconv>
#include <cmath>
#include <cstring>

#include "quorvane/json.hpp"

namespace qv {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes that can be copied as they are: printable ASCII other than the quote and the backslash.
struct SafeTable {
  bool safe[256];
  constexpr SafeTable() : safe() {
    for (int c = 0; c < 256; ++c) safe[c] = c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
  }
};
constexpr SafeTable kSafe;

// Length of the well-formed UTF-8 sequence at p (0 when it is not well-formed).
std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  unsigned char c = p[0];
  std::size_t avail = static_cast<std::size_t>(end - p);
  if (c >= 0xC2 && c <= 0xDF) return avail >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (avail < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (avail < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (c == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

void writeValue(std::string& out, const Json& v);

void writeArray(std::string& out, const Json::Array& a) {
  out.push_back('[');
  bool first = true;
  for (const auto& e : a) {
    if (!first) out.push_back(',');
    first = false;
    writeValue(out, e);
  }
  out.push_back(']');
}

void writeObject(std::string& out, const JsonObject& o) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : o) {
    if (!first) out.push_back(',');
    first = false;
    appendQuoted(out, key);
    out.push_back(':');
    writeValue(out, value);
  }
  out.push_back('}');
}

void writeValue(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::Type::Null:
      out.append("null", 4);
      break;
    case Json::Type::Bool:
      if (v.asBool()) out.append("true", 4);
      else out.append("false", 5);
      break;
    case Json::Type::Number:
      appendNumber(out, v.asNumber());
      break;
    case Json::Type::String:
      appendQuoted(out, v.asString());
      break;
    case Json::Type::Array:
      writeArray(out, v.asArray());
      break;
    case Json::Type::Object:
      writeObject(out, v.asObject());
      break;
  }
}

// Rough size of the text, to reserve the output once.
std::size_t estimateSize(const Json& v) {
  switch (v.type()) {
    case Json::Type::String:
      return v.asString().size() + 2;
    case Json::Type::Array: {
      std::size_t n = 2;
      for (const auto& e : v.asArray()) n += estimateSize(e) + 1;
      return n;
    }
    case Json::Type::Object: {
      std::size_t n = 2;
      for (const auto& [k, e] : v.asObject()) n += k.size() + 4 + estimateSize(e);
      return n;
    }
    default:
      return 8;
  }
}

}  // namespace

void appendQuoted(std::string& out, std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  out.push_back('"');
  while (p < end) {
    const auto* run = p;
    while (p < end && kSafe.safe[*p]) ++p;
    if (p != run) out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p >= end) break;
    unsigned char c = *p;
    if (c >= 0x80) {
      std::size_t n = utf8SequenceLength(p, end);
      if (n == 0) {
        out.append("\xEF\xBF\xBD", 3);  // U+FFFD for a byte that is not part of well-formed UTF-8
        ++p;
      } else {
        out.append(reinterpret_cast<const char*>(p), n);
        p += n;
      }
      continue;
    }
    switch (c) {
      case '"': out.append("\\\"", 2); break;
      case '\\': out.append("\\\\", 2); break;
      case '\b': out.append("\\b", 2); break;
      case '\t': out.append("\\t", 2); break;
      case '\n': out.append("\\n", 2); break;
      case '\f': out.append("\\f", 2); break;
      case '\r': out.append("\\r", 2); break;
      default: {
        char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, 6);
      }
    }
    ++p;
  }
  out.push_back('"');
}

// Number::toString as JavaScript defines it, from the shortest round-trip digits.
void appendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null", 4);
    return;
  }
  if (value == 0) {
    out.push_back('0');
    return;
  }
  char buf[40];
  if (std::fabs(value) < 9007199254740992.0 && std::trunc(value) == value) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // buf: [-]d[.ddd]e(+|-)xx
  const char* p = buf;
  const char* end = r.ptr;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[24];
  int k = 0;
  while (p < end && *p != 'e') {
    if (*p != '.') digits[k++] = *p;
    ++p;
  }
  int exp10 = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exp10);
  int n = exp10 + 1;  // value = 0.d1d2...dk × 10^n
  if (k <= n && n <= 21) {
    out.append(digits, static_cast<std::size_t>(k));
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits + n, static_cast<std::size_t>(k - n));
  } else if (-6 < n && n <= 0) {
    out.append("0.", 2);
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits, static_cast<std::size_t>(k));
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits + 1, static_cast<std::size_t>(k - 1));
    }
    out.push_back('e');
    int e = n - 1;
    out.push_back(e < 0 ? '-' : '+');
    auto er = std::to_chars(buf, buf + sizeof buf, e < 0 ? -e : e);
    out.append(buf, static_cast<std::size_t>(er.ptr - buf));
  }
}

void marshalTo(std::string& out, const Json& value) { writeValue(out, value); }

std::string marshal(const Json& value) {
  std::string out;
  out.reserve(estimateSize(value));
  writeValue(out, value);
  return out;
}

}  // namespace qv
