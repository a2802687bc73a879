// CRC-32 (reflected, polynomial 0xEDB88320). Callers start from 0xFFFFFFFF
// and complement the result; header checksums use its low 16 bits.
#pragma once
#include "support/types.h"

// The byte table, built at compile time.
extern const uint32_t (&Crc32Table)[256];

// Builds the further tables of the table-driven path now rather than on
// their first use (optional; safe to call from any thread, any number of
// times).
void Crc32InitTable();
// No preset, no final complement; any split of the data gives the same result.
uint32_t Crc32Update(uint32_t running, const void* data, uint32_t length);

// The ways Crc32Update can go, exposed so that each can be checked against
// the others. Every one gives the same result for the same input.
uint32_t Crc32UpdateBytewise(uint32_t running, const void* data, size_t length);
uint32_t Crc32UpdatePortable(uint32_t running, const void* data, size_t length);
// Carry-less multiplication folding in 128-bit registers; only callable when
// Crc32HasClmul(). The wide form folds in 256-bit registers; only callable
// when Crc32HasWideClmul().
bool Crc32HasClmul();
uint32_t Crc32UpdateClmul(uint32_t running, const void* data, size_t length);
bool Crc32HasWideClmul();
uint32_t Crc32UpdateWideClmul(uint32_t running, const void* data, size_t length);
