/*
 * Passes one file's bytes to ArchiveWriter. The first FilterSampleSize bytes are held until
 * ChooseFilter sets the plan. After that, bytes are routed by file offset: those outside the
 * plan's start to end range go straight to feed, and those inside are gathered into blockSize
 * blocks for feedFiltered. finish flushes a short sample or a partial block.
 */
#include "kaz/writer/filter_stream.h"

#include "kaz/writer/archive_writer.h"

namespace kazlz {

enum : size_t { FilterMinBlock = 64 };

FilteredFeeder::FilteredFeeder(ArchiveWriter& writer, uint64_t fileSize, bool enabled)
    : writer_(writer), fileSize_(fileSize), choosing_(enabled && fileSize >= FilterMinFileSize) {}

void FilteredFeeder::feed(const uint8_t* data, size_t size) {
  if (!choosing_) {
    route(data, size);
    return;
  }
  size_t take = FilterSampleSize - held_.size();
  if (take > size) take = size;
  held_.insert(held_.end(), data, data + take);
  if (held_.size() < FilterSampleSize) return;
  choose();
  route(data + take, size - take);
}

void FilteredFeeder::finish() {
  // A file shorter than the sample is judged on whatever arrived.
  if (choosing_) choose();
  if (!held_.empty()) passBlock();
}

void FilteredFeeder::choose() {
  choosing_ = false;
  std::vector<uint8_t> sample;
  sample.swap(held_);
  plan_ = ChooseFilter(sample.data(), sample.size(), fileSize_);
  route(sample.data(), sample.size());
}

void FilteredFeeder::route(const uint8_t* data, size_t size) {
  while (size > 0) {
    size_t n;
    if (!plan_.setting.type || offset_ < plan_.start || offset_ >= plan_.end) {
      // Up to where the filtered part starts, or all of the rest.
      uint64_t until = plan_.setting.type && offset_ < plan_.start ? plan_.start : ~0ull;
      // For example, with offset 100, start 4096 and size 8192, 3996 bytes go unfiltered and the
      // loop continues in the filtered branch.
      n = until - offset_ < size ? (size_t)(until - offset_) : size;
      writer_.feed(data, n);
    } else {
      uint64_t until = plan_.end - offset_;
      size_t room = plan_.blockSize - held_.size();
      n = size < room ? size : room;
      if (until < n) n = (size_t)until;
      held_.insert(held_.end(), data, data + n);
      // A block is closed when it is full or reaches plan end, so no block spans the range's end.
      if (held_.size() == plan_.blockSize || offset_ + n == plan_.end) passBlock();
    }
    data += n;
    size -= n;
    offset_ += n;
  }
}

void FilteredFeeder::passBlock() {
  // A few bytes at the end are not worth the record.
  bool filter = plan_.setting.type && held_.size() >= FilterMinBlock &&
                (!plan_.eachBlock || LooksLikeX86Block(held_.data(), held_.size()));
  if (filter)
    writer_.feedFiltered(plan_.setting, held_.data(), held_.size());
  else
    writer_.feed(held_.data(), held_.size());
  held_.clear();
}

}  // namespace kazlz
