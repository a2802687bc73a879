// FILETIME values (UTC, 100 ns units since 1601-01-01) on a system that
// counts seconds since 1970: calendar fields over the whole FILETIME range
// (proleptic Gregorian), and local time with the offset the time zone had at
// that instant.
#include <time.h>
#include "platform/plat_fs.h"
#include "platform/posix/posix_internal.h"

static const int64_t TicksPerSecond = 10000000;
static const int64_t SecondsFrom1601To1970 = 11644473600LL;
// Equals SecondsFrom1601To1970 / 86400: 134774 × 86400 = 11644473600.
static const int64_t DaysFrom1601To1970 = 134774;
static const uint64_t MaxFileTime = 0x7FFFFFFFFFFFFFFFULL;  // what Windows accepts

// Days since 1970-01-01 of a date and back (proleptic Gregorian; eras of
// 400 years make both directions exact without tables).
static int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March so that the leap day ends the year; January and February belong
  // to the year before. Trace 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 ×
  // 146097 + 135080 − 719468 = 0.
  y -= m <= 2;
  // Rounds toward minus infinity for years before 0.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

static void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  // The inverse of DaysFromCivil. Trace z 0: z 719468, era 4, doe 135080, yoe 369, doy 306, mp 10,
  // giving day 1, month 1 and year 369 + 1600 + 1 = 1970.
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days of each 4, 100 and 400 years within the era before dividing by 365.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = (int)(doy - (153 * mp + 2) / 5 + 1);
  *m = (int)(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

static bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool PlatFileTimeToSystemTime(uint64_t time, PlatSystemTime* out) {
  if (out == nullptr || time > MaxFileTime) return false;
  // Whole seconds and the day count since 1601; the days are shifted to 1970 for CivilFromDays.
  uint64_t seconds = time / TicksPerSecond;
  int64_t days = (int64_t)(seconds / 86400);
  int secondOfDay = (int)(seconds % 86400);
  int64_t year;
  CivilFromDays(days - DaysFrom1601To1970, &year, &out->month, &out->day);
  out->year = (int)year;
  out->hour = secondOfDay / 3600;
  out->minute = secondOfDay / 60 % 60;
  out->second = secondOfDay % 60;
  // Remaining ticks are truncated to milliseconds: 1234567 ticks give 123.
  out->milliseconds = (int)(time % TicksPerSecond / 10000);
  return true;
}

bool PlatSystemTimeToFileTime(const PlatSystemTime* in, uint64_t* time) {
  static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (in == nullptr || time == nullptr) return false;
  if (in->year < 1601 || in->year > 30827 || in->month < 1 || in->month > 12 || in->day < 1 ||
      in->hour < 0 || in->hour > 23 || in->minute < 0 || in->minute > 59 || in->second < 0 ||
      in->second > 59 || in->milliseconds < 0 || in->milliseconds > 999)
    return false;
  // February gains a day only in leap years: 2000 has 29 days, 1900 has 28.
  int lastDay = monthDays[in->month - 1] + (in->month == 2 && IsLeap(in->year) ? 1 : 0);
  if (in->day > lastDay) return false;
  int64_t days = DaysFromCivil(in->year, in->month, in->day) + DaysFrom1601To1970;
  int64_t seconds = days * 86400 + in->hour * 3600 + in->minute * 60 + in->second;
  *time = (uint64_t)seconds * TicksPerSecond + (uint64_t)in->milliseconds * 10000;
  return true;
}

// Offset of local time from UTC, in seconds, in effect at a UTC instant.
static bool LocalOffsetAt(int64_t unixSeconds, long* offset) {
  static bool zoneLoaded = false;
  // The zone is loaded once, before the first localtime_r, which is not required to read the time
  // zone settings itself.
  if (!zoneLoaded) {
    tzset();
    zoneLoaded = true;
  }
  time_t t = (time_t)unixSeconds;
  struct tm fields;
  // An instant that a narrower time_t cannot hold is refused rather than wrapped.
  if ((int64_t)t != unixSeconds || localtime_r(&t, &fields) == nullptr) return false;
  *offset = fields.tm_gmtoff;
  return true;
}

bool PlatFileTimeToLocal(uint64_t utc, uint64_t* local) {
  if (local == nullptr || utc > MaxFileTime) return false;
  long offset;
  if (!LocalOffsetAt((int64_t)(utc / TicksPerSecond) - SecondsFrom1601To1970, &offset))
    return false;
  int64_t result = (int64_t)utc + (int64_t)offset * TicksPerSecond;
  // A westward offset near 1601 can push the result below zero, which is refused.
  if (result < 0) return false;
  *local = (uint64_t)result;
  return true;
}

bool PlatLocalToFileTime(uint64_t local, uint64_t* utc) {
  if (utc == nullptr || local > MaxFileTime) return false;
  int64_t localSeconds = (int64_t)(local / TicksPerSecond) - SecondsFrom1601To1970;
  uint64_t fraction = local % TicksPerSecond;
  // The local fields, handed to mktime, which knows whether daylight saving
  // time was in effect then.
  int64_t year;
  int month, day;
  // Floor division: localSeconds −1 gives day −1 and second 86399, that is 1969-12-31 23:59:59.
  int64_t days = localSeconds >= 0 ? localSeconds / 86400 : (localSeconds - 86399) / 86400;
  int64_t secondOfDay = localSeconds - days * 86400;
  CivilFromDays(days, &year, &month, &day);
  struct tm fields = {};
  fields.tm_year = (int)(year - 1900);
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = (int)(secondOfDay / 3600);
  fields.tm_min = (int)(secondOfDay / 60 % 60);
  fields.tm_sec = (int)(secondOfDay % 60);
  fields.tm_isdst = -1;
  // mktime rewrites its argument, so the requested fields are kept for the check below.
  struct tm asked = fields;
  time_t t = mktime(&fields);
  if (t == (time_t)-1) {
    // -1 is also one second before 1970; tell it from a failure.
    struct tm check;
    time_t minusOne = (time_t)-1;
    if (localtime_r(&minusOne, &check) == nullptr || check.tm_year != asked.tm_year ||
        check.tm_mon != asked.tm_mon || check.tm_mday != asked.tm_mday ||
        check.tm_hour != asked.tm_hour || check.tm_min != asked.tm_min ||
        check.tm_sec != asked.tm_sec)
      return false;
  }
  int64_t result = ((int64_t)t + SecondsFrom1601To1970) * TicksPerSecond + (int64_t)fraction;
  // An instant before 1601 has no FILETIME.
  if ((int64_t)t + SecondsFrom1601To1970 < 0 || result < 0) return false;
  *utc = (uint64_t)result;
  return true;
}

uint64_t TimespecToFileTime(const struct timespec& ts) {
  int64_t seconds = (int64_t)ts.tv_sec;
  // Clamps instants before 1601 to 0 and those past MaxFileTime's last whole second to
  // MaxFileTime; nanoseconds are truncated to 100 ns units.
  if (seconds < -SecondsFrom1601To1970) return 0;
  if (seconds > (int64_t)(MaxFileTime / TicksPerSecond) - SecondsFrom1601To1970) return MaxFileTime;
  return (uint64_t)(seconds + SecondsFrom1601To1970) * TicksPerSecond +
         (uint64_t)ts.tv_nsec / 100;
}

struct timespec FileTimeToTimespec(uint64_t fileTime) {
  struct timespec ts;
  if (fileTime > MaxFileTime) fileTime = MaxFileTime;
  // Seconds go negative before 1970: fileTime 0 gives −11644473600.
  ts.tv_sec = (time_t)((int64_t)(fileTime / TicksPerSecond) - SecondsFrom1601To1970);
  ts.tv_nsec = (long)(fileTime % TicksPerSecond * 100);
  return ts;
}
