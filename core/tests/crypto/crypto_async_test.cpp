/*
 * Checks on which thread the awaitable crypto wrappers do their work, and that results, errors and
 * inputs survive the trip. A test hands a recording provider to a wrapper, drives the returned
 * task with runSync, then compares the thread the provider noted with its own: equal means inline,
 * different means off the loop. Every recorded operation overwrites the note, so ranOnLoop has to
 * be asked directly after the call it judges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "quorvane/crypto/crypto_async.hpp"
#include "quorvane/encoding/error.hpp"

namespace qv {
namespace {

Bytes copy(BytesView v) {
  return Bytes(v.begin(), v.end());
}

/// The OpenSSL provider, noting on which thread the costly operations ran.
class ThreadRecordingProvider final : public CryptoProvider {
 public:
  // Empty until a recorded operation has run. An empty optional never equals a thread id, so
  // ranOnLoop is false in that state too.
  std::optional<std::thread::id> lastThread() {
    std::lock_guard lock(mutex_);
    return last_;
  }

  // Does not call note(), so drawing test data between an operation and its check leaves the
  // recorded thread alone.
  Bytes randomBytes(std::size_t n) override { return inner_->randomBytes(n); }
  Bytes hash(BytesView data, const HashParams& params) override { return inner_->hash(data, params); }
  SecretBytes generateKey(const AESKeyParams& params) override { return inner_->generateKey(params); }
  SecretBytes generateKey(const HMACKeyParams& params) override { return inner_->generateKey(params); }
  RSAKeyPair generateKey(const RSAKeyParams& params) override {
    note();
    return inner_->generateKey(params);
  }
  SecretBytes deriveKey(BytesView password, const PBKDF2Params& params) override {
    note();
    return inner_->deriveKey(password, params);
  }
  Bytes encrypt(BytesView key, BytesView data, const AESEncryptionParams& params) override {
    note();
    return inner_->encrypt(key, data, params);
  }
  Bytes encrypt(BytesView key, BytesView data, const RSAEncryptionParams& params) override {
    return inner_->encrypt(key, data, params);
  }
  SecretBytes decrypt(BytesView key, BytesView data, const AESEncryptionParams& params) override {
    note();
    return inner_->decrypt(key, data, params);
  }
  SecretBytes decrypt(BytesView key, BytesView data, const RSAEncryptionParams& params) override {
    note();
    return inner_->decrypt(key, data, params);
  }
  Bytes sign(BytesView key, BytesView data, const HMACParams& params) override {
    return inner_->sign(key, data, params);
  }
  Bytes sign(BytesView key, BytesView data, const RSASigningParams& params) override {
    note();
    return inner_->sign(key, data, params);
  }
  bool verify(BytesView key, BytesView signature, BytesView data, const HMACParams& params) override {
    return inner_->verify(key, signature, data, params);
  }
  bool verify(BytesView key, BytesView signature, BytesView data, const RSASigningParams& params) override {
    return inner_->verify(key, signature, data, params);
  }

 private:
  // Runs on the thread that called the operation and before the inner provider is entered, so an
  // operation that throws has still left its thread behind.
  void note() {
    std::lock_guard lock(mutex_);
    last_ = std::this_thread::get_id();
  }

  std::shared_ptr<CryptoProvider> inner_ = makeOpenSSLProvider();
  // Guards last_, which a worker thread may write while the test's thread reads it.
  std::mutex mutex_;
  std::optional<std::thread::id> last_;
};

class CryptoAsync : public ::testing::Test {
 protected:
  ThreadRecordingProvider p;

  /// Whether the last costly operation ran on the thread that awaited it (the event loop).
  bool ranOnLoop() { return p.lastThread() == std::this_thread::get_id(); }
};

TEST_F(CryptoAsync, DeriveKeyRunsInlineOnlyWhenCheap) {
  struct Case {
    std::int64_t iterations;
    bool inlineOnLoop;
  };
  // The limit is inclusive: exactly INLINE_PBKDF2_ITERATIONS stays on the loop, one more leaves
  // it.
  for (const Case c :
       {Case{1, true}, Case{INLINE_PBKDF2_ITERATIONS, true}, Case{INLINE_PBKDF2_ITERATIONS + 1, false}}) {
    SCOPED_TRACE(c.iterations);
    const PBKDF2Params params(c.iterations, Bytes{1, 2, 3});
    // This direct call notes the test's own thread, so it must come before the awaited one;
    // afterwards it would make ranOnLoop true in every case.
    const SecretBytes expected = p.deriveKey(asBytes("password"), params);
    const SecretBytes key = runSync(deriveKeyAsync(p, asBytes("password"), params));
    EXPECT_TRUE(key == expected);
    EXPECT_EQ(ranOnLoop(), c.inlineOnLoop);
  }
}

TEST_F(CryptoAsync, AesRoundTripInlineAndOffLoop) {
  const Bytes key = p.randomBytes(32);
  AESEncryptionParams params;
  params.iv = p.randomBytes(16);
  for (const std::size_t size :
       {std::size_t{0}, INLINE_AES_BYTES - 1, INLINE_AES_BYTES, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const Bytes plain = p.randomBytes(size);
    const Bytes sealed = runSync(encryptAsync(p, key, plain, params));
    // Unlike the PBKDF2 limit this one is exclusive: a plaintext of exactly INLINE_AES_BYTES
    // already goes off the loop.
    EXPECT_EQ(ranOnLoop(), size < INLINE_AES_BYTES);
    // The default 128-bit tag adds 16 bytes.
    EXPECT_EQ(sealed.size(), size + 16);
    EXPECT_EQ(copy(runSync(decryptAsync(p, key, sealed, params))), plain);
    // Decryption is judged by the sealed size, tag included. A plaintext of INLINE_AES_BYTES - 1
    // is encrypted inline, but its sealed form has INLINE_AES_BYTES + 15 bytes and is decrypted
    // off the loop.
    EXPECT_EQ(ranOnLoop(), sealed.size() < INLINE_AES_BYTES);
  }
}

TEST_F(CryptoAsync, FailuresArriveAtTheAwaitingCoroutine) {
  AESEncryptionParams params;
  params.iv = Bytes(16, 1);
  for (const std::size_t size : {std::size_t{100}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    // Whatever thread the provider throws on, the Err has to come out of runSync here with its
    // code intact.
    try {
      (void)runSync(decryptAsync(p, Bytes(32, 0), Bytes(size, 0), params));
      ADD_FAILURE() << "decrypted garbage";
    } catch (const Err& e) {
      EXPECT_TRUE(e.is(ErrorCode::DECRYPTION_FAILED));
      EXPECT_EQ(e.message(), "");
    }
  }
}

TEST_F(CryptoAsync, InputsAreCopiedBeforeTheTaskStarts) {
  // An awaitable starts only when awaited; the caller's buffers are gone by then.
  auto makeTask = [&] {
    Bytes password = {'p', 'w'};
    Bytes salt = {9, 9};
    // The params object is a temporary that dies with this statement, and both buffers die when
    // the lambda returns, so the task must own copies.
    auto task = deriveKeyAsync(p, password, PBKDF2Params(5000, salt));
    // Overwriting the password makes a task that kept only a view derive from zeros, instead of
    // passing by luck on stale bytes.
    std::fill(password.begin(), password.end(), 0);
    return task;
  };
  const SecretBytes key = runSync(makeTask());
  EXPECT_TRUE(key == p.deriveKey(Bytes{'p', 'w'}, PBKDF2Params(5000, Bytes{9, 9})));

  Bytes key32(32, 4);
  Bytes plain(INLINE_AES_BYTES * 2, 6);
  AESEncryptionParams params;
  params.iv = Bytes(16, 2);
  auto encryptTask = encryptAsync(p, key32, plain, params);
  // Computed while the buffers are still intact; the same key, IV and plaintext give the same
  // AES-GCM output, so the two can be compared.
  const Bytes expected = p.encrypt(key32, plain, params);
  key32.assign(32, 0);
  plain.clear();
  plain.shrink_to_fit();
  EXPECT_EQ(runSync(std::move(encryptTask)), expected);
}

TEST_F(CryptoAsync, RsaOperationsRunOffTheLoop) {
  const RSAKeyPair pair = runSync(generateKeyAsync(p, RSAKeyParams{}));
  EXPECT_FALSE(ranOnLoop());
  EXPECT_EQ(pair.publicKey.size(), 294u);

  const Bytes secret(32, 0x3c);
  // RSA encryption is not recorded, so the next check sees only the decryption.
  const Bytes wrapped = p.encrypt(pair.publicKey, secret, RSAEncryptionParams{});
  EXPECT_EQ(copy(runSync(decryptAsync(p, pair.privateKey, wrapped, RSAEncryptionParams{}))), secret);
  EXPECT_FALSE(ranOnLoop());

  const Bytes signature = runSync(signAsync(p, pair.privateKey, secret, RSASigningParams{}));
  EXPECT_FALSE(ranOnLoop());
  EXPECT_TRUE(p.verify(pair.publicKey, signature, secret, RSASigningParams{}));
}

}  // namespace
}  // namespace qv
