// Local times as fields, DOS date/time and platform FILETIME values.
#pragma once
#include "support/types.h"

struct TimeFields {
  int32_t year;  // 0: no time
  int32_t month, day, hour, minute, second;
  int32_t fraction;  // below the second, 100 ns units
};

void FromFileTime(TimeFields* t, uint64_t fileTime);  // UTC FILETIME -> local fields
uint64_t ToFileTime(const TimeFields* t);             // local fields -> UTC FILETIME
uint64_t AsFileTime64(const TimeFields* t);           // 0 when year is 0
bool SameTime(const TimeFields* a, const TimeFields* b);
bool IsNewer(const TimeFields* a, const TimeFields* b);
bool IsNewerOrSame(const TimeFields* a, const TimeFields* b);
uint32_t ToDosTime(const TimeFields* t);
void FromDosTime(TimeFields* t, uint32_t dosTime);
bool IsLeapYear(int32_t year);
