/*
 * Converts between UTC FILETIME values, local TimeFields and packed DOS times, and compares
 * TimeFields. Each conversion goes through local time with platform calls, and a failed conversion
 * gives zero fields or 0.
 */
#include "support/file_times.h"

#include "platform/plat_fs.h"

// FILETIME counts 100 ns units, so one second is 10,000,000 of them.
enum : uint64_t { TicksPerSecond = 10000000 };

void FromFileTime(TimeFields* t, uint64_t fileTime) {
  uint64_t local;
  PlatSystemTime st;
  // On failure every field is zeroed, and year 0 reads as no time.
  if (!PlatFileTimeToLocal(fileTime, &local) || !PlatFileTimeToSystemTime(local, &st)) {
    *t = TimeFields{0, 0, 0, 0, 0, 0, 0};
    return;
  }
  t->year = st.year;
  t->month = st.month;
  t->day = st.day;
  t->hour = st.hour;
  t->minute = st.minute;
  t->second = st.second;
  // File times count from a whole second, so the part below it is the
  // remainder.
  t->fraction = (int32_t)(local % TicksPerSecond);
}

uint64_t ToFileTime(const TimeFields* t) {
  // The seconds are converted with 0 milliseconds, and the fraction is added afterwards in 100 ns
  // units.
  PlatSystemTime st = {t->year, t->month, t->day, t->hour, t->minute, t->second, 0};
  uint64_t local, utc;
  if (!PlatSystemTimeToFileTime(&st, &local)) return 0;
  local += (uint64_t)(int64_t)t->fraction;
  if (!PlatLocalToFileTime(local, &utc)) return 0;
  return utc;
}

// A value with no time becomes 0, so it compares as older than any real time.
uint64_t AsFileTime64(const TimeFields* t) { return t->year == 0 ? 0 : ToFileTime(t); }

bool SameTime(const TimeFields* a, const TimeFields* b) {
  return a->year == b->year && a->month == b->month && a->day == b->day && a->hour == b->hour &&
         a->minute == b->minute && a->second == b->second && a->fraction == b->fraction;
}

bool IsNewer(const TimeFields* a, const TimeFields* b) { return AsFileTime64(a) > AsFileTime64(b); }

bool IsNewerOrSame(const TimeFields* a, const TimeFields* b) { return IsNewer(a, b) || SameTime(a, b); }

// Example: 2024-03-15 10:30:45 packs as seconds 22, minute 30 << 5, hour 10 << 11, day 15 << 16,
// month 3 << 21 and year 44 << 25. An odd second loses 1, so unpacking gives 44.
uint32_t ToDosTime(const TimeFields* t) {
  // Each field is kept to its bits, so that a year outside 1980..2107
  // cannot spill into its neighbours.
  return ((uint32_t)t->second / 2 & 0x1F) | ((uint32_t)t->minute & 0x3F) << 5 |
         ((uint32_t)t->hour & 0x1F) << 11 | ((uint32_t)t->day & 0x1F) << 16 |
         ((uint32_t)t->month & 0x0F) << 21 | ((uint32_t)(t->year - 1980) & 0x7F) << 25;
}

void FromDosTime(TimeFields* t, uint32_t dosTime) {
  // The stored value counts two-second steps, so every unpacked second is even.
  t->second = (int32_t)(dosTime & 0x1F) * 2;
  t->minute = (int32_t)(dosTime >> 5 & 0x3F);
  t->hour = (int32_t)(dosTime >> 11 & 0x1F);
  t->day = (int32_t)(dosTime >> 16 & 0x1F);
  t->month = (int32_t)(dosTime >> 21 & 0x0F);
  t->year = (int32_t)(dosTime >> 25) + 1980;
  t->fraction = 0;
}

// For example, 1900 is not a leap year and 2000 is.
bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
