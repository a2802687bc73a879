// Heap blocks. Allocation failures are the caller's to report (normally
// Errors.reportMemoryError(), which records the run's memory failure).
#pragma once
#include "support/types.h"

void* Allocate(size_t bytes);
void Release(void* block);
void* Reallocate(void* block, size_t bytes);

// A large block that reads as zeros without being cleared up front (the
// system's fresh pages); release it only with ReleaseZeroed.
void* AllocateZeroed(size_t bytes);
void ReleaseZeroed(void* block);

// Overwrites a block with zeros in a way the compiler may not drop, even
// when the block is never read again: for passwords, keys and round keys
// that must not outlive their use in memory.
void SecureWipe(void* block, size_t bytes);
