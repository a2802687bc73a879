// What the extraction targets share: a front end that shows nothing and
// answers every question as an unattended run would, and one test run of
// an archive held in memory through the installer's own driver (reader,
// data pipe, every decoder, the CRC checks). Encrypted headers and entries
// get the password "fuzz"; nothing is created or written.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "extract/extract_options.h"
#include "extract/extract_session.h"
#include "support/code_pages.h"
#include "support/crc32.h"
#include "support/reporting.h"
#include "support/string_ops.h"

namespace fuzz_extract {

// Unpacked bytes one input may ask for: enough for every path of the
// driver (several entries, solid ones, filters, CRC checks), not so many
// that a few bytes of matches or a PPM block keep a run busy: under the
// sanitizers and the comparison tracing PPM costs microseconds a byte. The
// decoder tests cover the window's wrap and long outputs.
const int64_t OutputLimit = 64 << 10;

inline void Quiet(LogStyle, const char*) {}
inline void NoProgress(uint32_t) {}
inline bool NoPassword(const char*, char*) { return false; }
inline bool NoVolume(char*) { return false; }
inline ReplaceChoice Keep(char*, uint32_t, uint64_t) { return ReplaceNo; }
inline bool NoRetry(const char*) { return false; }
inline void Nothing() {}
const FrontEnd Unattended = {Quiet, NoProgress, NoPassword, NoVolume, Keep, NoRetry, Nothing, Nothing};

inline void TestArchive(const uint8_t* data, size_t size, const char* name) {
  static bool ready = false;
  if (!ready) {
    InitLeadByteTable();
    Crc32InitTable();
    SetFrontEnd(&Unattended);
    ready = true;
  }
  // One session for every input: the decoder and its window are made once.
  static ExtractSession session;
  ResetReporting();
  Errors.reset();
  ExtractOptions options;
  if (options.masks.add("*", nullptr) < 0 || options.archives.add(name, nullptr) < 0) return;
  StrCopyBounded(options.password, "fuzz", PasswordSize);
  options.testOnly = true;
  options.archiveData = data;
  options.archiveSize = (int64_t)size;
  options.outputLimit = OutputLimit;
  session.run(&options);
}

}  // namespace fuzz_extract
