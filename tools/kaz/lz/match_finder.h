// Match finders over the encoder's sliding buffer. Positions are indexes
// into that buffer; when the buffer slides by WindowSize every stored
// position moves with it. A position is stored only after every position
// before it, so the chains and trees always lead to older positions.
#pragma once
#include <stdint.h>
#include <string.h>

#include <vector>

#include "kaz/lz/lz_tokens.h"

namespace kazlz {

struct Match {
  uint32_t length;
  uint32_t dist;
};

// Length of the common prefix of a and b, at most max.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t max) {
  uint32_t n = 0;
  while (n + 8 <= max) {
    uint64_t x, y;
    memcpy(&x, a + n, 8);
    memcpy(&y, b + n, 8);
    if (x != y) return n + (uint32_t)(__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < max && a[n] == b[n]) n++;
  return n;
}

inline uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

enum : int32_t { NoPos = -1 };

// Hash chains over 4-byte prefixes, with a table of the latest position of
// each 3-byte prefix for short matches near by.
class HashChain {
 public:
  // chainBits: the chains reach back 2^chainBits bytes (at most the window).
  void init(unsigned hashBits, unsigned hash3Bits, unsigned chainBits);
  void slide(int32_t delta);
  // Needs 4 readable bytes at p.
  void insert(const uint8_t* buf, int32_t p) {
    uint32_t v = Read32(buf + p);
    uint32_t h = (v * 2654435761u) >> shift;
    prev[p & chainMask] = head[h];
    head[h] = p;
    if (hash3Bits) head3[((v & 0xFFFFFF) * 506832829u) >> shift3] = p;
  }
  int32_t chainHead(const uint8_t* buf, int32_t p) const { return head[(Read32(buf + p) * 2654435761u) >> shift]; }
  int32_t next(int32_t c) const { return prev[c & chainMask]; }
  int32_t latest3(const uint8_t* buf, int32_t p) const {
    return hash3Bits ? head3[((Read32(buf + p) & 0xFFFFFF) * 506832829u) >> shift3] : NoPos;
  }
  // Every match longer than the ones before it, nearest first, from at most
  // `depth` chain steps; candidates below `lowest` are out of reach.
  // Returns the count written to out (room for MaxMatchLength + 1 entries).
  uint32_t findAll(const uint8_t* buf, int32_t p, int32_t lowest, uint32_t maxLen, int depth, uint32_t nice, Match* out) const;

 private:
  std::vector<int32_t> head, prev, head3;
  unsigned shift = 0, shift3 = 0, hash3Bits = 0;
  uint32_t chainMask = 0;
};

// Binary trees over 4-byte hashes: every position is a node sorted by the
// bytes that follow it, so one walk finds the longest matches at every
// length, and the walk re-links the tree around the new position.
class BinaryTree {
 public:
  void init(unsigned hashBits);
  void slide(int32_t delta);
  // Makes room for nodes of positions below `positions`. The tree starts
  // small and grows with the buffer, so short inputs stay cheap; positions
  // never pass the tree's size before it reaches the whole window.
  void reserve(size_t positions);
  // Stores p and returns its matches (increasing length, lengths >= 2).
  // maxLen >= 4 and p + maxLen readable. Room for MaxMatchLength + 4 entries.
  uint32_t findAndInsert(const uint8_t* buf, int32_t p, int32_t lowest, uint32_t maxLen, int depth, uint32_t nice,
                         Match* out);
  // Stores p without collecting matches.
  void insertOnly(const uint8_t* buf, int32_t p, int32_t lowest, uint32_t maxLen, int depth, uint32_t nice);

 private:
  std::vector<int32_t> head, head2, head3, tree;
  unsigned shift = 0;
  uint32_t nodeMask = 0;
  template <bool Collect>
  uint32_t walk(const uint8_t* buf, int32_t p, int32_t lowest, uint32_t maxLen, int depth, uint32_t nice, Match* out);
};

}  // namespace kazlz
