// Passwords from outside (imports, synchronised vaults) never crash the strength estimator, and its
// answers hold together: a score from 0 to 4, and weak exactly when short enough and scored below 2.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quorvane/app/password_strength.hpp"
#include "quorvane/encoding/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The estimate takes time quadratic in the length; the audit estimates nothing over 100 code units.
  const std::string_view text(reinterpret_cast<const char*>(data), size < 400 ? size : 400);
  const int score = qv::passwordStrengthScore(text);
  if (score < 0 || score > 4) std::abort();
  const bool weak = qv::isPasswordWeak(text);
  if (weak != (qv::utf16Length(text) <= 100 && score < 2)) std::abort();
  return 0;
}
