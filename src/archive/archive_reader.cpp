#include "archive/archive_reader.h"

#include "decode/lz_decoder.h"
#include "support/code_pages.h"
#include "support/reporting.h"
#include "support/memory.h"
#include "support/messages.h"
#include "support/string_ops.h"

namespace {

const int32_t MaxNameField = 4095;  // name bytes taken from a header
const int32_t FindPollInterval = 128;

bool IsSignatureAt(const uint8_t* p, const uint8_t* signature) {
  return MemEqual(p, signature, SignatureSize) == 0;
}

void SlashesToBackslashesNarrow(char* s) {
  if (LeadByteTable.multiByte) {
    for (char* p = s; *p; p = NextChar(p))
      if (*p == '/') *p = '\\';
  } else {
    for (char* p = s; *p; p++)
      if (*p == '/') *p = '\\';
  }
}

void SlashesToBackslashesWide(WChar* s) {
  for (WChar* p = s; *p; p++)
    if (*p == '/') *p = '\\';
}

// The narrow (OEM) partner of a UTF-8 name. A name whose ANSI form does not
// fit the buffer is shortened until it does, never cut inside a surrogate
// pair.
void NarrowFromWide(const WChar* wide, char* out) {
  WChar copy[NameSize];
  StrCopyBounded(copy, wide, NameSize);
  size_t length = StrLength(copy);
  while (!WideToAnsi(copy, out, NameSize)) {
    if (length == 0) {
      out[0] = 0;
      return;
    }
    length = length * 7 / 8;
    if (length > 0 && copy[length - 1] >= 0xD800 && copy[length - 1] < 0xDC00) length--;
    copy[length] = 0;
  }
  AnsiToOem(out, out, NameSize);
}

}  // namespace

ArchiveReader::ArchiveReader() { create(nullptr); }

ArchiveReader::~ArchiveReader() {
  SecureWipe(ownPassword, sizeof ownPassword);
  WipeCipher(&headerCipher);
}

void ArchiveReader::create(char* passwordBuffer) {
  password = passwordBuffer ? passwordBuffer : ownPassword;
  startOffset = 0;
  currentBlockPos = 0;
  nextBlockPos = 0;
  currentType = 0;
  lastHeaderCrc = 0;
  brokenHeader = false;
  headerPasswordRefused = false;
  solid = false;
  hasComment = false;
  encryptedHeaders = false;
  archiveHeader = ArchiveHeader();
  archiveHeader.blockType = BlockArchive;
  archiveHeader.headSize = ArchiveHeaderSize;
  MemFill(headerSalt, 0, sizeof(headerSalt));
  servicePipe.reset();
}

bool ArchiveReader::open(const char* archiveName, const WChar* archiveWideName) {
  if (!openReporting(archiveName, archiveWideName)) return false;
  return checkOpened();
}

bool ArchiveReader::open(const uint8_t* data, int64_t size, const char* archiveName) {
  openMemory(data, size, archiveName);
  return checkOpened();
}

bool ArchiveReader::checkOpened() {
  if (checkArchive(false)) return true;
  ReportError(MessageText(MsgUnknownFormat));
  close();
  return false;
}

bool ArchiveReader::checkArchive(bool tolerateBadArchiveHeader) {
  encryptedHeaders = false;
  uint8_t marker[SignatureSize];
  if (bytes.readFully(marker, SignatureSize) < SignatureSize) return false;
  startOffset = 0;
  uint8_t signature[SignatureSize];
  GetSignature(signature);

  if (!IsSignatureAt(marker, signature)) {
    // The archive of an installer sits behind the module's code: look for
    // it in one window after the first bytes. Comparisons stay inside the
    // bytes actually read, so a signature cut by the window's end is not
    // taken.
    uint8_t* window = (uint8_t*)Allocate(SignatureScanWindow);
    if (!window) return Errors.reportMemoryError();
    int64_t windowPos = tell();
    int32_t got = bytes.readFully(window, SignatureScanWindow - 16);
    bool found = false;
    for (int32_t i = 0; i + SignatureSize <= got; i++) {
      if (window[i] == signature[0] && IsSignatureAt(window + i, signature)) {
        startOffset = (uint32_t)(windowPos + i);
        found = true;
        break;
      }
    }
    Release(window);
    if (!found) return false;
    seek(startOffset, PlatSeekStart);
    bytes.readFully(marker, SignatureSize);
  }

  readNextHeader();
  skipBlock();
  if (Errors.failed()) return false;
  if (lastHeaderCrc != archiveHeader.headCrc) {
    ReportError(MessageText(MsgArchiveHeaderCorrupt));
    if (!tolerateBadArchiveHeader) return false;
  }
  solid = (archiveHeader.flags & SolidArchive) != 0;
  hasComment = (archiveHeader.flags & OldStyleComment) != 0;
  encryptedHeaders = (archiveHeader.flags & EncryptedHeaders) != 0;
  if (archiveHeader.encryptVersion > VersionProtected) {
    Errors.raiseExitCode(ExitWarning);
    return false;
  }

  // The comment may sit in a service block before the first entry.
  {
    SourcePositionGuard guard(&bytes);
    int64_t savedCurrent = currentBlockPos;
    int64_t savedNext = nextBlockPos;
    while (readNextHeader() != 0 && currentType == BlockService) {
      if (StrEqual(service.name, CommentServiceName) == 0) hasComment = true;
      skipBlock();
    }
    currentBlockPos = savedCurrent;
    nextBlockPos = savedNext;
  }
  return !Errors.failed();
}

bool ArchiveReader::checkArchiveOrFail() {
  if (checkArchive(true)) return true;
  if (Errors.failed()) return false;
  ReportError(MessageText(MsgUnknownFormat));
  return Errors.fail(ExitFatal);
}

void ArchiveReader::reportBrokenHeader(const char* entryName, int32_t exitCode) {
  brokenHeader = true;
  Errors.raiseExitCode(exitCode);
  ReportError(MessageText(MsgHeaderCorrupt), entryName);
}

bool ArchiveReader::tailIsZero() {
  SourcePositionGuard guard(&bytes);
  seek(-7, PlatSeekCurrent);
  bool zero = true;
  for (int i = 0; i < 7; i++)
    if (bytes.readByte() != 0) zero = false;
  return zero;
}

void ArchiveReader::decodeEntryName(EntryHeader* h, const uint8_t* field, int32_t fieldSize) {
  h->wideName[0] = 0;
  if (!(h->flags & UnicodeName)) return;
  int32_t zeroPos = -1;
  for (int32_t i = 0; i < fieldSize; i++) {
    if (field[i] == 0) {
      zeroPos = i;
      break;
    }
  }
  if (zeroPos < 0) {
    // UTF-8: the narrow name becomes the OEM form of the decoded name.
    Utf8ToWide((const char*)field, h->wideName, NameSize);
    NarrowFromWide(h->wideName, h->name);
  } else {
    DecodePackedUnicodeName(field, fieldSize, zeroPos, h->wideName);
    if (h->wideName[0] == 0) h->flags &= (uint16_t)~UnicodeName;
  }
}

void ArchiveReader::readExtendedTimes(EntryHeader* h) {
  uint16_t timeFlags = header.get2();
  TimeFields* slots[TimeSlots] = {&h->modified, &h->created, &h->accessed, &h->archived};
  for (int k = 0; k < (int)TimeSlots; k++) {
    uint32_t group = (uint32_t)(timeFlags >> (TimeGroupBits * (TimeSlots - 1 - k))) & ((1u << TimeGroupBits) - 1);
    if (!(group & TimePresent)) continue;
    TimeFields* slot = slots[k];
    if (k > 0) FromDosTime(slot, header.get4());
    if (group & TimeOddSecond) slot->second++;
    int n = (int)(group & TimeFractionMask);
    int32_t fraction = 0;
    for (int j = 0; j < n; j++) fraction |= (int32_t)header.get1() << (8 * (j + 3 - n));
    slot->fraction = fraction;
  }
}

bool ArchiveReader::readEntryFields(EntryHeader* h, bool isService) {
  h->packSize = header.get4();
  h->unpSize = header.get4();
  h->hostOs = header.get1();
  h->fileCrc = header.get4();
  h->fileTime = header.get4();
  h->unpVersion = header.get1();
  h->method = header.get1();
  h->nameSize = header.get2();
  h->attributes = header.get4();
  if (h->flags & LargeSizes) {
    h->packSizeHigh = header.get4();
    h->unpSizeHigh = header.get4();
  } else {
    h->packSizeHigh = 0;
    h->unpSizeHigh = 0;
    if (h->unpSize == UnknownSize) {  // size unknown when archived
      h->unpSize = 0;
      h->unpSizeHigh = UnknownSizeHigh;
    }
  }
  h->fullPackSize = ((uint64_t)h->packSizeHigh << 32) | h->packSize;
  h->fullUnpSize = ((uint64_t)h->unpSizeHigh << 32) | h->unpSize;

  // Only the first 4095 bytes of the name are kept; the rest of the field
  // is stepped over so that the fields behind it are read from their place.
  uint8_t field[MaxNameField + 1];
  int32_t taken = h->nameSize < MaxNameField ? h->nameSize : MaxNameField;
  header.getBytes(field, taken);
  field[taken] = 0;
  header.readPos += h->nameSize - taken;
  int32_t narrowLength = 0;
  while (narrowLength < taken && narrowLength < NameSize - 1 && field[narrowLength] != 0) narrowLength++;
  MemCopy(h->name, field, (size_t)narrowLength);
  h->name[narrowLength] = 0;

  if (isService) {
    h->wideName[0] = 0;
    int32_t dataLength = (int32_t)h->headSize - (int32_t)h->nameSize - EntryFixedSize;
    if (h->flags & HasSalt) dataLength -= 8;
    if (dataLength < 0) dataLength = 0;
    if (!h->serviceData.setSize(dataLength)) return Errors.reportMemoryError();
    header.getBytes(h->serviceData.data, dataLength);
  } else {
    decodeEntryName(h, field, taken);
    if (h->unpVersion < 20 && (h->attributes & 0x10)) h->flags |= DirectoryBits;
    if (h->hostOs >= 6) h->attributes = (h->flags & DirectoryBits) == DirectoryBits ? 0x10 : 0x20;
    SlashesToBackslashesNarrow(h->name);
    SlashesToBackslashesWide(h->wideName);
  }

  if (h->flags & HasSalt)
    header.getBytes(h->salt, 8);
  else
    MemFill(h->salt, 0, sizeof(h->salt));
  FromDosTime(&h->modified, h->fileTime);
  h->modified.fraction = 0;
  h->created = TimeFields();
  h->accessed = TimeFields();
  h->archived = TimeFields();
  if (h->flags & ExtendedTimes) readExtendedTimes(h);
  return true;
}

int32_t ArchiveReader::failEncryptedHeader() {
  // Nothing has been taken from this header yet: with the password typed
  // again, it is read again from its start.
  PasswordVerdict verdict = JudgeRefusedPassword(name(), true);
  if (verdict == PasswordAskAgain) {
    SecureWipe(password, PasswordSize);
    seek(currentBlockPos, PlatSeekStart);
    return RetryHeader;
  }
  ReportError(MessageText(verdict == PasswordWrong ? MsgWrongPassword : MsgEncryptedCrcFailed), name());
  close();
  brokenHeader = true;
  headerPasswordRefused = true;
  Errors.raiseExitCode(ExitCrc);
  return 0;
}

int32_t ArchiveReader::readNextHeader() {
  int32_t size;
  while ((size = readHeaderOnce()) == RetryHeader) {
  }
  return size;
}

int32_t ArchiveReader::readHeaderOnce() {
  if (!isOpen()) return 0;
  currentBlockPos = tell();
  header.start(nullptr);
  bool encrypted = false;
  if (encryptedHeaders && currentBlockPos >= (int64_t)startOffset + (int64_t)EncryptedBlocksFrom) {
    if (bytes.readFully(headerSalt, 8) < 8) return 0;
    if (password[0] == 0) {
      bool given = AskPassword(name(), password, PasswordSize);
      if (!given && GetRunStatus() != Running) {
        close();
        Errors.fail(ExitUserBreak);
        return 0;
      }
    }
    SetKey(&headerCipher, password, headerSalt, ProtectsInput(archiveHeader.encryptVersion), false);
    header.start(&headerCipher);
    encrypted = true;
  }

  if (!header.fill(&bytes, BlockHeaderSize)) return 0;
  if (Errors.failed()) return 0;
  if (header.dataSize == 0) {
    int64_t fileLength = length();
    if (currentBlockPos > fileLength || nextBlockPos > fileLength) {
      ReportError(MessageText(MsgUnexpectedEnd));
      Errors.raiseExitCode(ExitWarning);
    }
    return 0;
  }

  BlockHeader common;
  common.headCrc = header.get2();
  common.blockType = header.get1();
  common.flags = header.get2();
  common.headSize = header.get2();
  // Under a wrong password every field is noise: the checksum over the whole
  // header decides before any field is believed, so the user hears "wrong
  // password" once instead of a broken header named by random bytes.
  if (common.headSize < BlockHeaderSize) {
    if (encrypted) return failEncryptedHeader();
    reportBrokenHeader("???", ExitCrc);
    return 0;
  }

  bool shortHeader = common.blockType == BlockOldComment ||
                     (common.blockType == BlockArchive && (common.flags & OldStyleComment));
  if (!header.fill(&bytes, shortHeader ? ShortHeaderSize - BlockHeaderSize : common.headSize - BlockHeaderSize))
    return 0;
  if (encrypted) {
    if ((uint16_t)~header.headerCrc(false) == common.headCrc)
      NotePasswordAccepted();
    else if (!(common.blockType == BlockEnd && (common.flags & ReservedTail) && tailIsZero()))
      return failEncryptedHeader();
  }
  nextBlockPos = currentBlockPos + common.headSize;

  switch (common.blockType) {
    case BlockArchive:
      (BlockHeader&)archiveHeader = common;
      archiveHeader.reservedWord = header.get2();
      archiveHeader.reservedDword = header.get4();
      archiveHeader.encryptVersion = (common.flags & HasEncryptVersion) ? header.get1() : 0;
      break;
    case BlockEntry:
    case BlockService: {
      bool isService = common.blockType == BlockService;
      EntryHeader* h = isService ? &service : &entry;
      (BlockHeader&)*h = common;
      if (!readEntryFields(h, isService)) return 0;
      // Unsigned: a damaged size must not overflow; a position that wraps
      // is refused below as not lying past the block.
      nextBlockPos = (int64_t)((uint64_t)nextBlockPos + h->fullPackSize);
      uint16_t expected = (uint16_t)~header.headerCrc((h->flags & PartialCrc) != 0);
      if (expected != h->headCrc) {
        if (isService) StrAppendBounded(h->name, "- ???", NameSize);
        reportBrokenHeader(OemToAnsiShared(h->name), ExitWarning);
      }
      break;
    }
    case BlockEnd:
      (BlockHeader&)end = common;
      end.dataCrc = (common.flags & HasDataCrc) ? header.get4() : 0;
      end.volumeNumber = (common.flags & HasVolumeNumber) ? header.get2() : 0;
      break;
    default:
      if (common.flags & HasAddSize) nextBlockPos += header.get4();
      break;
  }

  lastHeaderCrc = (uint16_t)~header.headerCrc(false);
  currentType = common.blockType;

  if (encrypted)
    nextBlockPos = (int64_t)((uint64_t)nextBlockPos + (uint64_t)(int64_t)(header.fileBytes - header.dataSize) + 8);

  if (nextBlockPos <= currentBlockPos) {
    reportBrokenHeader("???", ExitCrc);
    return 0;
  }
  return header.dataSize;
}

void ArchiveReader::skipBlock() {
  // A damaged size can point far beyond the file, where some file systems
  // refuse to seek at all. Reading at the end of the file gives the same
  // result (nothing more, and the end is reported as unexpected because
  // nextBlockPos still lies beyond it).
  int64_t target = nextBlockPos;
  int64_t fileLength = length();
  if (target > fileLength) target = fileLength;
  seek(target, PlatSeekStart);
}

int32_t ArchiveReader::findBlock(uint8_t type) {
  int32_t count = 0;
  for (;;) {
    int32_t size = readNextHeader();
    if (size == 0) return 0;
    if (++count % FindPollInterval == 0 && !Errors.pollUserBreak()) return 0;
    if (currentType == type) return size;
    if (type != BlockEnd && currentType == BlockEnd) return 0;
    skipBlock();
  }
}

int32_t ArchiveReader::findService(const char* serviceName) {
  for (;;) {
    int32_t size = readNextHeader();
    if (size == 0) return 0;
    if (currentType == BlockService && StrEqual(service.name, serviceName) == 0) return size;
    if (currentType == BlockEnd) return 0;
    skipBlock();
  }
}

bool ArchiveReader::fetchComment(GrowableArray<uint8_t>* text) {
  text->release();
  // Encrypted headers that fail their checksum (a wrong password) close the
  // archive while checkArchive looks ahead: no comment, and no position to
  // keep on a closed file.
  if (!hasComment || !isOpen()) return false;
  SourcePositionGuard guard(&bytes);

  if (archiveHeader.flags & OldStyleComment) {
    // The embedded comment's header is read like any other, but its text
    // is not taken.
    seek((int64_t)startOffset + SignatureSize + ArchiveHeaderSize, PlatSeekStart);
    readNextHeader();
    return false;
  }

  seek((int64_t)startOffset + SignatureSize + archiveHeader.headSize, PlatSeekStart);
  if (findService(CommentServiceName) == 0) return false;
  if (!readServiceData(text, nullptr)) return false;

  if (service.attributes & CommentIsUtf16) {
    int32_t units = text->size / 2;
    GrowableArray<WChar> wide;
    // The narrow form takes at most 4 bytes per unit (the comment is at most
    // ServiceMemoryLimit bytes, so the sizes stay far inside 32 bits).
    int32_t room = 4 * units + 1;
    GrowableArray<uint8_t> narrow;
    if (!wide.setSize(units + 1) || !narrow.setSize(room)) {
      text->release();
      return Errors.reportMemoryError();
    }
    for (int32_t i = 0; i < units; i++)
      wide[i] = (WChar)(text->data[2 * i] | (text->data[2 * i + 1] << 8));
    wide[units] = 0;
    if (!WideToAnsi(wide.data, (char*)narrow.data, (size_t)room)) narrow[0] = 0;
    narrow[room - 1] = 0;
    int32_t length = (int32_t)StrLength((const char*)narrow.data);
    text->size = length;  // shorter than before: no growth
    MemCopy(text->data, narrow.data, (size_t)length);
  }
  return text->size > 0;
}

bool ArchiveReader::readServiceData(GrowableArray<uint8_t>* out, DiskFile* file) {
  if (lastHeaderCrc != service.headCrc) {
    Errors.raiseExitCode(ExitCrc);
    return false;
  }
  if (service.method < MethodStored || service.method > MethodBest || service.unpVersion > VersionProtected)
    return false;
  if (out) out->release();
  if (service.packSize == 0 && !(service.flags & ContinuesInNext)) return true;

  uint32_t unpackedSize = (uint32_t)service.fullUnpSize;
  if (!file && out && unpackedSize > ServiceMemoryLimit) {
    Errors.raiseExitCode(ExitCrc);
    return false;
  }
  if ((service.flags & Encrypted) && password[0] == 0) return false;

  bool stored = service.method == MethodStored;
  if (!stored && !serviceDecoder.state && !serviceDecoder.create(&servicePipe)) return Errors.reportMemoryError();
  PipeRun run;
  run.source = this;
  run.packedSize = service.packSize;
  run.continuesInNext = (service.flags & ContinuesInNext) != 0;
  run.crcHeader = &service;
  run.destination = file;
  run.showProgress = false;
  if (!file && out) {
    if (!out->allocateExactly((int32_t)unpackedSize)) return Errors.reportMemoryError();
    // Zeros, not stale heap bytes, wherever the data falls short.
    if (unpackedSize > 0) MemFill(out->data, 0, unpackedSize);
    run.memoryOut = out->data;
    run.memoryRoom = unpackedSize;
  }
  if (service.flags & Encrypted) {
    run.decryptVersion = service.unpVersion;
    run.password = password;
    run.salt = (service.flags & HasSalt) ? service.salt : nullptr;
    run.protectInput = ProtectsInput(service.unpVersion);
  }
  servicePipe.start(run);

  seek((int64_t)((uint64_t)nextBlockPos - service.fullPackSize), PlatSeekStart);
  if (stored)
    servicePipe.copyStored(unpackedSize);
  else
    serviceDecoder.decodeEntry(service.unpVersion, false, unpackedSize);  // whatever stopped it, the CRC decides
  if (Errors.failed()) {
    if (out) out->release();
    return false;
  }

  if (~servicePipe.dataCrc != service.fileCrc) {
    Errors.raiseExitCode(ExitCrc);
    if (out) out->release();
    return false;
  }
  return true;
}

bool ArchiveReader::isDirectory() const { return (entry.flags & DirectoryBits) == DirectoryBits; }

bool ArchiveReader::isVolumeLabel() const { return entry.hostOs <= HostWindows && (entry.attributes & 0x08); }

void ArchiveReader::normaliseAttributes() {
  if (entry.hostOs >= HostUnix) entry.attributes = isDirectory() ? 0x10 : 0x20;
}
