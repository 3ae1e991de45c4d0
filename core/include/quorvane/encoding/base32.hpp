#pragma once
// RFC 4648 base32 without padding (one-time-password secrets).

#include <string>
#include <string_view>

#include "quorvane/encoding/bytes.hpp"

namespace qv {

/// Base32 of bytes, no padding; a final partial group is filled with zero bits.
[[nodiscard]] std::string bytesToBase32(BytesView bytes);
/// Decodes base32 (any case); a character outside the alphabet fails with ENCODING_ERROR
/// "Invalid Base32 character found: " and the upper-case character. Left-over bits are dropped.
[[nodiscard]] Bytes base32ToBytes(std::string_view text);

}  // namespace qv
