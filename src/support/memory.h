// Heap blocks. Allocation failures are the caller's to report (normally
// Errors.reportMemoryError(), which records the run's memory failure).
#pragma once
#include "support/types.h"

void* Allocate(size_t bytes);
void Release(void* block);
void* Reallocate(void* block, size_t bytes);

// Overwrites n bytes with zeros in a way the compiler may not drop as a dead
// store: for buffers that held a password or a key.
void SecureWipe(void* p, size_t n);
