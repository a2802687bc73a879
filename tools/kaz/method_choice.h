// kaz -m5's choice of coder per file: LZ (behind the x86 filter where kaz
// puts one) or PPM, whichever packs the file smaller. Both are tried in
// memory on the file, or on its first ChoiceSampleSize bytes when it is
// larger, so the trial costs at most one LZ and one PPM encoder over 8 MiB
// whatever the file's size (about 50 MiB + the PPM model memory + 60 MiB).
//
// Solid archives: each file is judged on its own, and the stream goes on
// with the coder of the previous file unless the other one packs this file
// clearly smaller, since every change of coder starts a fresh stream (the
// writer continues an entry only after one of the same coder).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

enum : uint32_t { ChoiceSampleSize = 8u << 20 };

// The model kaz's -m5 takes for PPM over `streamBytes` bytes (a file, or a
// whole solid stream): order 6 with 16 MiB like -mppm for up to 4 MiB; for
// more, a higher order and memory growing with the data (up to 192 MiB),
// so that long texts neither restart the model nor lose the longer
// contexts that repeat in them.
void PpmModelForSize(uint64_t streamBytes, uint32_t* order, uint32_t* memoryMb);

struct CoderChoice {
  uint32_t ppmOrder = 0;  // 0: LZ; else PPM with this order and memory
  uint32_t ppmMemoryMb = 0;
  size_t lzBytes = 0;     // the trial's packed sizes (0: not tried)
  size_t ppmBytes = 0;
  size_t sampled = 0;     // bytes of the file the trial compressed
};

// Which coder is already running in a solid stream.
enum class RunningCoder { None, Lz, Ppm };

// Tries both coders on `data` (a whole file, or its first bytes) and
// picks one. x86Filter: kaz may filter x86 code in this archive (the trial
// filters the data as the archive writer would). streamBytes: the size
// that sets the PPM model (the file's, or the solid stream's).
CoderChoice ChooseCoder(const uint8_t* data, size_t size, bool x86Filter, uint64_t streamBytes,
                        RunningCoder running);

// The same for a file on disk: reads at most ChoiceSampleSize bytes of it.
// On a read failure LZ is chosen, and the writer meets the failure itself.
CoderChoice ChooseCoderForFile(const std::string& path, bool x86Filter, uint64_t streamBytes,
                               RunningCoder running);
