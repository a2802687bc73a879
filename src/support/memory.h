// Heap blocks. Allocation failures are the caller's to report, except in
// the growable containers, which end the run with the memory error.
#pragma once
#include "support/types.h"

void* Allocate(size_t bytes);
void Release(void* block);
void* Reallocate(void* block, size_t bytes);
