// Which stretches of a file read as text. kaz -m5 codes an LZ entry's text
// stretches with the PPM model and the rest with LZ (one stream, switching
// between block kinds), since context modelling packs prose and source code
// well beyond what LZ reaches, and LZ wins on code and tables.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Bytes classified at a time. Each change of coder costs some 100 bytes
// (new tables, block headers, the range coder's flush) and a region of text
// saves some percent of a few kilobytes on the LZ form, so smaller regions
// would not pay.
enum : uint32_t { TextRegionSize = 64u << 10 };

// Printable ASCII, tab, line and page ends and well-formed UTF-8 sequences
// make up nearly all of the bytes; NUL bytes (string tables, binary records)
// rule text out.
bool LooksLikeText(const uint8_t* data, size_t size);

// How many whole regions of `data` look like text and how many do not.
void CountTextRegions(const uint8_t* data, size_t size, size_t* text, size_t* other);
