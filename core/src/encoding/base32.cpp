#include "quorvane/encoding/base32.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Value of each byte as a base32 digit, or -1 when it is not one (upper-case alphabet only).
constexpr std::array<std::int8_t, 256> makeDecodeTable() {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

constexpr auto kDecode = makeDecodeTable();

constexpr char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The character at `pos` for an error message: the whole UTF-8 sequence of a non-ASCII character
// (made valid, so that the message is always valid text), the upper-case form of an ASCII one.
std::string offendingCharacter(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return std::string(1, asciiUpper(text[pos]));
  std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  len = std::min(len, text.size() - pos);
  return toValidUtf8(text.substr(pos, len));
}

}  // namespace

std::string bytesToBase32(BytesView bytes) {
  std::string out;
  out.reserve((bytes.size() * 8 + 4) / 5);
  std::uint32_t buffer = 0;  // never holds more than 12 bits
  int bits = 0;
  for (std::uint8_t b : bytes) {
    buffer = (buffer << 8) | b;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      out.push_back(kAlphabet[(buffer >> bits) & 0x1F]);
    }
    buffer &= (1u << bits) - 1;
  }
  if (bits > 0) out.push_back(kAlphabet[(buffer << (5 - bits)) & 0x1F]);
  return out;
}

Bytes base32ToBytes(std::string_view text) {
  Bytes out;
  out.reserve(text.size() * 5 / 8);
  std::uint32_t buffer = 0;  // never holds more than 12 bits
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = asciiUpper(text[i]);
    const std::int8_t value = kDecode[static_cast<unsigned char>(c)];
    if (value < 0) {
      fail(ErrorCode::ENCODING_ERROR, "Invalid Base32 character found: " + offendingCharacter(text, i));
    }
    buffer = (buffer << 5) | static_cast<std::uint32_t>(value);
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
      buffer &= (1u << bits) - 1;
    }
  }
  return out;
}

}  // namespace qv
