// FILETIME conversions: local time and calendar fields.
#include <windows.h>
#include "platform/plat_fs.h"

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

bool PlatSystemTimeToFileTime(const PlatSystemTime* in, uint64_t* time) {
  if (in == nullptr || time == nullptr) return false;
  // Fields outside a WORD would wrap into valid-looking ones.
  const int fields[7] = {in->year, in->month, in->day, in->hour, in->minute, in->second, in->milliseconds};
  for (int value : fields) {
    if (value < 0 || value > 0xFFFF) return false;
  }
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
