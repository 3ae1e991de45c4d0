#pragma once
// Byte strings: plain `Bytes` for public data and `SecretBytes` for keys and other secrets.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// A plain byte string (ciphertext, public keys, salts, ...).
using Bytes = std::vector<std::uint8_t>;
/// A read-only view of bytes, from either byte type.
using BytesView = std::span<const std::uint8_t>;

/// Overwrites memory so that the compiler cannot elide the write.
void secureWipe(void* data, std::size_t size) noexcept;

/// Bytes of a text, without copying.
inline BytesView asBytes(std::string_view s) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

/// A byte string that holds a secret: wiped when it is destroyed, cleared or reassigned, compared in
/// constant time, and with no conversion to text, so that it cannot be printed or serialised by accident.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : data_(size) {}
  explicit SecretBytes(BytesView bytes) : data_(bytes.begin(), bytes.end()) {}
  SecretBytes(std::initializer_list<std::uint8_t> bytes) : data_(bytes) {}
  /// Takes over a plain buffer and wipes the source.
  static SecretBytes adopt(Bytes&& bytes);
  SecretBytes(const SecretBytes& other) : data_(other.data_) {}
  SecretBytes(SecretBytes&& other) noexcept : data_(std::move(other.data_)) {}
  SecretBytes& operator=(const SecretBytes& other);
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  ~SecretBytes() { wipe(); }

  /// Wipes the bytes and leaves an empty string.
  void wipe() noexcept;
  void resize(std::size_t size);

  [[nodiscard]] std::size_t size() const noexcept { return data_.size(); }
  [[nodiscard]] bool empty() const noexcept { return data_.empty(); }
  [[nodiscard]] std::uint8_t* data() noexcept { return data_.data(); }
  [[nodiscard]] const std::uint8_t* data() const noexcept { return data_.data(); }
  [[nodiscard]] BytesView view() const noexcept { return {data_.data(), data_.size()}; }
  operator BytesView() const noexcept { return view(); }  // NOLINT: reading a secret needs no ceremony
  std::uint8_t& operator[](std::size_t i) noexcept { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const noexcept { return data_[i]; }
  auto begin() const noexcept { return data_.begin(); }
  auto end() const noexcept { return data_.end(); }

  /// Constant-time equality (the time depends only on the lengths).
  friend bool operator==(const SecretBytes& a, const SecretBytes& b) noexcept;

 private:
  std::vector<std::uint8_t> data_;
};

namespace detail {
/// Called with every buffer a SecretBytes has just wiped, before it is released (tests use it to prove wiping).
using WipeObserver = void (*)(const std::uint8_t* data, std::size_t size);
void setWipeObserver(WipeObserver observer) noexcept;
}  // namespace detail

/// Constant-time comparison of two equally long byte strings; different lengths compare unequal.
[[nodiscard]] bool constantTimeEqual(BytesView a, BytesView b) noexcept;

}  // namespace qv
