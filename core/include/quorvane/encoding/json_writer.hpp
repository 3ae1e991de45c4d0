#pragma once
// A growing output buffer for canonical JSON text, written through raw pointers for speed. Records with a
// hot raw form (item collections) write through it directly instead of building a Json value first.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "quorvane/encoding/bytes.hpp"

namespace qv {

class Json;

/// Canonical JSON output; optionally wipes every buffer it releases (for plaintexts of secrets).
class JsonWriter {
 public:
  /// A writer with room for `reserve` bytes; `secure` wipes released buffers.
  explicit JsonWriter(std::size_t reserve = 256, bool secure = false);
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  /// Appends bytes as they are.
  void raw(std::string_view s) {
    char* p = ensure(s.size());
    std::memcpy(p, s.data(), s.size());
    size_ += s.size();
  }
  /// Appends one byte.
  void raw(char c) {
    *ensure(1) = c;
    ++size_;
  }
  /// Appends n bytes that the caller writes at once through the returned pointer.
  [[nodiscard]] char* extend(std::size_t n) {
    char* p = ensure(n);
    size_ += n;
    return p;
  }
  /// Appends a quoted text with the canonical escapes (invalid UTF-8 becomes U+FFFD).
  void quoted(std::string_view text);
  /// Appends a number as JavaScript writes it in JSON.
  void number(double value);
  /// Appends `"key":`.
  void key(std::string_view k) {
    quoted(k);
    raw(':');
  }
  /// Appends any JSON value.
  void value(const Json& v);

  /// The text written so far.
  [[nodiscard]] std::string_view view() const noexcept { return {data_, size_}; }
  /// The bytes written so far.
  [[nodiscard]] BytesView bytes() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(data_), size_};
  }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  /// The text as a string (a copy).
  [[nodiscard]] std::string str() const { return std::string(data_, size_); }

 private:
  char* ensure(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_ + size_;
  }
  void grow(std::size_t n);
  // Appends `"k":`, preceded by a comma unless it is the object's first member.
  void memberKey(const std::string& k, bool first);
  // quoted() for a text held in a string (whose buffer may be read in whole 16-byte blocks).
  void quotedString(const std::string& s);
  // quoted() for texts that are long or need escapes.
  void quotedEscaping(std::string_view text);
  // The part of the buffer that writing may have touched: the text and a few bytes behind it.
  [[nodiscard]] std::size_t touched() const noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool secure_ = false;
};

}  // namespace qv
