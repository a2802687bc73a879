#include "archive/volumes.h"

#include "archive/archive_reader.h"
#include "support/code_pages.h"
#include "support/paths.h"
#include "support/string_ops.h"
#include "support/reporting.h"
#include "support/messages.h"

namespace {

// The character after '9': a digit that has run over.
const char PastNine = '9' + 1;

// Numbered extension: .k00 -> .k01, .k99 -> .l00, .999 -> .A00.
void IncrementExtensionNumber(char* dot) {
  char* p = dot + 3;
  (*p)++;
  while (p > dot + 1 && *p == PastNine) {
    *p = '0';
    p--;
    (*p)++;
  }
  if (p == dot + 1 && *p == PastNine) *p = 'A';
}

// Number in the name part: name.part9.kaz -> name.part10.kaz.
bool IncrementNameNumber(char* name) {
  char* p = volumeNumberPart(name);
  (*p)++;
  while (*p == PastNine) {
    *p = '0';
    if (p == name || !IsDigit((uint8_t)p[-1])) {
      size_t length = StrLength(name);
      if (length + 1 >= (size_t)NameSize) return false;
      MemMove(p + 1, p, length - (size_t)(p - name) + 1);
      *p = '1';
      return true;
    }
    p--;
    (*p)++;
  }
  return true;
}

}  // namespace

bool advanceVolumeName(char* name, bool numberedExtension) {
  // Worked on a copy: a name that would not fit leaves the caller's intact.
  char next[NameSize];
  StrCopyBounded(next, name, NameSize);
  size_t length = StrLength(next);

  char* dot = FindExtension(next);
  if (!dot) {
    if (length + 4 >= (size_t)NameSize) return false;
    dot = next + length;
    StrCopy(dot, ".kaz");
  } else if (dot[1] == 0 || CompareNoCase(dot + 1, "exe") == 0 || CompareNoCase(dot + 1, "sfx") == 0) {
    if ((size_t)(dot - next) + 4 >= (size_t)NameSize) return false;
    StrCopy(dot + 1, "kaz");
  }

  if (numberedExtension) {
    if (dot[1] != 0 && IsDigit((uint8_t)dot[2]) && IsDigit((uint8_t)dot[3])) {
      IncrementExtensionNumber(dot);
    } else {
      if ((size_t)(dot - next) + 4 >= (size_t)NameSize) return false;
      StrCopy(dot + 2, "00");
    }
  } else if (!IncrementNameNumber(next)) {
    return false;
  }
  StrCopy(name, next);
  return true;
}

char* volumeNumberPart(char* name) {
  if (name[0] == 0) return name;
  char* s = name + StrLength(name) - 1;
  while (s > name && !IsDigit((uint8_t)*s)) s--;
  char* t = s;
  while (t > name && IsDigit((uint8_t)*t)) t--;
  const char* firstDot = StrFindChar(NamePart(name), '.');
  while (t > name && *t != '.') {
    if (IsDigit((uint8_t)*t)) {
      if (firstDot && t > firstDot) s = t;
      break;
    }
    t--;
  }
  return s;
}

namespace {

// What the volume change needs to know about the block whose data runs on.
struct ContinuedBlock {
  EntryHeader* header;  // the reader's entry or service record
  uint8_t type;
  bool continues;       // the block's data goes on in the next volume
  char name[NameSize];  // its name before the change, as the caller keeps it
};

ContinuedBlock DescribeCurrentBlock(ArchiveReader* reader) {
  ContinuedBlock block;
  block.type = (uint8_t)reader->currentType;
  block.header = block.type == BlockService ? &reader->service : &reader->entry;
  block.continues = (block.type == BlockEntry || block.type == BlockService) &&
                    (block.header->flags & ContinuesInNext) != 0;
  StrCopyBounded(block.name, block.header->name, NameSize);
  return block;
}

// The packed data of a part that continues carries its own CRC in the
// part's header; a mismatch is only reported, the whole entry's CRC decides.
void CheckPackedCrc(const EntryHeader& h, const DataPipe& pipe) {
  if (h.unpVersion < 20 || h.fileCrc == 0xFFFFFFFF) return;
  if (h.fileCrc != ~pipe.packedCrc) ReportError(MessageText(MsgPackedCrcFailed), h.name);
}

// Opens the next volume into the reader by its narrow name: the computed
// name, once the other naming scheme's, then whatever the user confirms.
// False when the user gives up (or no name can be formed).
bool OpenNextVolume(ArchiveReader* reader, const char* current, bool numberedExtension) {
  char next[NameSize];
  StrCopyBounded(next, current, NameSize);
  bool formed = advanceVolumeName(next, numberedExtension);
  if (formed && reader->openFile(next, nullptr)) return true;
  // Sets renamed from one scheme to the other are common; this is asked
  // of the file system once, not of the user.
  char other[NameSize];
  StrCopyBounded(other, current, NameSize);
  if (advanceVolumeName(other, true) && reader->openFile(other, nullptr)) return true;
  if (!formed) return false;
  while (AskNextVolume(next)) {
    if (next[0] && reader->openFile(next, nullptr)) return true;
  }
  return false;
}

// The continuation of the block that ran out: same type, marked as
// continued, same name. Anything else is a volume of another set (or
// another volume of this one) and must not be spliced onto the data.
bool IsContinuation(ArchiveReader* reader, int32_t found, const ContinuedBlock& block) {
  if (found <= 0 || reader->currentType != block.type) return false;
  const EntryHeader& h = *block.header;
  if (!(h.flags & ContinuedFromPrevious)) return false;
  if (StrEqual(h.name, block.name) == 0) return true;
  // The driver has turned an entry's name to the ANSI code page in place;
  // the new part's name is still as stored.
  char converted[NameSize];
  return OemToAnsi(h.name, converted, NameSize) && StrEqual(converted, block.name) == 0;
}

// A size beyond the signed range reads as "everything there is".
int64_t ClampedPackSize(const EntryHeader& h) {
  return h.fullPackSize > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)h.fullPackSize;
}

void LogVolumeStart(const ArchiveReader* reader) {
  char line[FormatSize];
  FormatText(line, sizeof line, MessageText(MsgExtractingFrom), NamePart(reader->name()));
  LogLine(line);
}

// Closes the file volume and opens the next one; when there is none, the
// previous one is open again at the same place and false is returned.
bool OpenNextFileVolume(ArchiveReader* reader) {
  // The way back when the next volume cannot be had: this volume's names
  // (both, as it was opened) and the position in it.
  char previous[NameSize];
  WChar previousW[NameSize];
  StrCopyBounded(previous, reader->name(), NameSize);
  StrCopyBounded(previousW, reader->wideName(), NameSize);
  int64_t position = reader->tell();
  if (Errors.failed() || !reader->close()) return false;

  // The next volume is opened by its narrow name only, so the reader's
  // UTF-16 name (the previous volume's) goes with the old file.
  bool numberedExtension = !(reader->archiveHeader.flags & NewVolumeNaming);
  if (!OpenNextVolume(reader, previous, numberedExtension)) {
    ReportError(MessageText(MsgVolumeAbsent));
    if (reader->openReporting(previous, previousW[0] ? previousW : nullptr))
      reader->seek(position, PlatSeekStart);
    return false;
  }
  return true;
}

MemoryVolumeSource MemoryVolumes = nullptr;

bool OpenNextMemoryVolume(ArchiveReader* reader) {
  const uint8_t* data = nullptr;
  int64_t size = 0;
  char next[NameSize];
  next[0] = 0;
  if (!MemoryVolumes || !MemoryVolumes(reader->name(), &data, &size, next)) return false;
  next[NameSize - 1] = 0;
  reader->close();
  reader->openMemory(data, size, next);
  return true;
}

}  // namespace

void SetMemoryVolumeSource(MemoryVolumeSource source) { MemoryVolumes = source; }

bool mergeVolume(ArchiveReader* reader, DataPipe* pipe) {
  if (Errors.failed() || !reader->isOpen()) return false;
  ContinuedBlock block = DescribeCurrentBlock(reader);
  if (pipe && block.continues) CheckPackedCrc(*block.header, *pipe);
  // No file names the next volume of an archive handed over in memory.
  if (reader->bytes.inMemory()) {
    if (!OpenNextMemoryVolume(reader)) {
      ReportError(MessageText(MsgVolumeAbsent));
      return false;
    }
  } else if (!OpenNextFileVolume(reader)) {
    return false;
  }
  if (!reader->checkArchiveOrFail()) return false;
  LogVolumeStart(reader);

  // The continuation header of the block that ran out, or else the new
  // volume's first block.
  int32_t size = block.continues ? reader->findBlock(block.type) : reader->readNextHeader();
  if (Errors.failed()) return false;
  if (block.continues && !IsContinuation(reader, size, block)) {
    // The previous volume's per-archive state is gone with the new
    // archive header: the walk cannot go back there, so it ends here.
    ReportError(MessageText(MsgVolumeAbsent));
    reader->close();
    return false;
  }

  EntryHeader* h = nullptr;
  if (size > 0 && reader->currentType == BlockEntry) {
    h = &reader->entry;
    reader->normaliseAttributes();
  } else if (size > 0 && reader->currentType == BlockService) {
    h = &reader->service;
  }
  if (h) reader->seek((int64_t)((uint64_t)reader->nextBlockPos - h->fullPackSize), PlatSeekStart);
  if (Errors.failed()) return false;

  if (pipe) {
    // Only the continued part's own header can feed the pipe; with no
    // continuation the pipe's data simply ends here.
    bool fed = block.continues && h;
    pipe->continuesInNext = fed && (h->flags & ContinuesInNext) != 0;
    pipe->packedRemaining = fed ? ClampedPackSize(*h) : 0;
    pipe->volumeLength = reader->length();
    pipe->packedRead = 0;
    pipe->packedCrc = 0xFFFFFFFF;
  }
  return !Errors.failed();
}
