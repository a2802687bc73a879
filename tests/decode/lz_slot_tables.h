// The length and short-distance slots of the LZ stream, as the tests' stream
// builder, stream generator and reference decoder code and read them.
#pragma once
#include <stdint.h>

namespace lzslots {

inline constexpr uint32_t LengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                            24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint32_t LengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                             2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint32_t ShortDistBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint32_t ShortDistExtra[8] = {2, 2, 3, 4, 5, 6, 6, 6};

}  // namespace lzslots
