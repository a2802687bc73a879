// Streams one file into the entry being written, in the blocks of the
// filter that ChooseFilter picks: the file's first FilterSampleSize bytes
// are held back until the choice is made, then every filtered block is
// gathered and passed on whole (each with its own record), everything else
// as it comes. At most one block (240 KiB) and the sample are held at a
// time, whatever the file's size.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "kaz/filter/filter_choice.h"

class ArchiveWriter;

namespace kazlz {

class FilteredFeeder {
 public:
  // fileSize: the size the file had when listed (the plan's ranges are
  // cut to what really arrives). enabled false: everything goes through
  // unfiltered.
  FilteredFeeder(ArchiveWriter& writer, uint64_t fileSize, bool enabled);
  void feed(const uint8_t* data, size_t size);
  // Passes on what is held back; call once after the last feed.
  void finish();
  // The plan in force (type 0 until the sample is complete, or when none).
  const FilterPlan& plan() const { return plan_; }

 private:
  void choose();
  void route(const uint8_t* data, size_t size);
  void passBlock();

  ArchiveWriter& writer_;
  uint64_t fileSize_;
  bool choosing_;              // the sample is still being gathered
  std::vector<uint8_t> held_;  // the sample, then the block being gathered
  FilterPlan plan_;
  uint64_t offset_ = 0;        // file offset of the next byte routed
};

}  // namespace kazlz
