/*
 * Runs kaz a: KazAddCommand turns the arguments into AddOptions, and CreateArchive drives one
 * ArchiveJob through its steps in order, from gathering the inputs to renaming or splitting the
 * finished file and signing it. Adder walks the inputs and their folders into Items, which are
 * then sorted by stored name, so the archive's order rests on names alone. Small files of a
 * non-solid archive are packed on worker threads through PackAhead and copied in here in that
 * order; the rest are packed by this thread through FilePacker, with running_ carrying the -m5
 * choice from file to file of a solid stream.
 */
#include "kaz/cli/cmd_add.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <set>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "format/ppm_format.h"
#include "kaz/writer/archive_writer.h"
#include "kaz/cli/cmd_volumes.h"
#include "kaz/cli/case_clash.h"
#include "kaz/cli/password_prompt.h"
#include "extract/service_blocks.h"
#include "kaz/cli/time_option.h"
#include "kaz/io/file_scan.h"
#include "kaz/io/interrupt_cleanup.h"
#include "kaz/io/ntfs_extras.h"
#include "kaz/choice/method_choice.h"
#include "kaz/cli/file_packer.h"
#include "kaz/cli/pack_ahead.h"
#include "kaz/pe/module_brand.h"
#include "kaz/volume/volume_split.h"
#include "platform/plat_fs.h"
#include "platform/plat_process.h"
#include "support/code_pages.h"
#include "support/file_times.h"
#include "ui/console_front_end.h"
#include "ui/console_terminal.h"
#include "ui/console_text.h"
#include "support/reporting.h"
#include "support/memory.h"
#include "support/string_ops.h"
#include "support/types.h"

namespace {

// Adder::error raises ExitDone to ExitSomeSkipped and never lowers a code; putInPlace passes that
// code on when the archive is made.
const int ExitDone = 0;
const int ExitSomeSkipped = 1;
const int ExitFailed = 2;
// The size of one read for whole files, the module and the icon; buffer_ and ReadWholeFile's
// buffer hold this much.
const size_t ReadChunk = 1 << 20;
// The upper bound for -T; 0 there stands for one thread per processor.
const unsigned MaxThreads = 256;
const uint32_t DosTimeMin = 0x00210000;  // 1980-01-01 00:00:00
const uint32_t DosTimeMax = 0xFF9FBF7D;  // 2107-12-31 23:59:58

// Returns ExitDone only when printing to stdout for -h, so every misuse can end with return
// Usage(stderr) and exit with ExitFailed.
int Usage(FILE* out) {
  fprintf(out,
          "usage: kaz a [options] ARCHIVE FILES/FOLDERS...\n"
          "Creates ARCHIVE (replacing an archive of that name) from the files and folders given; folders are\n"
          "added with everything in them, under the path given on the command line.\n"
          "\n"
          "options:\n"
          "  -m0 .. -m5        store (0) or compress at level 1 (fastest) .. 5 (best); default -m3\n"
          "                    (-m5: each file by LZ, PPM, or LZ with its text through PPM,\n"
          "                    whichever packs it smaller). PPM (-m5, -mppm) costs time\n"
          "                    at install: it decodes far more slowly than LZ, so a large\n"
          "                    tree can take a minute to install where -m3 -s takes seconds\n"
          "  -mppm[:ORDER[:MB]] compress with the PPM model of ORDER 2..64 (default 6)\n"
          "                    and MB 1..256 MiB of model memory (default 16)\n"
          "  -s                solid: compress all files as one stream\n"
          "  -T N              pack N files at a time, each on its own thread (default 0:\n"
          "                    one per processor); the archive is the same for any N.\n"
          "                    A solid archive is one stream, packed by one thread\n"
          "  -f, -f-           filter x86 code, audio, bitmaps and tables of records\n"
          "                    before compressing them, or not (default: on at -m4 and -m5)\n"
          "  -z FILE           archive comment (the installer's script) from FILE\n"
          "  --comment-utf16   store the comment as UTF-16 (FILE holds UTF-8)\n"
          "  --packed-names    store names outside the OEM code page in the packed\n"
          "                    Unicode form instead of UTF-8\n"
          "  --sfx MODULE      put MODULE in front of the archive: the result is an installer\n"
          "                    (a signed Windows module loses its signature: sign the installer)\n"
          "  --icon FILE.ico   with a Windows module: its icon replaced by FILE.ico's images\n"
          "  --version-info \"Name=value;...\"\n"
          "                    with a Windows module: its version strings (ProductName,\n"
          "                    CompanyName, FileDescription, FileVersion, ProductVersion,\n"
          "                    LegalCopyright, ...; \\; is a semicolon in a value); FileVersion\n"
          "                    and ProductVersion begin with numbers such as 1.2.3.4\n"
          "  --admin           with a Windows module: it asks for administrator rights\n"
          "  --sign CERT KEY   sign the finished installer (the first volume) with osslsigncode\n"
          "                    and verify it; SOURCE_DATE_EPOCH sets the signing time\n"
          "  --timestamp URL   with --sign: have the signature time-stamped by URL\n"
          "  --mtime TIME      every entry's time: seconds since 1970, or YYYY-MM-DD[THH:MM:SS]\n"
          "                    in UTC (stored in local time, as every entry's time is)\n"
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
          "  -F, --force       replace ARCHIVE even when it is a file that is no Kaz\n"
          "                    archive (without it such a file is left alone, exit code 2)\n"
          "  --ntfs            store every file's and folder's NTFS security descriptor (owner,\n"
          "                    group, permissions) and alternate data streams; the installer\n"
          "                    puts them back (Windows build of kaz only)\n"
          "  --stream NAME=FILE  give the next file or folder on the command line an\n"
          "                    alternate stream NAME (name, :name or :name:$DATA) holding\n"
          "                    FILE's bytes; may be repeated\n"
          "  --acl FILE        give the next file or folder a security descriptor: FILE holds\n"
          "                    it in the self-relative form Windows uses\n"
          "  -h, --help        this text\n"
          "\n"
          "Entries are stored sorted by their names, path step by path step (a folder right\n"
          "before what it holds), byte by byte in UTF-8: the same files and options give the\n"
          "same archive whatever order they are given or listed in (unless encrypted).\n"
          "On Linux each entry keeps its Unix mode (permissions, executable bits) and\n"
          "symbolic links are stored as links (their target as it reads); on Windows\n"
          "links are skipped. Special files (devices, pipes) are skipped with a\n"
          "message.\n"
          "Exit code 0 when everything was added, 1 when some inputs could not be read\n"
          "(the archive holds the rest), 2 when no archive was made (nothing is written\n"
          "then: no input could be added, or ARCHIVE is a file that is no archive).\n"
          "Ctrl-C removes the half-written archive.\n");
  return out == stdout ? ExitDone : ExitFailed;
}

// "--name VALUE" or "--name=VALUE" at args[i].
bool IsValueOption(const std::string& a, const std::string& name) {
  // The '=' is part of the prefix test, so "--icon=a.ico" matches "--icon" while "--iconic" does
  // not.
  return a == name || a.compare(0, name.size() + 1, name + "=") == 0;
}
// Its value, moving i past it; false when it is missing or empty.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string* value) {
  const std::string& a = args[i];
  *value = a.size() > name.size() ? a.substr(name.size() + 1) : i + 1 < args.size() ? args[++i] : std::string();
  return !value->empty();
}

// One entry to write: diskPath is the path to read, stored the archive name with '\\' between
// steps; extras points into AddOptions::extras, so the options must outlive the items.
struct Item {
  std::string diskPath;
  std::string stored;
  PathInfo info;
  std::string linkTarget;  // of a symbolic link (info.link), stored as its data
  const InputExtras* extras;  // --stream, --acl; null for none
};

bool IsSeparatorChar(char c) { return PlatIsPathSeparator((uint8_t)c); }

// The order entries are stored in: by stored name, path step by path step
// (a folder right before what it holds: "a", "a\\b", "a b"), each step by
// its UTF-8 bytes. It depends on the names alone, not on the order of the
// command line or of a folder's listing.
bool StoredOrder(const Item& a, const Item& b) {
  // The separator compares as byte 0, below every other byte: "a\\b" against "a b" differs at
  // index 1, where 0 < 0x20, so "a\\b" sorts first, and "a", a prefix of both, comes before either
  // by the size test.
  size_t n = std::min(a.stored.size(), b.stored.size());
  for (size_t i = 0; i < n; i++) {
    uint8_t x = a.stored[i] == '\\' ? 0 : (uint8_t)a.stored[i];
    uint8_t y = b.stored[i] == '\\' ? 0 : (uint8_t)b.stored[i];
    if (x != y) return x < y;
  }
  return a.stored.size() < b.stored.size();
}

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

// Gathers the Items of one run: skipIdentities must be filled before the first addInput, since
// addPath checks every path against it; exitCode records whether any input was skipped for an
// error.
class Adder {
 public:

  int exitCode = ExitDone;
  std::vector<Item> items;
  std::set<FileIdentity> skipIdentities;

  void error(const char* format, const std::string& a, const std::string& b = std::string()) {
    LogError(format, a.c_str(), b.c_str());
    if (exitCode < ExitSomeSkipped) exitCode = ExitSomeSkipped;
  }

  void addInput(const std::string& path, const InputExtras* extras) {
    // given is true only here, so a command-line input naming something already added is reported,
    // while a file reached twice through folders is skipped silently.
    std::string stored = StoredNameFor(path);
    addPath(path, stored, true, extras);
  }

  void addPath(const std::string& disk, std::string stored, bool given, const InputExtras* extras = nullptr) {
    PathInfo info;
    std::string why;
    if (!StatPath(disk, &info, &why)) {
      error("Cannot read %s: %s", disk, why);
      return;
    }
    // Matched by file identity, so the archive or an earlier volume is left out even when found
    // inside an input folder or under another name.
    if (IsKnown(IdentityOf(info)) && skipIdentities.count(IdentityOf(info))) {
      LogMessage("Skipping %s: it is the archive being made", disk.c_str());
      return;
    }
    std::string target;
    // A link's target is read here and stored as the entry's data.
    if (info.link) {
      // Windows has no links kaz a can store; there they stay outside.
      if (!PlatUnixModes) {
        LogMessage("Skipping symbolic link %s", disk.c_str());
        return;
      }
      char buffer[NameSize];
      int length = PlatReadLinkU(disk.c_str(), buffer, sizeof buffer);
      // Negative is a failure of the read, zero an empty target; either one counts as an input
      // skipped for an error.
      if (length <= 0) {
        error("Cannot read the symbolic link %s: %s", disk, length < 0 ? LastErrorText() : "it is empty");
        return;
      }
      target.assign(buffer, (size_t)length);
    } else if (!info.folder && !info.regular) {
      LogMessage("Skipping %s: not a regular file", disk.c_str());
      return;
    }
    if (stored.empty() && !info.folder) {
      // "dir/.." and the like name no file; keep the last real step.
      size_t cut = disk.size();
      while (cut > 0 && !IsSeparatorChar(disk[cut - 1])) cut--;
      stored = disk.substr(cut);
    }
    // A folder with an empty stored name, such as "." or "/", gets no entry of its own; what it
    // holds is stored at the top level under its own names.
    if (!stored.empty()) {
      // The first path to claim a stored name keeps it; a later one with the same name is dropped,
      // together with anything it holds.
      if (!seen_.insert(stored).second) {
        if (given) LogMessage("Skipping %s: already added", disk.c_str());
        return;
      }
      items.push_back({disk, stored, info, target, extras});
    }
    if (!info.folder) return;
    // The listing's order does not matter: gatherInputs sorts all items afterwards.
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
      // Children are never given, so their duplicates pass without a message.
      addPath(JoinPath(disk, name), stored.empty() ? name : stored + "\\" + name, false);
    }
  }

 private:
  std::set<std::string> seen_;
};

// A warning, not an error: the archive is right as it is, and Linux
// extracts both names.
void WarnOfCaseClashes(const std::vector<Item>& items) {
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const Item& item : items) names.push_back(item.stored);
  for (const auto& clash : CaseClashes(names)) {
    std::string a = clash.first, b = clash.second;
    for (std::string* name : {&a, &b})
      for (char& c : *name)
        if (c == '\\') c = PlatNativeSeparator;
    LogMessage("Warning: %s and %s differ only in case: on Windows they are one file", a.c_str(), b.c_str());
  }
}

// Appends to *data without clearing it; on a failed read it returns false with what was read so
// far left in *data.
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

// Drops a drive letter where the platform has them, then keeps every step but empty ones, "." and
// "..", joined by '\\': "/x/./y/../z" gives "x\\y\\z", since ".." is dropped, not resolved against
// the step before it.
std::string StoredNameFor(const std::string& path) {
  std::string p = path;
  // p[0] | 0x20 turns an ASCII capital into its small letter, so one range test takes both cases.
  if (PlatDriveLetters && p.size() >= 2 && p[1] == ':' && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z'))
    p = p.substr(2);
  std::string out;
  size_t i = 0;
  // i may equal the size, so the last step, after the last separator, is read too; i = j + 1 then
  // passes the end and stops the loop.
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

namespace {

// One run of kaz a, in the steps CreateArchive takes in order. A step that
// returns false has told the reason and removed what it wrote.
class ArchiveJob {
 public:
  // x86Filter below 0 means neither -f nor -f- was given, and filters go on at -m4 and -m5.
  // packer_ is built from packSettings(), which reads options_ and useFilters_; both are declared
  // before packer_, so they are set when it runs.
  ArchiveJob(const std::string& archive, const AddOptions& options)
      : archive_(archive),
        options_(options),
        method_((uint8_t)(MethodStored + options.method)),
        useFilters_(options.x86Filter < 0 ? options.method >= 4 : options.x86Filter != 0),
        packer_(packSettings()) {}

  // The files and folders to archive, without the archive itself and the
  // volumes of an earlier set of its name.
  bool gatherInputs(const std::vector<std::string>& inputs) {
    PathInfo existing;
    if (StatPath(archive_, &existing, &why_)) {
      if (existing.folder) {
        LogError("Cannot create %s: it is a folder", archive_.c_str());
        return false;
      }
      // The archive's name forgotten (kaz a notes.txt docs/) must not cost
      // the user notes.txt. An empty file holds nothing to lose.
      if (!options_.force && existing.size > 0 && !HoldsArchive(archive_)) {
        LogError("%s exists and is not a Kaz archive: not replaced (--force replaces it)", archive_.c_str());
        return false;
      }
      // Its identity joins skipIdentities, so an input folder holding the old archive does not put
      // it into the new one.
      if (IsKnown(IdentityOf(existing))) adder_.skipIdentities.insert(IdentityOf(existing));
    }
    // With -v, the volumes an earlier run left under this name are skipped as well.
    if (options_.volumeSize) SkipEarlierVolumes(archive_, options_.oldNaming, &adder_.skipIdentities);
    for (size_t i = 0; i < inputs.size(); i++)
      adder_.addInput(inputs[i], i < options_.extras.size() ? &options_.extras[i] : nullptr);
    // Sorting once all inputs are in makes the order independent of the command line and of folder
    // listings; WarnOfCaseClashes then reports clashes in that order.
    std::sort(adder_.items.begin(), adder_.items.end(), StoredOrder);
    WarnOfCaseClashes(adder_.items);
    // Nothing gathered means no file is written and the run ends with ExitFailed, even when the
    // inputs only failed to read.
    if (!adder_.items.empty()) return true;
    LogError("Nothing to add: no archive made");
    return false;
  }

  bool readComment() {
    // Without -z there is nothing to read.
    if (options_.commentFile.empty() || ReadWholeFile(options_.commentFile, &comment_, &why_)) return true;
    LogError("Cannot read the comment file %s: %s", options_.commentFile.c_str(), why_.c_str());
    return false;
  }

  // Written beside the archive and renamed at the end, so that a failed run
  // leaves an earlier archive of that name as it was.
  bool createTemporary() {
    // The process id in the name keeps two runs on one archive name apart; the name is registered
    // for removal on Ctrl-C before the file is created.
    temporary_ = archive_ + ".tmp" + std::to_string((unsigned long long)PlatProcessId());
    RemoveTemporaryOnInterrupt(temporary_);
    if (writer_.createFile(temporary_)) return true;
    LogError("Cannot create %s: %s", archive_.c_str(), writer_.error().c_str());
    return false;
  }

  // The module in front of the archive: without a signature of its own,
  // branded when asked, and small enough for the installer to find the
  // archive behind it.
  bool copyModule() {
    // Every read of readUpTo goes through buffer_, sized here to ReadChunk.
    buffer_.resize(ReadChunk);
    const std::string& name = options_.sfxModule;
    if (name.empty()) return true;
    std::vector<uint8_t> module;
    // At most one byte past LastArchiveStart is read, so a module longer than that arrives longer
    // than it rather than cut to that size.
    if (!readUpTo(name, kazpe::LastArchiveStart + 1, &module))
      return fail("Cannot read the module " + name + ": " + why_);
    kazpe::ModuleBranding branding;
    // The icon is capped at LastArchiveStart bytes.
    if (!options_.iconFile.empty() && !readUpTo(options_.iconFile, kazpe::LastArchiveStart, &branding.icon))
      return fail("Cannot read the icon " + options_.iconFile + ": " + why_);
    branding.versionText = options_.versionInfo;
    branding.requireAdministrator = options_.admin;
    kazpe::PreparedModule prepared;
    if (!kazpe::PrepareModule(std::move(module), branding, &prepared, &why_))
      return fail("Cannot use the module " + name + ": " + why_);
    if (prepared.signatureRemoved)
      LogMessage("Note: the module %s is signed; its signature is removed here, as the archive appended to it "
                 "would break it. Sign the finished installer, never the module.",
                 name.c_str());
    // Checked before any of the module is written.
    if (options_.sign.wanted() && !prepared.windows)
      return fail("--sign signs Windows installers; the module " + name + " is not a Windows program");
    writer_.writeRaw(prepared.bytes.data(), prepared.bytes.size());
    return true;
  }

  // The signature, the archive header and the comment.
  void writeHead() {
    // What the module took, 0 without --sfx; putInPlace passes it to FinishVolumes.
    moduleSize_ = writer_.position();
    writer_.writeSignature();
    ArchiveOptions archiveOptions;
    if (options_.solid) archiveOptions.flags |= SolidArchive;
    // Hidden headers always use VersionProtected, whatever --crypt-version chose for the entries.
    if (options_.encryptHeaders) {
      archiveOptions.flags |= EncryptedHeaders | HasEncryptVersion;
      archiveOptions.encryptVersion = VersionProtected;
      archiveOptions.headerPassword = options_.password;
    }
    writer_.writeArchiveHeader(archiveOptions);
    // Before the first entry, where the installer looks for it. Readable
    // without the password unless the headers are hidden too.
    if (!options_.commentFile.empty())
      writer_.addComment(comment_, options_.commentUtf16, method_,
                         options_.encryptHeaders ? options_.password : std::string());
  }

  bool addItems() {
    // total_ feeds the progress display and, in a solid archive, the stream size every file's
    // coder choice is made for.
    for (const Item& item : adder_.items) total_ += item.info.size;
    // Workers start before the first entry is written, so they pack while this thread writes the
    // items before theirs.
    startWorkers();
    // The first failing item ends the run; fail has already removed the temporary.
    for (const Item& item : adder_.items)
      if (!addItem(item)) return false;
    return true;
  }

  // The end block, and the archive's file closed.
  bool writeEnd() {
    writer_.addEnd();
    if (writer_.finish()) return true;
    // A failed finish leaves a partial file, which is removed here.
    RemoveFile(temporary_);
    LogError("Cannot write %s: %s", archive_.c_str(), writer_.error().c_str());
    return false;
  }

  // The finished archive under its name, or cut into the volumes of it.
  int putInPlace() {
    // With -v, FinishVolumes takes the temporary and the exit code so far, and sets program_.
    if (options_.volumeSize)
      return FinishVolumes(temporary_, archive_, options_.volumeSize, options_.oldNaming, moduleSize_,
                           options_.encryptHeaders ? options_.password : std::string(), !options_.sfxModule.empty(),
                           adder_.exitCode, &program_);
    if (!RenameReplacing(temporary_, archive_, &why_)) {
      RemoveFile(temporary_);
      LogError("Cannot create %s: %s", archive_.c_str(), why_.c_str());
      return ExitFailed;
    }
    program_ = archive_;
    // An installer is made executable; the exit code still tells whether inputs were skipped.
    if (!options_.sfxModule.empty()) MakeExecutable(archive_);
    return adder_.exitCode;
  }

  // The installer, or a set's first volume: the one file that is a program.
  bool sign(const std::string& signer) { return SignInstaller(signer, program_, options_.sign); }

 private:
  // At most limit bytes of the file; false with why_ set when it cannot be read.
  bool readUpTo(const std::string& path, uint64_t limit, std::vector<uint8_t>* data) {
    InputFile in;
    if (!in.open(path, &why_)) return false;
    for (;;) {
      // want shrinks to what the limit leaves; at the limit it is 0, which ends the loop as the
      // end of the file does, so data never grows past limit: with limit 10 and a 1 MiB buffer, 10
      // bytes are read and the loop stops.
      size_t want = (size_t)std::min<uint64_t>(buffer_.size(), limit - data->size());
      long long n = want ? in.read(buffer_.data(), want, &why_) : 0;
      if (n < 0) return false;
      if (n == 0) return true;
      data->insert(data->end(), buffer_.begin(), buffer_.begin() + n);
    }
  }

  // what empty: the reason has been told.
  bool fail(const std::string& what) {
    // The writer is closed before the temporary is removed; an empty what means the caller has
    // logged already.
    if (!what.empty()) LogError("%s", what.c_str());
    writer_.finish();
    RemoveFile(temporary_);
    return false;
  }

  // The entry's fields that come from the item and the options.
  EntryOptions entryFor(const Item& item) const {
    EntryOptions e;
    e.name = item.stored;
    e.nameForm = options_.packedNames ? NameForm::AutoPacked : NameForm::Auto;
    // Where the system has Unix modes they are what a file is (executable,
    // private, a link); elsewhere the Windows attributes, used as stored
    // so that read-only survives.
    e.hostOs = PlatUnixModes ? HostUnix : HostWindows;
    e.attributes = PlatUnixModes ? item.info.mode : item.info.attributes;
    SetEntryTime(&e, options_.fixedTime ? options_.entryTime : item.info.modified);
    e.password = options_.password;
    // The entry's unpack version follows --crypt-version only when it is encrypted.
    if (!options_.password.empty()) e.unpVersion = options_.cryptVersion;
    return e;
  }

  // The same settings go to packer_ and to the workers of PackAhead.
  PackSettings packSettings() const {
    PackSettings p;
    p.method = options_.method;
    p.ppmOrder = options_.ppmOrder;
    p.ppmMemoryMb = options_.ppmMemoryMb;
    p.useFilters = useFilters_;
    p.solid = options_.solid;
    return p;
  }

  // Files of a non-solid archive are packed by workers, but for large ones,
  // which this thread streams into the archive so that memory never holds
  // their packed data whole.
  bool packedAhead(const Item& item) const {
    // Large means over 64 MiB. A solid archive, folders and links are never packed ahead: a solid
    // archive is one stream, packed by this thread.
    const uint64_t LargeFile = 64u << 20;
    return !options_.solid && !item.info.folder && !item.info.link && item.info.size <= LargeFile;
  }

  // jobs_ follows the items' order, leaving out those not packed ahead, so addItem's nextJob_
  // counter finds each job by the same packedAhead test. Workers get no password: the data is
  // encrypted when it is copied in. ahead_ stays empty when no file is packed ahead, and addItem
  // then never asks for it.
  void startWorkers() {
    for (const Item& item : adder_.items) {
      if (!packedAhead(item)) continue;
      jobs_.emplace_back();
      PackJob& job = jobs_.back();
      job.path = item.diskPath;
      job.size = item.info.size;
      job.options = entryFor(item);
      job.options.password.clear();
    }
    unsigned threads = options_.threads ? options_.threads : DefaultThreads();
    if (!jobs_.empty()) ahead_.reset(new PackAhead(packSettings(), &jobs_, threads));
  }

  // Logs what packing a file met; false (the run has failed) when the
  // last of it stopped the run.
  bool reportProblems(const std::vector<PackProblem>& problems, FilePacker::Outcome outcome) {
    // Only a Failed outcome with problems is fatal: every problem but the last counts as a skipped
    // input, and the last is logged as the reason the run ends. Three problems with Failed give
    // two errors through adder_, then the third and fail; three problems with any other outcome
    // give three errors and true.
    size_t n = problems.size();
    bool fatal = outcome == FilePacker::Failed && n > 0;
    for (size_t i = 0; i + (fatal ? 1 : 0) < n; i++) adder_.error(problems[i].format, problems[i].a, problems[i].b);
    if (fatal) {
      LogError(problems[n - 1].format, problems[n - 1].a.c_str(), problems[n - 1].b.c_str());
      return fail(std::string());
    }
    return true;
  }

  bool addItem(const Item& item) {
    EntryOptions e = entryFor(item);
    // A folder entry has no data; its extras still follow it.
    if (item.info.folder) {
      e.folder = true;
      writer_.beginEntry(e);
      writer_.endEntry();
      return addExtras(item);
    }
    if (item.info.link) {
      // A few bytes: stored, even in a solid stream.
      e.method = MethodStored;
      writer_.beginEntry(e);
      writer_.feed((const uint8_t*)item.linkTarget.data(), item.linkTarget.size());
      if (!writer_.endEntry() || !writer_.ok()) return fail("Cannot write " + archive_ + ": " + writer_.error());
      return true;
    }
    std::vector<PackProblem> problems;
    FilePacker::Outcome outcome;
    if (packedAhead(item)) {
      // Packed by a worker: copied out (and encrypted) here, in order.
      PackJob& job = ahead_->take(nextJob_);
      problems.swap(job.problems);
      outcome = job.outcome;
      if (outcome == FilePacker::Written) {
        EntryOptions packed = job.options;
        // The worker packed without a password, so the encryption and its unpack version come from
        // this entry's options.
        packed.password = e.password;
        packed.unpVersion = e.unpVersion;
        // A written job that the writer cannot take becomes a Failed outcome with its own problem,
        // so reportProblems ends the run.
        if (!writer_.addPackedEntry(packed, job.packed.data(), job.packed.size(), job.crc, job.unpacked)) {
          problems.push_back({"Cannot store the sizes of %s", item.diskPath, ""});
          outcome = FilePacker::Failed;
        }
        done_ += job.unpacked;
        if (options_.progress) ShowProgress(total_, done_);
      }
      // Released whatever the outcome, with nextJob_ moving on to the next item packed ahead.
      ahead_->release(nextJob_++);
    } else {
      PackProgress progress;
      progress.show = options_.progress;
      progress.total = total_;
      progress.done = &done_;
      // streamBytes is total_ in a solid archive and the file's size otherwise; running_ carries
      // the coder chosen for the previous file of the stream.
      outcome = packer_.write(writer_, item.diskPath, item.info.size, e, options_.solid ? total_ : item.info.size,
                              &running_, &problems, progress);
    }
    if (!reportProblems(problems, outcome)) return false;
    // A file that could not be opened gets no entry and no extras; its problem has already been
    // counted.
    if (outcome == FilePacker::NotOpened) return true;
    if (!writer_.ok()) return fail("Cannot write " + archive_ + ": " + writer_.error());
    return addExtras(item);
  }

  // The entry's security descriptor and streams, in service blocks after
  // it: the streams first, since a descriptor put back first might not let
  // the installer write them.
  bool addExtras(const Item& item) {
    NtfsExtras extras;
    // A failed NTFS read is an error for this input only: the entry stays, without the NTFS data,
    // and the given extras are still added.
    if (options_.ntfs && !ReadNtfsExtras(item.diskPath, &extras, &why_)) {
      adder_.error("Cannot read the NTFS data of %s: %s", item.diskPath, why_);
      extras = NtfsExtras();
    }
    // Given streams are added after those read from NTFS, and a given descriptor replaces the one
    // read.
    if (item.extras) takeGivenExtras(*item.extras, &extras);
    for (const NamedStream& stream : extras.streams) {
      std::vector<uint8_t> data(stream.data.begin(), stream.data.end());
      // Each stream is compressed only when a trial shows it shrinks; the descriptor is always
      // stored.
      ServiceOptions s = serviceOptions(StreamServiceName, compresses(data));
      s.serviceData = StreamNameData(stream.name);
      writer_.addService(s, data);
    }
    if (!extras.descriptor.empty()) writer_.addService(serviceOptions(SecurityServiceName, false), extras.descriptor);
    if (!writer_.ok()) return fail("Cannot write " + archive_ + ": " + writer_.error());
    return true;
  }

  // An unreadable stream file or descriptor file costs only that piece, counted as an error; the
  // rest is still taken.
  void takeGivenExtras(const InputExtras& given, NtfsExtras* extras) {
    for (const InputExtras::Stream& s : given.streams) {
      NamedStream stream;
      stream.name = s.name;
      if (ReadWholeFile(s.file, &stream.data, &why_))
        extras->streams.push_back(stream);
      else
        adder_.error("Cannot read the stream file %s: %s", s.file, why_);
    }
    if (given.aclFile.empty()) return;
    std::string bytes;
    if (!ReadWholeFile(given.aclFile, &bytes, &why_)) {
      adder_.error("Cannot read the security descriptor file %s: %s", given.aclFile, why_);
    } else if (bytes.size() > UINT32_MAX ||
               !SecurityDescriptorFits((const uint8_t*)bytes.data(), (uint32_t)bytes.size())) {
      adder_.error("%s holds no self-relative security descriptor", given.aclFile);
    } else {
      extras->descriptor.assign(bytes.begin(), bytes.end());
    }
  }

  // Service data is kept stored when compressing it would not make it
  // smaller (short streams, packed ones): tried in memory first.
  bool compresses(const std::vector<uint8_t>& data) const {
    // Without compression or without data there is nothing to try; otherwise the data goes through
    // a writer of its own and the packed size of its last block is compared with the data's.
    if (options_.method == 0 || data.empty()) return false;
    ArchiveWriter trial;
    ServiceOptions s;
    s.method = method_;
    trial.addService(s, data);
    return trial.blocks().back().dataSize < data.size();
  }

  // Service data is encrypted like the files' data.
  ServiceOptions serviceOptions(const char* name, bool compressed) const {
    ServiceOptions s;
    s.name = name;
    s.method = compressed ? method_ : (uint8_t)MethodStored;
    s.password = options_.password;
    return s;
  }

  // Both are references: CreateArchive's arguments must outlive the job, as they do there.
  const std::string& archive_;
  const AddOptions& options_;
  Adder adder_;
  std::string comment_;
  std::string temporary_;
  std::string program_;  // the finished installer, or the first volume of the set
  ArchiveWriter writer_;
  std::vector<uint8_t> buffer_;  // a piece of the module or of a file
  std::string why_;              // the system's reason for the last failure
  uint64_t moduleSize_ = 0;      // bytes in front of the signature
  uint8_t method_;               // the method byte of compressed entries
  bool useFilters_;
  uint64_t total_ = 0, done_ = 0;  // bytes of the files to archive, and of those read
  CoderChoice running_;  // of the solid stream, at -m5
  FilePacker packer_;    // the files this thread packs itself
  std::vector<PackJob> jobs_;  // the files workers pack, in the archive's order
  std::unique_ptr<PackAhead> ahead_;
  size_t nextJob_ = 0;
};

}  // namespace

// Checks the method and finds the signing tool before touching the disk, so either failing ends
// the run with nothing written.
int CreateArchive(const std::string& archive, const std::vector<std::string>& inputs, const AddOptions& options) {
  if (options.method < 0 || options.method > 5) {
    LogError("Unknown method -m%d", options.method);
    return ExitFailed;
  }
  std::string signer;
  if (options.sign.wanted() && (signer = FindSigner()).empty()) return ExitFailed;
  ArchiveJob job(archive, options);
  if (!job.gatherInputs(inputs) || !job.readComment()) return ExitFailed;
  // A failed copyModule has removed the temporary already; only the Ctrl-C registration is left to
  // drop.
  if (!job.createTemporary() || !job.copyModule()) {
    ForgetTemporaryOnInterrupt();
    return ExitFailed;
  }
  job.writeHead();
  // putInPlace runs only when every item and the end block were written.
  int code = job.addItems() && job.writeEnd() ? job.putInPlace() : ExitFailed;
  ForgetTemporaryOnInterrupt();
  // A run that skipped inputs (ExitSomeSkipped) is signed too; a failed signing alone turns the
  // result into ExitFailed.
  if (code != ExitFailed && options.sign.wanted() && !job.sign(signer)) return ExitFailed;
  return code;
}

// args[0] is the program; the first positional argument is the archive and the rest are inputs.
// The checks between options run after the loop, so the order of options on the command line does
// not matter to them.
int KazAddCommand(int argc, char** argv) {
  std::vector<std::string> args = Utf8Arguments(argc, argv);
  AddOptions options;
  std::string passwordSwitch;
  bool passwordGiven = false;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  InputExtras pending;
  for (size_t i = 1; i < args.size(); i++) {
    const std::string& a = args[i];
    // A lone "-" counts as a name, as does everything after "--".
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      positional.push_back(a);
      // --stream and --acl belong to the next input after the archive.
      if (positional.size() > 1) {
        options.extras.resize(positional.size() - 1);
        options.extras.back() = pending;
        pending = InputExtras();
      }
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "-h" || a == "--help") {
      return Usage(stdout);
    } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
      options.method = a[2] - '0';
    } else if (a.compare(0, 5, "-mppm") == 0) {
      unsigned order = 6, mb = 16;
      char tail = 0;
      // A bare -mppm keeps 6 and 16; ":8" reads one number and gives got 1; ":8:32" makes the
      // second scan read two fields and got 1; ":8x" leaves got at 2, and ":8:" or ":8:32x" at 0,
      // all refused.
      int got = a.size() == 5 ? 1 : sscanf(a.c_str() + 5, ":%u%c", &order, &tail);
      if (got == 2 && tail == ':') got = sscanf(a.c_str() + 5, ":%u:%u%c", &order, &mb, &tail) == 2 ? 1 : 0;
      if (got != 1 || order < PpmMinOrder || order > PpmMaxOrder || mb < 1 || mb > PpmMaxMemoryMb) {
        LogError("Bad PPM option %s (-mppm[:ORDER[:MB]], ORDER 2..64, MB 1..256)", a.c_str());
        return Usage(stderr);
      }
      // -mppm implies -m5, with the model fixed.
      options.method = 5;
      options.ppmOrder = order;
      options.ppmMemoryMb = mb;
    } else if (a == "-s") {
      options.solid = true;
    } else if (a == "-T" || (a.compare(0, 2, "-T") == 0 && a.size() > 2)) {
      std::string v = a.size() > 2 ? a.substr(2) : i + 1 < args.size() ? args[++i] : std::string();
      char tail = 0;
      unsigned n = 0;
      // The %c catches a trailing character, so "-T 4x" is refused; "-T4" and "-T 4" both work.
      if (sscanf(v.c_str(), "%u%c", &n, &tail) != 1 || n > MaxThreads) {
        fprintf(stderr, "kaz a: -T takes a number of threads, 0..%u (0: one per processor)\n", MaxThreads);
        return Usage(stderr);
      }
      options.threads = n;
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
      // -hp turns hidden headers on for good: a later -p changes the password but not that. The
      // last switch's text is the password; an empty one is asked for later.
      bool headers = a[1] == 'h';
      passwordSwitch = a.substr(headers ? 3 : 2);
      passwordGiven = true;
      options.encryptHeaders = options.encryptHeaders || headers;
    } else if (a == "--crypt-version" || a.compare(0, 16, "--crypt-version=") == 0) {
      // "--crypt-version=" is 16 characters; any argument longer than the bare name is taken as
      // the '=' form.
      std::string v = a.size() > 15 ? a.substr(16) : i + 1 < args.size() ? args[++i] : std::string();
      if (v != "29" && v != "36") {
        fprintf(stderr, "kaz a: --crypt-version takes 29 or 36\n");
        return Usage(stderr);
      }
      options.cryptVersion = v == "29" ? VersionCompressed : VersionProtected;
    } else if (a == "-v" || (a.compare(0, 2, "-v") == 0 && a.size() > 2)) {
      std::string v = a.size() > 2 ? a.substr(2) : i + 1 < args.size() ? args[++i] : std::string();
      if (!ParseVolumeSize(v, &options.volumeSize)) {
        fprintf(stderr, "kaz a: -v takes a volume size: bytes, or a number followed by k, m or g\n");
        return Usage(stderr);
      }
    } else if (a == "--force" || a == "-F") {
      options.force = true;
    } else if (a == "--old-naming") {
      options.oldNaming = true;
    } else if (a == "--ntfs") {
      if (!CanReadNtfsExtras()) {
        fprintf(stderr, "kaz a: --ntfs reads what NTFS keeps, which needs the Windows build of kaz;\n"
                        "--stream and --acl give an entry a stream or a security descriptor here\n");
        return Usage(stderr);
      }
      options.ntfs = true;
    } else if (a == "--stream" || a == "--acl") {
      if (i + 1 >= args.size()) {
        fprintf(stderr, "kaz a: %s needs %s\n", a.c_str(), a == "--acl" ? "a file" : "NAME=FILE");
        return Usage(stderr);
      }
      const std::string& v = args[++i];
      // --acl replaces a pending descriptor, while --stream adds to the pending streams; neither
      // takes an '=' form.
      if (a == "--acl") {
        pending.aclFile = v;
        continue;
      }
      size_t eq = v.find('=');
      InputExtras::Stream stream;
      if (eq == std::string::npos || eq + 1 == v.size() || !NormaliseStreamName(v.substr(0, eq), &stream.name)) {
        fprintf(stderr, "kaz a: --stream takes NAME=FILE; NAME holds no \\, / or control character and\n"
                        "no colon but a leading one and a closing :$DATA\n");
        return Usage(stderr);
      }
      stream.file = v.substr(eq + 1);
      pending.streams.push_back(stream);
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
    } else if (IsValueOption(a, "--icon")) {
      if (!TakeValue(args, i, "--icon", &options.iconFile)) return Usage(stderr);
    } else if (IsValueOption(a, "--version-info")) {
      if (!TakeValue(args, i, "--version-info", &options.versionInfo)) return Usage(stderr);
    } else if (a == "--admin") {
      options.admin = true;
    } else if (a == "--sign") {
      if (i + 2 >= args.size()) {
        fprintf(stderr, "kaz a: --sign needs a certificate file and a key file\n");
        return Usage(stderr);
      }
      // --sign takes the next two arguments, the certificate and then the key.
      options.sign.certificate = args[++i];
      options.sign.key = args[++i];
    } else if (IsValueOption(a, "--timestamp")) {
      if (!TakeValue(args, i, "--timestamp", &options.sign.timestampUrl)) return Usage(stderr);
    } else if (IsValueOption(a, "--mtime")) {
      std::string v;
      int64_t seconds = 0;
      if (!TakeValue(args, i, "--mtime", &v) || !ParseUtcTime(v, &seconds)) {
        fprintf(stderr, "kaz a: --mtime takes seconds since 1970 or a UTC date YYYY-MM-DD[THH:MM:SS],\n"
                        "from 1980-01-01 to 2107-12-31\n");
        return Usage(stderr);
      }
      options.fixedTime = true;
      options.entryTime = UnixToFileTime(seconds);
    } else {
      // An unknown option ends the run without the usage text.
      fprintf(stderr, "kaz a: unknown option %s (kaz a -h lists them)\n", a.c_str());
      return ExitFailed;
    }
  }
  bool branded = !options.iconFile.empty() || !options.versionInfo.empty() || options.admin;
  if ((branded || options.sign.wanted()) && options.sfxModule.empty()) {
    fprintf(stderr, "kaz a: --icon, --version-info, --admin and --sign make an installer; they need --sfx MODULE\n");
    return Usage(stderr);
  }
  if (!options.sign.timestampUrl.empty() && !options.sign.wanted()) {
    fprintf(stderr, "kaz a: --timestamp goes with --sign\n");
    return Usage(stderr);
  }
  // An archive name and at least one input are needed.
  if (positional.size() < 2) return Usage(stderr);
  // Extras given after the last input belong to nothing.
  if (!pending.streams.empty() || !pending.aclFile.empty()) {
    fprintf(stderr, "kaz a: --stream and --acl belong to a file or folder given after them\n");
    return Usage(stderr);
  }
  if (options.oldNaming && !options.volumeSize) {
    fprintf(stderr, "kaz a: --old-naming names volumes; it needs -v SIZE\n");
    return Usage(stderr);
  }

  InitLeadByteTable();
  // The password is asked for only once the command line has passed every check.
  if (passwordGiven && !TakePassword(passwordSwitch, true, &options.password)) return ExitFailed;
  ConsoleOptions console = {true};
  UseConsoleFrontEnd(console);
  // Progress is shown only when stderr is an interactive terminal.
  options.progress = TerminalIsInteractive(stderr);
  std::string archive = positional[0];
  positional.erase(positional.begin());
  int code = CreateArchive(archive, positional, options);
  ConsoleEndProgress();
  // The password is wiped once the run is over, whatever the result.
  WipePassword(&options.password);
  return code;
}
