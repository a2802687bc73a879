/*
 * Wraps the platform layer's UTF-8 file calls in the archiver's own terms, turning each failure
 * into the system's error text through LastErrorText. InputFile owns one handle and hands out
 * whole buffers. HoldsArchive uses it to read the start of a file and search it for the archive
 * signature.
 */
#include "kaz/io/file_scan.h"

#include <string.h>

#include <algorithm>

#include "archive/archive_reader.h"
#include "format/archive_blocks.h"

#include "platform/plat_files.h"
#include "platform/plat_process.h"

std::string LastErrorText() {
  char text[512];
  PlatErrorTextU(PlatGetLastError(), text, sizeof text);
  return text;
}

bool StatPath(const std::string& path, PathInfo* info, std::string* error) {
  if (PlatGetPathInfoU(path.c_str(), info)) return true;
  *error = LastErrorText();
  return false;
}

bool ListFolder(const std::string& path, std::vector<std::string>* names, std::string* error) {
  names->clear();
  PlatFolderHandle folder = PlatOpenFolderU(path.c_str());
  if (folder == PlatInvalidFolder) {
    *error = LastErrorText();
    return false;
  }
  char name[NameSize];
  int got;
  while ((got = PlatReadFolder(folder, name, sizeof name)) > 0) names->push_back(name);
  // The error text is taken before the folder is closed, because that call could replace the last
  // error.
  if (got < 0) *error = LastErrorText();
  PlatCloseFolder(folder);
  // The names are sorted even after a failure, so whatever was read comes back in a fixed order
  // whatever order the system lists them in. The result is true only when the listing ended
  // cleanly with 0.
  std::sort(names->begin(), names->end());
  return got == 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char last = folder.back();
  // A trailing separator, or a drive colon where names have drives, needs nothing added. "C:" and
  // "a" give "C:a", while "dir" and "a" give "dir", the native separator, then "a".
  bool joined = PlatIsPathSeparator((uint8_t)last) || (PlatDriveLetters && last == ':');
  return joined ? folder + name : folder + PlatNativeSeparator + name;
}

bool RemoveFile(const std::string& path) { return PlatDeleteFileU(path.c_str()); }

bool RenameReplacing(const std::string& from, const std::string& to, std::string* error) {
  if (PlatMoveFileReplacingU(from.c_str(), to.c_str())) return true;
  *error = LastErrorText();
  return false;
}

bool MakeExecutable(const std::string& path) { return PlatMakeExecutableU(path.c_str()); }

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path, std::string* error) {
  close();
  handle_ = PlatOpenFileU(path.c_str(), false, true);
  if (handle_ != PlatInvalidHandle) return true;
  *error = LastErrorText();
  return false;
}

// Whole buffers, whatever pieces the system's reads return: the data reaches
// the compressor in the same pieces every time. A failure after some bytes
// hands those over first; the next read reports it.
long long InputFile::read(void* buffer, size_t size, std::string* error) {
  uint8_t* p = (uint8_t*)buffer;
  size_t total = 0;
  while (total < size) {
    size_t want = size - total;
    // Each system read asks for at most 2^30 bytes, so the piece always fits the 32-bit count.
    uint32_t piece = want > 0x40000000u ? 0x40000000u : (uint32_t)want;
    uint32_t done = 0;
    if (!PlatRead(handle_, p + total, piece, &done)) {
      if (total > 0) break;
      *error = LastErrorText();
      return -1;
    }
    // A read of 0 bytes is the end of the file and gives a short total, not an error.
    if (done == 0) break;
    total += done;
  }
  return (long long)total;
}

// Resetting the handle lets close run twice (from open, then from the destructor) without closing
// the handle again.
void InputFile::close() {
  if (handle_ != PlatInvalidHandle) PlatClose(handle_);
  handle_ = PlatInvalidHandle;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  const char* const* list = PlatArgumentsU(argc, argv, &count);
  std::vector<std::string> out;
  // A null list from the platform gives no arguments.
  for (int i = 0; list != nullptr && i < count; i++) out.push_back(list[i]);
  return out;
}

bool HoldsArchive(const std::string& path) {
  InputFile in;
  std::string why;
  if (!in.open(path, &why)) return false;
  // Only the first SignatureScanWindow bytes are searched. A shorter file, or a read that fails,
  // limits the search to what was read, and an error makes the result false.
  std::vector<uint8_t> window(SignatureScanWindow);
  size_t got = 0;
  while (got < window.size()) {
    long long n = in.read(window.data() + got, window.size() - got, &why);
    if (n <= 0) break;
    got += (size_t)n;
  }
  uint8_t signature[SignatureSize];
  // The signature is kept masked and is unmasked here by XOR with SignatureMask.
  for (int i = 0; i < SignatureSize; i++) signature[i] = MaskedSignature[i] ^ SignatureMask;
  // Every offset where the whole signature fits is tried, and the first-byte test skips most
  // memcmp calls.
  for (size_t i = 0; i + SignatureSize <= got; i++)
    if (window[i] == signature[0] && memcmp(&window[i], signature, SignatureSize) == 0) return true;
  return false;
}
