/*
 * Tests the time helpers on TimeFields values: packing into and unpacking from the 32-bit DOS
 * form, leap years, the order tests IsNewer, IsNewerOrSame and SameTime, and the round trip
 * through 64-bit file times. Each test builds its values with Fields, whose fraction defaults to
 * 0. Results are checked against fixed bit patterns, or by converting back and asking SameTime.
 */
#include <gtest/gtest.h>

#include "support/file_times.h"

namespace {

TimeFields Fields(int y, int mo, int d, int h, int mi, int s, int fraction = 0) {
  return TimeFields{y, mo, d, h, mi, s, fraction};
}

TEST(FileTimes, DosTime) {
  TimeFields t = Fields(2000, 1, 2, 3, 4, 5, 1234567);
  uint32_t dos = ToDosTime(&t);
  EXPECT_EQ(dos & 0x1F, 2u) << "odd seconds round down";
  // The expected word is built field by field: year minus 1980 at bit 25, month at 21, day at 16,
  // hour at 11, minute at 5, and seconds halved in the low five bits, so 5 seconds stores 2.
  EXPECT_EQ(dos, (20u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5) | 2u);
  TimeFields back;
  FromDosTime(&back, dos);
  // The DOS form keeps neither odd seconds nor the fraction, so the unpacked time is 4 seconds
  // with fraction 0 rather than the input.
  TimeFields evenSecond = Fields(2000, 1, 2, 3, 4, 4);
  EXPECT_TRUE(SameTime(&back, &evenSecond));

  struct Case {
    TimeFields t;
    uint32_t dos;
  };
  const Case cases[] = {
      {Fields(1980, 1, 1, 0, 0, 0), 0x00210000u},
      {Fields(2107, 12, 31, 23, 59, 58), 0xFF9FBF7Du},
      {Fields(2024, 2, 29, 12, 30, 0), ((44u << 25) | (2u << 21) | (29u << 16) | (12u << 11) | (30u << 5))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToDosTime(&c.t), c.dos) << c.t.year;
    FromDosTime(&back, c.dos);
    EXPECT_TRUE(SameTime(&back, &c.t)) << c.t.year;
  }
  // A year the DOS format cannot hold stays within its own bits.
  TimeFields early = Fields(1970, 6, 15, 1, 2, 4);
  TimeFields inRange = Fields(1980, 6, 15, 1, 2, 4);
  // The 0x01FFFFFF mask drops the year field, which starts at bit 25, so month through seconds
  // must equal those of the same date in 1980.
  EXPECT_EQ(ToDosTime(&early) & 0x01FFFFFF, ToDosTime(&inRange) & 0x01FFFFFF);
}

TEST(FileTimes, LeapYears) {
  const struct {
    int year;
    bool leap;
  } cases[] = {{1900, false}, {2000, true}, {2004, true}, {2001, false}, {2100, false}, {2400, true}};
  for (const auto& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

TEST(FileTimes, YearZeroIsNoTime) {
  TimeFields none = Fields(0, 0, 0, 0, 0, 0);
  TimeFields real = Fields(1990, 5, 6, 7, 8, 10);
  EXPECT_EQ(AsFileTime64(&none), 0u);
  EXPECT_FALSE(IsNewer(&none, &real));
  EXPECT_TRUE(IsNewer(&real, &none));
  EXPECT_FALSE(IsNewer(&none, &none));
  // Two empty times are not newer than each other, yet IsNewerOrSame holds, so the empty time
  // compares equal to itself.
  EXPECT_TRUE(IsNewerOrSame(&none, &none));
}

TEST(FileTimes, NewerCountsEveryFieldDownToTheFraction) {
  TimeFields a = Fields(2020, 7, 1, 12, 0, 0, 5);
  TimeFields b = Fields(2020, 7, 1, 12, 0, 0, 4);
  EXPECT_TRUE(IsNewer(&a, &b));
  EXPECT_FALSE(IsNewer(&b, &a));
  EXPECT_TRUE(IsNewerOrSame(&a, &a));
  EXPECT_FALSE(SameTime(&a, &b));
  TimeFields nextYear = Fields(2021, 1, 1, 0, 0, 0);
  EXPECT_TRUE(IsNewer(&nextYear, &a));
}

TEST(FileTimes, LocalFieldsAndFileTimesConvertBothWays) {
  // Midday in winter and in summer, away from any change of clocks.
  const TimeFields cases[] = {Fields(2021, 1, 15, 12, 34, 56, 1234567), Fields(2021, 7, 15, 12, 0, 1, 9999999),
                              Fields(1999, 12, 31, 11, 59, 58, 0)};
  for (const TimeFields& t : cases) {
    uint64_t fileTime = ToFileTime(&t);
    EXPECT_NE(fileTime, 0u);
    EXPECT_EQ(AsFileTime64(&t), fileTime);
    TimeFields back;
    FromFileTime(&back, fileTime);
    EXPECT_TRUE(SameTime(&back, &t)) << back.year << "-" << back.month << "-" << back.day << " " << back.hour << ":"
                                     << back.minute << ":" << back.second << "." << back.fraction;
  }
  // One 100-ns unit apart stays one apart.
  TimeFields t = cases[0];
  TimeFields later = t;
  later.fraction++;
  EXPECT_EQ(ToFileTime(&later) - ToFileTime(&t), 1u);
}

}  // namespace
