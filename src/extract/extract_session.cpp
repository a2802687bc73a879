// The extraction driver. One entry goes through these steps, in this order:
// selection by mask, safe names, the entry line and the password, the
// method check, then either the folder or the file (output creation with
// the replace question, the data through the pipe and the decoder, the CRC
// check, times and attributes). A fatal failure anywhere (Errors.failed())
// ends the walk at the next step without another word.
#include "extract/extract_session.h"

#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "platform/plat_fs.h"
#include "support/code_pages.h"
#include "support/crc32.h"
#include "support/disk_file.h"
#include "support/reporting.h"
#include "support/file_system.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/name_match.h"
#include "support/paths.h"
#include "support/string_ops.h"
#include "extract/service_blocks.h"

namespace {

// Entries this large are preallocated only when their packed data is
// smaller than the archive file: a damaged size field must not make us
// reserve gigabytes for a few bytes of data.
const uint64_t LargeEntrySize = 100000000;
// Output at least 2048 times the packed size is highly compressible data;
// reserving its length up front buys nothing.
const uint64_t PreallocRatio = 2048;
// Smaller files are written in a few writes: reserving their length would
// only add calls (a seek, a truncate and a seek back) to each.
const uint64_t PreallocMinSize = 1 << 20;

bool IsDotDot(const WChar* s) { return s[0] == '.' && s[1] == '.' && s[2] == 0; }

// "", ".", ".\\." and the like: written or made, such a name would be the
// destination folder itself.
template <class C>
bool MeansDestinationItself(const C* name) {
  for (const C* p = name; *p; p++) {
    bool separator = *p == '\\' || *p == '/';
    bool partStart = p == name || p[-1] == '\\' || p[-1] == '/';
    bool partEnd = p[1] == 0 || p[1] == '\\' || p[1] == '/';
    if (!separator && !(*p == '.' && partStart && partEnd)) return false;
  }
  return true;
}

// A size beyond the signed range reads as "everything there is".
int64_t ClampedSize(uint64_t size) { return size > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)size; }

// The type bits of a Unix mode, and those of a folder and a symbolic link.
const uint32_t UnixTypeMask = 0170000, UnixFolder = 0040000, UnixLink = 0120000;

}  // namespace

bool ExtractArchive(const char* archiveName, bool testOnly, const UnixEntryRules& unixRules,
                    bool restoreSecurity) {
  Crc32InitTable();
  Errors.reset();
  ExtractOptions options;
  if (options.masks.add("*", nullptr) < 0 || options.archives.add(archiveName, nullptr) < 0)
    return Errors.reportMemoryError();
  options.testOnly = testOnly;
  options.unixRules = unixRules;
  options.restoreSecurity = restoreSecurity;
  ExtractSession session;
  return session.run(&options);
}

ExtractSession::~ExtractSession() { SecureWipe(password, sizeof password); }

bool ExtractSession::run(ExtractOptions* runOptions) {
  options = runOptions;
  pipe.reset();
  extractedCount = 0;
  outputLeft = options->outputLimit;
  SecureWipe(password, sizeof password);
  if (!decoder.state && !decoder.create(&pipe)) return Errors.reportMemoryError();
  options->archives.rewind();
  const char* name;
  const WChar* wideName;
  finishNames.clear();
  finishes.release();
  while (!Errors.failed() && options->archives.next(&name, &wideName) && name) walkArchive(name, wideName);
  // Also after a failure: what was made keeps the times it was archived with.
  finishFolders();
  if (Errors.failed()) return false;
  if (extractedCount == 0) Errors.raiseExitCode(ExitWarning);
  return true;
}

void ExtractSession::walkArchive(const char* name, const WChar* wideName) {
  StrCopyBounded(archiveName, name, NameSize);
  StrCopyBounded(archiveNameW, EmptyIfNone(wideName), NameSize);
  // A password the caller gave is the answer to every question for one,
  // the encrypted headers' included.
  if (options->password[0]) StrCopyBounded(password, options->password, PasswordSize);

  ArchiveReader archive;
  archive.create(password);
  if (options->archiveData) {
    archive.openMemory(options->archiveData, options->archiveSize, archiveName);
  } else if (!archive.openReporting(archiveName, archiveNameW)) {
    Errors.raiseExitCode(ExitOpen);
    return;
  }
  if (!archive.checkArchive(true)) {
    if (!Errors.failed() && ExtensionIs(archiveName, "kaz")) Errors.raiseExitCode(ExitWarning);
    return;
  }
  // An encrypted header that failed its check has closed the file.
  if (!archive.isOpen()) return;

  pipe.volumeLength = archive.length();
  applyServiceData = false;
  authenticityBlockSeen = false;
  pipe.continuesInNext = false;

  reader = &archive;
  while (extractBlock(archive.readNextHeader())) {
  }
  reader = nullptr;
  // The reader's destructor closes the archive.
}

bool ExtractSession::extractBlock(int32_t headerSize) {
  if (Errors.failed()) return false;
  // The end of the headers, unless an entry continues in the next volume.
  if (headerSize <= 0) {
    if (!pipe.continuesInNext) return false;
    if (!mergeVolume(reader, nullptr)) {
      Errors.raiseExitCode(ExitWarning);
      return false;
    }
    authenticityBlockSeen = false;
    pipe.volumeLength = reader->length();
  }
  if (reader->currentType != BlockEntry) return handleOtherBlock();
  return extractEntry();
}

bool ExtractSession::handleOtherBlock() {
  ArchiveReader* r = reader;
  switch (r->currentType) {
    case BlockAuthenticity:
    case BlockSignature:
      authenticityBlockSeen = true;
      break;
    case BlockService:
      if (StrEqual(r->service.name, AuthenticityServiceName) == 0) authenticityBlockSeen = true;
      if (applyServiceData) ApplyServiceBlock(*options, destName, r, destNameW[0] ? destNameW : nullptr);
      break;
    case BlockEnd:
      if (!(r->end.flags & NextVolume)) return false;
      if (!mergeVolume(r, nullptr)) {
        Errors.raiseExitCode(ExitWarning);
        return false;
      }
      authenticityBlockSeen = false;
      // Progress is shown against the volume being read.
      pipe.volumeLength = r->length();
      // The first block of the new volume is read again by the walk.
      r->seek(r->currentBlockPos, PlatSeekStart);
      return !Errors.failed();
    default:
      break;
  }
  if (r->isOpen()) r->skipBlock();
  return !Errors.failed();
}

bool ExtractSession::extractEntry() {
  ArchiveReader* r = reader;
  EntryHeader& entry = r->entry;
  applyServiceData = false;
  if (authenticityBlockSeen) return false;

  // Names are used in the ANSI code page from here on.
  entry.name[NameSize - 1] = 0;
  OemToAnsi(entry.name, entry.name, NameSize);
  EntryNames names;
  StrCopyBounded(names.archived, entry.name, NameSize);
  selectEntry(&names);
  makeSafeNames(&names);

  // Volume labels are passed over without a word.
  if (r->isVolumeLabel()) return true;

  // Nothing is written to or asked about the destination itself; in a solid
  // archive the entry is still decoded for the ones after it.
  bool wideOutput = names.hasUnicodeName && names.localW[0];
  if (wideOutput ? MeansDestinationItself(names.localW) : MeansDestinationItself(names.archived))
    names.matched = false;

  // A versioned name is taken only when a mask names it exactly.
  if ((entry.flags & VersionedName) && !names.exactMatch) names.matched = false;

  unixMode = PlatUnixModes && entry.hostOs == HostUnix ? entry.attributes : 0;
  r->normaliseAttributes();

  // Position at the entry's packed data.
  pipe.continuesInNext = (entry.flags & ContinuesInNext) != 0;
  pipe.volumeMissing = false;
  r->seek((int64_t)((uint64_t)r->nextBlockPos - entry.fullPackSize), PlatSeekStart);

  // Entries that are not selected are stepped over, or only decoded in a
  // solid archive.
  bool decodeOnly = false;
  if (!names.matched) {
    if (!r->solid) return finishEntry(false);
    decodeOnly = true;
  }

  if (!ReportEntryStart(names.archived, decodeOnly)) return false;
  if (!askEntryPassword(names.archived)) return false;

  // Output names, relative to the current folder.
  StrCopyBounded(destName, names.archived, NameSize);
  if (names.hasUnicodeName)
    StrCopyBounded(destNameW, names.localW, NameSize);
  else
    destNameW[0] = 0;

  bool extract = !decodeOnly && !(entry.flags & ContinuedFromPrevious);
  if (entry.unpVersion != VersionCompressed && entry.unpVersion != VersionProtected && entry.method != MethodStored) {
    ReportError(MessageText(MsgUnknownMethod), names.archived);
    extract = false;
    Errors.raiseExitCode(ExitWarning);
  }

  if (r->isDirectory()) {
    extractFolder(extract);
    return !Errors.failed();
  }
  if ((unixMode & UnixTypeMask) == UnixLink) return finishEntry(extractLink(names, extract, decodeOnly));
  bool dataRead = extractFile(names, extract, decodeOnly);
  while (passwordVerdict == PasswordAskAgain) {
    // The failed file is gone (and counts for nothing); the entry's data is
    // read again under the password typed anew.
    extractedCount--;
    SecureWipe(password, sizeof password);
    if (!askEntryPassword(names.archived)) return false;
    reader->seek((int64_t)((uint64_t)reader->nextBlockPos - entry.fullPackSize), PlatSeekStart);
    dataRead = extractFile(names, extract, decodeOnly);
  }
  if (passwordVerdict == PasswordWrong) return false;
  return finishEntry(dataRead);
}

void ExtractSession::selectEntry(EntryNames* names) {
  // A mask that equals the name is an exact match.
  names->matched = false;
  names->exactMatch = false;
  options->masks.rewind();
  const char* mask;
  const WChar* maskW;
  while (options->masks.next(&mask, &maskW) && mask) {
    if (MatchEntryName(mask, reader->entry.name, 4)) {
      names->matched = true;
      if (CompareNoCase(mask, reader->entry.name) == 0) names->exactMatch = true;
    }
  }
}

void ExtractSession::makeSafeNames(EntryNames* names) {
  EntryHeader& entry = reader->entry;
  // The Unicode name, made safe, and preferred for messages when it
  // converts to a plain narrow name.
  names->localW[0] = 0;
  names->hasUnicodeName = (entry.flags & UnicodeName) != 0;
  if (names->hasUnicodeName) {
    entry.wideName[NameSize - 1] = 0;
    StripUnsafePrefix(entry.wideName, names->localW);
    // A bare ".." would name the destination's parent; the narrow form
    // drops it, and so must the UTF-16 form.
    if (IsDotDot(names->localW)) names->localW[0] = 0;
    ReplaceControlChars(names->localW);
    char converted[NameSize];
    if (names->localW[0] && WideToAnsi(names->localW, converted, NameSize) && IsPlainName(converted))
      StrCopyBounded(names->archived, converted, NameSize);
  }
  StripUnsafePrefix(names->archived, names->archived);
  ReplaceControlChars(names->archived);
}

bool ExtractSession::askEntryPassword(const char* archivedName) {
  if (!(reader->entry.flags & Encrypted) || password[0]) return true;
  if (AskPassword(archivedName, password, PasswordSize)) return true;
  password[0] = 0;
  LogError(nullptr);
  LogError(MessageText(MsgWrongPassword), archivedName);
  return false;
}

void ExtractSession::extractFolder(bool extract) {
  const EntryHeader& entry = reader->entry;
  if (!extract) return;
  extractedCount++;
  if (options->testOnly) return;
  // A link in the destination (where this folder goes, or on the way to it)
  // leads outside it: nothing is made or changed through it.
  if (LinkOnPath(destName, destNameW, true)) {
    ReportError(MessageText(MsgCannotCreateFolder), destName);
    Errors.raiseExitCode(ExitCreate);
    return;
  }
  bool made = CreateFolder(destName, destNameW, entry.attributes) == 0;
  bool existed = false;
  if (!made) {
    existed = PathExists(destName, destNameW);
    if (existed && !IsFolderAttribute(GetAttributes(destName, destNameW))) {
      // A file where the folder goes: asked about like any existing file.
      bool declined = false;
      createOutput(nullptr, destName, destNameW, entry.fileTime, entry.fullUnpSize, &declined);
      if (Errors.failed()) return;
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
    ReportError(MessageText(MsgCannotCreateFolder), destName);
    Errors.raiseExitCode(ExitCreate);
  }
  if (applyServiceData) deferFolderFinish();
}

void ExtractSession::deferFolderFinish() {
  FolderFinish finish = {reader->entry.modified, (unixMode & UnixTypeMask) == UnixFolder ? modeToSet() : 0};
  // Without memory for the list the folder is finished now, as before.
  if (finishNames.add(destName, destNameW[0] ? destNameW : nullptr) < 0 || !finishes.push(finish)) {
    if (finish.unixMode) SetUnixMode(destName, destNameW, finish.unixMode);
    SetFolderTimes(destName, nullptr, &finish.modified, nullptr);
  }
}

// Deepest last made first: a folder's own time is set after those of the
// folders in it, whose changes would move it again.
void ExtractSession::finishFolders() {
  struct Names {
    const char* narrow;
    const WChar* wide;
  };
  GrowableArray<Names> names;
  const char* name;
  const WChar* wideName;
  finishNames.rewind();
  while (finishNames.next(&name, &wideName) && name)
    if (!names.push({name, wideName})) break;
  for (int32_t i = names.size < finishes.size ? names.size : finishes.size; i-- > 0;) {
    // A link put in the folder's place since must not pass the change on.
    if (LinkOnPath(names.data[i].narrow, names.data[i].wide, true)) continue;
    if (finishes.data[i].unixMode) SetUnixMode(names.data[i].narrow, names.data[i].wide, finishes.data[i].unixMode);
    SetFolderTimes(names.data[i].narrow, nullptr, &finishes.data[i].modified, nullptr);
  }
  finishNames.clear();
  finishes.release();
}

uint32_t ExtractSession::modeToSet() const {
  return unixMode & (options->unixRules.keepSpecialBits ? 07777u : 0777u);
}

// A target that stays inside the destination: relative, and its ".." steps
// never climb above the destination from the link's folder. Only the slash
// separates steps in a Unix target.
bool ExtractSession::linkAllowed(const char* target) const {
  if (options->unixRules.links == LinksAll) return target[0] != 0;
  if (options->unixRules.links == LinksNone || target[0] == 0 || target[0] == '/') return false;
  int depth = 0;
  for (const char* p = destName; *p; p++)
    if (*p == '\\' || *p == '/') depth++;
  for (const char* step = target; *step;) {
    const char* end = step;
    while (*end && *end != '/') end++;
    size_t length = (size_t)(end - step);
    if (length == 2 && step[0] == '.' && step[1] == '.') {
      if (--depth < 0) return false;
    } else if (length > 0 && !(length == 1 && step[0] == '.')) {
      depth++;
    }
    step = *end ? end + 1 : end;
  }
  return true;
}

bool ExtractSession::extractLink(const EntryNames& names, bool extract, bool decodeOnly) {
  const EntryHeader& entry = reader->entry;
  char target[NameSize];
  PipeRun run = entryRun(decodeOnly);
  run.memoryOut = (uint8_t*)target;
  run.memoryRoom = NameSize - 1;
  pipe.start(run);
  decodeData();
  pipe.destination = nullptr;
  if (Errors.failed()) return true;
  if (reader->isOpen()) reader->skipBlock();
  if (!extract || decodeOnly) return true;
  extractedCount++;
  int64_t length = pipe.unpackedWritten;
  if (length < 0 || length >= NameSize || (uint64_t)length != entry.fullUnpSize || ~pipe.dataCrc != entry.fileCrc) {
    ReportError(MessageText((entry.flags & Encrypted) ? MsgEncryptedCrcFailed : MsgCrcFailed), names.archived);
    Errors.raiseExitCode(ExitCrc);
    return true;
  }
  target[length] = 0;
  if (options->testOnly) return true;
  if (StrLength(target) != (size_t)length || !linkAllowed(target)) {
    char shown[NameSize];
    StrCopyBounded(shown, destName, NameSize);
    StrAppendBounded(shown, " -> ", NameSize);
    StrAppendBounded(shown, target, NameSize);
    ReportError(MessageText(MsgSkipping), shown);
    Errors.raiseExitCode(ExitWarning);
    return true;
  }
  // Never through a link on the way, as for files.
  bool declined = false;
  bool made = !LinkOnPath(destName, destNameW, false);
  if (made && (PathExists(destName, destNameW) || LinkOnPath(destName, destNameW, true)))
    made = createOutput(nullptr, destName, destNameW, entry.fileTime, entry.fullUnpSize, &declined);
  else if (made)
    CreateFolderPath(destName, destNameW, true);
  if (declined || Errors.failed()) return true;
  if (!made || !CreateLink(target, destName, destNameW)) {
    ReportError(MessageText(MsgCannotCreate), destName);
    Errors.raiseExitCode(ExitCreate);
    return true;
  }
  SetLinkTime(destName, destNameW, &entry.modified);
  return true;
}

bool ExtractSession::extractFile(const EntryNames& names, bool extract, bool decodeOnly) {
  passwordVerdict = PasswordDamage;
  // The output file is closed (and removed when it was not finished) before
  // the walk goes on, and so are the folders made for it alone.
  outputFolders = MadeFolders();
  bool unfinished = false;
  {
    DiskFile file;
    if (extract && !options->testOnly) extract = openOutput(&file);
    if (Errors.failed()) return extract;

    // A solid archive's decoder must see every entry.
    if (!extract && reader->solid) {
      extract = true;
      decodeOnly = true;
    }
    if (extract) {
      if (!decodeOnly) {
        if (!options->testOnly && file.isDevice()) {
          ReportError(MessageText(MsgWriteError), destName);
          Errors.fail(ExitWrite);
          return extract;
        }
        extractedCount++;
      }
      preparePipe(&file, decodeOnly);
      bool preallocated = preallocates(decodeOnly);
      if (preallocated) file.preallocate((int64_t)reader->entry.fullUnpSize);
      // An output that fails below stays open; the file object removes a
      // file it created when it is destroyed while still open.
      decodeData();
      if (!Errors.failed() && reader->isOpen()) reader->skipBlock();
      if (!Errors.failed() && !decodeOnly) finishOutput(&file, names.archived, preallocated);
    }
    unfinished = file.isOpen();
  }
  if (unfinished) RemoveMadeFolders(destName, destNameW, true, outputFolders);
  pipe.destination = nullptr;
  return extract;
}

bool ExtractSession::openOutput(DiskFile* file) {
  const EntryHeader& entry = reader->entry;
  bool declined = false;
  // A folder on the way that is a link leads outside the destination.
  bool linked = LinkOnPath(destName, destNameW, false);
  if (!linked && createOutput(file, destName, destNameW, entry.fileTime, entry.fullUnpSize, &declined))
    return true;
  if (declined || Errors.failed()) return false;
  ReportError(MessageText(MsgCannotCreate), destName);
  Errors.raiseExitCode(ExitCreate);
  if (linked || IsPlainName(destName)) return false;
  // One more try under the narrow name with the characters the file system
  // refuses replaced. The UTF-16 name no longer names the output, so service
  // data must not follow it.
  ReplaceBadChars(destName, true);
  destNameW[0] = 0;
  outputFolders = MadeFolders();  // made under the other name, they stay
  CreateFolderPath(destName, nullptr, true, &outputFolders);
  if (createOutput(file, destName, nullptr, entry.fileTime, entry.fullUnpSize, &declined)) return true;
  if (!declined) ReportError(MessageText(MsgCannotCreate), destName);
  return false;
}

PipeRun ExtractSession::entryRun(bool decodeOnly) const {
  const EntryHeader& entry = reader->entry;
  PipeRun run;
  run.source = reader;
  run.packedSize = ClampedSize(entry.fullPackSize);
  run.continuesInNext = (entry.flags & ContinuesInNext) != 0;
  run.skipCrc = decodeOnly;
  run.decryptVersion = (entry.flags & Encrypted) ? entry.unpVersion : 0;
  run.password = password;
  run.salt = (entry.flags & HasSalt) ? entry.salt : nullptr;
  run.protectInput = ProtectsInput(entry.unpVersion);
  run.outputLimit = outputLeft;
  return run;
}

void ExtractSession::preparePipe(DiskFile* file, bool decodeOnly) {
  PipeRun run = entryRun(decodeOnly);
  run.destination = file;
  run.noWrite = decodeOnly || options->testOnly;
  pipe.start(run);
}

bool ExtractSession::preallocates(bool decodeOnly) const {
  const EntryHeader& entry = reader->entry;
  return !decodeOnly && !options->testOnly && !reader->brokenHeader && entry.fullUnpSize >= PreallocMinSize &&
         entry.fullPackSize > entry.fullUnpSize / PreallocRatio &&
         (entry.fullUnpSize < LargeEntrySize || (uint64_t)reader->length() > entry.fullPackSize);
}

void ExtractSession::decodeData() {
  const EntryHeader& entry = reader->entry;
  // A part continued from the previous volume was decoded with its start.
  if (entry.flags & ContinuedFromPrevious) return;
  int64_t unpSize = ClampedSize(entry.fullUnpSize);
  if (entry.method == MethodStored) {
    pipe.copyStored(unpSize);
  } else {
    // Damaged data ends quietly here: the size and CRC checks report it.
    DecodeResult result = decoder.decodeEntry(entry.unpVersion, (entry.flags & SolidEntry) != 0, unpSize);
    if (result == DecodeNoMemory) Errors.reportMemoryError();
  }
  outputLeft -= pipe.unpackedWritten;
}

void ExtractSession::finishOutput(DiskFile* file, const char* archivedName, bool preallocated) {
  // After a volume change the record holds the last part, whose CRC is the
  // whole entry's.
  const EntryHeader& entry = reader->entry;
  // Data that ends before the size the header states is damage too, even
  // when the bytes that exist match the CRC: either the header or the data
  // is not what was packed. Only an entry archived with an unknown size
  // (4 bytes of ones, no large sizes) states none.
  bool sizeUnknown = !(entry.flags & LargeSizes) && entry.unpSize == 0 && entry.unpSizeHigh == 0x7FFFFFFF;
  bool cutShort = !sizeUnknown && (uint64_t)pipe.unpackedWritten != entry.fullUnpSize;
  bool encrypted = (entry.flags & Encrypted) != 0;
  if (~pipe.dataCrc != entry.fileCrc || cutShort) {
    // The file stays open in every case: its object removes it. Data cut
    // off by a missing volume says nothing about the password.
    if (encrypted && !pipe.volumeMissing) passwordVerdict = JudgeRefusedPassword(archivedName, canReadAgain());
    if (passwordVerdict == PasswordAskAgain) return;
    int id = passwordVerdict == PasswordWrong ? MsgWrongPassword : encrypted ? MsgEncryptedCrcFailed : MsgCrcFailed;
    ReportError(MessageText(id), archivedName);
    Errors.raiseExitCode(ExitCrc);
    return;
  }
  if (encrypted) NotePasswordAccepted();
  if (options->testOnly) return;
  // Data that ended before the announced size (and still passed its check)
  // must not leave the reserved length behind it.
  if (preallocated && file->tell() != (int64_t)entry.fullUnpSize) file->truncate();
  file->setTimes(&entry.modified, nullptr, nullptr);
  // The mode through the open file where the system can: no second lookup
  // of the name per file.
  bool modeSet = unixMode && file->setUnixMode(modeToSet());
  if (!file->close()) return;
  if (unixMode && !modeSet)
    SetUnixMode(destName, destNameW, modeToSet());
  else if (!unixMode)
    file->setAttributesByName(entry.attributes);
  applyServiceData = true;
}

// An entry whose data lies in this volume alone and does not continue a
// solid stream: its data can be read and decoded again from its start.
bool ExtractSession::canReadAgain() const {
  return !(reader->entry.flags & (SolidEntry | ContinuedFromPrevious | ContinuesInNext));
}

bool ExtractSession::finishEntry(bool dataRead) {
  // A fatal failure, a missing volume or a closed archive ends the walk.
  if (Errors.failed() || pipe.volumeMissing || !reader->isOpen()) return false;
  if (!dataRead) reader->skipBlock();
  return !Errors.failed();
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
    ReplaceChoice answer = AskReplace(answerName, fileTime, unpSize);
    answerName[NameSize - 1] = 0;
    if (answer == ReplaceYes) break;
    if (answer == ReplaceNo) {
      *declined = true;
      return false;
    }
    if (answer == ReplaceRename) {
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
    return Errors.fail(ExitUserBreak);
  }

  if (file && file->create(name, wideName)) return true;
  // A read-only file in the way, or missing parent folders.
  ClearAttributes(name, wideName);
  CreateFolderPath(name, wideName, true, &outputFolders);
  if (file) return file->create(name, wideName);
  return DeletePath(name, wideName);
}
