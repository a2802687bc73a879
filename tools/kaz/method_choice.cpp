// The trial runs through an in-memory ArchiveWriter, so that each coder is
// judged by exactly what it would put into the archive: the same filter
// decision, the same PPM header and end sequence, the same LZ tables.
#include "kaz/method_choice.h"

#include <vector>

#include "kaz/archive_writer.h"
#include "kaz/file_scan.h"
#include "kaz/filter_records.h"

namespace {

const size_t NotPacked = ~(size_t)0;

// A coder already running in a solid stream keeps the stream unless the
// other one saves more than this share (1/16) of its size: a change starts
// a fresh stream, and what that loses is not in the trial.
const uint32_t SwitchShareShift = 4;

size_t PackedSize(const uint8_t* data, size_t size, bool filtered, uint32_t ppmOrder, uint32_t ppmMemoryMb) {
  ArchiveWriter writer;
  EntryOptions e;
  e.name = "trial";
  e.method = 0x35;
  e.ppmOrder = ppmOrder;
  e.ppmMemoryMb = ppmMemoryMb;
  writer.beginEntry(e);
  if (filtered)
    writer.feedX86Filtered(data, size);
  else
    writer.feed(data, size);
  if (!writer.endEntry() || !writer.ok()) return NotPacked;
  return writer.bytes().size();
}

// True when `challenger` should replace `holder` in a running stream.
bool Beats(size_t challenger, size_t holder) { return challenger < holder - (holder >> SwitchShareShift); }

}  // namespace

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

CoderChoice ChooseCoder(const uint8_t* data, size_t size, bool x86Filter, uint64_t streamBytes,
                        const CoderChoice* running) {
  CoderChoice choice;
  choice.chosen = true;
  choice.sampled = size;
  // As the archive writer filters: small x86 code behind one record.
  bool filtered = x86Filter && size >= kazlz::X86FilterMinSize && size < kazlz::X86FilterMaxSize &&
                  kazlz::LooksLikeX86(data, size);
  if (running && !running->chosen) running = nullptr;
  size_t lz = PackedSize(data, size, filtered, 0, 0);
  size_t ppm = NotPacked;
  uint32_t ppmOrder = 0, ppmMemoryMb = 0;
  auto tryPpm = [&](uint32_t order, uint32_t memoryMb) {
    size_t n = PackedSize(data, size, filtered, order, memoryMb);
    if (n >= ppm) return;
    ppm = n;
    ppmOrder = order;
    ppmMemoryMb = memoryMb;
  };
  if (running && running->ppmOrder) {
    tryPpm(running->ppmOrder, running->ppmMemoryMb);
  } else {
    for (uint32_t which = 0; which < PpmTrialModels; ++which) {
      uint32_t order, memoryMb;
      PpmTrialModel(which, streamBytes, &order, &memoryMb);
      tryPpm(order, memoryMb);
    }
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
  if (takePpm) {
    choice.ppmOrder = ppmOrder;
    choice.ppmMemoryMb = ppmMemoryMb;
  }
  return choice;
}

CoderChoice ChooseCoderForFile(const std::string& path, bool x86Filter, uint64_t streamBytes,
                               const CoderChoice* running) {
  InputFile in;
  std::string why;
  std::vector<uint8_t> sample(ChoiceSampleSize + 1);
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
  return ChooseCoder(sample.data(), got, x86Filter && whole, streamBytes, running);
}
