#include "kaz/filter/filter_choice.h"

#include <math.h>
#include <string.h>

#include <vector>

#include "decode/filter_standard.h"
#include "decode/filter_vm.h"
#include "kaz/lz/lz_encoder.h"
#include "kaz/filter/text_regions.h"

namespace kazlz {

namespace {

uint32_t Load16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t Load32(const uint8_t* p) { return Load16(p) | Load16(p + 2) << 16; }

// Blocks of whole records of `width` bytes, as many as the routine takes.
uint32_t WholeRecords(uint32_t type, uint32_t width) { return FilterBlockLimit(type) / width * width; }

FilterPlan Plan(uint32_t type, uint32_t r0, uint32_t r1, uint64_t start, uint64_t end, uint32_t width) {
  FilterPlan p;
  if (end <= start || width == 0 || WholeRecords(type, width) == 0) return p;
  p.setting.type = type;
  p.setting.r0 = r0;
  p.setting.r1 = r1;
  p.start = start;
  p.end = end;
  p.blockSize = WholeRecords(type, width);
  return p;
}

// A WAVE file of 8- or 16-bit PCM: the audio predictor over its data chunk,
// one channel of the routine per byte of a sample frame.
FilterPlan PlanWave(const uint8_t* head, size_t size, uint64_t fileSize) {
  if (size < 12 || memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0) return FilterPlan();
  uint32_t frame = 0;
  // 64-bit, so that a huge chunk size cannot wrap the walk back.
  for (uint64_t at = 12; at + 8 <= size;) {
    uint32_t chunk = Load32(head + at + 4);
    const uint8_t* body = head + at + 8;
    if (memcmp(head + at, "fmt ", 4) == 0 && chunk >= 16 && at + 8 + 16 <= size) {
      uint32_t tag = Load16(body), channels = Load16(body + 2), align = Load16(body + 12), bits = Load16(body + 14);
      bool pcm = tag == 1 || tag == 0xFFFE;  // plain or extensible
      if (pcm && (bits == 8 || bits == 16) && channels >= 1 && channels <= 8 && align == channels * bits / 8)
        frame = align;
    } else if (memcmp(head + at, "data", 4) == 0) {
      uint64_t start = at + 8, end = start + chunk;
      if (end > fileSize) end = fileSize;
      return frame ? Plan(AudioPredict, frame, 0, start, end, frame) : FilterPlan();
    }
    at += 8 + (uint64_t)chunk + (chunk & 1);  // chunks are padded to even sizes
  }
  return FilterPlan();
}

// An uncompressed 24-bit bitmap: the image predictor over its rows. Rows
// are padded to 4 bytes; the routine needs whole pixels per row, so only
// widths whose rows are a multiple of 3 bytes as padded qualify.
FilterPlan PlanBitmap(const uint8_t* head, size_t size, uint64_t fileSize) {
  if (size < 54 || head[0] != 'B' || head[1] != 'M') return FilterPlan();
  uint32_t dataAt = Load32(head + 10), infoSize = Load32(head + 14);
  int32_t width = (int32_t)Load32(head + 18), height = (int32_t)Load32(head + 22);
  uint32_t planes = Load16(head + 26), bits = Load16(head + 28), compression = Load32(head + 30);
  if (infoSize < 40 || planes != 1 || bits != 24 || compression != 0 || width <= 0 || width > 0x10000) return FilterPlan();
  uint32_t stride = ((uint32_t)width * 3 + 3) & ~3u;
  if (stride % 3 != 0) return FilterPlan();
  uint64_t rows = height < 0 ? (uint64_t)(-(int64_t)height) : (uint64_t)height;
  uint64_t end = dataAt + rows * stride;
  if (end > fileSize) end = fileSize;
  // R1 = 0: the colour transform from the first pixel on (green taken
  // from blue and red).
  return Plan(RgbPredict, stride + 3, 0, dataAt, end, stride);
}

bool DenseCalls(const uint8_t* data, size_t size) {
  size_t calls = 0;
  for (size_t i = 0; i < size; ++i) calls += data[i] == 0xE8;
  return calls * 64 >= size;
}

// Order-0 entropy in bits per byte of data after the delta of `width`
// (width 0: the data itself).
double DeltaEntropy(const uint8_t* data, size_t size, uint32_t width) {
  uint32_t counts[256] = {};
  for (size_t i = 0; i < size; ++i) counts[(uint8_t)(data[i] - (i >= width && width ? data[i - width] : 0))]++;
  double bits = 0;
  for (uint32_t c : counts)
    if (c) bits -= c * log2((double)c / (double)size);
  return bits / (double)size;
}

void CountBytes(void* context, const uint8_t*, size_t size) { *(size_t*)context += size; }

size_t PackedSize(const uint8_t* data, size_t size) {
  size_t packed = 0;
  LzEncoder encoder(2, CountBytes, &packed);
  encoder.startEntry(false);
  encoder.feed(data, size);
  encoder.finishEntry();
  return packed;
}

// Binary data of fixed-width records: the delta filter of the width whose
// differences are the least random. Whether it pays is for the LZ trial
// (PacksBetter): many tables that look regular are repeats that the
// compressor already takes.
FilterPlan PlanRecords(const uint8_t* head, size_t size, uint64_t fileSize) {
  static const uint32_t widths[] = {1, 2, 3, 4, 6, 8, 12, 16, 20, 24, 32};
  if (size < FilterMinFileSize || LooksLikeText(head, size)) return FilterPlan();
  double plain = DeltaEntropy(head, size, 0), best = plain;
  uint32_t bestWidth = 0;
  for (uint32_t w : widths) {
    double h = DeltaEntropy(head, size, w);
    if (h < best - 0.05) {
      best = h;
      bestWidth = w;
    }
  }
  // Less than a tenth of a bit per byte is not worth a trial.
  if (!bestWidth || best > plain - 0.1) return FilterPlan();
  return Plan(Delta, bestWidth, 0, 0, fileSize, bestWidth);
}

// Whether the plan's transform packs the part of the sample it covers
// smaller than the bytes as they are, by at least `percent`. Drawings,
// charts and silence are often packed better as they are: their repeats
// are exact, and predictions only blur them.
bool PacksBetter(const FilterPlan& p, const uint8_t* head, size_t size, uint32_t percent) {
  if (!p.setting.type || p.start >= size) return false;
  uint64_t end = p.end < size ? p.end : size;
  uint32_t n = (uint32_t)(end - p.start);
  if (n > p.blockSize) n = p.blockSize;
  if (n < FilterMinFileSize) return false;
  std::vector<uint8_t> coded(n);
  if (!EncodeBlock(p.setting, head + p.start, n, (uint32_t)p.start, coded.data())) return false;
  return PackedSize(coded.data(), n) * 100 <= PackedSize(head + p.start, n) * (100 - percent);
}

}  // namespace

bool LooksLikeX86Block(const uint8_t* data, size_t size) {
  // UTF-8 text in some scripts is full of E8 lead bytes; code is not text.
  return DenseCalls(data, size) && !LooksLikeText(data, size);
}

bool LooksLikeX86(const uint8_t* data, size_t size, bool* wide) {
  *wide = false;
  if (size < 64) return false;
  if (data[0] == 'M' && data[1] == 'Z') {
    uint32_t pe = Load32(data + 0x3C);
    if (pe <= size - 6 && memcmp(data + pe, "PE\0\0", 4) == 0) {
      uint32_t machine = Load16(data + pe + 4);
      *wide = machine == 0x8664;
      return machine == 0x14C || machine == 0x8664;
    }
  }
  if (memcmp(data, "\x7f" "ELF", 4) == 0) {
    uint32_t machine = Load16(data + 18);
    *wide = machine == 62;
    return machine == 3 || machine == 62;  // i386, x86-64
  }
  return LooksLikeX86Block(data, size);
}

FilterPlan ChooseFilter(const uint8_t* head, size_t headSize, uint64_t fileSize) {
  if (fileSize < FilterMinFileSize || headSize == 0) return FilterPlan();
  // The formats that say what they hold first.
  FilterPlan p = PlanWave(head, headSize, fileSize);
  if (!p.setting.type) p = PlanBitmap(head, headSize, fileSize);
  if (p.setting.type) return PacksBetter(p, head, headSize, 2) ? p : FilterPlan();
  // From 16 MiB into an entry on, the call routine turns no call into an
  // absolute address: there code is packed as it is.
  uint64_t codeEnd = fileSize < (uint64_t)X86AddressRange ? fileSize : (uint64_t)X86AddressRange;
  bool wide = false;
  if (LooksLikeX86(head, headSize, &wide)) return Plan(wide ? X86Call : X86CallJump, 0, 0, 0, codeEnd, 1);
  p = PlanRecords(head, headSize, fileSize);
  if (PacksBetter(p, head, headSize, 5)) return p;
  // Anything else may still hold code further on (an installer's payload,
  // a file of files): each block is looked at on its own.
  // Blocks as small as the text regions -m5 switches coders by, so that
  // code between text is found and filtered whole.
  p = Plan(X86CallJump, 0, 0, 0, codeEnd, 1);
  p.eachBlock = true;
  if (p.blockSize > TextRegionSize) p.blockSize = TextRegionSize;
  return p;
}

}  // namespace kazlz
