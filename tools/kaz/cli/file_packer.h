// One file's entry as kaz a writes it, apart from the rest of the run, so
// that worker threads can pack files side by side: a non-solid entry
// depends on nothing written before it, so a worker packs it into its own
// memory writer with its own encoders, and the archive is put together
// from the results in order. The bytes are the same whatever the number
// of threads, since every entry goes through the same steps below.
//
// The steps: the coder (-m5 tries them), the file streamed through the
// filters into the entry, then two second looks at a non-solid entry:
//   - at -m5 what -m4 would write is counted, and written instead when it
//     is smaller: -m5's trials see at most the first 8 MiB of a file, and
//     cannot see the filter the writer applies further on, so on large
//     programs they can pick a coder that loses to plain filtered LZ;
//   - an entry that came out no smaller than its data is stored instead.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "kaz/choice/method_choice.h"
#include "kaz/writer/archive_writer.h"

// A message for the user, logged by the thread that writes the archive in
// the order of the entries.
struct PackProblem {
  const char* format;  // two %s
  std::string a, b;
};

struct PackSettings {
  int method = 3;            // -m0..-m5
  unsigned ppmOrder = 0;     // -mppm's model; 0: none
  unsigned ppmMemoryMb = 16;
  bool useFilters = false;
  bool solid = false;
};

// Shown while a file is read, by the thread that writes the archive only.
struct PackProgress {
  bool show = false;
  uint64_t total = 0;
  uint64_t* done = nullptr;
};

class FilePacker {
 public:
  explicit FilePacker(const PackSettings& settings);
  FilePacker(const FilePacker&) = delete;
  FilePacker& operator=(const FilePacker&) = delete;

  enum Outcome { Written, NotOpened, Failed };
  // Writes the file at path (size: as listed) as one entry into writer,
  // with e's name, times and attributes; sets e's method, coder and sizes
  // to what was written. streamBytes and running: for -m5's choice in a
  // solid stream (running is updated). Failed: the writer failed, or the
  // file could not be read again (*problems says which).
  Outcome write(ArchiveWriter& writer, const std::string& path, uint64_t size, EntryOptions& e,
                uint64_t streamBytes, CoderChoice* running, std::vector<PackProblem>* problems,
                const PackProgress& progress);

 private:
  CoderChoice chooseCoder(const std::string& path, uint64_t size, uint64_t streamBytes, CoderChoice* running);
  bool writeFile(ArchiveWriter& writer, const std::string& path, uint64_t size, const CoderChoice& coder,
                 uint8_t method, EntryOptions& e, std::vector<PackProblem>* problems, const PackProgress& progress);
  // What -m4 would pack the file into, counted; ~0 when it cannot be read.
  uint64_t levelFourSize(const std::string& path, uint64_t size, EntryOptions e);

  PackSettings settings_;
  uint8_t method_;  // the method byte of compressed entries
  CoderTrials trials_;
  ArchiveWriter counter_;  // counts -m4's entry
  std::vector<uint8_t> buffer_;
};
