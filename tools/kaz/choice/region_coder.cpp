/*
 * Splits one entry's bytes into regions of TextRegionSize, holding a partial region back in held_
 * until more bytes fill it or the entry ends, and sends each region to the PPM encoder when
 * LooksLikeText calls it text, to the LZ encoder otherwise, while the other encoder takes it as
 * history. startEntry comes first and finishEntry last; toLz and feedLz, called between feeds, put
 * filtered blocks into the LZ stream right behind whatever was held back.
 */
#include "kaz/choice/region_coder.h"

#include <string.h>

#include "kaz/lz/lz_encoder.h"
#include "kaz/ppm/ppm_encoder.h"
#include "kaz/filter/text_regions.h"

namespace {

// A last piece shorter than this stays with the coder in force: a change
// would cost more than such a piece can save.
const size_t MinSwitchPiece = 4096;

}  // namespace

void RegionCoder::startEntry(bool solid, bool ppmInStep) {
  lz_.startEntry(solid);
  ppm_.startEntry(solid);
  if (!ppmInStep) ppm_.forgetStream();
  held_.clear();
  inPpm_ = false;
}

void RegionCoder::switchTo(bool ppm) {
  if (ppm)
    lz_.endBlock();
  else
    ppm_.endBlock();
  inPpm_ = ppm;
  ++stats_.switches;
}

void RegionCoder::route(const uint8_t* data, size_t size) {
  if (size == 0) return;
  // A piece under MinSwitchPiece, such as the held tail that toLz or finishEntry routes, is not
  // judged and stays with the coder in force; an empty one has already returned.
  bool text = size < MinSwitchPiece ? inPpm_ : LooksLikeText(data, size);
  if (text != inPpm_) switchTo(text);
  if (text) {
    lz_.addHistory(data, size);
    ppm_.feed(data, size);
    stats_.ppmBytes += size;
  } else {
    ppm_.addHistory(data, size);
    lz_.feed(data, size);
    stats_.lzBytes += size;
  }
}

void RegionCoder::feed(const uint8_t* data, size_t size) {
  if (!held_.empty()) {
    size_t n = TextRegionSize - held_.size();
    if (n > size) n = size;
    held_.insert(held_.end(), data, data + n);
    data += n;
    size -= n;
    if (held_.size() < TextRegionSize) return;
    route(held_.data(), held_.size());
    held_.clear();
  }
  for (; size >= TextRegionSize; data += TextRegionSize, size -= TextRegionSize) route(data, TextRegionSize);
  held_.assign(data, data + size);
}

void RegionCoder::toLz() {
  route(held_.data(), held_.size());
  held_.clear();
  if (inPpm_) switchTo(false);
}

void RegionCoder::feedLz(const uint8_t* data, size_t size) {
  toLz();
  ppm_.addHistory(data, size);
  lz_.feed(data, size);
  stats_.lzBytes += size;
}

void RegionCoder::finishEntry() {
  route(held_.data(), held_.size());
  held_.clear();
  lz_.finishEntry(!inPpm_);
  ppm_.finishEntry(inPpm_);
}
