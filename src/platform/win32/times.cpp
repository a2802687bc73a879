// FILETIME conversions: local time and calendar fields.
#include <windows.h>
#include "platform/plat_fs.h"

// Splits the 64-bit count of 100-ns intervals into the two 32-bit halves a FILETIME keeps;
// FromRecord joins them back.
static FILETIME ToRecord(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = (DWORD)value;
  ft.dwHighDateTime = (DWORD)(value >> 32);
  return ft;
}

static uint64_t FromRecord(const FILETIME& ft) {
  return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
}

bool PlatFileTimeToLocal(uint64_t utc, uint64_t* local) {
  FILETIME in = ToRecord(utc), out;
  if (local == nullptr || !FileTimeToLocalFileTime(&in, &out)) return false;
  *local = FromRecord(out);
  return true;
}

bool PlatLocalToFileTime(uint64_t local, uint64_t* utc) {
  FILETIME in = ToRecord(local), out;
  if (utc == nullptr || !LocalFileTimeToFileTime(&in, &out)) return false;
  *utc = FromRecord(out);
  return true;
}

// The fields reach only milliseconds, so the last four decimal digits of the 100-ns count are
// dropped.
bool PlatFileTimeToSystemTime(uint64_t time, PlatSystemTime* out) {
  FILETIME in = ToRecord(time);
  SYSTEMTIME st;
  if (out == nullptr || !FileTimeToSystemTime(&in, &st)) return false;
  out->year = st.wYear;
  out->month = st.wMonth;
  out->day = st.wDay;
  out->hour = st.wHour;
  out->minute = st.wMinute;
  out->second = st.wSecond;
  out->milliseconds = st.wMilliseconds;
  return true;
}

// Some implementations of the call let February 29 of a common year (or a
// year past the documented limit) through and quietly roll it over; damaged
// archive times must be refused the same way everywhere.
static bool ValidFields(const PlatSystemTime* in) {
  static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Range checks come first, so monthDays below is only indexed with a month from 1 to 12.
  if (in->year < 1601 || in->year > 30827 || in->month < 1 || in->month > 12 || in->day < 1 ||
      in->hour < 0 || in->hour > 23 || in->minute < 0 || in->minute > 59 || in->second < 0 ||
      in->second > 59 || in->milliseconds < 0 || in->milliseconds > 999)
    return false;
  // Gregorian rule: 2024 and 2000 are leap years, 1900 is not (divisible by 100 but not 400).
  bool leap = (in->year % 4 == 0 && in->year % 100 != 0) || in->year % 400 == 0;
  // Example: 2023-02-29 gives 29 <= 28 + 0 and is refused; 2024-02-29 gives 29 <= 28 + 1 and
  // passes.
  return in->day <= monthDays[in->month - 1] + (in->month == 2 && leap ? 1 : 0);
}

bool PlatSystemTimeToFileTime(const PlatSystemTime* in, uint64_t* time) {
  // Validating before the WORD casts keeps an out-of-range value, such as year 70000, from
  // wrapping into a legal one.
  if (in == nullptr || time == nullptr || !ValidFields(in)) return false;
  SYSTEMTIME st = {};
  st.wYear = (WORD)in->year;
  st.wMonth = (WORD)in->month;
  st.wDay = (WORD)in->day;
  st.wHour = (WORD)in->hour;
  st.wMinute = (WORD)in->minute;
  st.wSecond = (WORD)in->second;
  st.wMilliseconds = (WORD)in->milliseconds;
  FILETIME out;
  if (!SystemTimeToFileTime(&st, &out)) return false;
  *time = FromRecord(out);
  return true;
}
