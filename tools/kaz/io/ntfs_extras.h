// A file's NTFS extras as the archiver stores them in service blocks after
// its entry: the security descriptor ("ACL") and the alternate streams
// ("STM", the stream's name as the block's header data). Read from the
// file itself where the system keeps them (kaz a --ntfs, Windows), or given
// on the command line (--acl, --stream).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

struct NamedStream {
  std::string name;  // UTF-8, ":name" or ":name:$DATA"
  std::string data;
};

struct NtfsExtras {
  std::vector<uint8_t> descriptor;  // self-relative; empty: none
  std::vector<NamedStream> streams;
};

// Whether the system keeps security descriptors and streams the archiver
// can read (Windows).
bool CanReadNtfsExtras();
// The file's or folder's security descriptor (owner, group, discretionary
// list) and its alternate streams. False with the system's reason.
bool ReadNtfsExtras(const std::string& path, NtfsExtras* out, std::string* error);
// A stream name as given on the command line ("name", ":name" or
// ":name:$DATA") in the form the block stores; false when it is no safe
// stream name (format/archive_blocks.h, IsSafeStreamName).
bool NormaliseStreamName(const std::string& given, std::string* name);
// The block's header data for a stream name: UTF-16 little-endian.
std::vector<uint8_t> StreamNameData(const std::string& name);
