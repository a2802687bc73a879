#include "support/disk_file.h"

#include "support/code_pages.h"
#include "support/disk_file_test_hooks.h"
#include "support/file_system.h"
#include "support/messages.h"
#include "support/reporting.h"
#include "support/string_ops.h"

DiskFileWriteFunction DiskFileWriteHook = nullptr;

namespace {

// Every open DiskFile of the process (when there was room), so that a fatal
// end can close them and remove the unfinished ones. One per process, as
// the exit-code record is: a fatal failure may meet any file of any layer.
struct OpenFileTable {
  DiskFile* slot[OpenFileSlots];
  bool closingAll;  // while set, a file whose close fails stays in the table
};
OpenFileTable OpenFiles = {};

void EnterTable(DiskFile* file) {
  for (DiskFile* f : OpenFiles.slot)
    if (f == file) return;
  for (DiskFile*& slot : OpenFiles.slot) {
    if (!slot) {
      slot = file;
      return;
    }
  }
  // A full table only means this file is not closed by a fatal exit.
}

void LeaveTable(DiskFile* file) {
  for (DiskFile*& slot : OpenFiles.slot)
    if (slot == file) slot = nullptr;
}

// The names a file is opened under: the UTF-16 name as given, and the
// narrow one made from it when only the UTF-16 name is there.
struct FileNames {
  char narrow[NameSize];
  WChar wide[NameSize];

  FileNames(const char* name, const WChar* wideName) {
    wide[0] = 0;
    if (wideName) StrCopyBounded(wide, wideName, NameSize);
    narrow[0] = 0;
    if (name && name[0]) {
      StrCopyBounded(narrow, name, NameSize);
    } else if (wide[0] && !WideToAnsi(wide, narrow, NameSize)) {
      narrow[0] = 0;
    }
    narrow[NameSize - 1] = 0;
  }
};

bool WriteBytes(PlatHandle h, const void* buffer, uint32_t size, uint32_t* done) {
  if (DiskFileWriteHook) return DiskFileWriteHook(h, buffer, size, done);
  return PlatWrite(h, buffer, size, done);
}

}  // namespace

DiskFile* OpenFileAt(int slot) {
  if (slot < 0 || slot >= OpenFileSlots) return nullptr;
  return OpenFiles.slot[slot];
}

int OpenFileCount() {
  int n = 0;
  for (DiskFile* f : OpenFiles.slot)
    if (f) n++;
  return n;
}

void CloseAllOpenFiles() {
  OpenFiles.closingAll = true;
  for (DiskFile*& slot : OpenFiles.slot) {
    DiskFile* f = slot;
    if (!f) continue;
    f->reportErrors = false;
    if (!f->isOpen()) {
      // Left over from an earlier failed close: nothing more can be done.
      slot = nullptr;
      continue;
    }
    if (f->created)
      f->remove();
    else
      f->close();
  }
  OpenFiles.closingAll = false;
}

DiskFile::~DiskFile() {
  // An output file that was still open was not finished: it goes.
  if (isOpen()) {
    if (created)
      remove();
    else
      close();
  }
  LeaveTable(this);
}

bool DiskFile::open(const char* fileName, const WChar* fileWideName, bool forUpdate,
                    bool shareWriting) {
  // Copied first: the arguments may be this object's own name fields.
  FileNames names(fileName, fileWideName);
  if (isOpen()) close();
  bool share = shareWrite || shareWriting;
  PlatHandle h = UseWide(names.wide) ? PlatOpenFileW(names.wide, forUpdate, share)
                                     : PlatOpenFileA(names.narrow, forUpdate, share);
  if (h == PlatInvalidHandle) return false;
  handle = h;
  created = false;
  StrCopyBounded(name, names.narrow, NameSize);
  StrCopyBounded(wideName, names.wide, NameSize);
  EnterTable(this);
  return true;
}

bool DiskFile::openReporting(const char* fileName, const WChar* fileWideName) {
  if (open(fileName, fileWideName, false, false)) return true;
  FileNames names(fileName, fileWideName);
  Errors.reportOpenError(names.narrow);
  return false;
}

bool DiskFile::create(const char* fileName, const WChar* fileWideName) {
  FileNames names(fileName, fileWideName);
  if (isOpen()) close();
  PlatHandle h = UseWide(names.wide) ? PlatCreateFileW(names.wide) : PlatCreateFileA(names.narrow);
  if (h == PlatInvalidHandle) return false;
  handle = h;
  created = true;
  StrCopyBounded(name, names.narrow, NameSize);
  StrCopyBounded(wideName, names.wide, NameSize);
  EnterTable(this);
  return true;
}

bool DiskFile::createReporting(const char* fileName, const WChar* fileWideName) {
  if (create(fileName, fileWideName)) return true;
  FileNames names(fileName, fileWideName);
  Errors.raiseExitCode(ExitCreate);
  Errors.reportCreateError(names.narrow);
  return false;
}

int32_t DiskFile::read(void* buffer, uint32_t size) {
  // The count must fit the signed result.
  if (size > 0x7FFFFFFFu) size = 0x7FFFFFFFu;
  uint32_t done = 0;
  if (isOpen() && PlatRead(handle, buffer, size, &done)) return (int32_t)done;
  if (reportErrors) {
    ReportError(MessageText(MsgReadError), name);
    Errors.fail(ExitFatal);
  }
  return -1;
}

bool DiskFile::write(const void* buffer, uint32_t size) {
  if (size == 0) return true;
  for (;;) {
    uint32_t done = 0;
    bool ok = isOpen() && WriteBytes(handle, buffer, size, &done);
    if (ok && done == size) return true;
    if (!reportErrors) return false;
    if (!Errors.askRetryWrite(name)) break;
    // The whole buffer is written again, so the part that did get through
    // is taken back first.
    if (done > 0 && done < size && !seek(-(int64_t)done, PlatSeekCurrent)) return false;
  }
  ReportError(MessageText(MsgWriteError), name);
  return Errors.fail(ExitWrite);
}

bool DiskFile::seek(int64_t offset, PlatSeekOrigin origin) {
  if (!isOpen()) return true;
  if (offset < 0 && origin != PlatSeekStart) {
    int64_t base = origin == PlatSeekCurrent ? tell() : length();
    if (base >= 0) {
      offset += base;
      origin = PlatSeekStart;
    }
  }
  int64_t position = 0;
  if (PlatSeek(handle, offset, origin, &position)) return true;
  if (reportErrors) Errors.fail(ExitFatal);
  return false;
}

int64_t DiskFile::tell() {
  int64_t position = 0;
  if (isOpen() && PlatSeek(handle, 0, PlatSeekCurrent, &position)) return position;
  if (reportErrors) Errors.fail(ExitFatal);
  return -1;
}

int64_t DiskFile::length() {
  // One call where the system tells it, instead of four seeks (the reader
  // asks once per entry).
  int64_t n = 0;
  if (isOpen() && PlatFileLength(handle, &n)) return n;
  PositionGuard guard(this);
  if (!seek(0, PlatSeekEnd)) return -1;
  return tell();
}

uint8_t DiskFile::readByte() {
  uint8_t b = 0;
  if (read(&b, 1) != 1) return 0;
  return b;
}

void DiskFile::truncate() {
  if (isOpen()) PlatTruncate(handle);
}

void DiskFile::preallocate(int64_t size) {
  if (!seek(size, PlatSeekStart)) return;
  truncate();
  seek(0, PlatSeekStart);
}

void DiskFile::setTimes(const TimeFields* modified, const TimeFields* createdTime,
                        const TimeFields* accessed) {
  if (!isOpen()) return;
  uint64_t m = 0, c = 0, a = 0;
  const uint64_t* pm = nullptr;
  const uint64_t* pc = nullptr;
  const uint64_t* pa = nullptr;
  if (modified && modified->year != 0) {
    m = ToFileTime(modified);
    pm = &m;
  }
  if (createdTime && createdTime->year != 0) {
    c = ToFileTime(createdTime);
    pc = &c;
  }
  if (accessed && accessed->year != 0) {
    a = ToFileTime(accessed);
    pa = &a;
  }
  if (pm || pc || pa) PlatSetFileTimes(handle, pc, pa, pm);
}

void DiskFile::setAttributesByName(uint32_t attributes) {
  SetAttributes(name, wideName[0] ? wideName : nullptr, attributes);
}

bool DiskFile::setUnixMode(uint32_t mode) { return isOpen() && PlatSetModeByHandle(handle, mode); }

bool DiskFile::isDevice() { return isOpen() && PlatIsDevice(handle); }

bool DiskFile::close() {
  closeCount++;
  if (!isOpen()) return true;
  bool ok = PlatClose(handle);
  handle = PlatInvalidHandle;
  if (ok || !OpenFiles.closingAll) LeaveTable(this);
  if (!ok && reportErrors) {
    ReportError(MessageText(MsgCloseError));
    Errors.fail(ExitFatal);
  }
  return ok;
}

bool DiskFile::remove() {
  if (isOpen()) close();
  return DeletePath(name, wideName[0] ? wideName : nullptr);
}

PositionGuard::PositionGuard(DiskFile* f)
    : file(f), position(f ? f->tell() : -1), closeCount(f ? f->closeCount : 0) {}

PositionGuard::~PositionGuard() {
  // A close in between may have put another volume behind the same object.
  if (file && position >= 0 && file->closeCount == closeCount) file->seek(position, PlatSeekStart);
}
