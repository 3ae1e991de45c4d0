#pragma once
// PBKDF2 with HMAC-SHA-256, iterated from the key's precomputed inner and outer hash states.

#include <cstdint>
#include <span>

#include "quorvane/encoding/bytes.hpp"

namespace qv::detail {

/// Fills `out` with PBKDF2-HMAC-SHA-256 of the password and salt after `iterations` rounds (at least
/// one): the same bytes as the generic derivation, in a bit over half its time. Each round is two
/// SHA-256 blocks run from the states the key leaves after its padded block, with no per-round set-up.
void pbkdf2Sha256(BytesView password, BytesView salt, std::uint32_t iterations, std::span<std::uint8_t> out);

}  // namespace qv::detail
