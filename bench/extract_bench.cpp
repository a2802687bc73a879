// Extraction of stored entries against copying the same tree with cp -r and
// unpacking it with tar -x, in the same run and on the same disk (ours is
// the Linux installer module with the archive appended, run with -s): one file
// of 1 GiB, and 100 000 files of 1 KiB. Best of three runs each, taken in
// turns; caches are left as they are, so all three read warm sources.
//
//   RESULT extract_stored_big ours=<MB/s> peer=<MB/s of cp> ratio=<ours/cp>
//   RESULT extract_stored_small ours=<files/s> peer=<files/s of cp> ratio=<ours/cp>
//   RESULT extract_stored_big_vs_tar ..., RESULT extract_stored_small_vs_tar ...
//
// The work folder is extract_bench.tmp in the current folder (or
// $KAZ_BENCH_DIR); it needs about 4.5 GB and is removed at the end.
// KAZ_BENCH_BIG_MB and KAZ_BENCH_SMALL_FILES make the runs smaller.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_util.h"
#include "kaz/writer/archive_writer.h"
#include "support/code_pages.h"

namespace fs = std::filesystem;

namespace {

long EnvNumber(const char* name, long fallback) {
  const char* v = getenv(name);
  return v && *v ? atol(v) : fallback;
}

void Fill(std::vector<uint8_t>& buffer, uint64_t& state) {
  for (size_t i = 0; i + 8 <= buffer.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    for (int k = 0; k < 8; k++) buffer[i + k] = (uint8_t)(state >> (8 * k));
  }
}

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

// The tree below `root` as a stored archive; names relative to root.
bool MakeArchive(const fs::path& root, const fs::path& archive) {
  ArchiveWriter w;
  if (!w.createFile(archive.string())) return false;
  w.writeSignature();
  w.writeArchiveHeader();
  std::vector<fs::path> items;
  for (auto& e : fs::recursive_directory_iterator(root)) items.push_back(e.path());
  std::sort(items.begin(), items.end());
  std::vector<uint8_t> buffer(1 << 20);
  for (const fs::path& p : items) {
    EntryOptions e;
    e.name = fs::relative(p, root).generic_string();
    e.dosTime = (41u << 25) | (3u << 21) | (4u << 16);
    if (fs::is_directory(p)) {
      e.folder = true;
      w.beginEntry(e);
      w.endEntry();
      continue;
    }
    e.method = 0x30;
    e.largeSizes = fs::file_size(p) >= 0xFFFFFFFFull;
    FILE* in = fopen(p.c_str(), "rb");
    if (!in) return false;
    w.beginEntry(e);
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), in)) > 0) w.feed(buffer.data(), n);
    fclose(in);
    w.endEntry();
  }
  w.addEnd();
  return w.finish();
}

void Remove(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

bool Run(const std::string& command) { return system(command.c_str()) == 0; }

typedef std::function<bool()> Work;

// Best times of `rounds` runs of each contender, the contenders taking
// turns so that a passing load on the machine hits them alike. Each run
// writes into a fresh `out` (removed before it, untimed).
std::vector<double> BestTimes(const fs::path& out, const std::vector<Work>& contenders, int rounds) {
  std::vector<double> best(contenders.size(), 1e30);
  for (int round = 0; round < rounds; round++) {
    // Each round starts with another contender, so that none always runs
    // first after the writeback of the setup or of the round before.
    for (size_t k = 0; k < contenders.size(); k++) {
      size_t c = (k + (size_t)round) % contenders.size();
      Remove(out);
      Run("sync");
      double start = bench::WallSeconds();
      if (!contenders[c]()) {
        fprintf(stderr, "extract_bench: a run failed (%s)\n", out.c_str());
        exit(1);
      }
      double took = bench::WallSeconds() - start;
      if (took < best[c]) best[c] = took;
    }
  }
  Remove(out);
  return best;
}

// Ours is the product itself: an installer (the Linux module with the
// archive behind it) run silently in the output folder, started as a
// process like the peers.
bool Ours(const fs::path& installer, const fs::path& out) {
  fs::create_directories(out);
  return Run("cd '" + out.string() + "' && '" + installer.string() + "' -s </dev/null >/dev/null 2>&1");
}

// The module beside the benchmark's folder (build/<flavour>/kazsfx), or $KAZ_SFX.
fs::path ModulePath() {
  const char* env = getenv("KAZ_SFX");
  if (env && *env) return env;
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "kazsfx";
}

// module + archive, as kaz a --sfx writes it.
bool MakeInstaller(const fs::path& archive, const fs::path& installer) {
  fs::path module = ModulePath();
  if (!fs::exists(module)) {
    fprintf(stderr, "extract_bench: the module %s is needed (build the native flavour)\n", module.c_str());
    return false;
  }
  return Run("cat '" + module.string() + "' '" + archive.string() + "' >'" + installer.string() + "' && chmod +x '" +
             installer.string() + "'");
}

void Report(const char* name, double ours, double peer) {
  printf("RESULT %s ours=%.1f peer=%.1f ratio=%.3f\n", name, ours, peer, ours / peer);
  fflush(stdout);
}

}  // namespace

int main() {
  InitLeadByteTable();
  const char* dirEnv = getenv("KAZ_BENCH_DIR");
  fs::path work = fs::absolute(dirEnv && *dirEnv ? fs::path(dirEnv) : fs::path("extract_bench.tmp"));
  Remove(work);
  fs::create_directories(work);
  const long bigMb = EnvNumber("KAZ_BENCH_BIG_MB", 1024);
  const long smallFiles = EnvNumber("KAZ_BENCH_SMALL_FILES", 100000);

  // Sources.
  fs::path bigSrc = work / "big-src", smallSrc = work / "small-src";
  fs::create_directories(bigSrc);
  {
    std::vector<uint8_t> chunk(1 << 20);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    FILE* f = fopen((bigSrc / "big.bin").c_str(), "wb");
    if (!f) return 1;
    for (long i = 0; i < bigMb; i++) {
      Fill(chunk, state);
      fwrite(chunk.data(), 1, chunk.size(), f);
    }
    fclose(f);
  }
  {
    std::vector<uint8_t> data(1024);
    uint64_t state = 12345;
    for (long i = 0; i < smallFiles; i++) {
      fs::path folder = smallSrc / ("d" + std::to_string(i / 1000));
      if (i % 1000 == 0) fs::create_directories(folder);
      Fill(data, state);
      if (!WriteFile(folder / ("f" + std::to_string(i) + ".bin"), data)) return 1;
    }
  }

  // The same trees as stored archives and as tar files.
  fs::path bigKaz = work / "big.kaz", smallKaz = work / "small.kaz";
  if (!MakeArchive(bigSrc, bigKaz) || !MakeArchive(smallSrc, smallKaz)) {
    fprintf(stderr, "extract_bench: cannot make the archives\n");
    return 1;
  }
  fs::path bigSetup = work / "big-setup", smallSetup = work / "small-setup";
  if (!MakeInstaller(bigKaz, bigSetup) || !MakeInstaller(smallKaz, smallSetup)) return 1;
  fs::remove(bigKaz);
  fs::remove(smallKaz);
  fs::path bigTar = work / "big.tar", smallTar = work / "small.tar";
  if (!Run("tar -cf '" + bigTar.string() + "' -C '" + bigSrc.string() + "' .") ||
      !Run("tar -cf '" + smallTar.string() + "' -C '" + smallSrc.string() + "' .")) {
    fprintf(stderr, "extract_bench: tar is needed\n");
    return 1;
  }

  fs::path out = work / "out";
  auto ours = [&](const fs::path& archive) -> Work { return [&, archive] { return Ours(archive, out); }; };
  auto cp = [&](const fs::path& src) -> Work {
    return [&, src] { return Run("cp -r '" + src.string() + "' '" + out.string() + "'"); };
  };
  auto tar = [&](const fs::path& archive) -> Work {
    return [&, archive] {
      fs::create_directories(out);
      return Run("tar -xf '" + archive.string() + "' -C '" + out.string() + "'");
    };
  };

  const double bigMbytes = (double)bigMb * 1048576.0 / 1e6;
  std::vector<double> big = BestTimes(out, {ours(bigSetup), cp(bigSrc), tar(bigTar)}, 3);
  Report("extract_stored_big", bigMbytes / big[0], bigMbytes / big[1]);
  Report("extract_stored_big_vs_tar", bigMbytes / big[0], bigMbytes / big[2]);

  std::vector<double> small = BestTimes(out, {ours(smallSetup), cp(smallSrc), tar(smallTar)}, 3);
  Report("extract_stored_small", smallFiles / small[0], smallFiles / small[1]);
  Report("extract_stored_small_vs_tar", smallFiles / small[0], smallFiles / small[2]);
  printf("(MB/s are 10^6 bytes per second of output; files/s count the 1 KiB files)\n");

  Remove(work);
  return 0;
}
