#pragma once
// Non-negative integers of arbitrary size, for the SRP login exchange.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quorvane/encoding/bytes.hpp"
#include "quorvane/encoding/codec.hpp"

namespace qv {

/// An immutable non-negative integer of arbitrary size. Its memory is wiped when it is destroyed, so it
/// may hold secrets (SRP exponents and premaster values).
class BigInt {
 public:
  /// Most decimal digits `fromDecimal` accepts (about 33,000 bits, far above any SRP value).
  static constexpr std::size_t kMaxDecimalDigits = 10000;
  /// Most bytes `fromBytes` accepts.
  static constexpr std::size_t kMaxBytes = 1 << 20;

  /// Zero.
  BigInt() noexcept;
  /// A small value.
  explicit BigInt(std::uint64_t value);
  BigInt(const BigInt& other);
  BigInt(BigInt&& other) noexcept;
  BigInt& operator=(const BigInt& other);
  BigInt& operator=(BigInt&& other) noexcept;
  ~BigInt();

  /// The big-endian unsigned value of the bytes; the empty string is 0. ENCODING_ERROR above `kMaxBytes`.
  [[nodiscard]] static BigInt fromBytes(BytesView bytes);
  /// Strict decimal text: one or more ASCII digits and nothing else, at most `kMaxDecimalDigits`;
  /// anything else fails with ENCODING_ERROR.
  [[nodiscard]] static BigInt fromDecimal(std::string_view text);
  /// Strict hexadecimal text (digits of either case, nothing else); ENCODING_ERROR otherwise.
  [[nodiscard]] static BigInt fromHex(std::string_view text);

  /// Big-endian bytes without leading zero bytes; zero is the single byte 0x00.
  [[nodiscard]] Bytes toBytes() const;
  /// `toBytes` for a value that is a secret.
  [[nodiscard]] SecretBytes toSecretBytes() const;
  /// Decimal digits without leading zeros ("0" for zero).
  [[nodiscard]] std::string toDecimal() const;

  /// True for zero.
  [[nodiscard]] bool isZero() const noexcept;
  /// The number of significant bits (0 for zero).
  [[nodiscard]] std::size_t bitLength() const noexcept;

  /// this + other.
  [[nodiscard]] BigInt add(const BigInt& other) const;
  /// this × other.
  [[nodiscard]] BigInt mul(const BigInt& other) const;
  /// this mod m (m must not be zero).
  [[nodiscard]] BigInt mod(const BigInt& m) const;
  /// (this + other) mod m.
  [[nodiscard]] BigInt modAdd(const BigInt& other, const BigInt& m) const;
  /// (this − other) mod m, always in 0 … m − 1.
  [[nodiscard]] BigInt modSub(const BigInt& other, const BigInt& m) const;
  /// (this × other) mod m.
  [[nodiscard]] BigInt modMul(const BigInt& other, const BigInt& m) const;
  /// this^exponent mod m. With an odd modulus the time does not depend on the exponent's value, so
  /// the exponent may be secret.
  [[nodiscard]] BigInt modExp(const BigInt& exponent, const BigInt& m) const;

  /// Orders by value.
  [[nodiscard]] std::strong_ordering compare(const BigInt& other) const noexcept;
  friend bool operator==(const BigInt& a, const BigInt& b) noexcept { return a.compare(b) == 0; }
  friend std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) noexcept { return a.compare(b); }

 private:
  struct Impl;
  explicit BigInt(std::unique_ptr<Impl> impl) noexcept;
  // Null stands for zero (a default-constructed or moved-from value).
  std::unique_ptr<Impl> impl_;
};

/// AsBigInteger: the integer as a text of decimal digits; reads only such a text.
template <>
struct Codec<BigInt> {
  static std::optional<Json> encode(const BigInt& v, std::string_view);
  static void decode(Json&& raw, BigInt& out);
};

}  // namespace qv
