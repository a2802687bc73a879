// kaz l ARCHIVE: lists the entries and the comment of an archive (or of an
// installer that carries one) with the installer's own reader.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "support/file_times.h"

// A service block that follows an entry and belongs to it: its security
// descriptor ("ACL"), an alternate stream ("STM"), or another kind.
struct ListedService {
  std::string name;        // the service name, as stored
  std::string streamName;  // "STM": the stream's name in UTF-8 (":name:$DATA")
  uint64_t size = 0;
  uint64_t packed = 0;
};

struct ListedEntry {
  std::string name;         // UTF-8: the Unicode name, else the narrow one through OEM -> ANSI
  bool unicodeName = false;
  bool folder = false;
  uint16_t flags = 0;
  uint8_t hostOs = 0;
  uint8_t method = 0;
  uint8_t unpVersion = 0;
  uint64_t size = 0;
  uint64_t packed = 0;
  bool unknownSize = false;
  TimeFields modified = {};
  uint32_t attributes = 0;  // as the installer uses them
  uint32_t storedAttributes = 0;  // as stored: with hostOs 3 the Unix mode
  uint32_t crc = 0;
  std::vector<ListedService> services;
};

struct ArchiveListing {
  bool found = false;  // the file holds an archive
  uint32_t startOffset = 0;
  uint16_t archiveFlags = 0;
  bool hasComment = false;
  std::string comment;  // as the installer gets it (narrow text)
  bool nextVolume = false;  // the last volume read announces another, which could not be had
  int volumes = 1;          // volumes read: a set is followed from its first volume
  std::vector<ListedEntry> entries;
};

// Reads the listing; messages go through the front end. Returns the exit
// code: the error reporter's, 6 when the file cannot be opened, at least 1
// when it is no archive, at least 3 when its archive header is damaged.
int ListArchive(const std::string& path, ArchiveListing* listing);
// How kaz l prints: the short table (mode or attributes, size, packed size,
// ratio, time to the minute, name with the system's separator), every field
// (-v), names alone (-b), or JSON (--json).
enum class ListStyle { Short, Verbose, Bare, Json };
void PrintListing(const std::string& path, const ArchiveListing& listing, FILE* out,
                  ListStyle style = ListStyle::Verbose);
// "2024-05-01 12:34:56.1234567"
std::string FormatTime(const TimeFields& t);

// argv[0] is the command word "l"; returns the process exit code.
int KazListCommand(int argc, char** argv);
