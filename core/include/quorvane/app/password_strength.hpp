#pragma once
// Password strength as the audit and the views judge it (zxcvbn 4.4.2's estimate).

#include <string_view>

namespace qv {

/// Whether a password is weak: at most 100 characters and a strength score below 2 (0 to 4).
[[nodiscard]] bool isPasswordWeak(std::string_view password);
/// The strength score (0 to 4) of a password, from the estimated number of guesses needed.
[[nodiscard]] int passwordStrengthScore(std::string_view password);

}  // namespace qv
