/*
 * Base-and-extra-bits tables for match lengths and short distances, plus the distance slot table,
 * built at compile time and spot-checked.
 */
#include "decode/lz_state.h"

// Each base plus 2^extra reaches the next base: slot 8 takes base 8 and 1 extra bit, covering
// 8..9, and slot 9 starts at 10.
const uint8_t LengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint8_t LengthExtra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const uint8_t ShortDistBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint8_t ShortDistExtra[8] = {2, 2, 3, 4, 5, 6, 6, 6};

constexpr DistSlotTable DistSlotsInit;
const DistSlotTable DistSlots = DistSlotsInit;

static_assert(DistSlotsInit.base[0] == 0 && DistSlotsInit.extra[0] == 0, "slot 0");
static_assert(DistSlotsInit.base[4] == 4 && DistSlotsInit.extra[4] == 1, "slot 4");
static_assert(DistSlotsInit.base[10] == 32 && DistSlotsInit.extra[10] == 4, "slot 10");
// Slot 33 spans 98304 plus 15 bits, up to 131071, just below slot 34's base.
static_assert(DistSlotsInit.base[33] == 98304 && DistSlotsInit.extra[33] == 15, "slot 33");
static_assert(DistSlotsInit.base[34] == 131072 && DistSlotsInit.extra[34] == 16, "slot 34");
static_assert(DistSlotsInit.base[47] == 983040 && DistSlotsInit.extra[47] == 16, "slot 47");
static_assert(DistSlotsInit.base[48] == 1048576 && DistSlotsInit.extra[48] == 18, "slot 48");
static_assert(DistSlotsInit.base[59] == 3932160 && DistSlotsInit.extra[59] == 18, "slot 59");
