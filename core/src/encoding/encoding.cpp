/*
 * Converts between bytes and their text forms (base64, hex, UTF-8), between bytes and big-endian
 * numbers, and joins or compares byte runs. Base64 works through lookup tables built at compile
 * time. The lenient decoders base64ToBytes and hexToBytes read unknown characters as 0 and report
 * nothing, whereas parseHex, numToBytes and bytesToNum refuse input outside their range. The UTF-8
 * functions step through text with utf8SequenceLength and treat a result of 0 as an invalid
 * sequence, which bytesToString replaces with U+FFFD.
 */
#include "quorvane/encoding/encoding.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv {
namespace {

constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kStdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Both alphabets at once; anything else counts as 0.
struct DecodeTable {
  // Indexed by the character as unsigned char, so bytes from 0x80 up stay in range. '+' and '-'
  // both give 62, '/' and '_' both give 63.
  std::uint8_t v[256];
  constexpr DecodeTable() : v() {
    for (int i = 0; i < 64; ++i) {
      v[static_cast<unsigned char>(kUrlAlphabet[i])] = static_cast<std::uint8_t>(i);
      v[static_cast<unsigned char>(kStdAlphabet[i])] = static_cast<std::uint8_t>(i);
    }
  }
};
constexpr DecodeTable kDecode;

// Two output characters for each 12-bit value: whole groups take two look-ups instead of four.
struct PairTable {
  char v[4096][2];
  constexpr explicit PairTable(const char* alphabet) : v() {
    for (int i = 0; i < 4096; ++i) {
      // The upper six bits pick the first character, the lower six the second: 0x4D6 splits into
      // 19 and 22, giving "TW".
      v[i][0] = alphabet[i >> 6];
      v[i][1] = alphabet[i & 63];
    }
  }
};
constexpr PairTable kStdPairs(kStdAlphabet);
constexpr PairTable kUrlPairs(kUrlAlphabet);

// Gives -1 for a non-hex character, which hexToBytes turns into 0 and parseHex into a refusal.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr double kTwo53 = 9007199254740992.0;

// Bytes of the maximal invalid prefix at p (what one U+FFFD replaces, as the WHATWG decoder does).
std::size_t invalidLength(const unsigned char* p, const unsigned char* end) {
  unsigned char c = p[0];
  std::size_t avail = static_cast<std::size_t>(end - p);
  std::size_t need = 0;
  // Range allowed for the next byte. The first continuation byte has a narrower one after four
  // lead bytes: E0 and F0 exclude overlong forms, ED excludes surrogates and F4 excludes values
  // above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c >= 0xE0 && c <= 0xEF) {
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
  // The lead byte always counts, so the result is at least 1 and the caller's loop advances. For
  // E2 82 41 the loop accepts 82 and stops at 41: two bytes are replaced and the 'A' survives.
  std::size_t i = 1;
  for (; i <= need && i < avail; ++i) {
    if (p[i] < lo || p[i] > hi) break;
    lo = 0x80;
    hi = 0xBF;
  }
  return i;
}

}  // namespace

std::size_t base64Size(std::size_t n, bool urlSafe) noexcept {
  const std::size_t rest = n % 3;
  // A remainder of 1 or 2 bytes needs 2 or 3 characters, padded to 4 in the standard form: 4 bytes
  // take 8 characters, or 6 when URL-safe.
  return n / 3 * 4 + (rest == 0 ? 0 : urlSafe ? rest + 1 : 4);
}

// Writes exactly base64Size(bytes.size(), urlSafe) characters and no terminator; the caller must
// provide that room.
void bytesToBase64Into(BytesView bytes, char* o, bool urlSafe) noexcept {
  const char* alphabet = urlSafe ? kUrlAlphabet : kStdAlphabet;
  const PairTable& pairs = urlSafe ? kUrlPairs : kStdPairs;
  const std::size_t whole = bytes.size() / 3;
  const std::uint8_t* in = bytes.data();
  for (std::size_t g = 0; g < whole; ++g, in += 3, o += 4) {
    // Three bytes form 24 bits, cut into two 12-bit pair indexes: 4D 61 6E gives 0x4D6 and 0x16E,
    // hence "TWFu".
    const std::uint32_t n = (static_cast<std::uint32_t>(in[0]) << 16) | (static_cast<std::uint32_t>(in[1]) << 8) | in[2];
    std::memcpy(o, pairs.v[n >> 12], 2);
    std::memcpy(o + 2, pairs.v[n & 0xFFF], 2);
  }
  const std::size_t rest = bytes.size() - whole * 3;
  if (rest == 0) return;
  // The pointer already stands at the leftover bytes. Missing bits count as zero: a lone 4D
  // becomes "TQ==", or "TQ" when URL-safe.
  std::uint32_t n = static_cast<std::uint32_t>(in[0]) << 16;
  if (rest == 2) n |= static_cast<std::uint32_t>(in[1]) << 8;
  *o++ = alphabet[(n >> 18) & 63];
  *o++ = alphabet[(n >> 12) & 63];
  if (rest == 2) *o++ = alphabet[(n >> 6) & 63];
  if (!urlSafe) {
    *o++ = '=';
    if (rest == 1) *o++ = '=';
  }
}

std::string bytesToBase64(BytesView bytes, bool urlSafe) {
  std::string out;
  out.resize(base64Size(bytes.size(), urlSafe));
  bytesToBase64Into(bytes, out.data(), urlSafe);
  return out;
}

Bytes base64ToBytes(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::size_t n = text.size();
  Bytes out;
  out.reserve(n / 4 * 3 + 2);
  auto at = [&](std::size_t k) -> std::uint32_t { return kDecode.v[static_cast<unsigned char>(text[k])]; };
  const std::size_t whole = n / 4;
  out.resize(whole * 3);
  std::uint8_t* o = out.data();
  for (std::size_t g = 0; g < whole; ++g, o += 3) {
    const std::size_t i = g * 4;
    const std::uint32_t v = (at(i) << 18) | (at(i + 1) << 12) | (at(i + 2) << 6) | at(i + 3);
    o[0] = static_cast<std::uint8_t>(v >> 16);
    o[1] = static_cast<std::uint8_t>(v >> 8);
    o[2] = static_cast<std::uint8_t>(v);
  }
  const std::size_t i = whole * 4;
  // A single leftover character holds only 6 bits, less than a byte, and is dropped. Two
  // characters give one byte and three give two; the surplus low bits are ignored.
  std::size_t rest = n - i;
  if (rest == 2) {
    std::uint32_t v = (at(i) << 18) | (at(i + 1) << 12);
    out.push_back(static_cast<std::uint8_t>(v >> 16));
  } else if (rest == 3) {
    std::uint32_t v = (at(i) << 18) | (at(i + 1) << 12) | (at(i + 2) << 6);
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return out;
}

Bytes stringToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string bytesToString(BytesView bytes) {
  const auto* p = bytes.data();
  const auto* end = p + bytes.size();
  if (bytes.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
  std::string out;
  out.reserve(static_cast<std::size_t>(end - p));
  while (p < end) {
    const auto* run = p;
    while (p < end && *p < 0x80) ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (p >= end) break;
    std::size_t n = utf8SequenceLength(p, end);
    if (n > 0) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    } else {
      out.append("\xEF\xBF\xBD", 3);
      p += invalidLength(p, end);
    }
  }
  return out;
}

bool isValidUtf8(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    std::size_t n = utf8SequenceLength(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

std::string toValidUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  // Keep a leading byte-order mark: only bytesToString drops it.
  std::string prefix;
  if (text.starts_with("\xEF\xBB\xBF")) prefix = "\xEF\xBB\xBF";
  // bytesToString strips one leading mark, so putting the prefix back restores it exactly once.
  return prefix + bytesToString(asBytes(text));
}

std::string stringToBase64(std::string_view text) { return bytesToBase64(asBytes(text)); }

std::string base64ToString(std::string_view text) {
  Bytes b = base64ToBytes(text);
  return bytesToString(b);
}

std::string bytesToHex(BytesView bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.resize(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 0xF];
  }
  return out;
}

Bytes hexToBytes(std::string_view text) {
  Bytes out;
  out.reserve(text.size() / 2);
  // An odd last digit is ignored: "abc" gives the single byte AB.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
    out.push_back(static_cast<std::uint8_t>(((hi < 0 ? 0 : hi) << 4) | (lo < 0 ? 0 : lo)));
  }
  return out;
}

std::optional<Bytes> parseHex(std::string_view text) {
  // Empty text passes and gives empty bytes, not nullopt. The even length also keeps i + 1 in
  // range below.
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
  }
  return out;
}

Bytes numToBytes(double num) {
  // Written as !(num >= 0) so that NaN fails too. The range check has to precede the cast, which
  // is undefined for values a uint64_t cannot hold.
  if (!(num >= 0) || num >= kTwo53 || std::trunc(num) != num)
    throw Err(ErrorCode::ENCODING_ERROR, "Number must be a non-negative integer below 2^53");
  auto v = static_cast<std::uint64_t>(num);
  Bytes out(8);
  // Fills from the last byte backwards, so the result is big-endian: 258 ends in 01 02.
  for (int i = 7; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v & 0xFF);
    v >>= 8;
  }
  return out;
}

std::uint64_t bytesToNum(BytesView bytes) {
  // Leading zero bytes do not change the value; anything at or above 2^53 is refused.
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // 2^45 shifted by 8 bits is 2^53, so from there on one more byte would leave the range.
    // Checking before the shift also keeps long inputs from overflowing 64 bits.
    if (v >= (std::uint64_t{1} << 45)) throw Err(ErrorCode::ENCODING_ERROR, "Number is not below 2^53");
    v = (v << 8) | bytes[i];
  }
  if (v >= (std::uint64_t{1} << 53)) throw Err(ErrorCode::ENCODING_ERROR, "Number is not below 2^53");
  return v;
}

Bytes concatBytes(const std::vector<BytesView>& parts, std::optional<std::uint8_t> delimiter) {
  std::size_t size = 0;
  for (const auto& p : parts) size += p.size();
  // Delimiters stand between parts, empty ones included: A, empty, B with delimiter 0 gives A 0 0
  // B. Without the emptiness check, size() - 1 would wrap around.
  if (delimiter && !parts.empty()) size += parts.size() - 1;
  Bytes out;
  out.reserve(size);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && delimiter) out.push_back(*delimiter);
    out.insert(out.end(), parts[i].begin(), parts[i].end());
  }
  return out;
}

bool equalBytes(BytesView a, BytesView b) noexcept {
  // The sizes are compared first because std::equal reads as many bytes from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace qv
