#include "quorvane/app/password_strength.hpp"

#include <zxcvbn.h>

#include <cmath>
#include <string>

#include "quorvane/app/audit.hpp"
#include "quorvane/encoding/text.hpp"

namespace qv {

int passwordStrengthScore(std::string_view password) {
  // The estimator reads a C string; a password with a NUL byte is estimated up to it, which can only
  // make it look weaker than it is.
  const std::string text(password);
  const double bits = ZxcvbnMatch(text.c_str(), nullptr, nullptr);
  // The estimate is log2 of the guesses an attacker needs; the score bands are the usual ones for
  // guesses: below 10^3, 10^6, 10^8 and 10^10 (each with a margin of 5 guesses).
  const double guesses = std::exp2(bits);
  if (guesses < 1e3 + 5) return 0;
  if (guesses < 1e6 + 5) return 1;
  if (guesses < 1e8 + 5) return 2;
  if (guesses < 1e10 + 5) return 3;
  return 4;
}

bool isPasswordWeak(std::string_view password) {
  if (utf16Length(password) > AUDIT_MAX_ESTIMATED_LENGTH) return false;
  return passwordStrengthScore(password) < 2;
}

}  // namespace qv
