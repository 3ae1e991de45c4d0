// OpenSSL 3 marks the low-level SHA-256 functions deprecated in favour of its EVP interface, which has
// no way to run a single block from a saved state. That is exactly what makes PBKDF2 fast, so this file
// uses them (they remain part of the library's interface).
#define OPENSSL_SUPPRESS_DEPRECATED

#include "pbkdf2_sha256.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace qv::detail {
namespace {

constexpr std::size_t kBlock = 64;
constexpr std::size_t kDigest = 32;

void storeBigEndian(const SHA256_CTX& state, std::uint8_t* out) noexcept {
  for (std::size_t i = 0; i < 8; ++i) {
    const std::uint32_t h = state.h[i];
    out[4 * i] = static_cast<std::uint8_t>(h >> 24);
    out[4 * i + 1] = static_cast<std::uint8_t>(h >> 16);
    out[4 * i + 2] = static_cast<std::uint8_t>(h >> 8);
    out[4 * i + 3] = static_cast<std::uint8_t>(h);
  }
}

// Everything derived from the password, wiped when done.
struct Secrets {
  std::array<std::uint8_t, kBlock> pad{};
  SHA256_CTX inner{};
  SHA256_CTX outer{};
  SHA256_CTX work{};
  std::array<std::uint8_t, kBlock> block{};
  std::array<std::uint32_t, 8> sum{};
  ~Secrets() {
    OPENSSL_cleanse(pad.data(), pad.size());
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&work, sizeof work);
    OPENSSL_cleanse(block.data(), block.size());
    OPENSSL_cleanse(sum.data(), sizeof sum);
  }
};

}  // namespace

void pbkdf2Sha256(BytesView password, BytesView salt, std::uint32_t iterations, std::span<std::uint8_t> out) {
  Secrets s;
  // The HMAC key block: the password, or its hash when longer than a block, padded with zeros.
  std::array<std::uint8_t, kBlock> key{};
  if (password.size() > kBlock) SHA256(password.data(), password.size(), key.data());
  else if (!password.empty()) std::memcpy(key.data(), password.data(), password.size());
  for (std::size_t i = 0; i < kBlock; ++i) s.pad[i] = key[i] ^ 0x36;
  SHA256_Init(&s.inner);
  SHA256_Update(&s.inner, s.pad.data(), kBlock);
  for (std::size_t i = 0; i < kBlock; ++i) s.pad[i] = key[i] ^ 0x5c;
  SHA256_Init(&s.outer);
  SHA256_Update(&s.outer, s.pad.data(), kBlock);
  OPENSSL_cleanse(key.data(), key.size());

  // A round hashes one digest after a key block: the digest, then the padding of a 96-byte message.
  std::uint8_t* const message = s.block.data();
  for (std::uint32_t index = 1; !out.empty(); ++index) {
    // U1 = HMAC(password, salt || big-endian block index)
    const std::uint8_t counter[4] = {static_cast<std::uint8_t>(index >> 24), static_cast<std::uint8_t>(index >> 16),
                                     static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)};
    s.work = s.inner;
    if (!salt.empty()) SHA256_Update(&s.work, salt.data(), salt.size());
    SHA256_Update(&s.work, counter, sizeof counter);
    SHA256_Final(message, &s.work);
    s.work = s.outer;
    SHA256_Update(&s.work, message, kDigest);
    SHA256_Final(message, &s.work);
    std::copy(std::begin(s.work.h), std::end(s.work.h), s.sum.begin());
    std::fill(message + kDigest, message + kBlock, std::uint8_t{0});
    message[kDigest] = 0x80;
    message[kBlock - 2] = 0x03;  // (64 + 32) * 8 = 768 bits
    for (std::uint32_t round = 1; round < iterations; ++round) {
      s.work = s.inner;
      SHA256_Transform(&s.work, message);
      storeBigEndian(s.work, message);
      s.work = s.outer;
      SHA256_Transform(&s.work, message);
      storeBigEndian(s.work, message);
      for (std::size_t i = 0; i < 8; ++i) s.sum[i] ^= s.work.h[i];
    }
    const std::size_t n = std::min(out.size(), kDigest);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(s.sum[i / 4] >> (24 - 8 * (i % 4)));
    out = out.subspan(n);
  }
}

}  // namespace qv::detail
