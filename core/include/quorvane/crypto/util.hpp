#pragma once
// Random identifiers, random strings and numbers from the secure generator, and the account
// identifier derived from an e-mail address.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

/// The character classes a generated password is made of.
struct CharacterClasses {
  /// "0123456789"
  std::string_view numbers;
  /// "a" to "z"
  std::string_view lower;
  /// "A" to "Z"
  std::string_view upper;
  /// 32 ASCII punctuation characters, in their fixed order.
  std::string_view other;
};

/// The predefined character sets, each a concatenation of character classes.
struct CharacterSets {
  /// numbers, upper, lower, other (94 characters)
  std::string_view full;
  /// numbers, upper, lower (62 characters)
  std::string_view alphanum;
  /// lower, upper (52 characters)
  std::string_view alpha;
  /// numbers (10 characters)
  std::string_view num;
  /// numbers, then "abcdef" (16 characters)
  std::string_view hexa;
};

/// The character classes.
inline constexpr CharacterClasses chars{
    "0123456789",
    "abcdefghijklmnopqrstuvwxyz",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "/+()%\"=&-!:'*#?;,_.@`~$^[{]}\\|<>",
};

/// The predefined character sets.
inline constexpr CharacterSets charSets{
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz/+()%\"=&-!:'*#?;,_.@`~$^[{]}\\|<>",
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "0123456789",
    "0123456789abcdef",
};

/// A random version-4 UUID in lower-case 8-4-4-4-12 form (the identifier of every record).
[[nodiscard]] std::string uuid();
/// The version-4 UUID text of 16 random bytes (`uuid` with the bytes drawn elsewhere); the version and
/// variant bits are set here. The one formatter of record, item and log ids.
[[nodiscard]] std::string uuidFromBytes(std::span<const std::uint8_t, 16> random);
/// `length` characters drawn without bias from `charset` (its characters are UTF-8 code points; at
/// most 256 of them). Fails with a plain failure for an empty set when characters are asked for.
[[nodiscard]] std::string randomString(std::size_t length = 32, std::string_view charset = charSets.full);
/// A uniform integer in [min, max], both included. Fails when max < min or the range needs more
/// than 53 bits.
[[nodiscard]] std::int64_t randomNumber(std::int64_t min = 0, std::int64_t max = 10);
/// The identifier of an account's authentication record: the lower-case hexadecimal SHA-1 of the
/// address, trimmed and in lower case. An absent address is passed as the empty text.
[[nodiscard]] std::string getIdFromEmail(std::string_view email);
/// A UUID-shaped identifier from a fast generator that is not cryptographically secure (log entries).
[[nodiscard]] std::string unsafeUUID();

}  // namespace qv
