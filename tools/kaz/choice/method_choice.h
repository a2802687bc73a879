// kaz -m5's choice of coder per file: LZ (behind the x86 filter where kaz
// puts one) or PPM, whichever packs the file smaller. Both are tried in
// memory on the file, or on its first ChoiceSampleSize bytes when it is
// larger, so the trial costs at most one LZ and two PPM encoders over 8 MiB
// whatever the file's size, one at a time (at most about 50 MiB for LZ, or
// 192 MiB of PPM model memory + 60 MiB).
//
// Solid archives: each file is judged on its own, and the stream goes on
// with the coder of the previous file unless the other one packs this file
// clearly smaller, since every change of coder starts a fresh stream (the
// writer continues an entry only after one of the same coder).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

class LzEncoder;
class PpmEncoder;

enum : uint32_t { ChoiceSampleSize = 8u << 20 };

struct CoderChoice {
  bool chosen = false;    // set by ChooseCoder
  uint32_t ppmOrder = 0;  // 0: LZ; else PPM with this order and memory
  uint32_t ppmMemoryMb = 0;
  // LZ with the text regions through PPM (this model; 0: plain LZ).
  uint32_t textPpmOrder = 0;
  uint32_t textPpmMemoryMb = 0;
  size_t lzBytes = 0;     // the trial's packed sizes (0: not tried)
  size_t ppmBytes = 0;    // of the PPM model tried that packed smallest
  size_t regionBytes = 0; // LZ with text regions through PPM
  size_t sampled = 0;     // bytes of the file the trial compressed
};

// The PPM models -m5 tries, for `streamBytes` bytes (a file, or a whole
// solid stream): -mppm's order 6 in 16 MiB, which suits code and data that
// change character (its restarts forget old statistics), and order 16 with
// model memory growing with the data (16 times its size, 32..192 MiB),
// which suits text: long texts neither restart the model often nor lose
// the longer contexts that repeat in them. The price is paid when the
// installer unpacks: on 32 MB of text, order 16 in 192 MiB decodes at about
// 9 MB/s against 22 MB/s for order 6 in 16 MiB, and takes that memory.
enum : uint32_t { PpmTrialModels = 2 };
void PpmTrialModel(uint32_t which, uint64_t streamBytes, uint32_t* order, uint32_t* memoryMb);

// The trials' encoders and buffers, kept for a whole archive run (one
// LZ encoder, one PPM encoder per model tried up to 32 MiB of model
// memory, the sample): constructing them anew for every file would
// allocate and clear tens of MiB each time.
class CoderTrials {
 public:
  CoderTrials();
  ~CoderTrials();
  CoderTrials(const CoderTrials&) = delete;
  CoderTrials& operator=(const CoderTrials&) = delete;

  // Packed bytes of `data` as one non-solid entry, behind the x86 filter
  // when `filtered`; ~0 when the PPM model memory cannot be had.
  size_t lzSize(const uint8_t* data, size_t size, bool filtered);
  // keep: the encoder stays for regionSize() whatever its model memory.
  size_t ppmSize(uint32_t slot, const uint8_t* data, size_t size, bool filtered, uint32_t order, uint32_t memoryMb,
                 bool keep = false);
  // Packed bytes of `data` as one non-solid LZ entry whose text regions go
  // through the PPM encoder of `slot` (as ppmSize left it); the encoder
  // is dropped afterwards when it is a large one.
  size_t regionSize(uint32_t slot, const uint8_t* data, size_t size);

  std::vector<uint8_t> sample;  // a file's first bytes

 private:
  static void Count(void* context, const uint8_t* data, size_t size);
  template <typename Encoder>
  size_t code(Encoder& encoder, const uint8_t* data, size_t size, bool filtered);

  std::unique_ptr<LzEncoder> lz_;
  std::unique_ptr<PpmEncoder> ppm_[PpmTrialModels];
  uint32_t ppmOrder_[PpmTrialModels] = {}, ppmMemoryMb_[PpmTrialModels] = {};
  size_t counted_ = 0;
  std::vector<uint8_t> filtered_;
};

// Tries the coders on `data` (a whole file, or its first bytes) and picks
// the one that packs it smallest. When the data holds both regions that
// look like text and regions that do not, LZ with the text regions through
// the text model (PpmTrialModel 1) is tried as well. x86Filter: kaz may filter x86 code in
// this archive (the trial filters the data as the archive writer would).
// streamBytes: the size that sets the PPM models (the file's, or the solid
// stream's). running: the choice for the previous file of a solid stream
// (nullptr outside one); its coder is kept unless the other is clearly
// smaller, and a running PPM model is the only one tried.
CoderChoice ChooseCoder(CoderTrials& trials, const uint8_t* data, size_t size, bool x86Filter,
                        uint64_t streamBytes, const CoderChoice* running);

// The same for a file on disk: reads at most ChoiceSampleSize bytes of it.
// On a read failure LZ is chosen, and the writer meets the failure itself.
CoderChoice ChooseCoderForFile(CoderTrials& trials, const std::string& path, bool x86Filter,
                               uint64_t streamBytes, const CoderChoice* running);
