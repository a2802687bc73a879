// The filter records kaz puts into an entry's LZ stream: the bytes after
// main symbol 257 that attach a standard routine to the next block of
// output. The installer keeps defined filters by number for the whole
// stream (across the entries of a solid run), so each routine's bytecode
// goes out once and later blocks name it by number, with the block length
// left out when it repeats.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "kaz/filter/filter_transforms.h"

namespace kazlz {

class FilterRecordWriter {
 public:
  FilterRecordWriter() { reset(); }
  // The decoder has dropped every filter: a stream starts that does not
  // continue the one before (a non-solid entry).
  void reset();
  // The record that runs setting's routine over the `blockSize` bytes that
  // start `offset` bytes after the position the record is read at; defines
  // the routine's filter the first time it is named in the stream.
  std::vector<uint8_t> record(const FilterSetting& setting, uint32_t blockSize, uint32_t offset);

 private:
  enum : uint32_t { TypeSlots = 8 };   // standard types 1..7
  uint32_t numberOf_[TypeSlots];       // filter number + 1 per type; 0: not defined
  std::vector<uint32_t> lengths_;      // block length last used per number, as the decoder keeps it
  uint32_t lastNumber_ = 0;            // the number a record without one refers to
};

// Whole files of x86 code up to this size go behind one record (the call
// routine refuses larger blocks): the PPM coder's trials at -m5 and its
// record at an entry's start take this form.
enum : uint32_t { X86FilterMaxSize = 0x3C000, X86FilterMinSize = 64 };

// A record that starts the stream's filters afresh: number 0 discards every
// filter and defines filter 0 as the call/jump routine over the `blockSize`
// bytes that start at the record. For streams coded on their own (trials,
// tests); a writer that keeps filters across entries uses FilterRecordWriter.
std::vector<uint8_t> X86FilterRecord(uint32_t blockSize);

// The variable-length number of filter records, shortest form, into any
// bit writer with put(value, count) for counts up to 16.
template <typename Writer>
void PutFilterNumber(Writer& b, uint32_t v) {
  if (v < 16) {
    b.put(0, 2);
    b.put(v, 4);
  } else if (v < 256) {
    b.put(1, 2);
    b.put(v, 8);
  } else if (v < 0x10000) {
    b.put(2, 2);
    b.put(v, 16);
  } else {
    b.put(3, 2);
    b.put(v >> 16, 16);
    b.put(v & 0xFFFF, 16);
  }
}

}  // namespace kazlz
