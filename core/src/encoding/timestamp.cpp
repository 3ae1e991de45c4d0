/*
 * Converts between ISO 8601 text and milliseconds since the Unix epoch, within a fixed range on
 * both sides of it. Parsing reads the fields from left to right with a shared position, checks
 * their ranges only after the whole text has been consumed, and then turns them into a UTC
 * instant. Formatting goes the other way, splitting the count into a day number and the time
 * within that day. Input that cannot be read gives a default Timestamp, not an exception.
 */
#include "quorvane/encoding/timestamp.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace qv {
namespace {

bool isLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be known to be 1 to 12, since it indexes the table directly.
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly n decimal digits at pos.
bool digits(std::string_view s, std::size_t& pos, int n, std::int64_t& out) {
  if (pos + static_cast<std::size_t>(n) > s.size()) return false;
  std::int64_t v = 0;
  for (int i = 0; i < n; ++i) {
    char c = s[pos + static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // The position and the output change only on success, so a failed read leaves both untouched.
  pos += static_cast<std::size_t>(n);
  out = v;
  return true;
}

// Offset of local time from UTC at a given UTC instant, in milliseconds.
std::int64_t localOffsetMillis(std::int64_t utcMillis) {
  std::time_t t = static_cast<std::time_t>(utcMillis / 1000);
  std::tm local{};
  // Where the local time cannot be worked out, local time is treated as UTC.
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
}

}  // namespace

Timestamp Timestamp::now() {
  using namespace std::chrono;
  return Timestamp(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

Timestamp Timestamp::fromMillis(double millis) {
  // The range test comes before the cast, because converting NaN or an oversized double to an
  // integer is undefined. Fractions are then cut toward zero: -1.5 becomes -1.
  if (!std::isfinite(millis) || std::fabs(millis) > static_cast<double>(kMaxTimestampMillis)) return {};
  return Timestamp(static_cast<std::int64_t>(std::trunc(millis)));
}

// Accepts the ISO 8601 forms JavaScript's Date reads: YYYY, YYYY-MM, YYYY-MM-DD, ±YYYYYY years, then
// optionally THH:MM, :SS, .fraction, and Z or ±HH:MM. Date-only forms are UTC; date-times without an
// offset are local time.
Timestamp Timestamp::parse(std::string_view s) {
  std::size_t pos = 0;
  std::int64_t year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, millis = 0;
  if (s.empty()) return {};
  if (s[0] == '+' || s[0] == '-') {
    bool neg = s[0] == '-';
    ++pos;
    if (!digits(s, pos, 6, year)) return {};
    if (neg) {
      // Year zero has no negative form, so -000000 is refused.
      if (year == 0) return {};
      year = -year;
    }
  } else if (!digits(s, pos, 4, year)) {
    return {};
  }
  bool dateOnly = true;
  if (pos < s.size() && s[pos] == '-') {
    ++pos;
    if (!digits(s, pos, 2, month)) return {};
    if (pos < s.size() && s[pos] == '-') {
      ++pos;
      if (!digits(s, pos, 2, day)) return {};
    }
  }
  bool hasOffset = false;
  std::int64_t offsetMinutes = 0;
  if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't')) {
    dateOnly = false;
    ++pos;
    if (!digits(s, pos, 2, hour)) return {};
    if (pos >= s.size() || s[pos] != ':') return {};
    ++pos;
    if (!digits(s, pos, 2, minute)) return {};
    if (pos < s.size() && s[pos] == ':') {
      ++pos;
      if (!digits(s, pos, 2, second)) return {};
      if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        std::size_t start = pos;
        std::int64_t frac = 0;
        int n = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          // Digits past the third are consumed but dropped, so a long fraction cannot overflow:
          // .123456 gives 123. Shorter ones are scaled up below: .5 gives 5, then 500.
          if (n < 3) frac = frac * 10 + (s[pos] - '0');
          ++n;
          ++pos;
        }
        if (pos == start) return {};
        for (int i = n; i < 3; ++i) frac *= 10;
        millis = frac;
      }
    }
    if (pos < s.size()) {
      if (s[pos] == 'Z' || s[pos] == 'z') {
        hasOffset = true;
        ++pos;
      } else if (s[pos] == '+' || s[pos] == '-') {
        int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        std::int64_t oh = 0, om = 0;
        if (!digits(s, pos, 2, oh)) return {};
        // The colon is optional, so +05:30 and +0530 read alike.
        if (pos < s.size() && s[pos] == ':') ++pos;
        if (!digits(s, pos, 2, om)) return {};
        if (oh > 23 || om > 59) return {};
        hasOffset = true;
        offsetMinutes = sign * (oh * 60 + om);
      }
    }
  }
  // Leftover text fails the whole parse. This includes an offset after a bare date, since offsets
  // are read only after a time.
  if (pos != s.size()) return {};
  // The order matters: the month is checked before daysInMonth uses it.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, static_cast<unsigned>(month))) return {};
  if (hour > 24 || minute > 59 || second > 59) return {};
  // Hour 24 is allowed only as exact midnight, and the sum below carries it into the next day.
  if (hour == 24 && (minute != 0 || second != 0 || millis != 0)) return {};
  std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  std::int64_t t = ((days * 24 + hour) * 60 + minute) * 60'000 + second * 1000 + millis;
  if (hasOffset) {
    // A positive offset means local time is ahead of UTC, so it is subtracted: 12:00+02:00 is
    // 10:00 UTC.
    t -= offsetMinutes * 60'000;
  } else if (!dateOnly) {
    // Local time: correct by the offset in force at that moment (twice, to settle across a change).
    std::int64_t guess = t - localOffsetMillis(t);
    // The offset is looked up again at the guessed instant and taken from the original t, not from
    // the guess, so it is applied once.
    t = t - localOffsetMillis(guess);
  }
  if (t > kMaxTimestampMillis || t < -kMaxTimestampMillis) return {};
  return Timestamp(t);
}

std::string Timestamp::toISOString() const {
  if (!valid_) return {};
  std::int64_t ms = millis_;
  // Rounds the day toward minus infinity so that the remainder is never negative. For -1 ms the
  // day is -1 and the remainder 86,399,999, which prints as 23:59:59.999 on 1969-12-31.
  std::int64_t days = ms >= 0 ? ms / 86'400'000 : -((-ms + 86'399'999) / 86'400'000);
  std::int64_t rem = ms - days * 86'400'000;
  const CivilDate c = civilFromDays(days);
  char buf[96];
  int h = static_cast<int>(rem / 3'600'000), mi = static_cast<int>(rem / 60'000 % 60),
      se = static_cast<int>(rem / 1000 % 60), mil = static_cast<int>(rem % 1000);
  // Years outside 0 to 9999 get a sign and six digits, the extended form that parse reads back.
  if (c.year >= 0 && c.year <= 9999) {
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<long long>(c.year), c.month, c.day, h,
                  mi, se, mil);
  } else {
    std::snprintf(buf, sizeof buf, "%c%06lld-%02u-%02uT%02d:%02d:%02d.%03dZ", c.year < 0 ? '-' : '+',
                  static_cast<long long>(c.year < 0 ? -c.year : c.year), c.month, c.day, h, mi, se, mil);
  }
  return buf;
}

}  // namespace qv
