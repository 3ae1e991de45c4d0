/*
 * Checks Timestamp as a count of milliseconds since 1970 that is read from ISO text and written
 * back in one normal form. Text that is not a real date gives an invalid value, not an exception.
 * The last test changes the time zone of the process, because a time without an offset is read as
 * local time.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "quorvane/encoding/timestamp.hpp"

namespace {

using qv::Timestamp;

TEST(Timestamp, IsoTextBothWays) {
  struct Case {
    const char* in;
    std::int64_t millis;
    // Output is always UTC with three decimals: 00:13:20+02:00 on the 15th becomes 22:13:20Z on
    // the 14th, and .123456 is cut to .123. A date alone means midnight UTC.
    const char* out;
  } cases[] = {
      {"1970-01-01T00:00:00.000Z", 0, "1970-01-01T00:00:00.000Z"},
      {"2023-11-14T22:13:20.000Z", 1700000000000, "2023-11-14T22:13:20.000Z"},
      {"2023-11-14T22:13:20Z", 1700000000000, "2023-11-14T22:13:20.000Z"},
      {"2023-11-14T22:13:20.5Z", 1700000000500, "2023-11-14T22:13:20.500Z"},
      {"2023-11-14T22:13:20.123456Z", 1700000000123, "2023-11-14T22:13:20.123Z"},
      {"2023-11-15T00:13:20.000+02:00", 1700000000000, "2023-11-14T22:13:20.000Z"},
      {"2023-11-14", 1699920000000, "2023-11-14T00:00:00.000Z"},
      {"1969-12-31T23:59:59.999Z", -1, "1969-12-31T23:59:59.999Z"},
      {"2000-02-29T12:00:00.000Z", 951825600000, "2000-02-29T12:00:00.000Z"},
      {"+275760-09-13T00:00:00.000Z", 8640000000000000, "+275760-09-13T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    Timestamp t = Timestamp::parse(c.in);
    ASSERT_TRUE(t.valid()) << c.in;
    EXPECT_EQ(t.millis(), c.millis) << c.in;
    EXPECT_EQ(t.toISOString(), c.out) << c.in;
  }
}

TEST(Timestamp, UnreadableTextIsInvalid) {
  for (const char* bad : {"", "yesterday", "2023-13-01", "2023-02-29", "2023-11-14T25:00Z", "2023-11-14T22:13:20.Z",
                          "2023-11-14 22:13", "+275760-09-13T00:00:00.001Z", "2023-11-14T22:13:20Zjunk"}) {
    EXPECT_FALSE(Timestamp::parse(bad).valid()) << bad;
  }
  // A default-constructed timestamp is invalid too, and an invalid one prints as empty text.
  EXPECT_EQ(Timestamp().toISOString(), "");
  EXPECT_FALSE(Timestamp::fromMillis(1e300).valid());
}

TEST(Timestamp, LocalTimeWithoutOffset) {
  // Berlin is two hours ahead of UTC in July and one in January, so both offsets are exercised;
  // tzset makes the C library take up the new zone.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  EXPECT_EQ(Timestamp::parse("2023-07-01T12:00").toISOString(), "2023-07-01T10:00:00.000Z");
  EXPECT_EQ(Timestamp::parse("2023-01-01T12:00:00").toISOString(), "2023-01-01T11:00:00.000Z");
  // The setting holds for the whole process, so it is removed again. The checks above use EXPECT,
  // so a mismatch still reaches this point.
  unsetenv("TZ");
  tzset();
}

}  // namespace
