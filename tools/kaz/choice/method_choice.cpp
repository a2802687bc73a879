// The trial runs the archiver's own encoders over the data, filtered as
// the archive writer filters it, and counts what they put out: the PPM
// block header and end sequence, the LZ tables and the filter record
// included. The encoders stay from one file to the next (each trial is a
// fresh, non-solid entry to them), since constructing them allocates and
// clears tens of MiB, which on many small files cost more than the trials.
#include "kaz/choice/method_choice.h"

#include <vector>

#include "kaz/io/file_scan.h"
#include "kaz/filter/filter_choice.h"
#include "kaz/filter/filter_records.h"
#include "kaz/filter/filter_transforms.h"
#include "kaz/lz/lz_encoder.h"
#include "kaz/ppm/ppm_encoder.h"
#include "kaz/choice/region_coder.h"
#include "kaz/filter/text_regions.h"
#include "decode/filter_standard.h"
#include "decode/filter_vm.h"

namespace {

const size_t NotPacked = ~(size_t)0;

// A coder already running in a solid stream keeps the stream unless the
// other one saves more than this share (1/16) of its size: a change starts
// a fresh stream, and what that loses is not in the trial.
const uint32_t SwitchShareShift = 4;

// PPM trial encoders with more model memory than this are not kept.
const uint32_t KeptModelMb = 32;

// True when `challenger` should replace `holder` in a running stream.
bool Beats(size_t challenger, size_t holder) { return challenger < holder - (holder >> SwitchShareShift); }

}  // namespace

CoderTrials::CoderTrials() {}
CoderTrials::~CoderTrials() {}

void CoderTrials::Count(void* context, const uint8_t*, size_t size) { *(size_t*)context += size; }

// One trial entry through either encoder (both take a filter record before
// their first bytes): x86 code transformed behind the record, anything
// else as it is. Returns the bytes the encoder put out.
template <typename Encoder>
size_t CoderTrials::code(Encoder& encoder, const uint8_t* data, size_t size, bool filtered) {
  counted_ = 0;
  encoder.startEntry(false);
  if (filtered) filtered_.resize(size);
  if (filtered && kazlz::EncodeX86(data, (uint32_t)size, 0, true, filtered_.data())) {
    std::vector<uint8_t> record = kazlz::X86FilterRecord((uint32_t)size);
    encoder.addFilterRecord(record.data(), record.size());
    data = filtered_.data();
  }
  encoder.feed(data, size);
  encoder.finishEntry();
  return counted_;
}

size_t CoderTrials::lzSize(const uint8_t* data, size_t size, bool filtered) {
  if (!lz_) lz_.reset(new LzEncoder(5, &CoderTrials::Count, &counted_));
  return code(*lz_, data, size, filtered);
}

size_t CoderTrials::ppmSize(uint32_t slot, const uint8_t* data, size_t size, bool filtered, uint32_t order,
                            uint32_t memoryMb, bool keep) {
  std::unique_ptr<PpmEncoder>& enc = ppm_[slot];
  if (!enc || ppmOrder_[slot] != order || ppmMemoryMb_[slot] != memoryMb) {
    enc.reset();  // its memory first
    enc.reset(new PpmEncoder(order, memoryMb, &CoderTrials::Count, &counted_));
    ppmOrder_[slot] = order;
    ppmMemoryMb_[slot] = memoryMb;
  }
  size_t packed = enc->usable() ? code(*enc, data, size, filtered) : NotPacked;
  // Kept only while small: a large model is for large files, whose trial
  // outweighs its allocation, and it would sit beside the writer's own.
  if (memoryMb > KeptModelMb && !keep) enc.reset();
  return packed;
}

size_t CoderTrials::regionSize(uint32_t slot, const uint8_t* data, size_t size) {
  std::unique_ptr<PpmEncoder>& enc = ppm_[slot];
  if (!enc || !enc->usable()) return NotPacked;
  if (!lz_) lz_.reset(new LzEncoder(5, &CoderTrials::Count, &counted_));
  counted_ = 0;
  RegionCoder coder(*lz_, *enc);
  coder.startEntry(false, false);
  // The code among the other regions behind the call routine, block by
  // block, as the archive writer filters a file that is not code as a
  // whole (kazlz::ChooseFilter): without it the trial would judge LZ's
  // share by bytes the writer does not give it.
  kazlz::FilterRecordWriter records;
  kazlz::FilterSetting calls;
  calls.type = X86CallJump;
  filtered_.resize(TextRegionSize);
  for (size_t at = 0; at < size; at += TextRegionSize) {
    uint32_t n = (uint32_t)(size - at < (size_t)TextRegionSize ? size - at : (size_t)TextRegionSize);
    const uint8_t* region = data + at;
    if (at + n <= X86AddressRange && kazlz::LooksLikeX86Block(region, n) &&
        kazlz::EncodeX86(region, n, (uint32_t)at, true, filtered_.data())) {
      coder.toLz();
      std::vector<uint8_t> record = records.record(calls, n, lz_->unparsedBytes());
      lz_->addFilterRecord(record.data(), record.size());
      coder.feedLz(filtered_.data(), n);
    } else {
      coder.feed(region, n);
    }
  }
  coder.finishEntry();
  if (ppmMemoryMb_[slot] > KeptModelMb) enc.reset();
  return counted_;
}

void PpmTrialModel(uint32_t which, uint64_t streamBytes, uint32_t* order, uint32_t* memoryMb) {
  if (which == 0) {
    *order = 6;
    *memoryMb = 16;
    return;
  }
  // Measured on documentation text (kaz's corpus): order 16 in 192 MiB packs
  // 32 MB of it 8 % smaller than order 6 in 16 MiB, and 2 MB of it in
  // 32 MiB 1.7 % smaller; on x86 code it loses 1-2 %.
  const uint64_t MiB = 1 << 20;
  uint64_t mb = (streamBytes + MiB - 1) / MiB * 16;
  *order = 16;
  *memoryMb = mb < 32 ? 32 : mb > 192 ? 192 : (uint32_t)mb;
}

CoderChoice ChooseCoder(CoderTrials& trials, const uint8_t* data, size_t size, bool x86Filter,
                        uint64_t streamBytes, const CoderChoice* running) {
  CoderChoice choice;
  choice.chosen = true;
  choice.sampled = size;
  // Small x86 code behind one record, as the writer filters a PPM entry
  // (LZ entries are filtered block by block; the trial keeps it simple).
  bool wide = false;
  bool filtered = x86Filter && size >= kazlz::X86FilterMinSize && size < kazlz::X86FilterMaxSize &&
                  kazlz::LooksLikeX86(data, size, &wide);
  if (running && !running->chosen) running = nullptr;
  size_t lz = trials.lzSize(data, size, filtered);
  size_t ppm = NotPacked;
  uint32_t ppmOrder = 0, ppmMemoryMb = 0;
  // Text and other regions side by side: LZ with the text through the
  // text model is tried too. Not in a running PPM stream (the entry would
  // be LZ), nor for code behind the x86 record (regions take no whole-file
  // record).
  size_t textRegions = 0, otherRegions = 0;
  if (!filtered && !(running && running->ppmOrder)) CountTextRegions(data, size, &textRegions, &otherRegions);
  const bool mixed = textRegions && otherRegions;
  const uint32_t TextSlot = 1;
  auto tryPpm = [&](uint32_t slot, uint32_t order, uint32_t memoryMb) {
    size_t n = trials.ppmSize(slot, data, size, filtered, order, memoryMb, mixed && slot == TextSlot);
    if (n >= ppm) return;
    ppm = n;
    ppmOrder = order;
    ppmMemoryMb = memoryMb;
  };
  if (running && running->ppmOrder) {
    uint32_t order, memoryMb;
    PpmTrialModel(0, streamBytes, &order, &memoryMb);
    bool first = running->ppmOrder == order && running->ppmMemoryMb == memoryMb;
    tryPpm(first ? 0 : 1, running->ppmOrder, running->ppmMemoryMb);
  } else {
    for (uint32_t which = 0; which < PpmTrialModels; ++which) {
      uint32_t order, memoryMb;
      PpmTrialModel(which, streamBytes, &order, &memoryMb);
      tryPpm(which, order, memoryMb);
    }
  }
  size_t regions = NotPacked;
  uint32_t textOrder = 0, textMemoryMb = 0;
  if (mixed) {
    PpmTrialModel(TextSlot, streamBytes, &textOrder, &textMemoryMb);
    regions = trials.regionSize(TextSlot, data, size);
  }
  choice.lzBytes = lz == NotPacked ? 0 : lz;
  choice.ppmBytes = ppm == NotPacked ? 0 : ppm;
  bool takePpm;
  if (running && running->ppmOrder)
    takePpm = !Beats(lz, ppm);
  else if (running)
    takePpm = Beats(ppm, lz);
  else
    takePpm = ppm < lz;
  if (ppm == NotPacked) takePpm = false;
  choice.regionBytes = regions == NotPacked ? 0 : regions;
  // Regions keep the stream LZ, so in a running LZ stream they only have
  // to beat plain LZ. Against PPM for the whole of a larger stream than the
  // trial saw, with a fair share of other data, PPM has to win clearly: the trial cannot show the model
  // running out of memory further on, which code and binary data at a high
  // order bring about soon (32 MB of text and code alternating: PPM 6.17 MB,
  // regions about 5.4 MB, after 1.92 MB against 1.93 MB on the first 8 MiB).
  // A sample that is nearly all text is safe with PPM throughout.
  bool risky = streamBytes > size && otherRegions * 8 >= textRegions + otherRegions;
  if (regions != NotPacked && (takePpm ? (risky ? !Beats(ppm, regions) : regions < ppm) : regions < lz)) {
    takePpm = false;
    choice.textPpmOrder = textOrder;
    choice.textPpmMemoryMb = textMemoryMb;
  }
  if (takePpm) {
    choice.ppmOrder = ppmOrder;
    choice.ppmMemoryMb = ppmMemoryMb;
  }
  return choice;
}

CoderChoice ChooseCoderForFile(CoderTrials& trials, const std::string& path, bool x86Filter,
                               uint64_t streamBytes, const CoderChoice* running) {
  InputFile in;
  std::string why;
  std::vector<uint8_t>& sample = trials.sample;
  sample.resize(ChoiceSampleSize + 1);
  size_t got = 0;
  if (in.open(path, &why)) {
    while (got < sample.size()) {
      long long n = in.read(sample.data() + got, sample.size() - got, &why);
      if (n <= 0) break;
      got += (size_t)n;
    }
  }
  if (got == 0) {
    CoderChoice lz;
    lz.chosen = true;
    return lz;
  }
  // One byte more than the sample tells whether the file is longer: only a
  // whole file may be filtered, as the writer filters whole files only.
  bool whole = got <= ChoiceSampleSize;
  if (!whole) got = ChoiceSampleSize;
  return ChooseCoder(trials, sample.data(), got, x86Filter && whole, streamBytes, running);
}
