// One entry's stream made of both block kinds: the bytes arrive in text
// regions (TextRegionSize), and each region that looks like text goes
// through the PPM encoder, every other one through the LZ encoder. Both
// encoders see every byte (the one not coding a region takes it as window
// history), since the decoder's window holds them all and repeats of either
// kind may reach them. A change of coder ends the running block: LZ with
// the mark that new tables follow, PPM with escape, 0.
//
// The encoders write to one sink in turn; each hands on all of its output
// when its block ends, so the pieces arrive in stream order.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

class LzEncoder;
class PpmEncoder;

struct RegionStats {
  uint64_t ppmBytes = 0;  // bytes coded by the PPM encoder
  uint64_t lzBytes = 0;
  uint32_t switches = 0;  // changes of coder
};

class RegionCoder {
 public:
  RegionCoder(LzEncoder& lz, PpmEncoder& ppm) : lz_(lz), ppm_(ppm) {}
  RegionCoder(const RegionCoder&) = delete;
  RegionCoder& operator=(const RegionCoder&) = delete;

  // solid: the entry continues the stream of the previous one; ppmInStep:
  // the PPM encoder wrote the decoder's latest PPM state and saw every byte
  // since (else it forgets its model, escape byte and window). An entry
  // starts with LZ.
  void startEntry(bool solid, bool ppmInStep);
  void feed(const uint8_t* data, size_t size);
  // Routes what is held back and makes LZ the coder: a filter record and
  // its filtered block go to the LZ encoder next (the x86 routine's blocks
  // are code, not text).
  void toLz();
  // Bytes for the LZ encoder whatever they look like (a filtered block,
  // after its record); the PPM encoder takes them as history.
  void feedLz(const uint8_t* data, size_t size);
  // Routes what is held back and ends the entry in the running coder.
  void finishEntry();
  const RegionStats& stats() const { return stats_; }

 private:
  void route(const uint8_t* data, size_t size);
  void switchTo(bool ppm);

  LzEncoder& lz_;
  PpmEncoder& ppm_;
  std::vector<uint8_t> held_;  // less than a region
  bool inPpm_ = false;
  RegionStats stats_;
};
