#include "decode/ppm_allocator.h"

#include <string.h>

#include "support/memory.h"

const PpmUnitClasses PpmClasses;

namespace {

// Bytes past the block's accounted length. Gluing reads the 2-byte stamp
// just behind the units area (at offset `size`), which lies within the
// accounted length only by the size's remainder modulo 12; the guard keeps
// that read inside the allocation for any size (restart() clears it).
const uint32_t GuardBytes = PpmUnitSize;

// A free block while blocks are glued: a stamp that marks it free, its
// length in units and a doubly linked list, all in its first unit.
const uint32_t FreeStamp = 0xFFFF;
inline uint32_t Stamp(const uint8_t* heap, uint32_t at) { return PpmLoad16(heap + at); }
inline uint32_t BlockUnits(const uint8_t* heap, uint32_t at) { return PpmLoad16(heap + at + 2); }
inline uint32_t NextBlock(const uint8_t* heap, uint32_t at) { return PpmLoad32(heap + at + 4); }
inline uint32_t PrevBlock(const uint8_t* heap, uint32_t at) { return PpmLoad32(heap + at + 8); }

}  // namespace

// A header may change the size with every 8 bytes of data, so a change
// must cost what a restart costs: a smaller size takes the block it finds,
// and a new block is not cleared (256 MiB a time). Neither needs to be: the
// model reads only what it wrote since its restart (the allocator's free
// lists and stamps, the contexts and states it handed out, the text), so
// what the block held before never shows.
bool PpmAllocator::reserve(uint32_t bytes) {
  uint32_t length = bytes / PpmUnitSize * PpmUnitSize + PpmUnitSize;
  if (!heap || length > capacity) {
    release();
    heap = (uint8_t*)Allocate((size_t)length + GuardBytes);
    if (!heap) return false;
    capacity = length;
  }
  size = bytes;
  heapEnd = length - PpmUnitSize;
  return true;
}

void PpmAllocator::release() {
  Release(heap);
  heap = nullptr;
  capacity = 0;
  size = 0;
  heapEnd = 0;
  text = unitsStart = loUnit = hiUnit = 0;
  memset(freeList, 0, sizeof freeList);
}

void PpmAllocator::restart() {
  memset(freeList, 0, sizeof freeList);
  uint32_t unitsBytes = PpmUnitSize * (size / 8 / PpmUnitSize * 7);
  text = 0;
  unitsStart = loUnit = size - unitsBytes;
  hiUnit = size;
  glueCount = 0;
  // The stamp behind the units area must never read as free (it is only
  // ever written here).
  memset(heap + size, 0, 2);
}

// Puts the part of a block of class oldClass beyond its first units of
// newClass on the free lists, as one block or, when no class fits it
// exactly, as the largest class below and the rest.
void PpmAllocator::splitBlock(uint32_t at, uint32_t oldClass, uint32_t newClass) {
  uint32_t diff = PpmClasses.units[oldClass] - PpmClasses.units[newClass];
  uint32_t p = at + PpmUnitSize * PpmClasses.units[newClass];
  uint32_t k = PpmClasses.classOf[diff - 1];
  if (PpmClasses.units[k] != diff) {
    --k;
    insertNode(p, k);
    p += PpmUnitSize * PpmClasses.units[k];
    diff -= PpmClasses.units[k];
  }
  insertNode(p, PpmClasses.classOf[diff - 1]);
}

// Merges neighbouring free blocks: all free blocks go onto one list (the
// block taken last from the free lists first), each absorbs the free blocks
// that directly follow it (while the sum stays below 65536 units), and the
// merged blocks go back to the free lists in pieces of at most 128 units.
void PpmAllocator::glueFreeBlocks() {
  // Offset 0 is never a unit, so it serves as the list's head.
  uint32_t headNext = 0, headPrev = 0;
  auto setNext = [&](uint32_t at, uint32_t v) {
    if (at == 0)
      headNext = v;
    else
      PpmStore32(heap + at + 4, v);
  };
  auto setPrev = [&](uint32_t at, uint32_t v) {
    if (at == 0)
      headPrev = v;
    else
      PpmStore32(heap + at + 8, v);
  };
  auto next = [&](uint32_t at) { return at == 0 ? headNext : NextBlock(heap, at); };
  auto unlink = [&](uint32_t at) {
    uint32_t n = NextBlock(heap, at), p = PrevBlock(heap, at);
    setNext(p, n);
    setPrev(n, p);
  };

  if (loUnit != hiUnit) heap[loUnit] = 0;  // the unused gap is not a free block
  for (uint32_t k = 0; k < PpmSizeClasses; ++k) {
    while (freeList[k]) {
      uint32_t p = removeNode(k);
      // Insert right after the head.
      uint32_t n = headNext;
      PpmStore32(heap + p + 8, 0);
      PpmStore32(heap + p + 4, n);
      setPrev(n, p);
      headNext = p;
      PpmStore16(heap + p, FreeStamp);
      PpmStore16(heap + p + 2, PpmClasses.units[k]);
    }
  }
  (void)headPrev;
  for (uint32_t p = headNext; p != 0; p = next(p)) {
    for (;;) {
      uint32_t units = BlockUnits(heap, p);
      uint32_t p1 = p + PpmUnitSize * units;
      if (Stamp(heap, p1) != FreeStamp) break;
      uint32_t sum = units + BlockUnits(heap, p1);
      if (sum >= 0x10000) break;
      unlink(p1);
      PpmStore16(heap + p + 2, sum);
    }
  }
  while (headNext != 0) {
    uint32_t p = headNext;
    unlink(p);
    uint32_t units = BlockUnits(heap, p);
    for (; units > PpmLargestClassUnits; units -= PpmLargestClassUnits, p += PpmUnitSize * PpmLargestClassUnits)
      insertNode(p, PpmSizeClasses - 1);
    uint32_t k = PpmClasses.classOf[units - 1];
    if (PpmClasses.units[k] != units) {
      uint32_t rest = units - PpmClasses.units[--k];
      insertNode(p + PpmUnitSize * (units - rest), rest - 1);
    }
    insertNode(p, k);
  }
}

// When the class's list and the untouched gap are both empty: glue free
// blocks (once every 256 such calls), split a block of a larger class, or
// take the units from the top of the text area while that keeps more free
// text bytes than it takes. PpmNoUnit when none of these works.
uint32_t PpmAllocator::allocUnitsRare(uint32_t k) {
  if (glueCount == 0) {
    glueCount = 255;
    glueFreeBlocks();
    if (freeList[k]) return removeNode(k);
  }
  uint32_t i = k;
  do {
    if (++i == PpmSizeClasses) {
      --glueCount;
      uint32_t bytes = PpmUnitSize * PpmClasses.units[k];
      if (unitsStart - text > bytes) {
        unitsStart -= bytes;
        return unitsStart;
      }
      return PpmNoUnit;
    }
  } while (!freeList[i]);
  uint32_t at = removeNode(i);
  splitBlock(at, i, k);
  return at;
}

uint32_t PpmAllocator::expandUnits(uint32_t at, uint32_t oldUnits) {
  uint32_t k0 = PpmClasses.classOf[oldUnits - 1], k1 = PpmClasses.classOf[oldUnits];
  if (k0 == k1) return at;
  uint32_t to = allocUnits(oldUnits + 1);
  if (to != PpmNoUnit) {
    memcpy(heap + to, heap + at, PpmUnitSize * oldUnits);
    insertNode(at, k0);
  }
  return to;
}

uint32_t PpmAllocator::shrinkUnits(uint32_t at, uint32_t oldUnits, uint32_t newUnits) {
  uint32_t k0 = PpmClasses.classOf[oldUnits - 1], k1 = PpmClasses.classOf[newUnits - 1];
  if (k0 == k1) return at;
  if (freeList[k1]) {
    uint32_t to = removeNode(k1);
    memcpy(heap + to, heap + at, PpmUnitSize * newUnits);
    insertNode(at, k0);
    return to;
  }
  splitBlock(at, k0, k1);
  return at;
}
