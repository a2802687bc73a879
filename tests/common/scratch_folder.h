// A fresh folder per test for files the test makes, removed afterwards.
// Death tests re-run the test in a child process; the child finds the same
// folder (the root is passed on in the environment), so the parent can look
// at what the child left behind.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class ScratchFolder {
 public:
  ScratchFolder() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
    for (char& c : leaf)
      if (c == '/') c = '_';
    path_ = Root() / leaf;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    // Read-only files left by a test must not keep the folder alive.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  static void Write(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::string& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec);
  }

 private:
  std::filesystem::path path_;

  static std::filesystem::path Root() {
    static std::filesystem::path root = [] {
      if (const char* inherited = std::getenv("KAZ_SCRATCH_ROOT")) return std::filesystem::path(inherited);
      auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
      std::filesystem::path made = std::filesystem::temp_directory_path() /
                                   ("kaz-scratch-" + std::to_string((unsigned long long)stamp));
      std::filesystem::create_directories(made);
      static std::string assignment = "KAZ_SCRATCH_ROOT=" + made.string();
#ifdef _WIN32
      _putenv(assignment.c_str());
#else
      putenv(&assignment[0]);
#endif
      // Only the process that made the root removes it.
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(std::getenv("KAZ_SCRATCH_ROOT")), ec);
      });
      return made;
    }();
    return root;
  }
};
