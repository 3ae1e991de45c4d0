#pragma once
// Points in time with millisecond precision, as records store them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

/// Milliseconds since 1970-01-01T00:00:00Z, or invalid (an unreadable date).
class Timestamp {
 public:
  /// An invalid timestamp.
  constexpr Timestamp() = default;
  constexpr explicit Timestamp(std::int64_t millis) : millis_(millis), valid_(true) {}

  /// The current time of the system clock.
  [[nodiscard]] static Timestamp now();
  /// Reads an ISO 8601 date or date-time; an unreadable text gives an invalid timestamp.
  [[nodiscard]] static Timestamp parse(std::string_view text);
  /// A timestamp from a count of milliseconds (fractions are dropped; non-finite gives invalid).
  [[nodiscard]] static Timestamp fromMillis(double millis);

  [[nodiscard]] constexpr bool valid() const { return valid_; }
  /// Milliseconds since the epoch; 0 for an invalid timestamp.
  [[nodiscard]] constexpr std::int64_t millis() const { return valid_ ? millis_ : 0; }
  /// YYYY-MM-DDTHH:MM:SS.sssZ; an empty text for an invalid timestamp.
  [[nodiscard]] std::string toISOString() const;

  friend constexpr bool operator==(const Timestamp& a, const Timestamp& b) {
    return a.valid_ == b.valid_ && (!a.valid_ || a.millis_ == b.millis_);
  }
  friend constexpr bool operator<(const Timestamp& a, const Timestamp& b) { return a.millis() < b.millis(); }

 private:
  std::int64_t millis_ = 0;
  bool valid_ = false;
};

/// Largest magnitude of a valid timestamp (±100,000,000 days around the epoch).
inline constexpr std::int64_t kMaxTimestampMillis = 8'640'000'000'000'000;

/// A day of the proleptic Gregorian calendar.
struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};

/// The calendar day `days` days after 1970-01-01 (before it when negative), by 400-year eras (Howard
/// Hinnant's algorithm). The one civil-date routine of timestamps and every writer of their texts.
[[nodiscard]] constexpr CivilDate civilFromDays(std::int64_t days) noexcept {
  const std::int64_t z = days + 719'468;
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const auto doe = static_cast<unsigned>(z - era * 146'097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

/// Days from 1970-01-01 to a calendar day (the inverse of `civilFromDays`).
[[nodiscard]] constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) noexcept {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

}  // namespace qv
