// CRC-32 (reflected, polynomial 0xEDB88320). Callers start from 0xFFFFFFFF
// and complement the result; header checksums use its low 16 bits.
#pragma once
#include "support/types.h"

extern uint32_t Crc32Table[256];

void Crc32InitTable();
// No preset, no final complement; any split of the data gives the same result.
uint32_t Crc32Update(uint32_t running, const void* data, uint32_t length);
