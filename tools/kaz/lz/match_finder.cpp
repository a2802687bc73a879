/*
 * Finds earlier occurrences of the bytes at a buffer position for the LZ encoder, in one of two
 * structures. HashChain keeps the newest position for each hash of the next four bytes, plus a
 * ring of links from each position to the previous one with the same hash; findAll follows that
 * list from newest to oldest, after first trying the newest position of the 3-byte hash.
 * BinaryTree keeps a root per hash for a tree of positions ordered by their following bytes, and
 * walk makes the new position the root while recording the ever longer matches it passes. Every
 * table holds buffer indexes, so slide must follow each move of the buffer with the same delta.
 */
#include "kaz/lz/match_finder.h"

namespace kazlz {

namespace {
// Positions below delta leave the buffer and become NoPos; the rest move down, e.g. 0x500000 with
// delta 0x400000 becomes 0x100000, while NoPos (-1) stays NoPos for any positive delta.
void SlideTable(std::vector<int32_t>& table, int32_t delta) {
  for (int32_t& v : table) v = v >= delta ? v - delta : NoPos;
}
// Keeps the top 32 - shift bits of the product, so with shift = 32 - hashBits the index stays
// below 2^hashBits; Hash3 keeps 16 bits and Hash2 is two bytes, both below 65536 to fit head3 and
// head2.
inline uint32_t Hash4(const uint8_t* p, unsigned shift) { return (Read32(p) * 2654435761u) >> shift; }
inline uint32_t Hash3(const uint8_t* p) { return ((Read32(p) & 0xFFFFFF) * 506832829u) >> 16; }
inline uint32_t Hash2(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8; }
}  // namespace

// Position p links through prev[p & chainMask], so a slot is reused after chainMask + 1 positions;
// h3Bits of 0 leaves head3 empty and latest3 then gives NoPos.
void HashChain::init(unsigned hashBits, unsigned h3Bits, unsigned chainBits) {
  chainMask = (1u << chainBits) - 1;
  shift = 32 - hashBits;
  hash3Bits = h3Bits;
  shift3 = 32 - h3Bits;
  head.assign((size_t)1 << hashBits, NoPos);
  prev.assign((size_t)chainMask + 1, NoPos);
  head3.assign(h3Bits ? (size_t)1 << h3Bits : 0, NoPos);
}

void HashChain::slide(int32_t delta) {
  SlideTable(head, delta);
  SlideTable(prev, delta);
  SlideTable(head3, delta);
}

uint32_t HashChain::findAll(const uint8_t* buf, int32_t p, int32_t lowest, uint32_t maxLen, int depth, uint32_t nice,
                            Match* out) const {
  const uint8_t* cur = buf + p;
  uint32_t best = 2, count = 0;
  // Links farther back than chainMask share a slot with a newer position, e.g. chainBits 16 at p =
  // 100000 raises lowest to 34465.
  if (lowest < p - (int32_t)chainMask) lowest = p - (int32_t)chainMask;
  int32_t c3 = latest3(buf, p);
  // The 3-byte candidate counts only within 0x2000 bytes and for at least 3 equal bytes; otherwise
  // best stays 2, so chain matches need 3 bytes too.
  if (c3 >= lowest && c3 < p && (uint32_t)(p - c3) < 0x2000) {
    uint32_t len = MatchLength(buf + c3, cur, maxLen);
    if (len >= 3) {
      out[count++] = Match{len, (uint32_t)(p - c3)};
      best = len;
      if (len >= nice || len == maxLen) return count;
    }
  }
  for (int32_t c = chainHead(buf, p); c >= lowest && depth-- > 0; c = next(c)) {
    int32_t after = next(c);  // fetch the next candidate's bytes while this one is compared
    if (after >= lowest) __builtin_prefetch(buf + after + best);
    // A candidate can only beat best if it agrees at byte best, so that byte and the first are
    // compared before the full length.
    if (buf[c + best] != cur[best] || buf[c] != cur[0]) continue;
    uint32_t len = MatchLength(buf + c, cur, maxLen);
    if (len > best) {
      out[count++] = Match{len, (uint32_t)(p - c)};
      best = len;
      if (len >= nice || len == maxLen) break;
    }
  }
  return count;
}

// Each node has two links at (p & nodeMask) * 2; the tree starts with 65536 nodes and reserve
// grows it.
void BinaryTree::init(unsigned hashBits) {
  shift = 32 - hashBits;
  head.assign((size_t)1 << hashBits, NoPos);
  head2.assign(65536, NoPos);
  head3.assign(65536, NoPos);
  tree.assign((size_t)65536 * 2, NoPos);
  nodeMask = 65535;
}

// Doubles the node count until it covers positions, jumping to the whole window past WindowSize /
// 8: from 65536 nodes, 300000 positions give 524288, exactly WindowSize / 8, so no jump. The tree
// only grows.
void BinaryTree::reserve(size_t positions) {
  size_t size = (size_t)nodeMask + 1;
  while (size < positions && size < WindowSize) size *= 2;
  if (size > WindowSize / 8) size = WindowSize;  // no more copies of a large tree
  if (size * 2 > tree.size()) {
    tree.resize(size * 2, NoPos);
    nodeMask = (uint32_t)size - 1;
  }
}

void BinaryTree::slide(int32_t delta) {
  SlideTable(head, delta);
  SlideTable(head2, delta);
  SlideTable(head3, delta);
  SlideTable(tree, delta);
}

template <bool Collect>
uint32_t BinaryTree::walk(const uint8_t* buf, int32_t p, int32_t lowest, uint32_t maxLen, int depth, uint32_t nice,
                          Match* out) {
  const uint8_t* cur = buf + p;
  uint32_t count = 0, best = 1;
  uint32_t h2 = Hash2(cur), h3 = Hash3(cur), h4 = Hash4(cur, shift);
  // The old heads become this walk's candidates while p replaces them, so p is found by the next
  // position.
  int32_t c2 = head2[h2], c3 = head3[h3], c = head[h4];
  head2[h2] = p;
  head3[h3] = p;
  head[h4] = p;
  if (Collect) {
    if (c2 >= lowest && p - c2 <= (int32_t)MaxShortDistance && buf[c2] == cur[0] && buf[c2 + 1] == cur[1]) {
      best = MatchLength(buf + c2, cur, maxLen);
      out[count++] = Match{best, (uint32_t)(p - c2)};
    }
    // Shifting left by 8 drops one byte of the four read, so three bytes are compared; c3 == c2
    // was already measured.
    if (c3 >= lowest && p - c3 < 0x2000 && c3 != c2 && Read32(buf + c3) << 8 == Read32(cur) << 8) {
      uint32_t len = MatchLength(buf + c3, cur, maxLen);
      if (len > best) {
        best = len;
        out[count++] = Match{len, (uint32_t)(p - c3)};
      }
    }
  }
  // left and right are the slots where the next smaller and larger node get linked, starting with
  // p's own links, which makes p the root.
  int32_t* left = &tree[(size_t)(p & nodeMask) * 2];  // subtree of smaller suffixes
  int32_t* right = left + 1;                                    // subtree of larger suffixes
  uint32_t lenLeft = 0, lenRight = 0;
  for (;;) {
    // The unexplored subtrees are cut off, so nodes past the depth or the window drop out of this
    // tree.
    if (c < lowest || depth-- <= 0) {
      *left = *right = NoPos;
      break;
    }
    int32_t* pair = &tree[(size_t)(c & nodeMask) * 2];
    // Every node still ahead lies between the last nodes placed on each side, so it shares at
    // least the smaller of their common lengths with p and comparing starts there.
    uint32_t len = lenLeft < lenRight ? lenLeft : lenRight;
    if (buf[c + len] == cur[len]) {
      len = len + 1 + MatchLength(buf + c + len + 1, cur + len + 1, maxLen - len - 1);
      if (Collect && len > best) {
        best = len;
        out[count++] = Match{len, (uint32_t)(p - c)};
      }
      if (len >= nice) {  // p takes c's place; what they share orders both alike
        *left = pair[0];
        *right = pair[1];
        break;
      }
      if (len >= maxLen) {
        // Equal as far as the data goes (the end of what has arrived): the
        // order of p and c, which later walks rely on without comparing
        // again, is not known yet, so c and its subtrees leave the tree.
        *left = *right = NoPos;
        break;
      }
    }
    // c and its left subtree sort below p, so c joins p's left side and the walk goes on in c's
    // right subtree, which holds what lies between c and p; the else branch mirrors this.
    if (buf[c + len] < cur[len]) {
      *left = c;
      left = pair + 1;
      c = *left;
      lenLeft = len;
    } else {
      *right = c;
      right = pair;
      c = *right;
      lenRight = len;
    }
  }
  return count;
}

uint32_t BinaryTree::findAndInsert(const uint8_t* buf, int32_t p, int32_t lowest, uint32_t maxLen, int depth,
                                   uint32_t nice, Match* out) {
  return walk<true>(buf, p, lowest, maxLen, depth, nice, out);
}

void BinaryTree::insertOnly(const uint8_t* buf, int32_t p, int32_t lowest, uint32_t maxLen, int depth, uint32_t nice) {
  // Keeps the tree complete inside long matches without recording matches.
  walk<false>(buf, p, lowest, maxLen, depth, nice, nullptr);
}

}  // namespace kazlz
