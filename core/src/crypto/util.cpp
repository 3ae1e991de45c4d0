#include "quorvane/crypto/util.hpp"

#include <algorithm>
#include <bit>
#include <random>
#include <vector>

#include "quorvane/crypto/crypto.hpp"
#include "quorvane/crypto/crypto_params.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/encoding.hpp"
#include "quorvane/encoding/error.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv {

namespace {

// n bytes from the provider's secure generator, wiped once the caller is done with them.
SecretBytes drawRandom(std::size_t n) {
  SecretBytes bytes = SecretBytes::adopt(getCryptoProvider().randomBytes(n));
  if (bytes.size() != n) throw Failure("The random generator returned fewer bytes than asked for.");
  return bytes;
}

// Largest number of random bytes drawn at once by randomString.
constexpr std::size_t kMaxBatch = 4096;

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

std::string uuidFromBytes(std::span<const std::uint8_t, 16> random) {
  std::string out(36, '-');
  std::size_t o = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) ++o;
    std::uint8_t b = random[i];
    if (i == 6) b = static_cast<std::uint8_t>((b & 0x0F) | 0x40);  // version 4
    if (i == 8) b = static_cast<std::uint8_t>((b & 0x3F) | 0x80);  // RFC 4122 variant
    out[o++] = kHex[b >> 4];
    out[o++] = kHex[b & 0x0F];
  }
  return out;
}

std::string uuid() {
  const SecretBytes drawn = drawRandom(16);
  return uuidFromBytes(std::span<const std::uint8_t, 16>(drawn.data(), 16));
}

std::string randomString(std::size_t length, std::string_view charset) {
  if (length == 0) return {};
  const std::vector<std::string_view> characters = splitCodePoints(charset);
  const std::size_t n = characters.size();
  if (n == 0) throw Failure("The character set must not be empty.");
  // One byte chooses the character, so a set cannot have more characters than a byte has values.
  if (n > 256) throw Failure("The character set must not have more than 256 characters.");

  // Bytes above the limit are discarded so that every character is equally likely.
  const unsigned limit = 255 - static_cast<unsigned>(256 % n);
  const std::size_t accepted = limit + 1;
  std::string out;
  out.reserve(length * (charset.size() / n));
  std::size_t produced = 0;
  while (produced < length) {
    // Enough bytes for the remaining characters in most cases; the bytes are used strictly in order,
    // exactly as if they were drawn one at a time, and the unused rest of the last batch is dropped.
    const std::size_t remaining = std::min(length - produced, kMaxBatch);
    const std::size_t batch = std::min(remaining * 256 / accepted + 16, kMaxBatch);
    const SecretBytes bytes = drawRandom(batch);
    for (const std::uint8_t r : bytes) {
      if (r > limit) continue;
      out += characters[r % n];
      if (++produced == length) break;
    }
  }
  return out;
}

std::int64_t randomNumber(std::int64_t min, std::int64_t max) {
  if (max < min) throw Failure("Upper bound must be greater than or equal to lower bound!");
  // range - 1, computed without overflow since max >= min.
  const std::uint64_t span = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
  if (span >= (std::uint64_t{1} << 53)) throw Failure("We cannot generate numbers larger than 53 bits.");
  const std::uint64_t range = span + 1;
  const int bits = std::bit_width(span);  // ceil(log2(range))
  const std::size_t byteCount = static_cast<std::size_t>((bits + 7) / 8);
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  while (true) {
    std::uint64_t value = 0;
    if (byteCount > 0) {
      const SecretBytes bytes = drawRandom(byteCount);
      for (const std::uint8_t b : bytes) value = (value << 8) | b;
      value &= mask;
    }
    if (value < range) return min + static_cast<std::int64_t>(value);
  }
}

std::string getIdFromEmail(std::string_view email) {
  const std::string normalized = toLowerCase(trim(email));
  return bytesToHex(getCryptoProvider().hash(asBytes(normalized), HashParams("SHA-1")));
}

std::string unsafeUUID() {
  thread_local std::mt19937_64 generator{[] {
    std::random_device seed;
    std::seed_seq seq{seed(), seed(), seed(), seed()};
    return std::mt19937_64(seq);
  }()};
  const std::uint64_t a = generator();
  const std::uint64_t b = generator();
  std::string digits;
  digits.reserve(32);
  for (int shift = 60; shift >= 0; shift -= 4) digits.push_back(kHex[(a >> shift) & 0xF]);
  for (int shift = 60; shift >= 0; shift -= 4) digits.push_back(kHex[(b >> shift) & 0xF]);
  digits[12] = '4';
  digits[16] = "89ab"[(b >> 60) & 0x3];
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace qv
