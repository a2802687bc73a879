// Tests arbitrary bytes as a set of up to three volumes held in memory:
// the input is the volumes one after the other, each but the last behind
// its length (4 bytes, little-endian), as fuzz/make_seeds.sh writes them:
//   [length 1] volume 1 [length 2] volume 2 volume 3
// A length past the end gives the rest. The driver walks them as it walks
// files (see fuzz_extract_common.h), switching volumes through the memory
// source, so that continued entries, continued service data and volumes
// of another set meet damaged data.
#include <string.h>

#include "archive/volumes.h"
#include "fuzz_extract_common.h"

namespace {

const int MaxVolumes = 3;
const uint8_t* VolumeData[MaxVolumes];
int64_t VolumeSize[MaxVolumes];
int VolumeCount;

// Volume names are "v0" .. "v2": the next one is found by the current one.
bool NextVolume(const char* current, const uint8_t** data, int64_t* size, char* nextName) {
  int next = current[0] == 'v' && current[1] >= '0' && current[1] < '0' + MaxVolumes ? current[1] - '0' + 1 : 0;
  if (next <= 0 || next >= VolumeCount) return false;
  *data = VolumeData[next];
  *size = VolumeSize[next];
  nextName[0] = 'v';
  nextName[1] = (char)('0' + next);
  nextName[2] = 0;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetMemoryVolumeSource(NextVolume);
  VolumeCount = 0;
  size_t at = 0;
  while (VolumeCount < MaxVolumes) {
    size_t length = size - at;
    if (VolumeCount < MaxVolumes - 1 && length >= 4) {
      uint32_t stated;
      memcpy(&stated, data + at, 4);
      at += 4;
      length = size - at;
      if (stated < length) length = stated;
    }
    VolumeData[VolumeCount] = data + at;
    VolumeSize[VolumeCount] = (int64_t)length;
    VolumeCount++;
    at += length;
    if (at >= size) break;
  }
  fuzz_extract::TestArchive(VolumeData[0], (size_t)VolumeSize[0], "v0");
  return 0;
}
