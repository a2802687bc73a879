#include "app/archive_walk.h"

#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "support/code_pages.h"
#include "support/file_system.h"
#include "support/reporting.h"
#include "support/string_ops.h"

namespace {

// The entry's name as the extraction shows it: the Unicode name where
// there is one, else the stored name turned from OEM.
void DisplayName(const EntryHeader& entry, char* out) {
  if (!(entry.wideName[0] && WideToAnsi(entry.wideName, out, NameSize)) &&
      !OemToAnsi(entry.name, out, NameSize))
    StrCopyBounded(out, entry.name, NameSize);
#ifndef _WIN32
  // The reader has turned the separators to Windows ones; a Linux listing
  // shows paths the Linux way.
  for (char* p = out; *p; p++)
    if (*p == '\\') *p = '/';
#endif
}

// The entry's data lies inside this volume: a download cut short shows
// here before any file is written.
bool DataInside(ArchiveReader* reader) { return reader->nextBlockPos <= reader->length(); }

// The next volume stands under one of the names the reader would try by
// itself (both naming schemes), so that the switch asks nobody.
bool NextVolumeOnDisk(ArchiveReader* reader) {
  const bool schemes[2] = {!(reader->archiveHeader.flags & NewVolumeNaming), true};
  for (bool scheme : schemes) {
    char next[NameSize];
    StrCopyBounded(next, reader->name(), NameSize);
    if (advanceVolumeName(next, scheme) && PathExists(next, nullptr)) return true;
  }
  return false;
}

struct Walk {
  ArchiveReader* reader;
  ArchiveTotals* totals;
  EntryVisitor visit;
  void* context;
  uint64_t entryPacked;  // the packed parts of the entry being read
};

bool NoVolume(Walk* walk) {
  walk->totals->volumeNotFound = true;
  return false;
}

// One entry header (a first part or a continuation). False to stop.
bool TakeEntry(Walk* walk) {
  ArchiveReader* r = walk->reader;
  const EntryHeader& entry = r->entry;
  if (!DataInside(r)) return false;
  if (!(entry.flags & ContinuedFromPrevious)) walk->entryPacked = 0;
  walk->entryPacked += entry.fullPackSize;
  if (entry.flags & Encrypted) walk->totals->encrypted = true;
  if (entry.flags & ContinuesInNext) {
    if (!NextVolumeOnDisk(r)) return NoVolume(walk);
    if (!mergeVolume(r, nullptr)) return false;
    walk->totals->volumes++;
    return TakeEntry(walk);
  }
  walk->totals->entries++;
  walk->totals->unpacked += entry.fullUnpSize;
  walk->totals->packed += walk->entryPacked;
  if (walk->visit) {
    char name[NameSize];
    DisplayName(entry, name);
    walk->visit(entry, name, walk->entryPacked, walk->context);
  }
  r->skipBlock();
  return true;
}

// Reads blocks to the set's end. True when the last volume's end block
// was reached.
bool WalkBlocks(Walk* walk) {
  ArchiveReader* r = walk->reader;
  while (!Errors.failed() && r->isOpen()) {
    if (r->readNextHeader() <= 0) return false;
    switch (r->currentType) {
      case BlockEntry:
        if (!TakeEntry(walk)) return false;
        break;
      case BlockEnd:
        if (!(r->end.flags & NextVolume)) return true;
        if (!NextVolumeOnDisk(r)) return NoVolume(walk);
        if (!mergeVolume(r, nullptr)) return false;
        walk->totals->volumes++;
        r->seek(r->currentBlockPos, PlatSeekStart);  // the new volume's first block again
        break;
      default:
        if (!DataInside(r)) return false;
        r->skipBlock();
        break;
    }
  }
  return false;
}

}  // namespace

bool WalkArchive(const char* name, ArchiveTotals* totals, EntryVisitor visit, void* context) {
  *totals = ArchiveTotals{};
  ArchiveReader reader;
  // Quietly: what cannot be opened is said by whoever reads it next.
  if (!reader.openFile(name, nullptr) || !reader.checkArchive(false)) return false;
  totals->volumes = 1;
  totals->solid = reader.solid;
  totals->encrypted = reader.encryptedHeaders;
  Walk walk = {&reader, totals, visit, context, 0};
  totals->complete = WalkBlocks(&walk) && !reader.brokenHeader && !Errors.failed();
  return true;
}
