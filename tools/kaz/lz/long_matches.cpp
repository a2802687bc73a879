/*
 * Finds long repeats by anchor and keeps them as a list sorted by position. init sizes the anchor
 * table. Each scan call goes on from the position and rolling hash where the last call stopped,
 * and appends finds in buffer order. at() walks the list from head and never goes back, so callers
 * must ask about rising positions. slide rebases every stored position by the same delta as the
 * buffer.
 */
#include "kaz/lz/long_matches.h"

#include "kaz/lz/lz_tokens.h"
#include "kaz/lz/match_finder.h"

namespace kazlz {

namespace {
enum : uint32_t {
  AnchorMask = 31,       // about one anchor in 32 positions
  HashSpan = 32,         // bytes the rolling hash covers
  MinLongMatch = 40,     // shorter finds are left to the chains
  ForwardStep = 1 << 16  // longest check per anchor; the next anchor goes on
};

// 256 pseudo-random words from a xorshift generator with a fixed seed, so every run builds the
// same anchors.
struct GearTable {
  uint32_t v[256];
  GearTable() {
    uint64_t s = 0x243F6A8885A308D3ull;
    for (auto& x : v) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      x = (uint32_t)(s >> 16);
    }
  }
};
const GearTable gear;
}  // namespace

void LongMatchFinder::init(unsigned tableBits) {
  // The slot is the top tableBits bits of the 32-bit hash.
  shift = 32 - tableBits;
  table.assign((size_t)1 << tableBits, NoPos);
}

void LongMatchFinder::slide(int32_t delta) {
  // Anchors that fall out of the buffer become NoPos; finds before head are dropped before the
  // rest are rebased.
  for (int32_t& v : table) v = v >= delta ? v - delta : NoPos;
  found.erase(found.begin(), found.begin() + (long)head);
  head = 0;
  for (LongMatch& m : found) {
    m.start = m.start > delta ? m.start - delta : 0;
    m.end = m.end > delta ? m.end - delta : 0;
  }
  scanned = scanned > delta ? scanned - delta : 0;
}

void LongMatchFinder::scan(const uint8_t* buf, int32_t filled, int32_t histStart) {
  // Finds already passed by at() are erased only once more than 4096 pile up, so erasing stays
  // rare.
  if (head > 4096) {
    found.erase(found.begin(), found.begin() + (long)head);
    head = 0;
  }
  uint32_t h = hash;
  for (int32_t p = scanned; p < filled; p++) {
    // Each step shifts older bytes one place left, so after 32 steps a byte is gone and h depends
    // only on the last 32 bytes. Positions whose low five bits are zero become anchors.
    h = (h << 1) + gear.v[buf[p]];
    if (h & AnchorMask) continue;
    int32_t a = p + 1 - (int32_t)HashSpan;  // the stretch the hash stands for
    if (a < histStart) continue;
    uint32_t slot = h >> shift;
    int32_t c = table[slot];
    table[slot] = a;
    int32_t low = a - (int32_t)WindowSize;
    if (low < histStart) low = histStart;
    // The earlier anchor must lie inside the window and the entry's history, and before a.
    if (c < low || c >= a) continue;
    if (!found.empty() && a < found.back().end) continue;  // inside the last find
    // The forward compare stops at ForwardStep or at the end of the filled bytes.
    uint32_t fwd = MatchLength(buf + c, buf + a, (uint32_t)(filled - a) < ForwardStep ? (uint32_t)(filled - a) : ForwardStep);
    if (fwd < HashSpan / 2) continue;  // a hash collision
    // Growing backward stops at the previous find's end, so finds never overlap and stay sorted.
    int32_t stop = found.empty() ? low : (found.back().end > low ? found.back().end : low);
    int32_t back = 0;
    while (a - back > stop && c - back > low && buf[a - back - 1] == buf[c - back - 1]) back++;
    LongMatch m{a - back, a + (int32_t)fwd, (uint32_t)(a - c)};
    if (m.end - m.start < (int32_t)MinLongMatch) continue;
    found.push_back(m);
  }
  hash = h;
  if (filled > scanned) scanned = filled;
}

}  // namespace kazlz
