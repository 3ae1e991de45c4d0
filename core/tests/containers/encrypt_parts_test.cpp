// Encrypting data given in pieces: the ciphertext and tag must be exactly those of encrypting the joined
// data, for every way of cutting it, in the provider and in containers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorvane/containers/container.hpp"
#include "quorvane/crypto/crypto.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

// The pattern starts 3, 10, 17 and wraps at 256. As 7 is odd, all 256 byte values occur before it
// repeats, so swapped or lost pieces show up in the comparison.
Bytes counting(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

// The data cut at the given offsets.
std::vector<BytesView> cut(const Bytes& data, const std::vector<std::size_t>& at) {
  // The offsets must ascend and not exceed the data size, or the unsigned subtraction wraps. n
  // offsets give n + 1 parts: {15, 15, 33, 64} on 100 bytes gives 15, 0, 18, 31 and 36. The parts
  // are views, so data must outlive them.
  std::vector<BytesView> parts;
  std::size_t from = 0;
  for (std::size_t to : at) {
    parts.emplace_back(data.data() + from, to - from);
    from = to;
  }
  parts.emplace_back(data.data() + from, data.size() - from);
  return parts;
}

// The iv is fixed, not random: with equal key and parameters the output is repeatable, which lets
// separate encryptions be compared byte for byte.
AESEncryptionParams params(const std::string& algorithm, std::int64_t tagSize, std::size_t ivSize) {
  AESEncryptionParams p;
  p.algorithm = algorithm;
  p.tagSize = tagSize;
  p.iv = counting(ivSize);
  p.additionalData = counting(5);
  return p;
}

TEST(EncryptParts, SameCiphertextAndTagAsOneEncryption) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> cuts;
  };
  // The cuts cover empty data, empty parts at either end and in the middle, cuts on and off the
  // 16-byte block boundary, and long inputs with one-byte ends.
  const Case cases[] = {
      {0, {}},         {0, {0, 0}},          {1, {0}},           {1, {1}},
      {16, {8}},       {17, {16}},           {100, {1, 2, 3}},   {100, {15, 15, 33, 64}},
      {4096, {2048}},  {70000, {65536}},     {70000, {1, 69999}},
  };
  CryptoProvider& crypto = getCryptoProvider();
  const SecretBytes key = crypto.generateKey(AESKeyParams());
  // CCM is included because it works the message length into its first block, so the total of all
  // parts must be known before the first one is encrypted.
  const AESEncryptionParams settings[] = {params("AES-GCM", 128, 16), params("AES-GCM", 96, 12),
                                          params("AES-GCM", 32, 16), params("AES-CCM", 64, 16)};
  for (const auto& p : settings) {
    for (const auto& k : cases) {
      const Bytes data = counting(k.size);
      const std::vector<BytesView> parts = cut(data, k.cuts);
      const Bytes whole = crypto.encrypt(key, data, p);
      EXPECT_EQ(crypto.encryptParts(key, parts, p), whole) << p.algorithm << " " << k.size;
      // The base form (join, then encrypt) that other providers inherit gives the same.
      EXPECT_EQ(crypto.CryptoProvider::encryptParts(key, parts, p), whole) << p.algorithm << " " << k.size;
      EXPECT_EQ(crypto.decrypt(key, whole, p).view().size(), k.size);
    }
  }
}

TEST(EncryptParts, RefusesWhatEncryptRefuses) {
  CryptoProvider& crypto = getCryptoProvider();
  const SecretBytes key = crypto.generateKey(AESKeyParams());
  const Bytes data = counting(40);
  const std::vector<BytesView> parts = cut(data, {20});
  AESEncryptionParams noIv = params("AES-GCM", 128, 16);
  noIv.iv.clear();
  AESEncryptionParams other = params("AES-CBC", 128, 16);
  // 16 bytes would be a valid AES key in general, but it does not match the key size in the
  // parameters and must be refused.
  const Bytes shortKey = counting(16);
  EXPECT_THROW((void)crypto.encryptParts(key, parts, noIv), Err);
  EXPECT_THROW((void)crypto.encryptParts(key, parts, other), Err);
  EXPECT_THROW((void)crypto.encryptParts(shortKey, parts, params("AES-GCM", 128, 16)), Err);
}

TEST(EncryptParts, ContainerStoresThePartsAsOnePlaintext) {
  SimpleContainer container;
  const Bytes key = counting(32);
  const Bytes data = counting(5000);
  const std::vector<BytesView> parts = cut(data, {1, 2500});
  EXPECT_THROW(container.setDataParts(parts), Err);  // locked
  // The refused call must not leave any data behind in the locked container.
  EXPECT_FALSE(container.hasData());
  container.unlock(key);
  container.setDataParts(parts);
  const SecretBytes plaintext = container.getData();
  EXPECT_EQ(Bytes(plaintext.begin(), plaintext.end()), data);
  const Bytes firstIv = container.encryptionParams.iv;
  container.setDataParts(parts);
  EXPECT_NE(container.encryptionParams.iv, firstIv);  // fresh parameters every time
}

}  // namespace
}  // namespace qv
