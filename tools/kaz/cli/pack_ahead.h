// Worker threads that pack the files of a non-solid archive ahead of the
// thread that writes it: each takes the next file not yet taken, packs it
// with its own FilePacker into its own memory writer, and hands the entry
// over; the writing thread takes the entries in the archive's order. At
// most a window of entries is packed ahead of the one being written, so
// that memory holds a few packed files, not the archive.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kaz/cli/file_packer.h"

// One file to pack, and what came of it.
struct PackJob {
  std::string path;
  uint64_t size = 0;
  EntryOptions options;  // without the password: the writing thread encrypts
  // Set by the worker:
  FilePacker::Outcome outcome = FilePacker::Failed;
  std::vector<uint8_t> packed;
  uint32_t crc = 0;
  uint64_t unpacked = 0;
  std::vector<PackProblem> problems;
  bool done = false;
};

class PackAhead {
 public:
  // threads: at least 1 (one worker beside the writing thread's waiting).
  PackAhead(const PackSettings& settings, std::vector<PackJob>* jobs, unsigned threads);
  ~PackAhead();  // stops the workers (after the file each is packing)
  PackAhead(const PackAhead&) = delete;
  PackAhead& operator=(const PackAhead&) = delete;

  // Waits until jobs[i] is packed; the jobs before it must have been taken.
  PackJob& take(size_t i);
  // Frees jobs[i]'s packed bytes and lets the workers go further ahead.
  void release(size_t i);

 private:
  void work();

  const PackSettings settings_;
  std::vector<PackJob>& jobs_;
  size_t window_;
  std::mutex lock_;
  std::condition_variable changed_;
  size_t next_ = 0;      // the next job a worker takes
  size_t released_ = 0;  // jobs released by the writing thread
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The number of threads -T 0 stands for: the machine's processors.
unsigned DefaultThreads();
