#pragma once
// The SRP-6a login exchange: groups, the state record, and the client and server halves.
//
// H(...) is SHA-256 over the concatenated integer-to-bytes forms of its arguments (big-endian, no
// leading zero bytes, nothing padded to the length of N), read back as an integer.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "quorvane/crypto/bigint.hpp"
#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/serializable.hpp"
#include "quorvane/encoding/timestamp.hpp"

namespace qv {

/// The state of one SRP exchange; the server keeps it between the two steps of a login.
class SRPSession : public Serializable {
  QV_RECORD("srpsession")
 public:
  /// The server's flow identifier.
  std::string id;
  /// When the exchange started.
  Timestamp created = Timestamp::now();
  /// Failed proofs in this flow.
  std::int64_t failedAttempts = 0;
  /// Whether the login asks for administrator rights.
  bool asAdmin = false;
  /// The client's secret, derived from the password.
  std::optional<BigInt> x;
  /// The verifier g^x mod N.
  std::optional<BigInt> v;
  /// The client's ephemeral secret.
  std::optional<BigInt> a;
  /// The client's public value g^a mod N.
  std::optional<BigInt> A;
  /// The server's ephemeral secret.
  std::optional<BigInt> b;
  /// The server's public value (k·v + g^b) mod N.
  std::optional<BigInt> B;
  /// The session key H(S).
  std::optional<BigInt> K;
  /// The client's proof H(A, B, K).
  std::optional<BigInt> M1;
  /// The server's proof H(A, M1, K).
  std::optional<BigInt> M2;

  static FieldTable makeFields();
};

namespace srp {

/// The group length both halves use unless told otherwise.
inline constexpr int kDefaultGroupLength = 4096;

/// One group: a safe prime N of `length` bits, the generator g and the multiplier k = H(N, g).
struct Group {
  /// Bit length of N.
  int length;
  /// The safe prime (an RFC 3526 MODP prime).
  BigInt N;
  /// The generator.
  BigInt g;
  /// The multiplier H(N, g).
  BigInt k;
};

/// The group of 3072, 4096, 6144 or 8192 bits; any other length fails with "invalid group length".
[[nodiscard]] const Group& group(int length);

/// H over the values in order.
[[nodiscard]] BigInt hash(std::initializer_list<BigInt> values);

/// The client half of the exchange.
class Client {
 public:
  /// A client over an earlier state (or a new one) in the group of `length` bits.
  explicit Client(SRPSession state = {}, int length = kDefaultGroupLength);

  /// Takes the password-derived secret x and draws the ephemeral secret a: v = g^x, A = g^a (mod N).
  void initialize(BytesView x);
  /// Takes the server's B and computes K, M1 and M2. Fails with "not initialized" before `initialize`
  /// and with "Invalid B value" when B ≡ 0 (mod N); nothing changes then.
  void setB(BytesView B);

  /// The verifier, once initialised.
  [[nodiscard]] std::optional<Bytes> v() const;
  /// The public value A, once initialised.
  [[nodiscard]] std::optional<Bytes> A() const;
  /// The session key, once B is known.
  [[nodiscard]] std::optional<SecretBytes> K() const;
  /// The client's proof, once B is known.
  [[nodiscard]] std::optional<Bytes> M1() const;
  /// The proof expected from the server, once B is known.
  [[nodiscard]] std::optional<Bytes> M2() const;

  /// The state of the exchange.
  [[nodiscard]] const SRPSession& state() const noexcept { return state_; }

 private:
  const Group* group_;
  SRPSession state_;
};

/// The server half of the exchange.
class Server {
 public:
  /// A server over an earlier state (or a new one) in the group of `length` bits.
  explicit Server(SRPSession state = {}, int length = kDefaultGroupLength);

  /// Takes the stored verifier v and draws the ephemeral secret b: B = (k·v + g^b) mod N.
  void initialize(BytesView v);
  /// Takes the client's A and computes K, M1 and M2. Fails with "not initialized" before `initialize`
  /// and with "Invalid A value" when A ≡ 0 (mod N); nothing changes then.
  void setA(BytesView A);

  /// The public value B, once initialised.
  [[nodiscard]] std::optional<Bytes> B() const;
  /// The session key, once A is known.
  [[nodiscard]] std::optional<SecretBytes> K() const;
  /// The proof expected from the client, once A is known.
  [[nodiscard]] std::optional<Bytes> M1() const;
  /// The server's proof, once A is known.
  [[nodiscard]] std::optional<Bytes> M2() const;

  /// The state of the exchange (kept by the server between the two steps).
  [[nodiscard]] const SRPSession& state() const noexcept { return state_; }

 private:
  const Group* group_;
  SRPSession state_;
};

}  // namespace srp
}  // namespace qv
