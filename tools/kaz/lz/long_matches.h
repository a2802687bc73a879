// Far matches for the fast levels. Their hash chains only cover the recent
// part of the window (so the walk stays in cache); repeats farther back,
// up to the whole window, are found here: a rolling hash over the last 32
// bytes picks anchor positions by content (about one in 32), the anchors
// are kept in a table by that hash, and an anchor seen again is checked and
// grown both ways into a match. Both copies of a repeated stretch get the
// same anchors, so every long repeat is found at the cost of one table
// access per anchor.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace kazlz {

struct LongMatch {
  int32_t start, end;  // buffer positions covered
  uint32_t dist;
};

class LongMatchFinder {
 public:
  void init(unsigned tableBits);
  void slide(int32_t delta);
  // Looks for anchors among positions up to `filled`, matches reaching no
  // farther back than lowestOf(position) allows.
  void scan(const uint8_t* buf, int32_t filled, int32_t histStart);
  // The known far match covering p, if any: its length from p on.
  uint32_t at(int32_t p, uint32_t* dist) {
    while (head < found.size() && found[head].end <= p) head++;
    if (head == found.size() || found[head].start > p) return 0;
    *dist = found[head].dist;
    return (uint32_t)(found[head].end - p);
  }

 private:
  std::vector<int32_t> table;
  std::vector<LongMatch> found;
  size_t head = 0;
  uint32_t hash = 0;
  int32_t scanned = 0;
  unsigned shift = 0;
};

}  // namespace kazlz
