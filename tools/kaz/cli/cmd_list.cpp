/*
 * Lists an archive, or one carried inside an installer. ListArchive walks the archive with
 * ArchiveReader and fills an ArchiveListing. Along the way it checks the archive header's checksum
 * and follows volumes. It folds an entry's later-volume parts into that entry and hangs service
 * blocks under the entry before them. PrintListing then renders the listing in one of four styles.
 * Short and verbose add a header and totals; bare and JSON print entries only. Every text taken
 * from the archive passes through Printable or JsonString before output. KazListCommand parses
 * arguments, sets up console and password, lists, prints whenever the archive was found, and
 * returns ListArchive's exit code.
 */
#include "kaz/cli/cmd_list.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "archive/volumes.h"
#include "crypt/entry_cipher.h"
#include "kaz/cli/password_prompt.h"
#include "support/memory.h"
#include "support/fatal_finish.h"
#include "support/string_ops.h"
#include "kaz/io/file_scan.h"
#include "kaz/io/kaz_text.h"
#include "platform/plat_fs.h"
#include "platform/plat_text.h"
#include "support/code_pages.h"
#include "support/crc32.h"
#include "ui/console_front_end.h"
#include "ui/console_text.h"
#include "support/reporting.h"
#include "support/messages.h"

namespace {

// Returned when the archive cannot be opened at all; nothing is listed then.
const int ExitCannotOpen = 6;

int Usage(FILE* out) {
  fprintf(out,
          "usage: kaz l [options] ARCHIVE\n"
          "Lists the comment and the entries of ARCHIVE (or of an installer carrying one).\n"
          "\n"
          "options:\n"
          "  -p[PASSWORD]  the password of an archive with encrypted headers; without\n"
          "                PASSWORD, or without -p, it is asked for without echo\n"
          "  -v            every field: size, packed size, modification time to 100 ns,\n"
          "                attributes (D folder, R read-only, H hidden, S system,\n"
          "                A archive), CRC-32, method, flags and the name as stored\n"
          "  -b            the names alone, one a line\n"
          "  --json        one JSON object: {\"archive\", \"comment\" (absent when none),\n"
          "                \"entries\": [{\"name\", \"folder\", \"link\", \"size\" (null when\n"
          "                unknown), \"packed\", \"modified\" (local time\n"
          "                \"YYYY-MM-DDTHH:MM:SS\" or null), \"mode\" (Unix mode, entries made\n"
          "                on Unix) or \"attributes\" (Windows bits), \"crc\", \"method\"\n"
          "                (0 stored, 1..5), \"encrypted\"}]}; names use '/' and are UTF-8\n"
          "  -h, --help    this text\n"
          "Without -v, -b or --json: mode (entries made on Unix) or attributes, size,\n"
          "packed size, ratio, time to the minute and name, like tar tv.\n"
          "Below an entry, the service blocks that belong to it: \"+ ACL\" its security\n"
          "descriptor, \"+ STM :name:$DATA\" an alternate stream, with their sizes.\n"
          "The exit code is the installer's for the same archive: 0 when every header\n"
          "is sound.\n");
  // Help that was asked for exits 0, a usage mistake 2.
  return out == stdout ? 0 : 2;
}

// Archive text must not steer the terminal: control characters other than
// line feed and tab are shown as '?'.
std::string Printable(const std::string& text, bool keepLines) {
  // TerminalSafeStep consumes the bytes at p and yields up to four safe bytes in safe and n. With
  // keepLines, carriage returns are dropped so CRLF comments print as plain lines. The walk stops
  // at the first NUL.
  std::string out;
  char safe[4];
  size_t n;
  for (const char* p = text.c_str(); *p;) {
    if (*p == '\r' && keepLines) {
      p++;
      continue;
    }
    p += TerminalSafeStep(p, keepLines, safe, &n);
    out.append(safe, n);
  }
  return out;
}

// "folder" comes first, then each set flag in table order, comma separated. A folder with the
// solid flag gives "folder,solid"; no word at all gives "-".
std::string FlagWords(const ListedEntry& e) {
  struct Word {
    uint16_t bit;
    const char* text;
  };
  static const Word words[] = {
      {SolidEntry, "solid"},         {Encrypted, "encrypted"},     {UnicodeName, "unicode"},
      {LargeSizes, "large"},         {ContinuedFromPrevious, "continued"}, {ContinuesInNext, "continues"},
      {VersionedName, "versioned"},  {ExtendedTimes, "times"},
  };
  std::string out = e.folder ? "folder" : "";
  for (const Word& w : words) {
    if (!(e.flags & w.bit)) continue;
    if (!out.empty()) out += ',';
    out += w.text;
  }
  return out.empty() ? "-" : out;
}

// Windows attribute bits: 0x10 directory, 0x01 read-only, 0x02 hidden, 0x04 system, 0x20 archive.
// Example: 0x21 gives ".R..A".
std::string AttributeLetters(uint32_t a) {
  std::string s = ".....";
  if (a & 0x10) s[0] = 'D';
  if (a & 0x01) s[1] = 'R';
  if (a & 0x02) s[2] = 'H';
  if (a & 0x04) s[3] = 'S';
  if (a & 0x20) s[4] = 'A';
  return s;
}

// Stored shows "store", and methods above it up to MethodBest are numbered from 1 as m1, m2 and so
// on. Any other byte is shown in hex, so an unexpected value stays visible.
std::string MethodText(uint8_t method) {
  char text[16];
  if (method == MethodStored) return "store";
  if (method > MethodStored && method <= MethodBest) {
    snprintf(text, sizeof text, "m%d", method - MethodStored);
  } else {
    snprintf(text, sizeof text, "0x%02X", method);
  }
  return text;
}

// The entry name is made terminal-safe here. For the stream service block, the service data is
// read as little-endian UTF-16 pairs, and an odd last byte is ignored. That stream name stays raw
// and is made printable where it is printed.
ListedService ListedServiceOf(const ServiceHeader& h) {
  ListedService s;
  s.name = Printable(h.name, false);
  s.size = h.fullUnpSize;
  s.packed = h.fullPackSize;
  if (s.name == StreamServiceName) {
    std::u16string units;
    for (int32_t i = 0; i + 1 < h.serviceData.size; i += 2)
      units.push_back((char16_t)(h.serviceData.data[i] | (h.serviceData.data[i + 1] << 8)));
    s.streamName = Utf16ToUtf8(units);
  }
  return s;
}

// The name with the system's separator, the way the user names the file.
std::string ShownName(const std::string& stored) {
  std::string name = stored;
  for (char& c : name)
    if (c == '\\') c = PlatNativeSeparator;
  return name;
}

bool IsUnixEntry(const ListedEntry& e) { return e.hostOs == HostUnix; }
// A link is a Unix entry whose file type bits (mask 0170000) equal the symbolic link type 0120000.
bool IsLinkEntry(const ListedEntry& e) { return IsUnixEntry(e) && (e.storedAttributes & 0170000) == 0120000; }

// ls's letters for a Unix mode; for other entries the attribute letters.
std::string ModeText(const ListedEntry& e) {
  // Type letter d, l, - or ? comes first, then rwx bits from 0400 down to 01. Set-user-ID,
  // set-group-ID and sticky replace the matching execute letter: lowercase when execute is set,
  // uppercase when not. Example: 0104755 gives "-rwsr-xr-x".
  if (!IsUnixEntry(e)) return AttributeLetters(e.attributes);
  uint32_t m = e.storedAttributes;
  std::string s = "----------";
  switch (m & 0170000) {
    case 0040000: s[0] = 'd'; break;
    case 0120000: s[0] = 'l'; break;
    case 0100000: break;
    default: s[0] = '?'; break;
  }
  const char letters[] = "rwxrwxrwx";
  for (int i = 0; i < 9; i++)
    if (m & (0400u >> i)) s[1 + i] = letters[i];
  if (m & 04000) s[3] = (m & 0100) ? 's' : 'S';
  if (m & 02000) s[6] = (m & 010) ? 's' : 'S';
  if (m & 01000) s[9] = (m & 01) ? 't' : 'T';
  return s;
}

// Integer percent of packed to size, capped at 999 to keep the column width; size 0 gives "-".
// Example: size 200 and packed 50 give "25%".
std::string Ratio(uint64_t size, uint64_t packed) {
  if (size == 0) return "-";
  uint64_t percent = packed * 100 / size;
  char text[16];
  snprintf(text, sizeof text, "%u%%", (unsigned)(percent > 999 ? 999 : percent));
  return text;
}

// Year 0 stands for no time and prints "-".
std::string MinuteTime(const TimeFields& t) {
  if (t.year == 0) return "-";
  char text[32];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", (int)t.year, (int)t.month, (int)t.day, (int)t.hour,
           (int)t.minute);
  return text;
}

// A JSON string: quotes, backslashes and control characters escaped, bytes
// that are no UTF-8 made U+FFFD so that the document stays valid.
std::string JsonString(const std::string& text) {
  std::string valid = Utf16ToUtf8(Utf8ToUtf16(text));
  std::string out = "\"";
  for (unsigned char c : valid) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

// The sums under a table: files' sizes (known ones), every packed size.
struct Totals {
  // size adds only files whose size is known; packed adds every entry, folders included.
  uint64_t size = 0, packed = 0;
  size_t files = 0, folders = 0;
  void count(const ListedEntry& e) {
    if (e.folder) {
      folders++;
    } else {
      files++;
      if (!e.unknownSize) size += e.size;
    }
    packed += e.packed;
  }
  std::string counts() const {
    char text[64];
    snprintf(text, sizeof text, "%zu file%s, %zu folder%s", files, files == 1 ? "" : "s", folders,
             folders == 1 ? "" : "s");
    return text;
  }
};

// An entry's service blocks, each a line under it.
void PrintServices(const ListedEntry& e, FILE* out) {
  // The stream name, when present, follows the block name after one space and is made printable
  // here.
  for (const ListedService& s : e.services)
    fprintf(out, "%14llu %14llu  + %s%s%s\n", (unsigned long long)s.size, (unsigned long long)s.packed,
            s.name.c_str(), s.streamName.empty() ? "" : " ", Printable(s.streamName, false).c_str());
}

void PrintShort(const ArchiveListing& listing, FILE* out) {
  // Folders get a trailing separator and no ratio; unknown sizes show "?" and stay out of the size
  // total.
  fprintf(out, "\n%-10s %12s %12s %5s  %-16s  %s\n", "Mode", "Size", "Packed", "Ratio", "Modified", "Name");
  Totals totals;
  for (const ListedEntry& e : listing.entries) {
    std::string size = e.unknownSize ? "?" : std::to_string((unsigned long long)e.size);
    std::string name = Printable(ShownName(e.name), false);
    if (e.folder) name += PlatNativeSeparator;
    fprintf(out, "%-10s %12s %12llu %5s  %-16s  %s\n", ModeText(e).c_str(), size.c_str(),
            (unsigned long long)e.packed, e.folder ? "" : Ratio(e.size, e.packed).c_str(),
            MinuteTime(e.modified).c_str(), name.c_str());
    PrintServices(e, out);
    totals.count(e);
  }
  fprintf(out, "%-10s %12llu %12llu %5s  %s\n", "", (unsigned long long)totals.size,
          (unsigned long long)totals.packed, Ratio(totals.size, totals.packed).c_str(), totals.counts().c_str());
}

// The first entry is preceded by a line break and each later one by a comma and line break, so no
// trailing comma appears. An empty archive gives an empty array. Names are the stored ones with
// backslashes turned to '/'. Unix entries give "mode" with the raw stored attributes; others give
// "attributes" with the normalised ones. A method outside the known range becomes -1.
void PrintJson(const std::string& path, const ArchiveListing& listing, FILE* out) {
  fprintf(out, "{\"archive\": %s", JsonString(path).c_str());
  if (!listing.comment.empty()) fprintf(out, ",\n \"comment\": %s", JsonString(listing.comment).c_str());
  fprintf(out, ",\n \"entries\": [");
  const char* separator = "\n";
  for (const ListedEntry& e : listing.entries) {
    std::string name = e.name;
    for (char& c : name)
      if (c == '\\') c = '/';
    std::string size = e.unknownSize ? "null" : std::to_string((unsigned long long)e.size);
    std::string modified = "null";
    if (e.modified.year != 0) {
      char text[32];
      snprintf(text, sizeof text, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", (int)e.modified.year, (int)e.modified.month,
               (int)e.modified.day, (int)e.modified.hour, (int)e.modified.minute, (int)e.modified.second);
      modified = text;
    }
    fprintf(out, "%s  {\"name\": %s, \"folder\": %s, \"link\": %s, \"size\": %s, \"packed\": %llu, "
                 "\"modified\": %s, \"%s\": %u, \"crc\": \"%08x\", \"method\": %d, \"encrypted\": %s}",
            separator, JsonString(name).c_str(), e.folder ? "true" : "false", IsLinkEntry(e) ? "true" : "false",
            size.c_str(), (unsigned long long)e.packed, modified.c_str(), IsUnixEntry(e) ? "mode" : "attributes",
            (unsigned)(IsUnixEntry(e) ? e.storedAttributes : e.attributes), (unsigned)e.crc,
            e.method >= MethodStored && e.method <= MethodBest ? e.method - MethodStored : -1,
            (e.flags & Encrypted) ? "true" : "false");
    separator = ",\n";
  }
  fprintf(out, "\n ]}\n");
}

// Declared here because PrintListing uses it before its definition below, in the same unnamed
// namespace.
void PrintVerbose(const ArchiveListing& listing, FILE* out);

}  // namespace

// The fraction is printed as seven digits, one per 100 ns step. Example: fraction 5 gives
// ".0000005". Year 0 gives "-".
std::string FormatTime(const TimeFields& t) {
  if (t.year == 0) return "-";
  char text[64];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%07d", (int)t.year, (int)t.month, (int)t.day,
           (int)t.hour, (int)t.minute, (int)t.second, (int)t.fraction);
  return text;
}

// Clears the error state and the listing first, so a repeated call starts fresh. listing->found is
// set only once the archive opened and its header passed.
int ListArchive(const std::string& path, ArchiveListing* listing) {
  Crc32InitTable();
  Errors.reset();
  *listing = ArchiveListing();

  ArchiveReader reader;
  // Where the narrow code page is UTF-8 the narrow name is the whole name
  // (bytes that are no UTF-8 included); elsewhere the UTF-16 name is.
  std::string narrow = Utf8ToAnsi(path);
  // The wide name is given only where the narrow code page is not UTF-8; otherwise nullptr is
  // passed.
  std::u16string wide = PlatAnsiIsUtf8() ? std::u16string() : Utf8ToUtf16(path);
  // A failed open returns before found is set, so the caller prints nothing.
  if (!reader.openReporting(narrow.c_str(), wide.empty() ? nullptr : (const WChar*)wide.c_str()))
    return ExitCannotOpen;
  // As tolerant as the installer's extraction, so that a damaged archive
  // header still lets the entries be seen; the damage counts for the exit code.
  if (!reader.checkArchive(true)) {
    // A failure that raised a fatal error ends through FinishFatalFailure. Otherwise the file is
    // reported as an unknown format with a warning code.
    if (Errors.failed()) return FinishFatalFailure();
    ReportError(MessageText(MsgUnknownFormat));
    Errors.raiseExitCode(ExitWarning);
    return Errors.exitCode;
  }
  if (!reader.brokenHeader && reader.isOpen()) {
    // The look-ahead for a comment has moved on from the archive header:
    // read it once more to learn whether its checksum was the one reported.
    SourcePositionGuard guard(&reader.bytes);
    // Both block positions are saved and restored around the re-read, so the entry loop below
    // starts where it would have without it.
    int64_t current = reader.currentBlockPos, next = reader.nextBlockPos;
    reader.seek((int64_t)reader.startOffset + SignatureSize, PlatSeekStart);
    reader.readNextHeader();
    // A header checksum mismatch only raises the exit code; the listing goes on.
    if (reader.lastHeaderCrc != reader.archiveHeader.headCrc) Errors.raiseExitCode(ExitCrc);
    reader.currentBlockPos = current;
    reader.nextBlockPos = next;
  }
  // The reader may have closed the archive during the checks; the code so far is returned with
  // found still false.
  if (!reader.isOpen()) return Errors.exitCode;

  listing->found = true;
  listing->startOffset = reader.startOffset;
  listing->archiveFlags = reader.archiveHeader.flags;
  listing->hasComment = reader.hasComment;
  GrowableArray<uint8_t> text;
  // The comment is kept as raw bytes; escaping happens when it is printed.
  if (reader.fetchComment(&text)) listing->comment.assign((const char*)text.data, (size_t)text.size);

  // readNextHeader returning 0 ends the walk at the end of the data or on a header it cannot read.
  while (reader.readNextHeader() != 0) {
    if (reader.currentType == BlockEnd) {
      // An end block without the next-volume flag ends the listing. If the next volume cannot be
      // merged, the walk stops with a warning and nextVolume stays true, so the output says the
      // archive continues.
      listing->nextVolume = (reader.end.flags & NextVolume) != 0;
      if (!listing->nextVolume) break;
      if (!mergeVolume(&reader, nullptr)) {
        Errors.raiseExitCode(ExitWarning);
        break;
      }
      // The new volume's first block, read again by the loop.
      listing->volumes++;
      // After a successful merge, the seek back to the current block lets readNextHeader read the
      // new volume's first block on the next pass.
      listing->nextVolume = false;
      reader.seek(reader.currentBlockPos, PlatSeekStart);
      continue;
    }
    // A part in a later volume adds to the entry it continues.
    if (reader.currentType == BlockEntry && (reader.entry.flags & ContinuedFromPrevious) &&
        !listing->entries.empty() && (listing->entries.back().flags & ContinuesInNext)) {
      // Packed sizes add up and the CRC becomes the latest part's. ContinuesInNext now follows the
      // new part, so once the last part is merged, any later block starts a new entry.
      ListedEntry& e = listing->entries.back();
      e.packed += reader.entry.fullPackSize;
      e.crc = reader.entry.fileCrc;
      e.flags = (uint16_t)((e.flags & ~ContinuesInNext) | ContinuedFromPrevious |
                           (reader.entry.flags & ContinuesInNext));
      reader.skipBlock();
      continue;
    }
    // A service block before the first entry has no owner and is skipped.
    if (reader.currentType == BlockService && !listing->entries.empty()) {
      listing->entries.back().services.push_back(ListedServiceOf(reader.service));
    } else if (reader.currentType == BlockEntry) {
      ListedEntry e;
      // The raw attributes are taken before normaliseAttributes, so the Unix mode and link test
      // see the stored value. e.attributes below gets the normalised one.
      e.storedAttributes = reader.entry.attributes;
      reader.normaliseAttributes();
      const EntryHeader& h = reader.entry;
      // The UTF-16 name is used only when its flag is set and it is not empty; otherwise the OEM
      // name is converted.
      if ((h.flags & UnicodeName) && h.wideName[0]) {
        e.unicodeName = true;
        e.name = Utf16ToUtf8(std::u16string((const char16_t*)h.wideName));
      } else {
        e.name = OemToUtf8(h.name);
      }
      e.folder = reader.isDirectory();
      e.flags = h.flags;
      e.hostOs = h.hostOs;
      e.method = h.method;
      e.unpVersion = h.unpVersion;
      e.size = h.fullUnpSize;
      e.packed = h.fullPackSize;
      // Without LargeSizes, a high size word of UnknownSizeHigh together with a zero low word
      // marks an unknown size. Such an entry shows "?" or null and stays out of the size total.
      e.unknownSize = !(h.flags & LargeSizes) && h.unpSizeHigh == UnknownSizeHigh && h.unpSize == 0;
      e.modified = h.modified;
      e.attributes = h.attributes;
      e.crc = h.fileCrc;
      listing->entries.push_back(e);
    }
    reader.skipBlock();
  }
  // A fatal error raised during the walk still ends through FinishFatalFailure.
  if (Errors.failed()) return FinishFatalFailure();
  return Errors.exitCode;
}

// JSON and bare output print entries only, with no archive lines, comment or totals.
void PrintListing(const std::string& path, const ArchiveListing& listing, FILE* out, ListStyle style) {
  if (style == ListStyle::Json) return PrintJson(path, listing, out);
  if (style == ListStyle::Bare) {
    for (const ListedEntry& e : listing.entries) fprintf(out, "%s\n", Printable(ShownName(e.name), false).c_str());
    return;
  }
  fprintf(out, "Archive: %s\n", Printable(path, false).c_str());
  // A nonzero start offset means the archive was found inside an installer.
  if (listing.startOffset) fprintf(out, "Installer: the archive starts at offset %u\n", (unsigned)listing.startOffset);
  if (listing.archiveFlags & SolidArchive) fprintf(out, "Solid archive\n");
  if (listing.archiveFlags & EncryptedHeaders) fprintf(out, "Encrypted headers\n");
  if (!listing.comment.empty()) {
    // The comment keeps its line feeds and gets a final one when it lacks it.
    fprintf(out, "Comment:\n%s", Printable(listing.comment, true).c_str());
    if (listing.comment.back() != '\n') fputc('\n', out);
  } else if (listing.hasComment) {
    fprintf(out, "Comment: (not readable)\n");
  }

  if (style == ListStyle::Short) {
    PrintShort(listing, out);
  } else {
    PrintVerbose(listing, out);
  }
  if (listing.volumes > 1) fprintf(out, "%d volumes\n", listing.volumes);
  if (listing.nextVolume) fprintf(out, "The archive continues in the next volume.\n");
}

namespace {

void PrintVerbose(const ArchiveListing& listing, FILE* out) {
  std::vector<std::string> flagTexts;
  // The flags column is at least as wide as "Flags" (5) and widens to the longest flag text. The
  // texts are computed once before printing so every row lines up, and reused by index.
  size_t flagWidth = 5;
  for (const ListedEntry& e : listing.entries) {
    flagTexts.push_back(FlagWords(e));
    if (flagTexts.back().size() > flagWidth) flagWidth = flagTexts.back().size();
  }
  fprintf(out, "\n%14s %14s  %-27s  %-5s  %-8s  %-5s  %-*s  %s\n", "Size", "Packed", "Modified", "Attr", "CRC",
          "Meth", (int)flagWidth, "Flags", "Name");
  Totals totals;
  for (size_t i = 0; i < listing.entries.size(); i++) {
    const ListedEntry& e = listing.entries[i];
    std::string size = e.unknownSize ? "?" : std::to_string((unsigned long long)e.size);
    // The verbose name is printed as stored, backslashes included, and only made printable.
    fprintf(out, "%14s %14llu  %-27s  %-5s  %08X  %-5s  %-*s  %s\n", size.c_str(), (unsigned long long)e.packed,
            FormatTime(e.modified).c_str(), AttributeLetters(e.attributes).c_str(), (unsigned)e.crc,
            MethodText(e.method).c_str(), (int)flagWidth, flagTexts[i].c_str(), Printable(e.name, false).c_str());
    PrintServices(e, out);
    totals.count(e);
  }
  fprintf(out, "%14llu %14llu  %s\n", (unsigned long long)totals.size, (unsigned long long)totals.packed,
          totals.counts().c_str());
}

}  // namespace

// Style switches may appear anywhere, and the last one wins. -p counts only before the archive
// name; after it, it is an unknown option. "--" is skipped but does not end option parsing, and a
// lone "-" is taken as the archive name. A second name is a usage error.
int KazListCommand(int argc, char** argv) {
  std::vector<std::string> args = Utf8Arguments(argc, argv);
  std::string archive;
  std::string passwordSwitch;
  bool passwordGiven = false;
  ListStyle style = ListStyle::Short;
  for (size_t i = 1; i < args.size(); i++) {
    if (args[i] == "-h" || args[i] == "--help") return Usage(stdout);
    if (args[i] == "-v" || args[i] == "-b" || args[i] == "--json") {
      style = args[i] == "-v" ? ListStyle::Verbose : args[i] == "-b" ? ListStyle::Bare : ListStyle::Json;
      continue;
    }
    if (archive.empty() && args[i].compare(0, 2, "-p") == 0) {
      passwordSwitch = args[i].substr(2);
      passwordGiven = true;
      continue;
    }
    if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "--") {
      fprintf(stderr, "kaz l: unknown option %s (kaz l -h lists them)\n", args[i].c_str());
      return 2;
    }
    if (args[i] == "--") continue;
    if (!archive.empty()) return Usage(stderr);
    archive = args[i];
  }
  if (archive.empty()) return Usage(stderr);

  InitLeadByteTable();
  ConsoleOptions console = {true};
  UseConsoleFrontEnd(console);
  PlatUtf8ConsoleOutput();  // names are printed as UTF-8
  ResetReporting();
  // A bare "-p" passes an empty string; without -p no password is set here.
  if (passwordGiven) {
    int failed = SetRunPassword(passwordSwitch, archive.c_str());
    if (failed) return failed;
  }
  ArchiveListing listing;
  int code = ListArchive(archive, &listing);
  // A found archive is printed even when the code reports damage, so damaged archives can still be
  // inspected. The code is returned after printing.
  if (listing.found) PrintListing(archive, listing, stdout, style);
  // Output is flushed before the secrets are wiped and the code returned.
  fflush(stdout);
  WipePasswordAnswer();
  WipeKeyCache();
  return code;
}
