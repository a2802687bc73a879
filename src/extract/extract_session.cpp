#include "extract/extract_session.h"

#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "extract/disk_file.h"
#include "extract/error_reporter.h"
#include "extract/service_blocks.h"
#include "support/code_pages.h"
#include "support/file_system.h"
#include "support/name_match.h"
#include "support/paths.h"
#include "support/string_ops.h"
#include "ui/frontend.h"
#include "ui/messages.h"

namespace {

// Entries this large are preallocated only when their packed data is
// smaller than the archive file: a damaged size field must not make us
// reserve gigabytes for a few bytes of data.
const uint64_t LargeEntrySize = 100000000;
// Output at least 2048 times the packed size is highly compressible data;
// reserving its length up front buys nothing.
const uint64_t PreallocRatio = 2048;

void WipeBytes(void* p, size_t n) {
  volatile uint8_t* b = (volatile uint8_t*)p;
  for (size_t i = 0; i < n; i++) b[i] = 0;
}

bool IsDotDot(const WChar* s) { return s[0] == '.' && s[1] == '.' && s[2] == 0; }

}  // namespace

ExtractSession::ExtractSession() { create(); }

ExtractSession::~ExtractSession() { destroy(); }

void ExtractSession::create() {
  pipe.reset();
  if (!decoder.state) {
    decoder.create(&pipe);
    decoder.initWindow();
  }
  extractedCount = 0;
  WipeBytes(password, sizeof password);
}

void ExtractSession::destroy() {
  decoder.destroy();
  WipeBytes(password, sizeof password);
}

void ExtractSession::run(ExtractOptions* runOptions) {
  options = runOptions;
  options->archives.rewind();
  const char* name;
  const WChar* wideName;
  while (options->archives.next(&name, &wideName) && name) walkArchive(name, wideName);
  if (extractedCount == 0) Errors.raiseExitCode(ExitWarning);
}

void ExtractSession::walkArchive(const char* name, const WChar* wideName) {
  StrCopyBounded(archiveName, name, NameSize);
  StrCopyBounded(archiveNameW, EmptyIfNone(wideName), NameSize);

  ArchiveReader archive;
  archive.create(options);
  if (!archive.openReporting(archiveName, archiveNameW)) {
    Errors.raiseExitCode(ExitOpen);
    return;
  }
  if (!archive.checkArchive(true)) {
    if (ExtensionIs(archiveName, "kaz")) Errors.raiseExitCode(ExitWarning);
    return;
  }
  // An encrypted header that failed its check has closed the file.
  if (!archive.isOpen()) return;

  pipe.volumeLength = archive.length();
  if (options->password[0]) StrCopyBounded(password, options->password, PasswordSize);
  applyServiceData = false;
  authenticityBlockSeen = false;
  pipe.continuesInNext = false;

  reader = &archive;
  for (;;) {
    int32_t headerSize = archive.readNextHeader();
    if (!extractEntry(headerSize)) break;
  }
  reader = nullptr;
  // The reader's destructor closes the archive.
}

bool ExtractSession::extractEntry(int32_t headerSize) {
  ArchiveReader* r = reader;

  // The end of the headers, unless an entry continues in the next
  // volume.
  if (headerSize <= 0) {
    if (!pipe.continuesInNext) return false;
    if (!mergeVolume(r, nullptr)) {
      Errors.raiseExitCode(ExitWarning);
      return false;
    }
    authenticityBlockSeen = false;
  }

  // Blocks that are not entries.
  if (r->currentType != BlockEntry) {
    switch (r->currentType) {
      case BlockAuthenticity:
      case BlockSignature:
        authenticityBlockSeen = true;
        break;
      case BlockService:
        if (StrEqual(r->service.name, "AV") == 0) authenticityBlockSeen = true;
        if (applyServiceData)
          ApplyServiceBlock(options, destName, r, destNameW[0] ? destNameW : nullptr);
        break;
      case BlockEnd:
        if (!(r->end.flags & NextVolume)) return false;
        if (!mergeVolume(r, nullptr)) {
          Errors.raiseExitCode(ExitWarning);
          return false;
        }
        authenticityBlockSeen = false;
        // The first block of the new volume is read again by the walk.
        r->seek(r->currentBlockPos, PlatSeekStart);
        return true;
      default:
        break;
    }
    if (r->isOpen()) r->skipBlock();
    return true;
  }

  EntryHeader& entry = r->entry;
  applyServiceData = false;
  if (authenticityBlockSeen) return false;

  // Names are used in the ANSI code page from here on.
  entry.name[NameSize - 1] = 0;
  OemToAnsi(entry.name, entry.name, NameSize);
  char archivedName[NameSize];
  StrCopyBounded(archivedName, entry.name, NameSize);

  // Selection: a mask that equals the name is an exact match.
  bool matched = false, exactMatch = false;
  options->masks.rewind();
  const char* mask;
  const WChar* maskW;
  while (options->masks.next(&mask, &maskW) && mask) {
    if (MatchEntryName(mask, entry.name, 4)) {
      matched = true;
      if (CompareNoCase(mask, entry.name) == 0) exactMatch = true;
    }
  }

  // The Unicode name, made safe, and preferred for messages when it
  // converts to a plain narrow name.
  WChar localW[NameSize];
  localW[0] = 0;
  bool hasUnicodeName = (entry.flags & UnicodeName) != 0;
  if (hasUnicodeName) {
    entry.wideName[NameSize - 1] = 0;
    StripUnsafePrefix(entry.wideName, localW);
    // A bare ".." would name the destination's parent; the narrow form
    // drops it, and so must the UTF-16 form.
    if (IsDotDot(localW)) localW[0] = 0;
    char converted[NameSize];
    if (localW[0] && WideToAnsi(localW, converted, NameSize) && IsPlainName(converted))
      StrCopyBounded(archivedName, converted, NameSize);
  }

  StripUnsafePrefix(archivedName, archivedName);

  // Volume labels are passed over without a word.
  if (r->isVolumeLabel()) return true;

  // A versioned name is taken only when a mask names it exactly.
  if ((entry.flags & VersionedName) && !exactMatch) matched = false;

  r->normaliseAttributes();

  // Position at the entry's packed data.
  pipe.continuesInNext = (entry.flags & ContinuesInNext) != 0;
  pipe.volumeMissing = false;
  r->seek((int64_t)((uint64_t)r->nextBlockPos - entry.fullPackSize), PlatSeekStart);

  // Entries that are not selected are stepped over, or only decoded in a
  // solid archive.
  bool extract = false;
  bool decodeOnly = false;
  if (!matched) {
    if (!r->solid) goto finish;
    decodeOnly = true;
  }

  if (!ReportEntryStart(archivedName, decodeOnly)) return false;

  // Password.
  if ((entry.flags & Encrypted) && !password[0]) {
    if (!AskPassword(1, archivedName, password, PasswordSize)) {
      password[0] = 0;
      LogError(nullptr);
      LogError(MessageText(MsgWrongPassword), archivedName);
      return false;
    }
  }

  // Output names, relative to the current folder.
  StrCopyBounded(destName, archivedName, NameSize);
  if (hasUnicodeName)
    StrCopyBounded(destNameW, localW, NameSize);
  else
    destNameW[0] = 0;

  extract = !decodeOnly && !(entry.flags & ContinuedFromPrevious);

  // Method check.
  if (entry.unpVersion != 29 && entry.unpVersion != 36 && entry.method != MethodStored) {
    ReportError(archiveName, MessageText(MsgUnknownMethod), archivedName);
    extract = false;
    Errors.raiseExitCode(ExitWarning);
  }

  // Folders.
  if (r->isDirectory()) {
    if (!extract) return true;
    extractedCount++;
    if (options->testOnly) return true;
    bool made = CreateFolder(destName, destNameW, entry.attributes) == 0;
    bool existed = false;
    if (!made) {
      existed = PathExists(destName, destNameW);
      if (existed && !IsFolderAttribute(GetAttributes(destName, destNameW))) {
        bool declined = false;
        createOutput(nullptr, destName, destNameW, entry.fileTime, entry.fullUnpSize, &declined);
        existed = false;
      }
      CreateFolderPath(destName, destNameW, true);
      made = CreateFolder(destName, destNameW, entry.attributes) == 0;
    }
    if (made) {
      applyServiceData = true;
    } else if (existed) {
      SetAttributes(destName, destNameW, entry.attributes);
      applyServiceData = true;
    } else {
      ReportError(archiveName, MessageText(MsgCannotCreateFolder), destName);
      Errors.raiseExitCode(ExitCreate);
    }
    if (applyServiceData) SetFolderTimes(destName, nullptr, &entry.modified, nullptr);
    return true;
  }

  // Files: the output file is closed (and removed when it was not
  // finished) before the walk goes on.
  {
    DiskFile file;

    if (extract && !options->testOnly) {
      bool declined = false;
      if (!createOutput(&file, destName, destNameW, entry.fileTime, entry.fullUnpSize,
                        &declined)) {
        extract = false;
        if (!declined) {
          ReportError(archiveName, MessageText(MsgCannotCreate), destName);
          Errors.raiseExitCode(ExitCreate);
          if (!IsPlainName(destName)) {
            // One more try under the narrow name with the characters the
            // file system refuses replaced. The UTF-16 name no longer names
            // the output, so service data must not follow it.
            ReplaceBadChars(destName, true);
            destNameW[0] = 0;
            CreateFolderPath(destName, nullptr, true);
            if (createOutput(&file, destName, nullptr, entry.fileTime, entry.fullUnpSize,
                             &declined))
              extract = true;
            else if (!declined)
              ReportError(archiveName, MessageText(MsgCannotCreate), destName);
          }
        }
      }
    }

    // A solid archive's decoder must see every entry.
    if (!extract && r->solid) {
      extract = true;
      decodeOnly = true;
    }

    if (extract) {
      if (!decodeOnly) {
        if (!options->testOnly && file.isDevice()) {
          ReportError(archiveName, MessageText(MsgWriteError), destName);
          Errors.fatalExit(ExitWrite);
        }
        extractedCount++;
      }

      // The pipe for this entry.
      pipe.dataCrc = 0xFFFFFFFF;
      pipe.packedCrc = 0xFFFFFFFF;
      pipe.packedRead = 0;
      pipe.crcHeader = nullptr;
      bool encrypted = (entry.flags & Encrypted) != 0;
      pipe.setDecryption(encrypted ? entry.unpVersion : 0, password,
                         (entry.flags & HasSalt) ? entry.salt : nullptr, entry.unpVersion >= 36);
      // A size beyond the signed range reads as "everything there is".
      pipe.packedRemaining =
          entry.fullPackSize > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)entry.fullPackSize;
      pipe.source = r;
      pipe.destination = &file;
      pipe.noWrite = decodeOnly || options->testOnly;
      pipe.skipCrc = decodeOnly;

      // Preallocation.
      bool preallocated = false;
      if (!decodeOnly && !options->testOnly && !r->brokenHeader &&
          entry.fullPackSize > entry.fullUnpSize / PreallocRatio &&
          (entry.fullUnpSize < LargeEntrySize || (uint64_t)r->length() > entry.fullPackSize)) {
        file.preallocate((int64_t)entry.fullUnpSize);
        preallocated = true;
      }

      // An output that fails below stays open; the file object removes a
      // file it created when it is destroyed while still open.

      // The data.
      if (!(entry.flags & ContinuedFromPrevious)) {
        int64_t unpSize = entry.fullUnpSize > (uint64_t)INT64_MAX ? INT64_MAX
                                                                    : (int64_t)entry.fullUnpSize;
        if (entry.method == MethodStored) {
          pipe.copyStored(unpSize);
        } else {
          decoder.destSize = unpSize;
          decoder.decodeEntry(entry.unpVersion, (entry.flags & SolidEntry) != 0);
        }
      }
      if (r->isOpen()) r->skipBlock();

      if (!decodeOnly) {
        // After a volume change the record holds the last part, whose CRC
        // is the whole entry's.
        bool crcFailed = false;
        if (~pipe.dataCrc != r->entry.fileCrc) {
          ReportError(archiveName,
                      MessageText((r->entry.flags & Encrypted) ? MsgEncryptedCrcFailed
                                                               : MsgCrcFailed),
                      archivedName);
          Errors.raiseExitCode(ExitCrc);
          crcFailed = true;
        }
        // A failed file stays open: destroying it below removes it.
        if (!crcFailed && !options->testOnly) {
          // Data that ended before the announced size (and still passed
          // its check) must not leave the reserved length behind it.
          if (preallocated && file.tell() != (int64_t)entry.fullUnpSize) file.truncate();
          file.setTimes(&r->entry.modified, nullptr, nullptr);
          file.close();
          file.setAttributesByName(r->entry.attributes);
          applyServiceData = true;
        }
      }
    }
    // The file object ends here.
  }
  pipe.destination = nullptr;

finish:
  // A missing volume or a closed archive ends the walk.
  if (pipe.volumeMissing || !r->isOpen()) return false;
  if (!extract) r->skipBlock();
  return true;
}

bool ExtractSession::createOutput(DiskFile* file, char* name, WChar* wideName, uint32_t fileTime,
                                  uint64_t unpSize, bool* declined) {
  *declined = false;
  bool shortNameTried = false;
  while (PathExists(name, wideName)) {
    if (!shortNameTried) {
      shortNameTried = true;
      if (fixShortNameClash(name, wideName)) continue;
    }
    char answerName[NameSize];
    StrCopyBounded(answerName, name, NameSize);
    char answer = 'C';
    AskReplace(&answer, answerName, fileTime, 0, unpSize);
    answerName[NameSize - 1] = 0;
    if (answer == 'Y') break;
    if (answer == 'N') {
      *declined = true;
      return false;
    }
    if (answer == 'R') {
      // A bare new name stays in the old name's folder.
      if (NamePart(answerName) == answerName) {
        char* namePart = NamePart(name);
        StrCopyBounded(namePart, answerName, (size_t)(NameSize - (namePart - name)));
      } else {
        StrCopyBounded(name, answerName, NameSize);
      }
      if (wideName) wideName[0] = 0;
      continue;
    }
    Errors.fatalExit(ExitUserBreak);
  }

  if (file && file->create(name, wideName)) return true;
  // A read-only file in the way, or missing parent folders.
  ClearAttributes(name, wideName);
  CreateFolderPath(name, wideName, true);
  if (file) return file->create(name, wideName);
  return DeletePath(name, wideName);
}
