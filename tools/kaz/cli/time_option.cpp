/*
 * Parses times from the command line and from SOURCE_DATE_EPOCH into Unix seconds, and converts
 * them to FILETIME units. ParseUtcTime accepts either plain seconds of up to 12 digits or an ISO
 * date with an optional time and a trailing Z. It keeps only values inside the range an archive
 * time can hold, 1980 through 2107. Dates use a proleptic Gregorian day count with no time zones,
 * so every time is UTC.
 */
#include "kaz/cli/time_option.h"

#include <stdlib.h>

namespace {

const int64_t SecondsPerDay = 86400;
const int64_t FirstArchiveTime = 315532800;   // 1980-01-01 00:00:00 UTC
const int64_t LastArchiveTime = 4354819199;   // 2107-12-31 23:59:59 UTC
const uint64_t FileTimeUnitsPerSecond = 10000000;
const uint64_t SecondsFrom1601To1970 = 11644473600ull;

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // The year is counted from March so the leap day ends it. For example, 2000-03-01 gives era 5,
  // yearOfEra 0 and dayOfEra 0, so 730485 - 719468 = 11017 days.
  year -= month <= 2;
  // This is floor division for negative years, so each era starts at a year divisible by 400.
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  unsigned yearOfEra = (unsigned)(year - era * 400);
  unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + (int64_t)dayOfEra - 719468;
}

unsigned DaysInMonth(int64_t year, unsigned month) {
  static const unsigned Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : Days[month - 1];
}

// The number of `width` digits at text[at], or -1.
long Digits(const std::string& text, size_t at, size_t width) {
  if (at + width > text.size() || !AllDigits(text.substr(at, width))) return -1;
  return strtol(text.substr(at, width).c_str(), nullptr, 10);
}

bool ParseIsoDate(std::string text, int64_t* seconds) {
  // One trailing Z is dropped. After that, only the 10-character date or the 19-character
  // date-time is accepted.
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.pop_back();
  if (text.size() != 10 && text.size() != 19) return false;
  if (text[4] != '-' || text[7] != '-') return false;
  // Digits gives -1 for any non-digit, and the range check below rejects it.
  long year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  long hour = 0, minute = 0, second = 0;
  if (text.size() == 19) {
    if ((text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text[13] != ':' || text[16] != ':') return false;
    hour = Digits(text, 11, 2);
    minute = Digits(text, 14, 2);
    second = Digits(text, 17, 2);
  }
  // month is tested before DaysInMonth indexes its table. The day is checked against its month, so
  // 2023-02-29 fails while 2024-02-29 passes.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > (long)DaysInMonth(year, (unsigned)month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return false;
  *seconds = DaysFromCivil(year, (unsigned)month, (unsigned)day) * SecondsPerDay + hour * 3600 + minute * 60 + second;
  return true;
}

}  // namespace

bool ParseUtcTime(const std::string& text, int64_t* unixSeconds) {
  int64_t seconds;
  if (AllDigits(text)) {
    // More than 12 digits is refused before strtoll, so the conversion cannot overflow.
    if (text.size() > 12) return false;
    seconds = strtoll(text.c_str(), nullptr, 10);
  } else if (!ParseIsoDate(text, &seconds)) {
    return false;
  }
  // For example, 315532799 is refused and 315532800 (1980-01-01) is accepted.
  if (seconds < FirstArchiveTime || seconds > LastArchiveTime) return false;
  *unixSeconds = seconds;
  return true;
}

uint64_t UnixToFileTime(int64_t unixSeconds) {
  // For example, 0 becomes 11644473600 × 10^7 = 116444736000000000.
  return ((uint64_t)unixSeconds + SecondsFrom1601To1970) * FileTimeUnitsPerSecond;
}

std::string SourceDateEpoch(bool* malformed) {
  *malformed = false;
  const char* value = getenv("SOURCE_DATE_EPOCH");
  if (!value) return std::string();
  std::string text = value;
  // The digits are passed on as they stand; unlike in ParseUtcTime, their range is not checked
  // here.
  if (AllDigits(text) && text.size() <= 12) return text;
  *malformed = true;
  return std::string();
}
