// The NTFS extras on POSIX: no security descriptors; alternate streams as
// user extended attributes.
#include <errno.h>
#include <string.h>
#include <sys/xattr.h>
#include "platform/plat_security.h"
#include "platform/posix/posix_internal.h"

const bool PlatHasFileSecurity = false;
const bool PlatStreamsAreNamed = false;
// The errno set when a user attribute value is larger than PlatUserAttributeValueLimit.
const uint32_t PlatAttributeTooLarge = E2BIG;

bool PlatEnableSecurityPrivileges() { return false; }

// Security descriptors cannot be set or read here: each such call fails with errno ENOTSUP and
// touches nothing it is given.
bool PlatSetFileSecurityA(const char*, uint32_t, const void*) {
  errno = ENOTSUP;
  return false;
}

bool PlatSetFileSecurityW(const WChar*, uint32_t, const void*) {
  errno = ENOTSUP;
  return false;
}

int64_t PlatGetFileSecurityU(const char*, uint32_t, void*, uint32_t) {
  errno = ENOTSUP;
  return -1;
}

// Stream search returns 0 at once and writes neither the handle nor the data.
int PlatFindFirstStreamU(const char*, PlatStreamFind*, PlatStreamData*) { return 0; }
int PlatFindNextStreamU(PlatStreamFind, PlatStreamData*) { return 0; }
void PlatFindStreamClose(PlatStreamFind) {}

static PlatAttributeResult SetUserAttribute(const char* path, const char* attributeName, const void* value,
                                            uint32_t size) {
  static const char Namespace[] = "user.";
  char full[PlatUserAttributeNameLimit + 1];
  size_t length = strlen(attributeName);
  // The full name is "user." plus attributeName and must fit in PlatUserAttributeNameLimit bytes;
  // an empty attributeName is refused as well, both with ERANGE.
  if (length == 0 || sizeof Namespace - 1 + length > PlatUserAttributeNameLimit) {
    errno = ERANGE;
    return PlatAttributeRefused;
  }
  if (size > PlatUserAttributeValueLimit) {
    errno = PlatAttributeTooLarge;
    return PlatAttributeRefused;
  }
  memcpy(full, Namespace, sizeof Namespace - 1);
  // Copying length + 1 bytes brings the terminator along; full has one byte of room for it past
  // the limit.
  memcpy(full + sizeof Namespace - 1, attributeName, length + 1);
  // lsetxattr writes on a link itself rather than on its target, and flags 0 create or replace the
  // attribute. ENOTSUP is reported apart from other failures, so the caller can tell a file system
  // without user attributes from a refused write.
  if (lsetxattr(path, full, value, size, 0) == 0) return PlatAttributeWritten;
  return errno == ENOTSUP ? PlatAttributeUnsupported : PlatAttributeRefused;
}

PlatAttributeResult PlatSetUserAttributeA(const char* name, const char* attributeName, const void* value,
                                          uint32_t size) {
  char path[PosixPathSize];
  if (!ToSystemPath(name, path, sizeof path)) return PlatAttributeRefused;
  return SetUserAttribute(path, attributeName, value, size);
}

PlatAttributeResult PlatSetUserAttributeW(const WChar* name, const char* attributeName, const void* value,
                                          uint32_t size) {
  char path[PosixPathSize];
  if (!WideToSystemPath(name, path, sizeof path)) return PlatAttributeRefused;
  return SetUserAttribute(path, attributeName, value, size);
}
