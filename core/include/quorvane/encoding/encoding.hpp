#pragma once
// Byte and text encodings: base64 (both alphabets), hexadecimal, UTF-8, counters and concatenation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/encoding/base32.hpp"
#include "quorvane/encoding/bytes.hpp"

namespace qv {

/// Base64 of bytes: URL-safe without padding by default, else the standard alphabet with padding.
[[nodiscard]] std::string bytesToBase64(BytesView bytes, bool urlSafe = true);
/// The length of `bytesToBase64` of n bytes.
[[nodiscard]] std::size_t base64Size(std::size_t n, bool urlSafe = true) noexcept;
/// Writes `bytesToBase64(bytes, urlSafe)` to `out`, which has room for base64Size(bytes.size(), urlSafe) chars.
void bytesToBase64Into(BytesView bytes, char* out, bool urlSafe = true) noexcept;
/// Decodes base64 in either alphabet, padding optional; never fails (unknown characters count as 0).
[[nodiscard]] Bytes base64ToBytes(std::string_view text);
/// UTF-8 bytes of a text.
[[nodiscard]] Bytes stringToBytes(std::string_view text);
/// Text of UTF-8 bytes: invalid sequences become U+FFFD and a leading byte-order mark is dropped.
[[nodiscard]] std::string bytesToString(BytesView bytes);
/// UTF-8 then URL-safe base64.
[[nodiscard]] std::string stringToBase64(std::string_view text);
/// Base64 decoding then UTF-8.
[[nodiscard]] std::string base64ToString(std::string_view text);
/// Two lower-case hexadecimal digits per byte.
[[nodiscard]] std::string bytesToHex(BytesView bytes);
/// One byte per pair of hexadecimal digits from the left; non-digits count as 0, an odd last digit is dropped.
[[nodiscard]] Bytes hexToBytes(std::string_view text);
/// Strict hexadecimal decoding for outside input; nothing for odd length or a non-digit.
[[nodiscard]] std::optional<Bytes> parseHex(std::string_view text);
/// A number below 2^53 as 8 big-endian bytes; ENCODING_ERROR for other numbers.
[[nodiscard]] Bytes numToBytes(double num);
/// The big-endian value of up to 8 bytes; ENCODING_ERROR when it is 2^53 or more.
[[nodiscard]] std::uint64_t bytesToNum(BytesView bytes);
/// The byte strings in order; with a delimiter, exactly one between each two.
[[nodiscard]] Bytes concatBytes(const std::vector<BytesView>& parts, std::optional<std::uint8_t> delimiter = {});
/// Same length and same bytes (not constant-time).
[[nodiscard]] bool equalBytes(BytesView a, BytesView b) noexcept;
/// True when the text is well-formed UTF-8.
[[nodiscard]] bool isValidUtf8(std::string_view text) noexcept;
/// The text with every invalid UTF-8 sequence replaced by U+FFFD.
[[nodiscard]] std::string toValidUtf8(std::string_view text);

}  // namespace qv
