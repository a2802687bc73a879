/*
 * Bytes free to the caller on the volume holding name; on failure bytes is untouched.
 */
#include <windows.h>

#include "platform/plat_fs.h"

bool PlatFreeSpaceA(const char* name, uint64_t* bytes) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(name, &available, nullptr, nullptr)) return false;
  *bytes = available.QuadPart;
  return true;
}
