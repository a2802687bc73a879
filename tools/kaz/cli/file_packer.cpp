/*
 * Packs one file into one archive entry. write chooses a coder and streams the file through
 * writeFile. For a non-solid compressed entry it may then replace the entry twice: with the -m4
 * form when levelFourSize, counted in the private counter_ writer, is smaller, and with a stored
 * copy when the entry grew. Replacement relies on dropLastEntry, and progress is rolled back to
 * doneBefore. buffer_ and counter_ are reused by every call, so one FilePacker serves one thread
 * at a time.
 */
#include "kaz/cli/file_packer.h"

#include "kaz/io/file_scan.h"
#include "kaz/writer/filter_stream.h"
#include "support/reporting.h"

namespace {

const size_t ReadChunk = 1 << 20;
const int LevelFour = 4;

}  // namespace

FilePacker::FilePacker(const PackSettings& settings)
    : settings_(settings), method_((uint8_t)(MethodStored + settings.method)), buffer_(ReadChunk) {
  counter_.countOnly();
}

FilePacker::Outcome FilePacker::write(ArchiveWriter& writer, const std::string& path, uint64_t size,
                                      EntryOptions& e, uint64_t streamBytes, CoderChoice* running,
                                      std::vector<PackProblem>* problems, const PackProgress& progress) {
  CoderChoice coder = chooseCoder(path, size, streamBytes, running);
  // Empty files and -m0 are written stored, whatever method_ holds.
  bool compressed = settings_.method != 0 && size > 0;
  // doneBefore lets a taken-back entry rewind the progress counter, so bytes read twice count
  // once.
  uint64_t doneBefore = progress.done ? *progress.done : 0;
  // NotOpened can come only from this first read. A later reread that fails yields Failed, because
  // an entry had already been written.
  if (!writeFile(writer, path, size, coder, compressed ? method_ : (uint8_t)MethodStored, e, problems, progress))
    return NotOpened;
  auto failed = [&](const char* what, const std::string& why) {
    problems->push_back({what, path, why});
    return Failed;
  };
  if (!writer.endEntry()) return failed("Cannot store the sizes of %s", std::string());
  if (!writer.ok()) return Failed;
  // Solid and stored entries are final here. Only non-solid compressed entries get the two second
  // looks below.
  if (!compressed || settings_.solid) return Written;
  // A solid stream cannot take an entry back: its compressor has seen the
  // bytes. Here the entry may be written again in a smaller form.
  auto takeBack = [&]() {
    if (!writer.dropLastEntry()) return false;
    if (progress.done) *progress.done = doneBefore;
    return true;
  };
  // Only -m5 without -mppm ran coder trials, so only then is the -m4 form compared.
  bool chosen = settings_.method == 5 && settings_.ppmOrder == 0;
  // levelFourSize gives ~0 on any problem, which never compares smaller, so the -m5 entry stays.
  // Because of the && order, takeBack runs only when -m4 wins.
  if (chosen && levelFourSize(path, size, e) < writer.lastEntryPacked() && takeBack()) {
    if (!writeFile(writer, path, size, CoderChoice(), (uint8_t)(MethodStored + LevelFour), e, problems, progress))
      return failed("Cannot read %s again", std::string());
    if (!writer.endEntry()) return failed("Cannot store the sizes of %s", std::string());
    if (!writer.ok()) return Failed;
  }
  // Data that does not compress (packed files, media, random bytes) is
  // kept stored rather than left a little larger.
  if (writer.lastEntryGrew() && takeBack()) {
    if (!writeFile(writer, path, size, CoderChoice(), MethodStored, e, problems, progress))
      return failed("Cannot read %s again", std::string());
    if (!writer.endEntry()) return failed("Cannot store the sizes of %s", std::string());
    if (!writer.ok()) return Failed;
  }
  return Written;
}

// -m5 without -mppm: LZ, PPM or LZ with text regions through PPM,
// whichever packs this file smaller.
CoderChoice FilePacker::chooseCoder(const std::string& path, uint64_t size, uint64_t streamBytes,
                                    CoderChoice* running) {
  CoderChoice coder;
  coder.ppmOrder = settings_.ppmOrder;
  coder.ppmMemoryMb = settings_.ppmMemoryMb;
  if (settings_.method == 5 && settings_.ppmOrder == 0 && size > 0) {
    // In a solid stream, running carries the coder chosen so far into the trials. A non-solid
    // entry is chosen from its file alone.
    coder = ChooseCoderForFile(trials_, path, settings_.useFilters, streamBytes,
                               settings_.solid ? running : nullptr);
    if (running) *running = coder;
  }
  return coder;
}

uint64_t FilePacker::levelFourSize(const std::string& path, uint64_t size, EntryOptions e) {
  counter_.clearMemory();
  // e is a copy, so the count is made without encryption and the caller's options stay untouched.
  e.password.clear();
  std::vector<PackProblem> ignored;
  if (!writeFile(counter_, path, size, CoderChoice(), (uint8_t)(MethodStored + LevelFour), e, &ignored,
                 PackProgress()) ||
      !ignored.empty())
    return ~0ull;
  counter_.endEntry();
  return counter_.lastEntryPacked();
}

// Streams the file into one entry; false when it cannot be opened.
bool FilePacker::writeFile(ArchiveWriter& writer, const std::string& path, uint64_t size, const CoderChoice& coder,
                           uint8_t method, EntryOptions& e, std::vector<PackProblem>* problems,
                           const PackProgress& progress) {
  InputFile in;
  std::string why;
  if (!in.open(path, &why)) {
    problems->push_back({"Cannot read %s: %s", path, why});
    return false;
  }
  bool compressed = method != MethodStored;
  e.method = method;
  e.ppmOrder = coder.ppmOrder;
  e.ppmMemoryMb = coder.ppmMemoryMb;
  e.textPpmOrder = coder.textPpmOrder;
  e.textPpmMemoryMb = coder.textPpmMemoryMb;
  // Compressed data can come out a little longer than it went in.
  e.largeSizes = size >= 0xFFFFFFFFull || (compressed && size >= 0xF0000000ull);
  // Without large sizes at most 0xFFFFFFFE bytes are fed, so a file that grows while it is read is
  // cut before the 32-bit size overflows.
  uint64_t limit = e.largeSizes ? ~0ull : 0xFFFFFFFEull;
  writer.beginEntry(e);
  uint64_t fed = 0;
  kazlz::FilteredFeeder feeder(writer, size, compressed && settings_.useFilters);
  for (;;) {
    size_t want = buffer_.size();
    // For example, with 1 MiB chunks and 300 bytes left under limit, only 300 are read. A want of
    // 0 means the file has already reached limit.
    if (limit - fed < want) want = (size_t)(limit - fed);
    if (want == 0) {
      problems->push_back({"%s grew past 4 GiB while it was read; the rest is not in the archive", path, ""});
      break;
    }
    long long n = in.read(buffer_.data(), want, &why);
    if (n < 0) {
      problems->push_back({"Read error in %s: %s; the archive holds the part read before it", path, why});
      break;
    }
    if (n == 0) break;
    feeder.feed(buffer_.data(), (size_t)n);
    fed += (uint64_t)n;
    if (progress.done) {
      *progress.done += (uint64_t)n;
      if (progress.show) ShowProgress(progress.total, *progress.done);
    }
    // Reading stops as soon as the writer fails, and the caller sees this through writer.ok().
    if (!writer.ok()) break;
  }
  // finish runs on every exit from the loop, so even a cut-short entry is closed. writeFile still
  // returns true then, with the problem recorded.
  feeder.finish();
  return true;
}
