// The PPM model's memory: one block, carved into 12-byte units for context
// records and symbol-state arrays, and a text area for the bytes the model
// has seen. Everything inside is addressed by 32-bit offsets from the block
// start, so the model needs no pointers of its own and no offset can name a
// byte outside the block (offset 0 is never a unit and serves as "none").
//
// The accounting is byte-exact on purpose: an encoder and a decoder restart
// their models when an allocation here fails, so both must fail at the very
// same symbol. That is why the areas, the 38 size classes, the order in which
// free blocks are split and glued, and the fall-back into the text area are
// all fixed, and why a unit is 12 bytes whatever the machine's pointer size.
//
// Layout of [0, size):
//   [0, text)             model text, growing up
//   [text, unitsStart)    free; unitsStart moves down when the units area
//                         borrows whole units from the text area
//   [unitsStart, loUnit)  units handed out upwards (symbol-state arrays)
//   [loUnit, hiUnit)      never used yet
//   [hiUnit, size)        units handed out downwards (context records)
// Freed units of any area go to the free lists, one per size class.
#pragma once
#include <string.h>

#include "support/types.h"

enum : uint32_t {
  PpmUnitSize = 12,
  PpmSizeClasses = 38,
  PpmLargestClassUnits = 128,
  PpmNoUnit = 0,
};

// The size classes: 1, 2, 3, 4, 6, 8, 10, 12, 15, 18, 21, 24 units, then
// steps of 4 up to 128; and the smallest class that holds 1..128 units.
struct PpmUnitClasses {
  uint8_t units[PpmSizeClasses];
  uint8_t classOf[PpmLargestClassUnits];  // index: units - 1
  constexpr PpmUnitClasses() : units(), classOf() {
    uint32_t i = 0, u = 1;
    for (; i < 4; ++i, u += 1) units[i] = (uint8_t)u;
    for (u += 1; i < 8; ++i, u += 2) units[i] = (uint8_t)u;
    for (u += 1; i < 12; ++i, u += 3) units[i] = (uint8_t)u;
    for (u += 1; i < PpmSizeClasses; ++i, u += 4) units[i] = (uint8_t)u;
    uint32_t k = 0;
    for (uint32_t n = 1; n <= PpmLargestClassUnits; ++n) {
      if (units[k] < n) ++k;
      classOf[n - 1] = (uint8_t)k;
    }
  }
};
extern const PpmUnitClasses PpmClasses;

static inline uint16_t PpmLoad16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
static inline uint32_t PpmLoad32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
static inline void PpmStore16(uint8_t* p, uint32_t v) {
  uint16_t x = (uint16_t)v;
  memcpy(p, &x, 2);
}
static inline void PpmStore32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

struct PpmAllocator {
  uint32_t size = 0;          // model memory in bytes; 0 while no block is held
  uint8_t* heap = nullptr;    // the block: size / 12 * 12 + 12 bytes at least (+ a guard)
  uint32_t capacity = 0;      // the block's length without the guard: the largest size held so far
  uint32_t heapEnd = 0;       // the block's length - 12: the last offset a unit may start at
  uint32_t text = 0;          // next free byte of the text area
  uint32_t unitsStart = 0;    // lowest byte of the units area
  uint32_t loUnit = 0;        // next unit handed out upwards
  uint32_t hiUnit = 0;        // last unit handed out downwards
  uint32_t glueCount = 0;     // allocations left before free blocks are glued again
  uint32_t freeList[PpmSizeClasses] = {};

  PpmAllocator() = default;
  ~PpmAllocator() { release(); }
  PpmAllocator(const PpmAllocator&) = delete;
  PpmAllocator& operator=(const PpmAllocator&) = delete;

  // Holds a block for `bytes` of model memory, keeping the present one when
  // it is large enough. False when it cannot be allocated (nothing is held
  // then).
  bool reserve(uint32_t bytes);
  void release();
  // Empties the block for a model (re)start: the text area at the bottom,
  // seven eighths in whole units above it, no free blocks.
  void restart();

  uint32_t allocContext() {
    if (hiUnit != loUnit) return hiUnit -= PpmUnitSize;
    if (freeList[0]) return removeNode(0);
    return allocUnitsRare(0);
  }
  uint32_t allocUnits(uint32_t units) {
    uint32_t k = PpmClasses.classOf[units - 1];
    if (freeList[k]) return removeNode(k);
    uint32_t bytes = PpmUnitSize * PpmClasses.units[k];
    if (hiUnit - loUnit >= bytes) {
      uint32_t at = loUnit;
      loUnit += bytes;
      return at;
    }
    return allocUnitsRare(k);
  }
  // A block for one more unit, the contents moved there; the old block is
  // kept when its class already holds one more.
  uint32_t expandUnits(uint32_t at, uint32_t oldUnits);
  uint32_t shrinkUnits(uint32_t at, uint32_t oldUnits, uint32_t newUnits);
  void freeUnits(uint32_t at, uint32_t units) { insertNode(at, PpmClasses.classOf[units - 1]); }

 private:
  // Free blocks keep the next block of their list in their first 4 bytes.
  void insertNode(uint32_t at, uint32_t k) {
    PpmStore32(heap + at, freeList[k]);
    freeList[k] = at;
  }
  uint32_t removeNode(uint32_t k) {
    uint32_t at = freeList[k];
    freeList[k] = PpmLoad32(heap + at);
    return at;
  }
  void splitBlock(uint32_t at, uint32_t oldClass, uint32_t newClass);
  uint32_t allocUnitsRare(uint32_t k);
  void glueFreeBlocks();
};
