// Random bytes from the system's generator through RtlGenRandom (exported
// by ADVAPI32 as SystemFunction036), which every Windows since XP has and
// which needs no library beyond the ADVAPI32 the program links already.
#include <windows.h>
#include <ntsecapi.h>

#include "platform/plat_random.h"

bool PlatRandomBytes(void* out, size_t size) {
  uint8_t* at = (uint8_t*)out;
  while (size > 0) {
    ULONG piece = size > 0x10000000 ? 0x10000000 : (ULONG)size;
    if (!RtlGenRandom(at, piece)) return false;
    at += piece;
    size -= piece;
  }
  return true;
}
