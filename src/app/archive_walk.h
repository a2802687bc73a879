// A walk over every header of the installer's archive, through all its
// volumes, without decoding any data: packed data is skipped by seeking,
// so a solid archive costs no more than any other. It serves --list and
// --info, and the check before the first file is written that the whole
// archive is there.
#pragma once
#include "archive/archive_format.h"

struct ArchiveTotals {
  uint64_t unpacked;  // the entries' unpacked sizes
  uint64_t packed;    // their packed sizes, all volumes
  int32_t entries;    // files and folders
  int32_t volumes;    // volumes read
  bool encrypted;     // an entry's data, or the headers, are encrypted
  bool solid;
  // Every header read, to the end block of the last volume, and every
  // entry's data inside its volume: nothing missing, nothing cut.
  bool complete;
  // The walk stopped at a volume not found under its name (the set may
  // have been renamed): only the user can say where it is, which the walk
  // does not ask. complete is false then.
  bool volumeNotFound;
};

// Called once per entry, at its last part, with its packed size over all
// its parts. name is the entry's name in the module's narrow code page.
typedef void (*EntryVisitor)(const EntryHeader& entry, const char* name, uint64_t packed,
                             void* context);

// Walks the archive in the file `name` (an installer or a first volume).
// False, without a word, when it cannot be opened or is no archive. A
// damaged header or a missing volume the reader reports as usual. visit
// may be null.
bool WalkArchive(const char* name, ArchiveTotals* totals, EntryVisitor visit, void* context);
