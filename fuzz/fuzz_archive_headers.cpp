// Feeds arbitrary bytes to the archive reader as an archive held in memory
// and walks it as the installer does: the signature scan, the archive
// header and its look-ahead, the comment, then every block header with the
// service blocks' data, stepping from block to block. No password is at
// hand, so encrypted headers are decrypted into noise without a prompt. Any
// input must be walked without a fault and within a bounded number of
// headers; what the walk finds does not matter here.
#include <stddef.h>
#include <stdint.h>

#include "archive/archive_reader.h"
#include "support/reporting.h"

namespace {
const int StepLimit = 100000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each input is a run of its own: a fatal failure (a seek before the
  // start) must not carry over.
  Errors.reset();
  ArchiveReader reader;
  reader.openMemory(data, (int64_t)size, "fuzz.kaz");
  if (!reader.checkArchive(true)) return 0;
  GrowableArray<uint8_t> text;
  reader.fetchComment(&text);
  for (int steps = 0; steps < StepLimit && !Errors.failed() && reader.readNextHeader() != 0; steps++) {
    if (reader.currentType == BlockEntry) {
      reader.normaliseAttributes();
    } else if (reader.currentType == BlockService) {
      GrowableArray<uint8_t> serviceData;
      reader.readServiceData(&serviceData, nullptr);
    }
    reader.skipBlock();
  }
  return 0;
}
