// Canonical JSON text: byte for byte what JavaScript's JSON.stringify writes.

#include <charconv>
#include <cmath>
#include <cstring>

#include <cstdlib>
#include <new>

#include "quorvane/json.hpp"
#include "quorvane/json_writer.hpp"

namespace qv {
namespace {

constexpr char kHex[] = "0123456789abcdef";
// Enough zeros for the longest run a number can need (n - k <= 21, -n <= 6).
constexpr char kZeros[] = "0000000000000000000000000000";

// Bytes that can be copied as they are: printable ASCII other than the quote and the backslash.
struct SafeTable {
  bool safe[256];
  constexpr SafeTable() : safe() {
    // 0x7F counts as safe too, since JSON.stringify escapes no control character above 0x1F. Bytes
    // from 0x80 up are not safe, which makes quoted() stop at them and check the UTF-8.
    for (int c = 0; c < 256; ++c) safe[c] = c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
  }
};
constexpr SafeTable kSafe;

// Length of the well-formed UTF-8 sequence at p (0 when it is not well-formed).
std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
  // Reads p[0] without a check, so the caller must pass p < end. The bytes after it are read only
  // once `avail` shows that they exist.
  unsigned char c = p[0];
  std::size_t avail = static_cast<std::size_t>(end - p);
  // 0xC0 and 0xC1 could only start overlong forms, so they match no range and end at the final
  // return 0, as do stray continuation bytes and 0xF5 to 0xFF. C3 A9 gives 2, while a C3 at the
  // very end gives 0.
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

// Rough size of the text, to reserve the output once.
std::size_t estimateSize(const Json& v) {
  // Escapes are not counted, so a text full of quotes or control characters can outgrow the
  // estimate and the writer then grows. {"a":1} is estimated at 2 + 1 + 4 + 8 = 15 bytes and takes
  // 7.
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
      // The 4 stands for the two quotes of the key, the colon and the comma.
      for (const auto& [k, e] : v.asObject()) n += k.size() + 4 + estimateSize(e);
      return n;
    }
    default:
      return 8;
  }
}

}  // namespace

void JsonWriter::quoted(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  raw('"');
  while (p < end) {
    const auto* run = p;
    while (p < end && kSafe.safe[*p]) ++p;
    // A whole run of safe bytes goes out in one call, and only the byte that ended it is looked at
    // singly.
    if (p != run) raw(std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)));
    if (p >= end) break;
    unsigned char c = *p;
    if (c >= 0x80) {
      std::size_t n = utf8SequenceLength(p, end);
      if (n == 0) {
        raw(std::string_view("\xEF\xBF\xBD", 3));  // U+FFFD for a byte that is not part of well-formed UTF-8
        // Only one byte is skipped, so the next one is judged afresh: E2 82 41 gives two U+FFFD
        // and then "A".
        ++p;
      } else {
        raw(std::string_view(reinterpret_cast<const char*>(p), n));
        p += n;
      }
      continue;
    }
    switch (c) {
      case '"': raw(std::string_view("\\\"", 2)); break;
      case '\\': raw(std::string_view("\\\\", 2)); break;
      case '\b': raw(std::string_view("\\b", 2)); break;
      case '\t': raw(std::string_view("\\t", 2)); break;
      case '\n': raw(std::string_view("\\n", 2)); break;
      case '\f': raw(std::string_view("\\f", 2)); break;
      case '\r': raw(std::string_view("\\r", 2)); break;
      default: {
        char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        raw(std::string_view(esc, 6));
      }
    }
    ++p;
  }
  raw('"');
}

// Number::toString as JavaScript defines it, from the shortest round-trip digits.
void JsonWriter::number(double value) {
  if (!std::isfinite(value)) {
    raw(std::string_view("null", 4));
    return;
  }
  // Negative zero also compares equal to 0, so it is written without its sign, as in JavaScript.
  if (value == 0) {
    raw('0');
    return;
  }
  char buf[40];
  // Whole numbers below 2^53 are exact and fit a long long, so their plain digits are already the
  // right text. From 2^53 up the exact integer can have more digits than the shortest round-trip
  // form, so those take the general path.
  if (std::fabs(value) < 9007199254740992.0 && std::trunc(value) == value) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    raw(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
    return;
  }
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // buf: [-]d[.ddd]e(+|-)xx
  const char* p = buf;
  const char* end = r.ptr;
  if (*p == '-') {
    raw('-');
    ++p;
  }
  // The shortest form of a double has at most 17 significant digits, so 24 places are enough.
  char digits[24];
  int k = 0;
  while (p < end && *p != 'e') {
    if (*p != '.') digits[k++] = *p;
    ++p;
  }
  int exp10 = 0;
  // from_chars accepts a minus sign but no plus sign, hence the plus is stepped over together with
  // the 'e'.
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exp10);
  // 1234.5 arrives as 1.2345e+03, so k = 5 and n = 4, and the second branch writes "1234", the
  // point and "5".
  int n = exp10 + 1;  // value = 0.d1d2...dk × 10^n
  // 1e20 has k = 1 and n = 21 and gets 20 zeros; 1e21 has n = 22 and falls through to the exponent
  // form "1e+21".
  if (k <= n && n <= 21) {
    raw(std::string_view(digits, static_cast<std::size_t>(k)));
    raw(std::string_view(kZeros, static_cast<std::size_t>(n - k)));
  } else if (0 < n && n <= 21) {
    raw(std::string_view(digits, static_cast<std::size_t>(n)));
    raw('.');
    raw(std::string_view(digits + n, static_cast<std::size_t>(k - n)));
  } else if (-6 < n && n <= 0) {
    // 0.000001 has n = -5 and becomes "0." with five zeros and "1"; 1e-7 has n = -6 and is written
    // as "1e-7".
    raw(std::string_view("0.", 2));
    raw(std::string_view(kZeros, static_cast<std::size_t>(-n)));
    raw(std::string_view(digits, static_cast<std::size_t>(k)));
  } else {
    raw(digits[0]);
    if (k > 1) {
      raw('.');
      raw(std::string_view(digits + 1, static_cast<std::size_t>(k - 1)));
    }
    raw('e');
    int e = n - 1;
    raw(e < 0 ? '-' : '+');
    // `buf` can be reused because the digits were copied out of it. Converting the exponent anew
    // also drops its padding: e-07 becomes e-7.
    auto er = std::to_chars(buf, buf + sizeof buf, e < 0 ? -e : e);
    raw(std::string_view(buf, static_cast<std::size_t>(er.ptr - buf)));
  }
}

// Calls itself for nested values, so the call depth follows the nesting of the value. Members are
// written in the order the object yields them, without sorting.
void JsonWriter::value(const Json& v) {
  switch (v.type()) {
    case Json::Type::Null:
      raw("null");
      break;
    case Json::Type::Bool:
      raw(v.asBool() ? std::string_view("true") : std::string_view("false"));
      break;
    case Json::Type::Number:
      number(v.asNumber());
      break;
    case Json::Type::String:
      quoted(v.asString());
      break;
    case Json::Type::Array: {
      raw('[');
      bool first = true;
      for (const auto& e : v.asArray()) {
        if (!first) raw(',');
        first = false;
        value(e);
      }
      raw(']');
      break;
    }
    case Json::Type::Object: {
      raw('{');
      bool first = true;
      for (const auto& [k, e] : v.asObject()) {
        if (!first) raw(',');
        first = false;
        key(k);
        value(e);
      }
      raw('}');
      break;
    }
  }
}

JsonWriter::JsonWriter(std::size_t reserve, bool secure) : secure_(secure) { grow(reserve < 16 ? 16 : reserve); }

JsonWriter::~JsonWriter() {
  if (secure_) secureWipe(data_, capacity_);
  std::free(data_);
}

// Makes room for n more bytes after size_. Doubling keeps repeated small appends cheap; when that
// is not enough the exact need is taken: capacity 16, size 10 and n = 40 give 50.
void JsonWriter::grow(std::size_t n) {
  std::size_t cap = capacity_ * 2;
  if (cap < size_ + n) cap = size_ + n;
  auto* fresh = static_cast<char*>(std::malloc(cap));
  // Thrown before the old buffer is touched, so the text written so far is still held.
  if (fresh == nullptr) throw std::bad_alloc();
  if (size_ > 0) std::memcpy(fresh, data_, size_);
  // The old buffer holds a copy of the text, so a secure writer clears it before giving it back. A
  // realloc could move the text and leave that copy behind.
  if (secure_) secureWipe(data_, capacity_);
  std::free(data_);
  data_ = fresh;
  capacity_ = cap;
}

void appendQuoted(std::string& out, std::string_view text) {
  JsonWriter w(text.size() + 2);
  w.quoted(text);
  out.append(w.view());
}

void appendNumber(std::string& out, double value) {
  // The longest number text has 25 characters (sign, "0.", five zeros, 17 digits), so this writer
  // does not have to grow.
  JsonWriter w(32);
  w.number(value);
  out.append(w.view());
}

void marshalTo(std::string& out, const Json& value) {
  JsonWriter w(estimateSize(value));
  w.value(value);
  out.append(w.view());
}

std::string marshal(const Json& value) {
  JsonWriter w(estimateSize(value));
  w.value(value);
  return w.str();
}

}  // namespace qv
