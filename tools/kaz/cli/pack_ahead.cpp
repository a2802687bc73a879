/*
 * Runs worker threads that pack jobs in index order under one mutex and one condition variable. A
 * worker claims next_ only while it stays within window_ of released_. The writing thread calls
 * take(i) and then release(i) for i = 0, 1, 2 and so on, and each release advances released_ and
 * wakes the workers. Every state change notifies all waiters, because workers and the writer wait
 * on the same condition.
 */
#include "kaz/cli/pack_ahead.h"

namespace {

// Entries packed ahead per thread: enough that a thread never waits for
// the writer while another packs a large file.
const size_t AheadPerThread = 4;

}  // namespace

PackAhead::PackAhead(const PackSettings& settings, std::vector<PackJob>* jobs, unsigned threads)
    : settings_(settings), jobs_(*jobs), window_(AheadPerThread * (threads ? threads : 1)) {
  for (unsigned t = 0; t < (threads ? threads : 1); t++) threads_.emplace_back(&PackAhead::work, this);
}

PackAhead::~PackAhead() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // stopping_ is set under the lock so that a worker between its check and its wait cannot miss
    // the wakeup.
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

PackJob& PackAhead::take(size_t i) {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [&] { return jobs_[i].done; });
  return jobs_[i];
}

void PackAhead::release(size_t i) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Swapping with an empty vector frees the capacity, which clear() would keep.
    std::vector<uint8_t>().swap(jobs_[i].packed);
    // released_ is set rather than incremented, which assumes release is called in index order.
    released_ = i + 1;
  }
  changed_.notify_all();
}

void PackAhead::work() {
  FilePacker packer(settings_);
  // The entry is packed into memory; the writing thread copies it out.
  ArchiveWriter writer;
  for (;;) {
    size_t i;
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [&] { return stopping_ || (next_ < jobs_.size() && next_ < released_ + window_); });
      // The stop is checked only here, so a worker finishes the file it is packing before it
      // returns, and unclaimed jobs stay unpacked.
      if (stopping_) return;
      i = next_++;
    }
    PackJob& job = jobs_[i];
    writer.clearMemory();
    std::vector<PackProblem> problems;
    FilePacker::Outcome outcome =
        packer.write(writer, job.path, job.size, job.options, job.size, nullptr, &problems, PackProgress());
    std::vector<uint8_t> packed;
    // The packed bytes are copied out of the worker's writer, which is cleared for the next job.
    if (outcome == FilePacker::Written)
      packed.assign(writer.lastEntryData(), writer.lastEntryData() + writer.lastEntryPacked());
    {
      std::lock_guard<std::mutex> hold(lock_);
      job.outcome = outcome;
      job.problems.swap(problems);
      job.packed.swap(packed);
      // Results are published under the lock with done set last, so take() never returns a
      // half-filled job.
      job.crc = writer.entryRunningCrc();
      job.unpacked = writer.lastEntryUnpacked();
      job.done = true;
    }
    changed_.notify_all();
  }
}

unsigned DefaultThreads() {
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}
