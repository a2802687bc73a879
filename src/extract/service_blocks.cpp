// The NTFS extras of the last written output. A security descriptor is
// read into memory and handed to the system once its parts are known to lie
// inside it. A stream is written under the file's name followed by the
// stream's (Windows), or into a user extended attribute (POSIX); writing a
// stream changes the file's times on Windows, so they are put back, and a
// read-only file is made writable for the moment.
#include "extract/service_blocks.h"

#include "archive/archive_reader.h"
#include "extract/service_block_test_hooks.h"
#include "platform/plat_process.h"
#include "platform/plat_security.h"
#include "support/code_pages.h"
#include "support/disk_file.h"
#include "support/file_finder.h"
#include "support/file_system.h"
#include "support/messages.h"
#include "support/reporting.h"
#include "support/string_ops.h"

EnablePrivilegesFunction EnablePrivilegesHook = nullptr;
SetSecurityFunction SetSecurityHook = nullptr;

namespace {

// Asked for once per process, also when the request fails: a second
// request would fail the same way.
struct SecurityPrivileges {
  bool tried;
  bool held;  // the security privilege: the system list may be written too
};
SecurityPrivileges Privileges = {};

void EnableSecurityPrivileges() {
  if (Privileges.tried) return;
  Privileges.tried = true;
  Privileges.held = EnablePrivilegesHook ? EnablePrivilegesHook() : PlatEnableSecurityPrivileges();
}

bool SetSecurity(const char* name, const WChar* wideName, uint32_t parts, const GrowableArray<uint8_t>& d) {
  if (!SecurityDescriptorFits(d.data, (uint32_t)d.size)) return false;
  if (SetSecurityHook) return SetSecurityHook(name, wideName, parts, d.data, (uint32_t)d.size);
  return wideName ? PlatSetFileSecurityW(wideName, parts, d.data) : PlatSetFileSecurityA(name, parts, d.data);
}

void ApplySecurity(ArchiveReader* reader, const char* destName, const WChar* destNameW) {
  if (NtMajorVersion() == 0) return;
  // A POSIX file has no place for it.
  if (!PlatHasFileSecurity && !SetSecurityHook) return;
  GrowableArray<uint8_t> descriptor;
  if (!reader->readServiceData(&descriptor, nullptr)) return;
  EnableSecurityPrivileges();
  uint32_t parts = PlatSecurityOwner | PlatSecurityGroup | PlatSecurityDacl;
  if (Privileges.held) parts |= PlatSecuritySacl;
  const WChar* wide = destNameW && destNameW[0] ? destNameW : nullptr;
  if (!SetSecurity(destName, wide, parts, descriptor)) {
    ReportError(MessageText(MsgSecurityRefused), destName);
    Errors.raiseExitCode(ExitWarning);
  }
}

// The stream's full name: the output's path, then the name the block
// carries; the two together stay below this many units, which leaves room
// for the terminator.
enum : size_t { StreamPathUnits = 1026 };

struct StreamTarget {
  WChar fullName[StreamPathUnits];
  const WChar* streamName;  // inside fullName
  size_t streamUnits;
};

// False (exit code 3) when the block's name is not a safe stream name or
// the full name would not fit.
bool MakeStreamTarget(const ArchiveReader* reader, const char* destName, const WChar* destNameW,
                      StreamTarget* t) {
  const GrowableArray<uint8_t>& data = reader->service.serviceData;
  size_t units = (size_t)data.size / 2;
  size_t length = 0;
  if (destNameW && destNameW[0]) {
    StrCopyBounded(t->fullName, destNameW, NameSize);
  } else if (!AnsiToWide(destName, t->fullName, NameSize)) {
    t->fullName[0] = 0;
  }
  length = StrLength(t->fullName);
  // "a:name" would read as drive a:.
  if (length == 1) {
    t->fullName[2] = t->fullName[0];
    t->fullName[0] = '.';
    t->fullName[1] = '\\';
    t->fullName[3] = 0;
    length = 3;
  }
  if (length + units >= StreamPathUnits) {
    Errors.raiseExitCode(ExitCrc);
    return false;
  }
  for (size_t i = 0; i < units; i++)
    t->fullName[length + i] = (WChar)(data.data[2 * i] | (data.data[2 * i + 1] << 8));
  t->fullName[length + units] = 0;
  t->streamName = t->fullName + length;
  t->streamUnits = units;
  if (!IsSafeStreamName(t->streamName, units)) {
    Errors.raiseExitCode(ExitCrc);
    return false;
  }
  return true;
}

// Windows: the stream is a file by its full name. A name the file object
// cannot hold is one that cannot be created.
void WriteNamedStream(ArchiveReader* reader, const StreamTarget& t) {
  if (StrLength(t.fullName) >= (size_t)NameSize) return;
  char narrow[NameSize];
  if (!WideToAnsi(t.fullName, narrow, NameSize)) narrow[0] = 0;
  DiskFile stream;
  if (stream.create(narrow, t.fullName) && reader->readServiceData(nullptr, &stream)) stream.close();
  // Not closed: the file object removes what it created.
}

// POSIX: "user." + the name without its colon and its type.
void WriteStreamAttribute(ArchiveReader* reader, const char* destName, const WChar* destNameW,
                          const StreamTarget& t) {
  WChar nameW[StreamPathUnits];
  size_t n = 0;
  for (size_t i = 1; i < t.streamUnits && t.streamName[i] != ':'; i++) nameW[n++] = t.streamName[i];
  nameW[n] = 0;
  char name[NameSize * 3];
  if (!WideToAnsi(nameW, name, sizeof name)) name[0] = 0;

  uint32_t lastError = 0;
  PlatAttributeResult result = PlatAttributeRefused;
  uint64_t size = reader->service.fullUnpSize;
  if (size > PlatUserAttributeValueLimit) {
    // Not read at all: no attribute takes it.
    lastError = PlatAttributeTooLarge;
  } else {
    GrowableArray<uint8_t> value;
    if (!reader->readServiceData(&value, nullptr)) return;
    result = UseWide(destNameW) ? PlatSetUserAttributeW(destNameW, name, value.data, (uint32_t)value.size)
                                : PlatSetUserAttributeA(destName, name, value.data, (uint32_t)value.size);
    lastError = PlatGetLastError();
  }
  if (result == PlatAttributeWritten || result == PlatAttributeUnsupported) return;
  char reason[MessageSize];
  PlatErrorTextU(lastError, reason, sizeof reason);
  uint32_t shownSize = size > UINT32_MAX ? UINT32_MAX : (uint32_t)size;
  LogMessage(MessageText(MsgStreamNotKept), name, destName, shownSize, reason);
}

void RestoreStream(ArchiveReader* reader, const char* destName, const WChar* destNameW) {
  if (NtMajorVersion() == 0) return;
  StreamTarget target;
  if (!MakeStreamTarget(reader, destName, destNameW, &target)) return;

  FoundFile found;
  bool mainFound = FindOneFile(destName, &found, destNameW);
  bool readOnlyCleared = false;
  if (mainFound && (found.attributes & AttrReadOnly))
    readOnlyCleared = SetAttributes(destName, destNameW, found.attributes & ~(uint32_t)AttrReadOnly);

  if (PlatStreamsAreNamed) {
    WriteNamedStream(reader, target);
    // The stream's writing moved the file's times.
    DiskFile main;
    if (mainFound && main.open(destName, destNameW, true, true))
      PlatSetFileTimes(main.handle, &found.foundCreated, &found.foundAccessed, &found.foundModified);
  } else {
    WriteStreamAttribute(reader, destName, destNameW, target);
  }
  if (readOnlyCleared) SetAttributes(destName, destNameW, found.attributes);
}

}  // namespace

void ForgetSecurityPrivileges() { Privileges = SecurityPrivileges(); }

void ApplyServiceBlock(const ExtractOptions& options, const char* destName, ArchiveReader* reader,
                       const WChar* destNameW) {
  const char* name = reader->service.name;
  if (options.restoreSecurity && StrEqual(name, SecurityServiceName) == 0)
    ApplySecurity(reader, destName, destNameW);
  else if (StrEqual(name, StreamServiceName) == 0)
    RestoreStream(reader, destName, destNameW);
}

namespace {

uint32_t Read4(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// A security identifier: revision, count, 6 bytes of authority, count
// sub-authorities of 4 bytes.
bool SidFits(const uint8_t* d, uint32_t size, uint32_t at) {
  const uint32_t SidFixed = 8, SidMaxSubAuthorities = 15;
  if (at > size || size - at < SidFixed) return false;
  uint32_t count = d[at + 1];
  return count <= SidMaxSubAuthorities && size - at - SidFixed >= 4 * count;
}

// An access list states its own size, which covers its entries.
bool AclFits(const uint8_t* d, uint32_t size, uint32_t at) {
  const uint32_t AclFixed = 8;
  if (at > size || size - at < AclFixed) return false;
  uint32_t aclSize = d[at + 2] | (d[at + 3] << 8);
  return aclSize >= AclFixed && aclSize <= size - at;
}

}  // namespace

bool SecurityDescriptorFits(const uint8_t* d, uint32_t size) {
  // Revision, padding, control, then the offsets of owner, group, system
  // list and discretionary list (0: absent).
  const uint32_t Fixed = 20;
  const uint16_t SelfRelative = 0x8000, DaclPresent = 0x0004, SaclPresent = 0x0010;
  if (!d || size < Fixed) return false;
  uint16_t control = (uint16_t)(d[2] | (d[3] << 8));
  // Any other form holds pointers into the memory of the process that made it.
  if (!(control & SelfRelative)) return false;
  uint32_t owner = Read4(d + 4), group = Read4(d + 8), sacl = Read4(d + 12), dacl = Read4(d + 16);
  if (owner && !SidFits(d, size, owner)) return false;
  if (group && !SidFits(d, size, group)) return false;
  if ((control & SaclPresent) && sacl && !AclFits(d, size, sacl)) return false;
  if ((control & DaclPresent) && dacl && !AclFits(d, size, dacl)) return false;
  return true;
}
