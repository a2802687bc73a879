/*
 * Gathers a file's security descriptor and alternate streams into NtfsExtras, and turns
 * command-line stream names into the form the block stores. ReadNtfsExtras first resets its
 * output, then reads the descriptor, growing the buffer until the system's answer fits. Only when
 * that succeeds does it walk the streams, reading each one whole before asking for the next.
 * Stream names keep a leading colon and go into block headers as UTF-16 little-endian.
 */
#include "kaz/io/ntfs_extras.h"

#include "format/archive_blocks.h"
#include "kaz/io/file_scan.h"
#include "kaz/io/kaz_text.h"
#include "platform/plat_files.h"
#include "platform/plat_security.h"

namespace {

// The owner, group and discretionary list flags combined, so the descriptor holds these parts.
const uint32_t StoredParts = PlatSecurityOwner | PlatSecurityGroup | PlatSecurityDacl;

bool ReadDescriptor(const std::string& path, std::vector<uint8_t>* out, std::string* error) {
  out->assign(256, 0);
  for (;;) {
    // A size larger than the buffer means the descriptor did not fit, so the buffer grows to that
    // size and the call is repeated. For example, with 256 bytes and an answer of 412, the second
    // call is made with 412 bytes and that result is kept.
    int64_t size = PlatGetFileSecurityU(path.c_str(), StoredParts, out->data(), (uint32_t)out->size());
    if (size < 0) {
      *error = "cannot read its security: " + LastErrorText();
      return false;
    }
    if ((uint64_t)size <= out->size()) {
      out->resize((size_t)size);
      return true;
    }
    out->assign((size_t)size, 0);
  }
}

bool ReadStream(const std::string& path, const PlatStreamData& found, NamedStream* out, std::string* error) {
  out->name = found.name;
  InputFile in;
  // The stream's name appended to the path opens that stream alone.
  if (!in.open(path + found.name, error)) {
    *error = "cannot read its stream " + out->name + ": " + *error;
    return false;
  }
  out->data.resize((size_t)found.size);
  long long n = in.read(&out->data[0], out->data.size(), error);
  if (n < 0) {
    *error = "cannot read its stream " + out->name + ": " + *error;
    return false;
  }
  // A stream that changed meanwhile is taken as it was read.
  out->data.resize((size_t)n);
  return true;
}

bool ReadStreams(const std::string& path, std::vector<NamedStream>* out, std::string* error) {
  PlatStreamFind h;
  PlatStreamData found;
  int got = PlatFindFirstStreamU(path.c_str(), &h, &found);
  // Only a listing that found a first stream holds a handle to close. An answer of 0 ends the
  // listing without error, and a negative one is a failure.
  bool opened = got == 1;
  bool ok = true;
  while (ok && got == 1) {
    NamedStream s;
    // A stream that cannot be read ends the loop with ReadStream's message, so the listing error
    // below is not written over it.
    ok = ReadStream(path, found, &s, error);
    if (ok) {
      out->push_back(s);
      got = PlatFindNextStreamU(h, &found);
    }
  }
  if (ok && got < 0) {
    *error = "cannot list its streams: " + LastErrorText();
    ok = false;
  }
  if (opened) PlatFindStreamClose(h);
  return ok;
}

}  // namespace

bool CanReadNtfsExtras() { return PlatHasFileSecurity; }

bool ReadNtfsExtras(const std::string& path, NtfsExtras* out, std::string* error) {
  *out = NtfsExtras();
  return ReadDescriptor(path, &out->descriptor, error) && ReadStreams(path, &out->streams, error);
}

bool NormaliseStreamName(const std::string& given, std::string* name) {
  *name = !given.empty() && given[0] == ':' ? given : ":" + given;
  std::u16string units = Utf8ToUtf16(*name);
  return IsSafeStreamName(units.data(), units.size());
}

std::vector<uint8_t> StreamNameData(const std::string& name) {
  std::vector<uint8_t> out;
  for (char16_t c : Utf8ToUtf16(name)) {
    // Low byte first, so ':' (0x3A) gives 3A 00.
    out.push_back((uint8_t)c);
    out.push_back((uint8_t)(c >> 8));
  }
  return out;
}
