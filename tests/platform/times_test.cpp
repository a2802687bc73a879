// FILETIME values: calendar fields and local time.
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/plat_fs.h"
#include "platform_test_util.h"

namespace {

// Pairs a FILETIME count with the calendar fields it must split into and be rebuilt from.
struct KnownTime {
  uint64_t fileTime;
  PlatSystemTime fields;
};

// Every entry is checked in both directions. Together they cover the 1601 start, the 1970 and 1980
// boundaries, a leap day with milliseconds, a century that is not a leap year, and the last year
// the fields-to-count direction accepts.
const KnownTime knownTimes[] = {
    {0, {1601, 1, 1, 0, 0, 0, 0}},
    {119600064000000000ULL, {1980, 1, 1, 0, 0, 0, 0}},
    {116444736000000000ULL, {1970, 1, 1, 0, 0, 0, 0}},
    {125963012967890000ULL, {2000, 2, 29, 12, 34, 56, 789}},
    {137919572480000000ULL, {2038, 1, 19, 3, 14, 8, 0}},  // one second past 32-bit time
    {157520160000000000ULL, {2100, 3, 1, 0, 0, 0, 0}},    // 2100 has no February 29
    {2650467743999990000ULL, {9999, 12, 31, 23, 59, 59, 999}},
    {9223149887999990000ULL, {30827, 12, 31, 23, 59, 59, 999}},  // the last year accepted
};

// True only when all seven listed fields match. Any other member of PlatSystemTime takes no part
// in the comparison.
bool SameFields(const PlatSystemTime& a, const PlatSystemTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.milliseconds == b.milliseconds;
}

TEST(PlatTimes, FileTimeAndFieldsBothWays) {
  for (const KnownTime& k : knownTimes) {
    // The fields start zeroed, so a conversion that writes nothing cannot pass on leftover values.
    PlatSystemTime fields = {};
    ASSERT_TRUE(PlatFileTimeToSystemTime(k.fileTime, &fields)) << k.fileTime;
    EXPECT_TRUE(SameFields(fields, k.fields)) << k.fileTime << " gave " << fields.year << "-" << fields.month
                                              << "-" << fields.day;
    // back starts at 1 rather than 0 because the first entry expects 0. Starting at 0 would let a
    // call that never writes back pass for that entry.
    uint64_t back = 1;
    ASSERT_TRUE(PlatSystemTimeToFileTime(&k.fields, &back)) << k.fields.year;
    EXPECT_EQ(back, k.fileTime) << k.fields.year;
  }
  // Units below the millisecond are dropped by the split.
  PlatSystemTime fields = {};
  // This differs from entry 3 by 9999 units of 100 ns. That is just under one millisecond (10000
  // units), so the split must still give 789 ms.
  ASSERT_TRUE(PlatFileTimeToSystemTime(125963012967899999ULL, &fields));
  EXPECT_TRUE(SameFields(fields, knownTimes[3].fields));
}

TEST(PlatTimes, InvalidValuesAreRefused) {
  PlatSystemTime fields = {};
  // This is one past 0x7FFFFFFFFFFFFFFF, the largest count that converts below.
  EXPECT_FALSE(PlatFileTimeToSystemTime(0x8000000000000000ULL, &fields));
  // The largest value that still converts.
  ASSERT_TRUE(PlatFileTimeToSystemTime(0x7FFFFFFFFFFFFFFFULL, &fields));
  // The largest count falls in year 30828, yet the other direction refuses every 30828 date (see
  // the list below). This split therefore has no round trip.
  EXPECT_TRUE(SameFields(fields, PlatSystemTime{30828, 9, 14, 2, 48, 5, 477}));
  // Each entry breaks one rule: a day past the month's end, a month or day out of range, hour 24,
  // minute or second 60, 1000 milliseconds, a year before 1601 or after 30827, or a negative
  // month.
  const PlatSystemTime invalid[] = {
      {2001, 2, 29, 0, 0, 0, 0},  // not a leap year
      {1900, 2, 29, 0, 0, 0, 0},
      {2024, 4, 31, 0, 0, 0, 0},
      {2024, 13, 1, 0, 0, 0, 0},
      {2024, 0, 1, 0, 0, 0, 0},
      {2024, 1, 0, 0, 0, 0, 0},
      {2024, 1, 1, 24, 0, 0, 0},
      {2024, 1, 1, 0, 60, 0, 0},
      {2024, 1, 1, 0, 0, 60, 0},
      {2024, 1, 1, 0, 0, 0, 1000},
      {1600, 12, 31, 0, 0, 0, 0},
      {30828, 1, 1, 0, 0, 0, 0},
      {2024, -1, 1, 0, 0, 0, 0},
  };
  for (const PlatSystemTime& t : invalid) {
    uint64_t time = 0;
    // Only the false result is checked; what time holds after a refusal is not.
    EXPECT_FALSE(PlatSystemTimeToFileTime(&t, &time)) << t.year << "-" << t.month << "-" << t.day << " "
                                                       << t.hour << ":" << t.minute << ":" << t.second;
  }
}

TEST(PlatTimes, LocalAndUtcRoundTrip) {
  // Noon in the middle of a month: far from any daylight-saving change.
  const uint64_t instants[] = {119600064000000000ULL + 14 * 864000000000ULL + 432000000000ULL,
                               126000000000000000ULL, 137919572480000000ULL + 5,
                               2650467743999990000ULL - 20 * 864000000000ULL};
  // The first instant is 1980-01-01 plus 14 days and half a day (432000000000 units), that is,
  // noon on 1980-01-15. The third is 500 ns past the 2038 entry above. The last is twenty days
  // before the final 9999 entry.
  for (uint64_t utc : instants) {
    uint64_t local = 0, back = 0;
    ASSERT_TRUE(PlatFileTimeToLocal(utc, &local)) << utc;
    ASSERT_TRUE(PlatLocalToFileTime(local, &back)) << utc;
    EXPECT_EQ(back, utc);
    // No zone is more than a day away from UTC.
    int64_t offset = (int64_t)(local - utc);
    // 864000000000 is one day in 100-ns units (86400 s times 10^7). The absolute offset must stay
    // below it.
    EXPECT_LT(offset < 0 ? -offset : offset, 864000000000LL);
  }
}

#ifndef _WIN32
// The local offset is the one in effect at the instant converted: winter
// and summer differ in a zone with daylight saving time.
class ZoneSetting {
 public:
  // Keeps any existing TZ so the destructor can restore it. tzset makes the C library reread the
  // zone before anything converts.
  explicit ZoneSetting(const char* zone) {
    const char* old = getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // Restores the saved TZ, or removes it if none was set. It then calls tzset again, so code after
  // the test sees the earlier zone.
  ~ZoneSetting() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Separates an unset TZ from one set to an empty string, which old_ alone cannot tell apart.
  bool hadOld_;
  std::string old_;
};

TEST(PlatTimes, OffsetAtTheInstant) {
  // A POSIX zone string: UTC+1 in winter, and UTC+2 from the last Sunday of March to the last
  // Sunday of October at 03:00.
  ZoneSetting zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // One hour in 100-ns units: 3600 s times 10^7.
  const uint64_t hour = 36000000000ULL;
  struct Case {
    PlatSystemTime utc;
    uint64_t offset;
  } cases[] = {
      {{2021, 1, 15, 12, 0, 0, 0}, 1 * hour},
      {{2021, 7, 15, 12, 0, 0, 0}, 2 * hour},
      {{2045, 7, 15, 12, 0, 0, 0}, 2 * hour},  // beyond 32-bit time
      {{1965, 1, 15, 12, 0, 0, 0}, 1 * hour},  // before 1970
  };
  for (const Case& c : cases) {
    uint64_t utc = 0, local = 0, back = 0;
    ASSERT_TRUE(PlatSystemTimeToFileTime(&c.utc, &utc));
    // The 1234567 units (about 0.12 s) keep the instant off a whole second, so fractions must
    // survive both directions. Subtracting them again leaves the pure zone offset.
    ASSERT_TRUE(PlatFileTimeToLocal(utc + 1234567, &local));
    // Unsigned subtraction works because this zone is always ahead of UTC, so local exceeds utc.
    EXPECT_EQ(local - utc - 1234567, c.offset) << c.utc.year << "-" << c.utc.month;
    ASSERT_TRUE(PlatLocalToFileTime(local, &back));
    EXPECT_EQ(back, utc + 1234567) << c.utc.year << "-" << c.utc.month;
  }
}
#endif

}  // namespace
