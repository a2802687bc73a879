// Tests arbitrary bytes as a whole archive held in memory, entry by entry,
// as the installer's driver extracts one (see fuzz_extract_common.h). A
// continued entry finds no next volume. Any input must be walked without a
// fault, within the output bound; what it extracts to does not matter.
#include "fuzz_extract_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_extract::TestArchive(data, size, "fuzz.kaz");
  return 0;
}
