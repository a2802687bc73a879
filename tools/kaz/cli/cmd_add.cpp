#include "kaz/cli/cmd_add.h"

#include <stdio.h>
#include <string.h>

#include <set>

#include "archive/archive_format.h"
#include "crypt/entry_cipher.h"
#include "kaz/writer/archive_writer.h"
#include "kaz/cli/cmd_volumes.h"
#include "kaz/io/file_scan.h"
#include "kaz/writer/filter_stream.h"
#include "kaz/choice/method_choice.h"
#include "kaz/io/kaz_text.h"
#include "kaz/volume/volume_split.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "support/code_pages.h"
#include "support/file_times.h"
#include "ui/console_front_end.h"
#include "ui/console_terminal.h"
#include "ui/console_text.h"
#include "support/frontend.h"
#include "support/error_reporter.h"
#include "support/memory.h"
#include "support/process_state.h"
#include "support/string_ops.h"
#include "support/types.h"

namespace {

const int ExitDone = 0;
const int ExitSomeSkipped = 1;
const int ExitFailed = 2;
const size_t ReadChunk = 1 << 20;
const uint32_t DosTimeMin = 0x00210000;  // 1980-01-01 00:00:00
const uint32_t DosTimeMax = 0xFF9FBF7D;  // 2107-12-31 23:59:58

int Usage(FILE* out) {
  fprintf(out,
          "usage: kaz a [options] ARCHIVE FILES/FOLDERS...\n"
          "Creates ARCHIVE (replacing it) from the files and folders given; folders are\n"
          "added with everything in them, under the path given on the command line.\n"
          "\n"
          "options:\n"
          "  -m0 .. -m5        store (0) or compress at level 1 (fastest) .. 5 (best); default -m3\n"
          "                    (-m5: each file by LZ, PPM, or LZ with its text through PPM,\n"
          "                    whichever packs it smaller)\n"
          "  -mppm[:ORDER[:MB]] compress with the PPM model of ORDER 2..64 (default 6)\n"
          "                    and MB 1..256 MiB of model memory (default 16)\n"
          "  -s                solid: compress all files as one stream\n"
          "  -f, -f-           filter x86 code, audio, bitmaps and tables of records\n"
          "                    before compressing them, or not (default: on at -m4 and -m5)\n"
          "  -z FILE           archive comment (the installer's script) from FILE\n"
          "  --comment-utf16   store the comment as UTF-16 (FILE holds UTF-8)\n"
          "  --packed-names    store names outside the OEM code page in the packed\n"
          "                    Unicode form instead of UTF-8\n"
          "  --sfx MODULE      put MODULE in front of the archive: the result is an installer\n"
          "  -v SIZE[k|m|g]    split into volumes of at most SIZE bytes (k, m, g: 1024,\n"
          "                    1024^2, 1024^3), named ARCHIVE's name with .part1, .part2, ...\n"
          "                    before its extension (zero-padded when there are 10 or more;\n"
          "                    setup.exe -> setup.part1.exe, setup.part2.kaz, ...); with\n"
          "                    --sfx the first volume is the installer\n"
          "  --old-naming      with -v: name.kaz, name.k00, name.k01, ... (setup.exe, setup.k00)\n"
          "  -p[PASSWORD]      encrypt every file's data; without PASSWORD it is asked for\n"
          "                    twice, without echo (at most 127 bytes)\n"
          "  -hp[PASSWORD]     encrypt the headers and the comment as well: nothing can be\n"
          "                    listed or read without the password\n"
          "  --crypt-version N 29 (default) or 36: the entries' key derivation; the two differ\n"
          "                    for passwords of about 29 characters or more (headers use 36)\n"
          "  -h, --help        this text\n"
          "\n"
          "Symbolic links and special files are skipped with a message. Exit code 0 when\n"
          "everything was added, 1 when some inputs could not be read (the archive holds\n"
          "the rest), 2 when no archive was made.\n");
  return out == stdout ? ExitDone : ExitFailed;
}

struct Item {
  std::string diskPath;
  std::string stored;
  PathInfo info;
};

bool IsSeparatorChar(char c) { return PlatIsPathSeparator((uint8_t)c); }

bool HasSeparator(const std::string& name) {
  for (char c : name)
    if (IsSeparatorChar(c)) return true;
  return false;
}

// The DOS time and extended-time slot of a modification time. Times the
// DOS form cannot hold are clamped to its first or last second.
void SetEntryTime(EntryOptions* e, uint64_t fileTime) {
  TimeFields t;
  FromFileTime(&t, fileTime);
  if (t.year < 1980) {
    e->dosTime = DosTimeMin;
    return;
  }
  if (t.year > 2107) {
    e->dosTime = DosTimeMax;
    e->modified.present = true;
    e->modified.oddSecond = true;
    return;
  }
  e->dosTime = ToDosTime(&t);
  e->modified.present = true;
  e->modified.oddSecond = (t.second & 1) != 0;
  e->modified.fraction = (uint32_t)t.fraction;
}

class Adder {
 public:

  int exitCode = ExitDone;
  std::vector<Item> items;
  std::set<FileIdentity> skipIdentities;

  void error(const char* format, const std::string& a, const std::string& b = std::string()) {
    LogError(format, a.c_str(), b.c_str());
    if (exitCode < ExitSomeSkipped) exitCode = ExitSomeSkipped;
  }

  void addInput(const std::string& path) {
    std::string stored = StoredNameFor(path);
    addPath(path, stored, true);
  }

  void addPath(const std::string& disk, std::string stored, bool given) {
    PathInfo info;
    std::string why;
    if (!StatPath(disk, &info, &why)) {
      error("Cannot read %s: %s", disk, why);
      return;
    }
    if (IsKnown(IdentityOf(info)) && skipIdentities.count(IdentityOf(info))) {
      LogMessage("Skipping %s: it is the archive being made", disk.c_str());
      return;
    }
    if (info.link) {
      LogMessage("Skipping symbolic link %s", disk.c_str());
      return;
    }
    if (!info.folder && !info.regular) {
      LogMessage("Skipping %s: not a regular file", disk.c_str());
      return;
    }
    if (stored.empty() && !info.folder) {
      // "dir/.." and the like name no file; keep the last real step.
      size_t cut = disk.size();
      while (cut > 0 && !IsSeparatorChar(disk[cut - 1])) cut--;
      stored = disk.substr(cut);
    }
    if (!stored.empty()) {
      if (!seen_.insert(stored).second) {
        if (given) LogMessage("Skipping %s: already added", disk.c_str());
        return;
      }
      items.push_back({disk, stored, info});
    }
    if (!info.folder) return;
    std::vector<std::string> names;
    if (!ListFolder(disk, &names, &why)) {
      error("Cannot read folder %s: %s", disk, why);
      return;
    }
    for (const std::string& name : names) {
      // Only POSIX names can hold one; there names are Windows paths too.
      if (HasSeparator(name)) {
        LogMessage("Skipping %s: its name holds a backslash, which is a folder separator in archives",
                   JoinPath(disk, name).c_str());
        continue;
      }
      addPath(JoinPath(disk, name), stored.empty() ? name : stored + "\\" + name, false);
    }
  }

 private:
  std::set<std::string> seen_;
};

bool ReadWholeFile(const std::string& path, std::string* data, std::string* why) {
  InputFile in;
  if (!in.open(path, why)) return false;
  std::vector<char> buffer(ReadChunk);
  for (;;) {
    long long n = in.read(buffer.data(), buffer.size(), why);
    if (n < 0) return false;
    if (n == 0) return true;
    data->append(buffer.data(), (size_t)n);
  }
}

}  // namespace

bool ReadHiddenLine(const char* prompt, char* out, size_t size) {
  fputs(prompt, stderr);
  fflush(stderr);
  bool hidden = TerminalIsInteractive(stdin) && TerminalSetEcho(stdin, false);
  bool got = ReadConsoleLine(stdin, out, size);
  if (hidden) {
    TerminalSetEcho(stdin, true);
    fputc('\n', stderr);
  }
  if (!got) out[0] = 0;
  return got;
}

bool TakePassword(const std::string& attached, bool confirm, std::string* password) {
  char first[NameSize] = {};
  bool ok = true;
  if (!attached.empty()) {
    StrCopyBounded(first, Utf8ToAnsi(attached).c_str(), sizeof first);
  } else {
    ok = ReadHiddenLine("Enter password: ", first, sizeof first);
    if (ok && first[0] && confirm) {
      char second[NameSize] = {};
      ok = ReadHiddenLine("Repeat password: ", second, sizeof second);
      if (ok && StrEqual(first, second) != 0) {
        fprintf(stderr, "kaz: the passwords differ\n");
        ok = false;
      }
      SecureWipe(second, sizeof second);
    } else if (!ok) {
      fprintf(stderr, "kaz: no password given\n");
    }
  }
  if (ok && !first[0]) {
    fprintf(stderr, "kaz: the password is empty\n");
    ok = false;
  }
  // The installer keeps the password in PasswordSize bytes.
  if (ok && StrLength(first) >= (size_t)PasswordSize) {
    fprintf(stderr, "kaz: the password is longer than %d bytes\n", PasswordSize - 1);
    ok = false;
  }
  if (ok) password->assign(first);
  SecureWipe(first, sizeof first);
  return ok;
}

int SetRunPassword(const std::string& attached, const char* archiveName) {
  if (attached.empty()) return AskPassword(1, archiveName, nullptr, 0) ? 0 : ExitUserBreak;
  std::string password;
  bool taken = TakePassword(attached, false, &password);
  // Every question for a password in this run gets this one.
  if (taken) StrCopyBounded(Settings.password, password.c_str(), PasswordSize);
  WipePassword(&password);
  return taken ? 0 : ExitFailed;
}

void WipePassword(std::string* password) {
  if (!password->empty()) SecureWipe(&(*password)[0], password->size());
  password->clear();
  WipeKeyCache();
}

std::string StoredNameFor(const std::string& path) {
  std::string p = path;
  if (PlatDriveLetters && p.size() >= 2 && p[1] == ':' && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z'))
    p = p.substr(2);
  std::string out;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = i;
    while (j < p.size() && !IsSeparatorChar(p[j])) j++;
    std::string step = p.substr(i, j - i);
    if (!step.empty() && step != "." && step != "..") {
      if (!out.empty()) out += '\\';
      out += step;
    }
    i = j + 1;
  }
  return out;
}

int CreateArchive(const std::string& archive, const std::vector<std::string>& inputs, const AddOptions& options) {
  if (options.method < 0 || options.method > 5) {
    LogError("Unknown method -m%d", options.method);
    return ExitFailed;
  }
  Adder adder;
  PathInfo existing;
  std::string why;
  if (StatPath(archive, &existing, &why)) {
    if (existing.folder) {
      LogError("Cannot create %s: it is a folder", archive.c_str());
      return ExitFailed;
    }
    if (IsKnown(IdentityOf(existing))) adder.skipIdentities.insert(IdentityOf(existing));
  }
  if (options.volumeSize) SkipEarlierVolumes(archive, options.oldNaming, &adder.skipIdentities);
  for (const std::string& input : inputs) adder.addInput(input);

  std::string comment;
  if (!options.commentFile.empty() && !ReadWholeFile(options.commentFile, &comment, &why)) {
    LogError("Cannot read the comment file %s: %s", options.commentFile.c_str(), why.c_str());
    return ExitFailed;
  }

  // Written beside the archive and renamed at the end, so that a failed run
  // leaves an earlier archive of that name as it was.
  std::string temporary = archive + ".tmp" + std::to_string((unsigned long long)PlatProcessId());
  ArchiveWriter writer;
  if (!writer.createFile(temporary)) {
    LogError("Cannot create %s: %s", archive.c_str(), writer.error().c_str());
    return ExitFailed;
  }
  auto fail = [&](const std::string& what) {
    LogError("%s", what.c_str());
    writer.finish();
    RemoveFile(temporary);
    return ExitFailed;
  };

  std::vector<uint8_t> buffer(ReadChunk);
  if (!options.sfxModule.empty()) {
    InputFile module;
    if (!module.open(options.sfxModule, &why)) return fail("Cannot open the module " + options.sfxModule + ": " + why);
    for (;;) {
      long long n = module.read(buffer.data(), buffer.size(), &why);
      if (n < 0) return fail("Cannot read the module " + options.sfxModule + ": " + why);
      if (n == 0) break;
      writer.writeRaw(buffer.data(), (size_t)n);
    }
  }

  uint64_t moduleSize = writer.position();
  uint8_t method = (uint8_t)(0x30 + options.method);
  bool useFilters = options.x86Filter < 0 ? options.method >= 4 : options.x86Filter != 0;
  writer.writeSignature();
  ArchiveOptions archiveOptions;
  if (options.solid) archiveOptions.flags |= SolidArchive;
  if (options.encryptHeaders) {
    archiveOptions.flags |= EncryptedHeaders | HasEncryptVersion;
    archiveOptions.encryptVersion = 36;
    archiveOptions.headerPassword = options.password;
  }
  writer.writeArchiveHeader(archiveOptions);
  // Before the first entry, where the installer looks for it. Readable
  // without the password unless the headers are hidden too.
  if (!options.commentFile.empty())
    writer.addComment(comment, options.commentUtf16, method,
                      options.encryptHeaders ? options.password : std::string());

  uint64_t total = 0, done = 0;
  for (const Item& item : adder.items) total += item.info.size;

  CoderChoice running;  // of the solid stream, at -m5
  CoderTrials trials;
  for (const Item& item : adder.items) {
    EntryOptions e;
    e.name = item.stored;
    e.nameForm = options.packedNames ? NameForm::AutoPacked : NameForm::Auto;
    e.hostOs = 2;  // attributes used as stored, so that read-only survives
    e.attributes = item.info.attributes;
    SetEntryTime(&e, item.info.modified);
    e.password = options.password;
    if (!options.password.empty()) e.unpVersion = options.cryptVersion;
    if (item.info.folder) {
      e.folder = true;
      writer.beginEntry(e);
      writer.endEntry();
      continue;
    }
    // -m5 without -mppm: LZ, PPM or LZ with text regions through PPM,
    // whichever packs this file smaller.
    CoderChoice coder;
    coder.ppmOrder = options.ppmOrder;
    coder.ppmMemoryMb = options.ppmMemoryMb;
    if (options.method == 5 && options.ppmOrder == 0 && item.info.size > 0) {
      coder = ChooseCoderForFile(trials, item.diskPath, useFilters, options.solid ? total : item.info.size,
                                 options.solid ? &running : nullptr);
      running = coder;
    }
    // Streams the file into one entry; false when it cannot be opened.
    auto writeFile = [&](bool compressed) {
      InputFile in;
      if (!in.open(item.diskPath, &why)) {
        adder.error("Cannot read %s: %s", item.diskPath, why);
        return false;
      }
      e.method = compressed ? method : 0x30;
      e.ppmOrder = coder.ppmOrder;
      e.ppmMemoryMb = coder.ppmMemoryMb;
      e.textPpmOrder = coder.textPpmOrder;
      e.textPpmMemoryMb = coder.textPpmMemoryMb;
      // Compressed data can come out a little longer than it went in.
      e.largeSizes = item.info.size >= 0xFFFFFFFFull || (compressed && item.info.size >= 0xF0000000ull);
      uint64_t limit = e.largeSizes ? ~0ull : 0xFFFFFFFEull;
      writer.beginEntry(e);
      uint64_t fed = 0;
      kazlz::FilteredFeeder feeder(writer, item.info.size, compressed && useFilters);
      for (;;) {
        size_t want = buffer.size();
        if (limit - fed < want) want = (size_t)(limit - fed);
        if (want == 0) {
          adder.error("%s grew past 4 GiB while it was read; the rest is not in the archive", item.diskPath);
          break;
        }
        long long n = in.read(buffer.data(), want, &why);
        if (n < 0) {
          adder.error("Read error in %s: %s; the archive holds the part read before it", item.diskPath, why);
          break;
        }
        if (n == 0) break;
        feeder.feed(buffer.data(), (size_t)n);
        fed += (uint64_t)n;
        done += (uint64_t)n;
        if (options.progress) ShowProgress(total, done);
        if (!writer.ok()) break;
      }
      feeder.finish();
      return true;
    };
    bool compressed = options.method != 0 && item.info.size > 0;
    uint64_t doneBefore = done;
    if (!writeFile(compressed)) continue;
    if (!writer.endEntry()) return fail("Cannot store the sizes of " + item.diskPath);
    if (!writer.ok()) return fail("Cannot write " + archive + ": " + writer.error());
    // Data that does not compress (packed files, media, random bytes) is
    // kept stored rather than left a little larger; a solid stream cannot
    // take an entry back, its compressor has already seen the bytes.
    if (compressed && !options.solid && writer.lastEntryGrew() && writer.dropLastEntry()) {
      done = doneBefore;
      if (!writeFile(false)) return fail("Cannot read " + item.diskPath + " again");
      if (!writer.endEntry()) return fail("Cannot store the sizes of " + item.diskPath);
      if (!writer.ok()) return fail("Cannot write " + archive + ": " + writer.error());
    }
  }
  writer.addEnd();
  if (!writer.finish()) {
    RemoveFile(temporary);
    LogError("Cannot write %s: %s", archive.c_str(), writer.error().c_str());
    return ExitFailed;
  }
  if (options.volumeSize)
    return FinishVolumes(temporary, archive, options.volumeSize, options.oldNaming, moduleSize,
                         options.encryptHeaders ? options.password : std::string(), !options.sfxModule.empty(),
                         adder.exitCode);
  if (!RenameReplacing(temporary, archive, &why)) {
    RemoveFile(temporary);
    LogError("Cannot create %s: %s", archive.c_str(), why.c_str());
    return ExitFailed;
  }
  if (!options.sfxModule.empty()) MakeExecutable(archive);
  return adder.exitCode;
}

int KazAddCommand(int argc, char** argv) {
  std::vector<std::string> args = Utf8Arguments(argc, argv);
  AddOptions options;
  std::string passwordSwitch;
  bool passwordGiven = false;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); i++) {
    const std::string& a = args[i];
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-h" || a == "--help") {
      return Usage(stdout);
    } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
      options.method = a[2] - '0';
    } else if (a.compare(0, 5, "-mppm") == 0) {
      unsigned order = 6, mb = 16;
      char tail = 0;
      int got = a.size() == 5 ? 1 : sscanf(a.c_str() + 5, ":%u%c", &order, &tail);
      if (got == 2 && tail == ':') got = sscanf(a.c_str() + 5, ":%u:%u%c", &order, &mb, &tail) == 2 ? 1 : 0;
      if (got != 1 || order < 2 || order > 64 || mb < 1 || mb > 256) {
        LogError("Bad PPM option %s (-mppm[:ORDER[:MB]], ORDER 2..64, MB 1..256)", a.c_str());
        return Usage(stderr);
      }
      options.method = 5;
      options.ppmOrder = order;
      options.ppmMemoryMb = mb;
    } else if (a == "-s") {
      options.solid = true;
    } else if (a == "-f" || a == "-f-") {
      options.x86Filter = a == "-f" ? 1 : 0;
    } else if (a == "-z" || a.compare(0, 2, "-z") == 0) {
      if (a.size() > 2) {
        options.commentFile = a.substr(2);
      } else if (i + 1 < args.size()) {
        options.commentFile = args[++i];
      } else {
        fprintf(stderr, "kaz a: -z needs a file name\n");
        return Usage(stderr);
      }
    } else if (a.compare(0, 2, "-p") == 0 || a.compare(0, 3, "-hp") == 0) {
      bool headers = a[1] == 'h';
      passwordSwitch = a.substr(headers ? 3 : 2);
      passwordGiven = true;
      options.encryptHeaders = options.encryptHeaders || headers;
    } else if (a == "--crypt-version" || a.compare(0, 16, "--crypt-version=") == 0) {
      std::string v = a.size() > 15 ? a.substr(16) : i + 1 < args.size() ? args[++i] : std::string();
      if (v != "29" && v != "36") {
        fprintf(stderr, "kaz a: --crypt-version takes 29 or 36\n");
        return Usage(stderr);
      }
      options.cryptVersion = v == "29" ? 29 : 36;
    } else if (a == "-v" || (a.compare(0, 2, "-v") == 0 && a.size() > 2)) {
      std::string v = a.size() > 2 ? a.substr(2) : i + 1 < args.size() ? args[++i] : std::string();
      if (!ParseVolumeSize(v, &options.volumeSize)) {
        fprintf(stderr, "kaz a: -v takes a volume size: bytes, or a number followed by k, m or g\n");
        return Usage(stderr);
      }
    } else if (a == "--old-naming") {
      options.oldNaming = true;
    } else if (a == "--comment-utf16") {
      options.commentUtf16 = true;
    } else if (a == "--packed-names") {
      options.packedNames = true;
    } else if (a == "--sfx" || a.compare(0, 6, "--sfx=") == 0) {
      if (a.size() > 6) {
        options.sfxModule = a.substr(6);
      } else if (i + 1 < args.size()) {
        options.sfxModule = args[++i];
      } else {
        fprintf(stderr, "kaz a: --sfx needs a module file\n");
        return Usage(stderr);
      }
    } else {
      fprintf(stderr, "kaz a: unknown option %s\n", a.c_str());
      return Usage(stderr);
    }
  }
  if (positional.size() < 2) return Usage(stderr);
  if (options.oldNaming && !options.volumeSize) {
    fprintf(stderr, "kaz a: --old-naming names volumes; it needs -v SIZE\n");
    return Usage(stderr);
  }

  InitLeadByteTable();
  if (passwordGiven && !TakePassword(passwordSwitch, true, &options.password)) return ExitFailed;
  ConsoleOptions console = {true};
  UseConsoleFrontEnd(console);
  options.progress = TerminalIsInteractive(stderr);
  std::string archive = positional[0];
  positional.erase(positional.begin());
  int code = CreateArchive(archive, positional, options);
  ConsoleEndProgress();
  WipePassword(&options.password);
  return code;
}
