#pragma once
// Private bridge between simdjson's parsed documents and Json values, for readers that walk a parsed
// document themselves (the item collection reader) and hand unusual parts to the generic record reader.
// Parsed texts may be plaintexts of secrets: every parse here wipes what it leaves in the parser's
// buffers (its padded copy of the text and the used part of the string buffer) when it is done with.

#include <simdjson.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "quorvane/encoding/json.hpp"

namespace qv {

/// `unmarshal` without copying the text first: the text is parsed where it is (it grows by a padding for
/// the parse). For large texts the caller owns anyway and needs no more, such as a response body: once it
/// parsed, the text is wiped and emptied before the value is built (a failed parse gives it back as it was).
[[nodiscard]] Json unmarshalInPlace(std::string& text);

}  // namespace qv

namespace qv::detail {

/// The Json value of one element of a parsed document, exactly as `unmarshal` builds it (member order,
/// repeated keys, numbers).
[[nodiscard]] Json jsonFromElement(simdjson::dom::element element);

/// Bytes at the start of the document's string buffer that the last successful parse wrote: up to the
/// end of its last string (found through the tape, which stores the strings in order) and a padding.
[[nodiscard]] std::size_t usedStringBytes(const simdjson::dom::document& doc) noexcept;

/// A reusable buffer for the padded copy of a text that simdjson reads.
struct PaddedText {
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
  /// Copies the text and zeroes the padding behind it, growing as needed.
  void assign(std::string_view text);
  /// Wipes and frees the buffer.
  void release() noexcept;
};

/// One parse with the parser; the destructor wipes the used part of the parser's string buffer and of
/// the padded copy (when the parse made one).
class WipedParse {
 public:
  /// Parses a copy of the text made in `copy`.
  WipedParse(simdjson::dom::parser& parser, PaddedText& copy, std::string_view text);
  /// Parses `size` bytes in place; SIMDJSON_PADDING readable bytes must follow them. The caller wipes
  /// the text itself.
  WipedParse(simdjson::dom::parser& parser, const char* padded, std::size_t size);
  ~WipedParse();
  WipedParse(const WipedParse&) = delete;
  WipedParse& operator=(const WipedParse&) = delete;

  /// The parse's outcome.
  [[nodiscard]] simdjson::error_code error() const noexcept { return error_; }
  /// The root element (valid while `error()` is SUCCESS).
  [[nodiscard]] simdjson::dom::element root() const noexcept { return root_; }
  /// Wipes the parser's string buffer now (the destructor then has nothing left to do).
  void wipe() noexcept;

 private:
  simdjson::dom::parser& parser_;
  PaddedText* copy_ = nullptr;
  std::size_t size_;
  simdjson::error_code error_ = simdjson::UNINITIALIZED;
  simdjson::dom::element root_;
  bool wiped_ = false;
};

}  // namespace qv::detail
