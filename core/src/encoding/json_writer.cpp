// Canonical JSON text: byte for byte what JavaScript's JSON.stringify writes.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <variant>

#include <cstdlib>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "quorvane/encoding/huge_pages.hpp"
#include "json_access.hpp"
#include "quorvane/encoding/json.hpp"
#include "quorvane/encoding/json_writer.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv {
namespace {

constexpr char kHex[] = "0123456789abcdef";
// Enough zeros for the longest run a number can need (n - k <= 21, -n <= 6).
constexpr char kZeros[] = "0000000000000000000000000000";

// Bytes that can be copied as they are: printable ASCII other than the quote and the backslash.
struct SafeTable {
  bool safe[256];
  constexpr SafeTable() : safe() {
    for (int c = 0; c < 256; ++c) safe[c] = c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
  }
};
constexpr SafeTable kSafe;

// Positions of the bytes of an 8-byte word that need attention in a JSON text (their high bits set):
// control characters, the quote, the backslash and bytes from 0x80 (UTF-8 sequences, checked one by one).
inline std::uint64_t specialBytes(std::uint64_t w) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const std::uint64_t control = (w - kOnes * 0x20) & ~w;
  const std::uint64_t q = w ^ (kOnes * '"');
  const std::uint64_t quote = (q - kOnes) & ~q;
  const std::uint64_t b = w ^ (kOnes * '\\');
  const std::uint64_t slash = (b - kOnes) & ~b;
  return (control | quote | slash | w) & kHigh;
}

// Copies the last 1 to 7 bytes of a text to `o` when none of them needs attention (false, and nothing
// copied, otherwise). Overlapping loads of 4 or 2 bytes cover the bytes without reading past them.
inline bool copyPlainTail(const unsigned char* p, std::size_t n, char* o) noexcept {
  constexpr std::uint64_t kFill = 0x6161616161616161ULL;  // 'a': plain
  if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    if (specialBytes(a | (std::uint64_t{b} << 32)) != 0) return false;
    std::memcpy(o, &a, 4);
    std::memcpy(o + n - 4, &b, 4);
    return true;
  }
  if (n >= 2) {
    std::uint16_t a, b;
    std::memcpy(&a, p, 2);
    std::memcpy(&b, p + n - 2, 2);
    if (specialBytes((kFill << 32) | a | (std::uint64_t{b} << 16)) != 0) return false;
    std::memcpy(o, &a, 2);
    std::memcpy(o + n - 2, &b, 2);
    return true;
  }
  if (specialBytes((kFill << 8) | p[0]) != 0) return false;
  o[0] = static_cast<char>(p[0]);
  return true;
}

#ifdef __SSE2__
// Bit k set when byte k of the 16 needs attention: below 0x20 or from 0x80 (one signed comparison), the
// quote or the backslash.
inline unsigned specialMask(__m128i v) noexcept {
  const __m128i low = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i slash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, _mm_or_si128(quote, slash))));
}
#endif

// The longest text the short path takes: two overlapping eight-byte words cover it.
constexpr std::size_t kShortText = 16;
// The longest text the medium path takes (16-byte blocks).
[[maybe_unused]] constexpr std::size_t kMediumText = 64;

// Copies a text of at most kShortText bytes to `o` when none of its bytes needs attention (false, and
// nothing copied, otherwise). Stores stay within the text's own length.
inline bool copyPlainShort(const unsigned char* p, std::size_t n, char* o) noexcept {
  if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
    if ((specialBytes(a) | specialBytes(b)) != 0) return false;
    std::memcpy(o, &a, 8);
    std::memcpy(o + n - 8, &b, 8);
    return true;
  }
  return n == 0 || copyPlainTail(p, n, o);
}

// Copies a text of at most kShortText bytes held in a std::string to `o` when none of its bytes needs
// attention (false otherwise). With libstdc++ a std::string's buffer always spans at least 16 bytes (the
// 15-character inline buffer and its terminator, or an allocation of more than 16), so one 16-byte load
// reads the text; the bytes behind it are masked out. Up to 16 bytes are stored.
inline bool copyPlainStored(const std::string& s, char* o) noexcept {
#if defined(__SSE2__) && defined(__GLIBCXX__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data()));
  if ((specialMask(v) & ((1u << s.size()) - 1)) != 0) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
  return true;
#else
  return copyPlainShort(reinterpret_cast<const unsigned char*>(s.data()), s.size(), o);
#endif
}

}  // namespace

void JsonWriter::quotedString(const std::string& s) {
  const std::size_t n = s.size();
  if (n > kShortText) {
    quoted(s);
    return;
  }
  char* o = ensure(kShortText + 2);
  if (copyPlainStored(s, o + 1)) {
    o[0] = '"';
    o[n + 1] = '"';
    size_ += n + 2;
    return;
  }
  quotedEscaping(s);
}

void JsonWriter::quoted(std::string_view text) {
  const std::size_t n = text.size();
  if (n <= kShortText) {
    // Most texts (member names, short values) are short and plain: one reservation, two word tests.
    char* o = ensure(kShortText + 2);
    if (copyPlainShort(reinterpret_cast<const unsigned char*>(text.data()), n, o + 1)) {
      o[0] = '"';
      o[n + 1] = '"';
      size_ += n + 2;
      return;
    }
  }
#ifdef __SSE2__
  else if (n <= kMediumText) {
    // Up to four 16-byte blocks, the last one overlapping: tested first, copied when all are plain.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto load = [](const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    unsigned special = specialMask(load(p + n - 16));
    for (std::size_t k = 0; k + 16 < n; k += 16) special |= specialMask(load(p + k));
    if (special == 0) {
      char* o = ensure(kMediumText + 2);
      o[0] = '"';
      for (std::size_t k = 0; k + 16 < n; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 1 + k), load(p + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 1 + n - 16), load(p + n - 16));
      o[n + 1] = '"';
      size_ += n + 2;
      return;
    }
  }
#endif
  quotedEscaping(text);
}

void JsonWriter::memberKey(const std::string& k, bool first) {
  const std::size_t n = k.size();
  if (n <= kShortText) {
    // `,"name":` in one reservation.
    char* o = ensure(kShortText + 4);
    if (!first) *o++ = ',';
    if (copyPlainStored(k, o + 1)) {
      o[0] = '"';
      o[n + 1] = '"';
      o[n + 2] = ':';
      size_ = static_cast<std::size_t>(o + n + 3 - data_);
      return;
    }
  }
  if (!first) raw(',');
  quotedEscaping(k);
  raw(':');
}

void JsonWriter::quotedEscaping(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  // The text goes in slices, each with room for its worst case reserved first (six bytes for one input
  // byte, and the quotes), so that the loop below writes without checks; plain runs go eight bytes at a
  // time. A UTF-8 sequence may run past a slice's end by up to three bytes: they still fit.
  constexpr std::size_t kSlice = 4096;
  constexpr std::size_t kRoom = kSlice * 6 + 16;
  char* o = ensure(text.size() < kSlice ? text.size() * 6 + 16 : kRoom);
  *o++ = '"';
  while (p < end) {
    const auto* sliceEnd = static_cast<std::size_t>(end - p) <= kSlice ? end : p + kSlice;
    while (p < sliceEnd) {
#ifdef __SSE2__
      bool found = false;
      while (sliceEnd - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        const unsigned special = specialMask(v);
        if (special != 0) {
          const auto skip = static_cast<std::size_t>(__builtin_ctz(special));
          p += skip;
          o += skip;
          found = true;
          break;
        }
        p += 16;
        o += 16;
      }
      while (!found && sliceEnd - p >= 8) {
#else
      while (sliceEnd - p >= 8) {
#endif
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        std::memcpy(o, &w, 8);
        const std::uint64_t special = specialBytes(w);
        if (special != 0) {
          const auto skip = static_cast<std::size_t>(__builtin_ctzll(special) / 8);
          p += skip;
          o += skip;
          break;
        }
        p += 8;
        o += 8;
      }
      if (p >= sliceEnd) break;
      if (sliceEnd - p < 8 && copyPlainTail(p, static_cast<std::size_t>(sliceEnd - p), o)) {
        o += sliceEnd - p;
        p = sliceEnd;
        break;
      }
      const unsigned char c = *p;
      if (kSafe.safe[c]) {
        *o++ = static_cast<char>(c);
        ++p;
        continue;
      }
      if (c >= 0x80) {
        const std::size_t n = utf8SequenceLength(p, end);
        if (n == 0) {
          std::memcpy(o, "\xEF\xBF\xBD", 3);  // U+FFFD for a byte that is not part of well-formed UTF-8
          o += 3;
          ++p;
        } else {
          std::memcpy(o, p, n);
          o += n;
          p += n;
        }
        continue;
      }
      *o++ = '\\';
      switch (c) {
        case '"': *o++ = '"'; break;
        case '\\': *o++ = '\\'; break;
        case '\b': *o++ = 'b'; break;
        case '\t': *o++ = 't'; break;
        case '\n': *o++ = 'n'; break;
        case '\f': *o++ = 'f'; break;
        case '\r': *o++ = 'r'; break;
        default:
          o[0] = 'u';
          o[1] = '0';
          o[2] = '0';
          o[3] = kHex[c >> 4];
          o[4] = kHex[c & 0xF];
          o += 5;
      }
      ++p;
    }
    if (p < end) {
      size_ = static_cast<std::size_t>(o - data_);
      o = ensure(kRoom);
    }
  }
  *o++ = '"';
  size_ = static_cast<std::size_t>(o - data_);
}

// Number::toString as JavaScript defines it, from the shortest round-trip digits.
void JsonWriter::number(double value) {
  if (!std::isfinite(value)) {
    raw(std::string_view("null", 4));
    return;
  }
  if (value == 0) {
    raw('0');
    return;
  }
  char buf[40];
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
    raw(std::string_view(digits, static_cast<std::size_t>(k)));
    raw(std::string_view(kZeros, static_cast<std::size_t>(n - k)));
  } else if (0 < n && n <= 21) {
    raw(std::string_view(digits, static_cast<std::size_t>(n)));
    raw('.');
    raw(std::string_view(digits + n, static_cast<std::size_t>(k - n)));
  } else if (-6 < n && n <= 0) {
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
    auto er = std::to_chars(buf, buf + sizeof buf, e < 0 ? -e : e);
    raw(std::string_view(buf, static_cast<std::size_t>(er.ptr - buf)));
  }
}

void JsonWriter::value(const Json& v) {
  const auto& rep = detail::JsonAccess::of(v);
  switch (v.type()) {
    case Json::Type::Null:
      raw(std::string_view("null", 4));
      break;
    case Json::Type::Bool:
      if (*std::get_if<bool>(&rep)) raw(std::string_view("true", 4));
      else raw(std::string_view("false", 5));
      break;
    case Json::Type::Number:
      number(*std::get_if<double>(&rep));
      break;
    case Json::Type::String:
      quotedString(*std::get_if<std::string>(&rep));
      break;
    case Json::Type::Array: {
      const auto& list = *std::get_if<Json::Array>(&rep);
      raw('[');
      for (std::size_t k = 0; k < list.size(); ++k) {
        if (k > 0) raw(',');
        value(list[k]);
      }
      raw(']');
      break;
    }
    case Json::Type::Object: {
      const auto& members = detail::JsonAccess::members(*std::get_if<JsonObject>(&rep));
      raw('{');
      for (std::size_t k = 0; k < members.size(); ++k) {
        memberKey(members[k].first, k == 0);
        value(members[k].second);
      }
      raw('}');
      break;
    }
  }
}

JsonWriter::JsonWriter(std::size_t reserve, bool secure) : secure_(secure) { grow(reserve < 16 ? 16 : reserve); }

// Bytes behind the end of the text that the writer may have stored to (16-byte stores in `quoted`).
constexpr std::size_t kStoreSlack = 16;

std::size_t JsonWriter::touched() const noexcept {
  return capacity_ - size_ < kStoreSlack ? capacity_ : size_ + kStoreSlack;
}

JsonWriter::~JsonWriter() {
  // Only the part written to holds anything: wiping the rest would only fault in untouched pages.
  if (secure_) secureWipe(data_, touched());
  std::free(data_);
}

void JsonWriter::grow(std::size_t n) {
  std::size_t cap = capacity_ * 2;
  if (cap < size_ + n) cap = size_ + n;
  if (!secure_) {
    // Nothing to wipe: the allocator may grow the buffer in place.
    auto* grown = static_cast<char*>(std::realloc(data_, cap));
    if (grown == nullptr) throw std::bad_alloc();
    detail::adviseHugePages(grown + size_, cap - size_);
    data_ = grown;
    capacity_ = cap;
    return;
  }
  auto* fresh = static_cast<char*>(std::malloc(cap));
  if (fresh == nullptr) throw std::bad_alloc();
  detail::adviseHugePages(fresh, cap);
  if (size_ > 0) std::memcpy(fresh, data_, size_);
  secureWipe(data_, touched());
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
  JsonWriter w(32);
  w.number(value);
  out.append(w.view());
}

// Room to start a value's text with (the writer grows it geometrically).
constexpr std::size_t kInitialOutput = 4096;

void marshalTo(std::string& out, const Json& value) {
  JsonWriter w(kInitialOutput);
  w.value(value);
  out.append(w.view());
}

std::string marshal(const Json& value) {
  JsonWriter w(kInitialOutput);
  w.value(value);
  return w.str();
}

}  // namespace qv
