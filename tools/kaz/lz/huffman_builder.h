// Code lengths for a canonical prefix code, limited in length, built from
// symbol frequencies.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace kazlz {

// Sets lengths[0..count-1]: 0 for a symbol of frequency 0, else 1..maxLength,
// minimising the total coded size. With two or more used symbols the code is
// complete; a single used symbol gets length 1.
void BuildCodeLengths(const uint32_t* freqs, size_t count, unsigned maxLength, uint8_t* lengths);

// Canonical codes for the lengths (shortest first, then by symbol number),
// as the decoder assigns them.
void AssignCodes(const uint8_t* lengths, size_t count, uint16_t* codes);

}  // namespace kazlz
