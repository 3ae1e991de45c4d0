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

}  // namespace qv
