#include "support/memory.h"

#include "platform/plat_process.h"

// A request for 0 bytes still yields a block, so that "none" always means
// failure whatever the platform's allocator does with 0.
void* Allocate(size_t bytes) { return PlatHeapAlloc(bytes ? bytes : 1); }

void Release(void* block) {
  if (block) PlatHeapFree(block);
}

void* Reallocate(void* block, size_t bytes) {
  if (!block) return Allocate(bytes);
  return PlatHeapReAlloc(block, bytes ? bytes : 1);
}

void SecureWipe(void* p, size_t n) {
  volatile uint8_t* b = (volatile uint8_t*)p;
  for (size_t i = 0; i < n; i++) b[i] = 0;
}
