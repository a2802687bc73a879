// Filter records (main symbol 257 in LZ blocks, escape 3 in PPM blocks) and
// the filtered flush that applies their runs to the window on the way out.
//
// Everything lives in one FilterState allocated by the first record of the
// decoder's life, so an archive without filters pays nothing, and the LZ
// loops never look at filters: only flushWindow() asks whether runs wait.
// A record that cannot be read or is refused stops decoding of the entry;
// the caller's size and CRC checks then report it.
#include <new>
#include <string.h>

#include "decode/filter_vm.h"
#include "decode/lz_state.h"
#include "format/filter_record.h"
#include "support/memory.h"

namespace {

enum : uint32_t {
  // Fixed tables instead of growing arrays: streams from a sane archiver
  // use a handful of definitions and a few pending runs; more is refused
  // as damaged data.
  MaxFilterDefs = 1024,
  MaxPendingRuns = 8192,
  RecordFixedGlobal = VmFixedGlobalSize,
};

struct FilterDef {
  VmProgram program;
  uint32_t useCount;
};

struct FilterRun {
  uint32_t windowStart;
  uint32_t blockSize;
  bool deferred;
  uint32_t initRegs[FilterRegisters];
  const FilterDef* def;  // not owned: definitions outlive their runs
  uint32_t globalSize;   // bytes of globalData (64 + stored user data)
  uint8_t globalData[1];  // allocated with the run
};

}  // namespace

struct FilterState {
  FilterVM vm;
  BitReader body;       // a copy of the record's body (first 32 KiB)
  int32_t bodySize;     // bytes of the body kept in body.buffer
  int32_t bodyDirty;    // bytes of body.buffer that may be nonzero
  size_t programMemory;  // footprint() of every defined program
  FilterDef* defs[MaxFilterDefs];
  uint32_t lengths[MaxFilterDefs];  // block length last used per number
  uint32_t defCount;
  uint32_t lastFilter;
  FilterRun* runs[MaxPendingRuns];  // in record order; null once applied
  uint32_t runCount;
  uint32_t liveRuns;
  uint8_t code[FilterMaxCodeSize];
};

namespace {

void DeleteRun(FilterRun* run) { Release(run); }

void DeleteDef(FilterDef* def) {
  if (!def) return;
  def->~FilterDef();
  Release(def);
}

void ClearFilters(FilterState& fs) {
  for (uint32_t i = 0; i < fs.runCount; ++i) DeleteRun(fs.runs[i]);
  for (uint32_t i = 0; i < fs.defCount; ++i) DeleteDef(fs.defs[i]);
  fs.runCount = fs.liveRuns = 0;
  fs.defCount = 0;
  fs.lastFilter = 0;
  fs.programMemory = 0;
}

// The filter state, the machine and the body reader; false (and the memory
// flag set) when any of them cannot be had.
FilterState* EnsureFilters(LzDecoderState& st) {
  if (!st.filters) {
    void* block = Allocate(sizeof(FilterState));
    if (!block) {
      st.memoryFailed = true;
      return nullptr;
    }
    memset(block, 0, sizeof(FilterState));
    st.filters = new (block) FilterState;
  }
  FilterState& fs = *st.filters;
  if (!fs.vm.create() || (!fs.body.buffer && !fs.body.create())) {
    st.memoryFailed = true;
    return nullptr;
  }
  return &fs;
}

// Stores a body byte; bytes past 32 KiB are consumed but never parsed.
void PutBodyByte(FilterState& fs, uint32_t index, uint32_t value) {
  if (index < (uint32_t)BitReaderBufferSize) fs.body.buffer[index] = (uint8_t)value;
}

// Fields that reach past the body read zeros, not the previous record.
void StartBody(FilterState& fs, uint32_t length) {
  int32_t used = length < (uint32_t)BitReaderBufferSize ? (int32_t)length : BitReaderBufferSize;
  if (fs.bodyDirty > used) memset(fs.body.buffer + used, 0, (size_t)(fs.bodyDirty - used));
  fs.bodyDirty = used;
  fs.bodySize = used;
  fs.body.reset();
}

// Whether `bytes` more bytes of the body lie ahead of the reader. Code and
// user data must: read past the body they would be zeros that no archiver
// wrote, and a record of a few bytes could declare 64 KiB of them.
bool BodyHolds(const FilterState& fs, uint32_t bytes) {
  int64_t bitsLeft = (int64_t)fs.bodySize * 8 - ((int64_t)fs.body.bytePos * 8 + fs.body.bitPos);
  return (int64_t)bytes * 8 <= bitsLeft;
}

uint32_t ReadByte(BitReader& in) { return in.readBits(8); }

bool AddFilter(LzDecoderState& st, FilterState& fs, uint32_t flags) {
  BitReader& in = fs.body;
  uint32_t decodePos = st.decodePos & WindowMask;

  uint32_t number = fs.lastFilter;
  if (flags & FilterHasNumber) {
    uint32_t n = FilterVM::readNumber(in);
    if (n == FilterNumberReset) {
      ClearFilters(fs);
      number = 0;
    } else {
      number = n - 1;
    }
  }
  if (number > fs.defCount) return false;
  fs.lastFilter = number;
  bool isNew = number == fs.defCount;
  if (isNew) {
    if (fs.defCount == MaxFilterDefs) return false;
    void* block = Allocate(sizeof(FilterDef));
    if (!block) {
      st.memoryFailed = true;
      return false;
    }
    FilterDef* def = new (block) FilterDef;
    def->useCount = 0;
    fs.defs[fs.defCount] = def;
    fs.lengths[fs.defCount] = 0;
    ++fs.defCount;
  } else {
    ++fs.defs[number]->useCount;
  }
  FilterDef& def = *fs.defs[number];

  uint32_t offset = FilterVM::readNumber(in);
  if (flags & FilterFarOffset) offset += FilterFarOffsetBonus;
  uint32_t windowStart = (decodePos + offset) & WindowMask;
  uint32_t blockSize = (flags & FilterHasLength) ? FilterVM::readNumber(in) : fs.lengths[number];
  // A run whose block lies beyond what has been written out but reaches into
  // the next pass of the window waits for the flush after the next one.
  bool deferred = st.flushedPos != decodePos && offset >= ((st.flushedPos - decodePos) & WindowMask);
  fs.lengths[number] = blockSize;
  // A block longer than the window keeps unflushed could never complete:
  // it would hold back the window until decoding overwrote it.
  if (blockSize > FlushThreshold) return false;

  uint32_t initRegs[FilterRegisters] = {0, 0, 0, VmGlobalAddr, blockSize, def.useCount, 0};
  if (flags & FilterHasRegisters) {
    uint32_t mask = in.readBits(FilterRegisters);
    for (uint32_t r = 0; r < FilterRegisters; ++r)
      if (mask & (1u << r)) initRegs[r] = FilterVM::readNumber(in);
  }

  if (isNew) {
    uint32_t size = FilterVM::readNumber(in);
    if (size == 0 || size > FilterMaxCodeSize || !BodyHolds(fs, size)) return false;
    for (uint32_t i = 0; i < size; ++i) fs.code[i] = (uint8_t)ReadByte(in);
    if (!fs.vm.parseProgram(fs.code, size, def.program)) {
      st.memoryFailed = true;
      return false;
    }
    // Past the bound the definition stays, empty: its runs output nothing.
    if (fs.programMemory + def.program.footprint() > VmProgramMemoryLimit) {
      def.program.release();
      return false;
    }
    fs.programMemory += def.program.footprint();
  }

  uint32_t userSize = 0;
  if (flags & FilterHasUserData) {
    userSize = FilterVM::readNumber(in);
    if (userSize > FilterMaxUserData || !BodyHolds(fs, userSize)) return false;
  }
  // The machine takes at most VmGlobalSize bytes of global area: user data
  // beyond that is read past, not kept.
  uint32_t kept = userSize < VmGlobalSize - RecordFixedGlobal ? userSize : VmGlobalSize - RecordFixedGlobal;
  if (fs.runCount == MaxPendingRuns && fs.liveRuns == MaxPendingRuns) return false;
  FilterRun* run = (FilterRun*)Allocate(sizeof(FilterRun) + RecordFixedGlobal + kept);
  if (!run) {
    st.memoryFailed = true;
    return false;
  }
  run->windowStart = windowStart;
  run->blockSize = blockSize;
  run->deferred = deferred;
  memcpy(run->initRegs, initRegs, sizeof initRegs);
  run->def = &def;
  run->globalSize = RecordFixedGlobal + kept;
  uint8_t* g = run->globalData;
  memset(g, 0, RecordFixedGlobal);
  for (uint32_t r = 0; r < FilterRegisters; ++r) VmStore32(g + 4 * r, initRegs[r]);
  VmStore32(g + VmGlobalBlockSize, blockSize);
  VmStore32(g + VmGlobalUseCount, def.useCount);
  for (uint32_t i = 0; i < kept; ++i) g[RecordFixedGlobal + i] = (uint8_t)ReadByte(in);

  // Applied runs leave holes: close them so the order of the rest stays.
  uint32_t live = 0;
  for (uint32_t i = 0; i < fs.runCount; ++i)
    if (fs.runs[i]) fs.runs[live++] = fs.runs[i];
  fs.runCount = live;
  fs.runs[fs.runCount++] = run;
  ++fs.liveRuns;
  return true;
}

// Runs `run` over the block already in machine memory at 0, on what is
// left of the entry's allowance. A failed run (its budget or the allowance
// spent) still leaves an output; the machine disables the program for later
// runs, so once the allowance is gone every program it meets only returns.
// Recognised programs run natively and cost nothing of it.
void ApplyRun(LzDecoderState& st, FilterState& fs, FilterRun& run, VmOutput& out) {
  run.initRegs[6] = (uint32_t)st.writtenSize;
  uint64_t pos = (uint64_t)st.writtenSize;
  VmStore32(run.globalData + VmGlobalFilePos, (uint32_t)pos);
  VmStore32(run.globalData + VmGlobalFilePos + 4, (uint32_t)(pos >> 32));
  VmProgram& program = const_cast<VmProgram&>(run.def->program);
  bool native = program.standardType() != 0;
  uint32_t budget = native || st.filterAllowance >= VmBudget ? VmBudget : (uint32_t)st.filterAllowance;
  fs.vm.run(program, run.initRegs, run.globalData, run.globalSize, out, budget);
  if (!native) st.filterAllowance -= fs.vm.executed < st.filterAllowance ? fs.vm.executed : st.filterAllowance;
}

void DropRun(FilterState& fs, uint32_t i) {
  DeleteRun(fs.runs[i]);
  fs.runs[i] = nullptr;
  --fs.liveRuns;
}

}  // namespace

void StartFilterAllowance(LzDecoderState& st) { st.filterAllowance = VmEntryAllowance; }

void CreditFilterAllowance(LzDecoderState& st, uint32_t bytes) {
  st.filterAllowance += (uint64_t)VmAllowancePerByte * bytes;
}

bool ReadFilterRecordLz(LzDecoderState& st) {
  FilterState* fs = EnsureFilters(st);
  if (!fs) return false;
  uint32_t flags = st.readBits(8);
  uint32_t length = (flags & FilterBodySizeMask) + 1;
  if (length == FilterSizeInByte)
    length = st.readBits(8) + FilterSizeInByte;
  else if (length == FilterSizeInWord)
    length = st.readBits(16);
  StartBody(*fs, length);
  for (uint32_t i = 0; i < length; ++i) {
    if (st.bytePos() >= st.inputEnd - 1 && !st.refillInput() && i + 1 < length) return false;
    PutBodyByte(*fs, i, st.readBits(8));
  }
  return AddFilter(st, *fs, flags);
}

bool ReadFilterRecordPpm(LzDecoderState& st) {
  FilterState* fs = EnsureFilters(st);
  if (!fs) return false;
  int32_t flags = DecodePpmByte(st);
  if (flags < 0) return false;
  uint32_t length = ((uint32_t)flags & FilterBodySizeMask) + 1;
  if (length == FilterSizeInByte) {
    int32_t b = DecodePpmByte(st);
    if (b < 0) return false;
    length = (uint32_t)b + FilterSizeInByte;
  } else if (length == FilterSizeInWord) {
    int32_t hi = DecodePpmByte(st);
    int32_t lo = hi < 0 ? -1 : DecodePpmByte(st);
    if (lo < 0) return false;
    length = (uint32_t)hi << 8 | (uint32_t)lo;
  }
  StartBody(*fs, length);
  for (uint32_t i = 0; i < length; ++i) {
    int32_t b = DecodePpmByte(st);
    if (b < 0) return false;
    PutBodyByte(*fs, i, (uint32_t)b);
  }
  return AddFilter(st, *fs, (uint32_t)flags);
}

// Called at the start of every non-solid entry. The machine's memory stays.
void ResetFilters(LzDecoderState& st) {
  if (st.filters) ClearFilters(*st.filters);
}

bool HasPendingFilterRuns(const LzDecoderState& st) { return st.filters && st.filters->liveRuns > 0; }

// Writes what was decoded since flushedPos, each complete block through its
// filter. An incomplete block stops the flush: flushedPos is left at its
// start and `unflushed` counts from there.
void FlushFilteredWindow(LzDecoderState& st) {
  FilterState& fs = *st.filters;
  uint32_t decodePos = st.decodePos & WindowMask;
  uint32_t wr = st.flushedPos;
  uint32_t avail = st.unflushed;
  for (uint32_t i = 0; i < fs.runCount; ++i) {
    FilterRun* run = fs.runs[i];
    if (!run) continue;
    if (run->deferred) {
      run->deferred = false;
      continue;
    }
    uint32_t start = run->windowStart;
    uint32_t skip = (start - wr) & WindowMask;
    if (skip >= avail) continue;
    CreditFilterAllowance(st, skip);
    st.writeRange(wr, skip);
    wr = start;
    avail -= skip;
    uint32_t size = run->blockSize;
    if (size > avail) {
      for (uint32_t j = i; j < fs.runCount; ++j)
        if (fs.runs[j]) fs.runs[j]->deferred = false;
      st.flushedPos = wr;
      st.unflushed = avail;
      return;
    }
    CreditFilterAllowance(st, size);
    // A block that wraps the window end meets itself at WindowSize - start.
    uint32_t first = size < WindowSize - start ? size : WindowSize - start;
    fs.vm.loadMemory(0, st.window + start, first);
    if (size > first) fs.vm.loadMemory(first, st.window, size - first);
    VmOutput out;
    ApplyRun(st, fs, *run, out);
    DropRun(fs, i);
    // Runs on the same block whose input is this one's output filter it
    // further before anything is written.
    while (i + 1 < fs.runCount && fs.runs[i + 1] && fs.runs[i + 1]->windowStart == start &&
           fs.runs[i + 1]->blockSize == out.size && !fs.runs[i + 1]->deferred) {
      ++i;
      fs.vm.loadMemory(0, out.data, out.size);
      ApplyRun(st, fs, *fs.runs[i], out);
      DropRun(fs, i);
    }
    st.writeLimited(out.data, out.size);
    wr = (start + size) & WindowMask;
    avail -= size;
  }
  CreditFilterAllowance(st, avail);
  st.writeRange(wr, avail);
  st.flushedPos = decodePos;
  st.unflushed = 0;
}

// Frees definitions, runs and the machine's memory when the decoder goes.
void ReleaseFilters(LzDecoderState& st) {
  if (!st.filters) return;
  ClearFilters(*st.filters);
  st.filters->~FilterState();
  Release(st.filters);
  st.filters = nullptr;
}
