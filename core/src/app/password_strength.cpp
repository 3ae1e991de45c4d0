/*
 * Rates a password by converting its UTF-8 to UTF-16 code units, estimating the guesses against
 * the current year and mapping them to a score from 0 to 4. The weakness test builds on that score
 * but answers overlong passwords by length alone. The year is cached in two atomics that callers
 * share without a lock.
 */
#include "quorvane/app/password_strength.hpp"

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>

#include "quorvane/app/audit.hpp"
#include "quorvane/encoding/text.hpp"
#include "strength_estimate.hpp"

namespace qv {
namespace {

// The password as UTF-16 code units; a byte that starts no well-formed UTF-8 sequence reads as U+FFFD.
std::u16string toUtf16(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const std::size_t length = utf8SequenceLength(p, end);
    char32_t cp = 0xFFFD;
    switch (length) {
      case 1:
        cp = p[0];
        break;
      case 2:
        cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        break;
      case 3:
        cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        break;
      case 4:
        cp = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        break;
      default:
        break;
    }
    p += length == 0 ? 1 : length;
    // Code points past U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives
    // 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
  return units;
}

// The current year in local time, against which years and dates in passwords are judged. Read again
// once an hour has passed.
int currentYear() {
  static std::atomic<std::int64_t> cachedHour{-1};
  static std::atomic<int> cachedYear{0};
  const std::time_t now = std::time(nullptr);
  const std::int64_t hour = static_cast<std::int64_t>(now) / 3600;
  if (cachedHour.load(std::memory_order_acquire) == hour) return cachedYear.load(std::memory_order_relaxed);
  std::tm local{};
  localtime_r(&now, &local);
  const int year = local.tm_year + 1900;
  // The year goes in before the hour: a thread whose acquire load sees the new hour then also sees
  // its year.
  cachedYear.store(year, std::memory_order_relaxed);
  cachedHour.store(hour, std::memory_order_release);
  return year;
}

}  // namespace

int passwordStrengthScore(std::string_view password) {
  const std::u16string units = toUtf16(password);
  return strength::guessesToScore(strength::estimateGuesses(units, currentYear()));
}

bool isPasswordWeak(std::string_view password) {
  // Past the limit the estimator is not run, and the password counts as not weak.
  if (utf16Length(password) > AUDIT_MAX_ESTIMATED_LENGTH) return false;
  return passwordStrengthScore(password) < 2;
}

}  // namespace qv
