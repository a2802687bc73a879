// Every fuzz target's seeds and every input a fuzz campaign found a fault
// with (tests/data/fuzz-regressions/<target>/), replayed through the
// target's own entry point: under the sanitizers of the asan flavour a
// fault that comes back fails here, not only in the next campaign.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define REPLAY(name) extern "C" int FuzzReplay_##name(const uint8_t* data, size_t size);
REPLAY(archive_headers)
REPLAY(extract_archive)
REPLAY(volumes)
REPLAY(lz_decoder)
REPLAY(filter_vm)
REPLAY(ppm_model)
REPLAY(decrypt)
REPLAY(install_script)
#undef REPLAY

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  int (*entry)(const uint8_t*, size_t);
};

const Target Targets[] = {
    {"archive_headers", FuzzReplay_archive_headers}, {"extract_archive", FuzzReplay_extract_archive},
    {"volumes", FuzzReplay_volumes},                 {"lz_decoder", FuzzReplay_lz_decoder},
    {"filter_vm", FuzzReplay_filter_vm},             {"ppm_model", FuzzReplay_ppm_model},
    {"decrypt", FuzzReplay_decrypt},                 {"install_script", FuzzReplay_install_script},
};

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FuzzReplay, SeedsAndFoundInputsRunThroughEveryTarget) {
  const fs::path root = KAZ_SOURCE_DIR;
  for (const Target& t : Targets) {
    SCOPED_TRACE(t.name);
    std::vector<fs::path> seeds = FilesIn(root / "fuzz" / "corpus" / t.name);
    // A target without seeds would be a path gone wrong, not a pass.
    EXPECT_FALSE(seeds.empty());
    std::vector<fs::path> files = FilesIn(root / "tests" / "data" / "fuzz-regressions" / t.name);
    files.insert(files.end(), seeds.begin(), seeds.end());
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      std::ifstream in(file, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(t.entry(bytes.data(), bytes.size()), 0);
    }
  }
}

}  // namespace
