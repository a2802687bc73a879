#include "support/memory.h"

#include <string.h>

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

void* AllocateZeroed(size_t bytes) { return PlatZeroedAlloc(bytes); }
void ReleaseZeroed(void* block) { PlatZeroedFree(block); }

void SecureWipe(void* block, size_t bytes) {
  if (!block || bytes == 0) return;
#if defined(__GNUC__) || defined(__clang__)
  // memset stays fast; the empty statement that may read the block through
  // memory keeps the compiler from treating the stores as dead.
  memset(block, 0, bytes);
  __asm__ __volatile__("" : : "r"(block) : "memory");
#else
  volatile uint8_t* b = (volatile uint8_t*)block;
  for (size_t i = 0; i < bytes; i++) b[i] = 0;
#endif
}
