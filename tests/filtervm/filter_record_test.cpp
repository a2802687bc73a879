// Filter records in LZ streams, end to end through the decoder: hand-built
// streams whose blocks were transformed by the archiver's forward filters,
// so the decoder's output must be the original bytes.
#include <gtest/gtest.h>

#include <random>

#include "decode/decode_harness.h"
#include "decode/filter_vm.h"
#include "decode/lz_state.h"
#include "decode/stream_builder.h"
#include "filtervm/vm_asm.h"
#include "kaz/filter/filter_records.h"
#include "kaz/filter/filter_programs.h"
#include "kaz/filter/filter_transforms.h"

// The stream builder lives with the decoder tests; this program compiles
// its own copy rather than linking theirs.
#include "decode/stream_builder.cpp"

namespace lztest {
namespace {

typedef std::vector<uint8_t> Bytes;

void PutNumber(Bits& b, uint32_t v) { kazlz::PutFilterNumber(b, v); }

struct Record {
  uint32_t flags = 0;  // 0x80 number, 0x40 offset + 258, 0x20 length, 0x10 registers, 0x08 user data
  uint32_t number = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t regMask = 0;
  uint32_t regs[7] = {};
  const Bytes* code = nullptr;  // for a new definition
  uint32_t codeSize = 0;        // written size (differs from code->size() only for damage)
  const Bytes* user = nullptr;  // user data, with flag 0x08
  uint32_t userSize = 0;        // written size, as codeSize

  Bytes body() const {
    Bits b;
    if (flags & 0x80) PutNumber(b, number);
    PutNumber(b, offset);
    if (flags & 0x20) PutNumber(b, length);
    if (flags & 0x10) {
      b.put(regMask, 7);
      for (int r = 0; r < 7; ++r)
        if (regMask & (1u << r)) PutNumber(b, regs[r]);
    }
    if (code) {
      PutNumber(b, codeSize);
      for (uint8_t c : *code) b.put(c, 8);
    }
    if (flags & 0x08) {
      PutNumber(b, userSize);
      if (user)
        for (uint8_t c : *user) b.put(c, 8);
    }
    b.align();
    return b.bytes;
  }
};

void Emit(StreamBuilder& s, const Record& r) {
  Bytes body = r.body();
  s.filterRecord();
  uint32_t f = r.flags & 0xF8;
  if (body.size() <= 6) {
    s.out.put(f | (uint32_t)(body.size() - 1), 8);
  } else if (body.size() < 7 + 256) {
    s.out.put(f | 6, 8);
    s.out.put((uint32_t)body.size() - 7, 8);
  } else {
    s.out.put(f | 7, 8);
    s.out.put((uint32_t)body.size(), 16);
  }
  for (uint8_t c : body) s.out.put(c, 8);
}

Record Define(uint32_t number, uint32_t type, uint32_t offset, uint32_t length) {
  Record r;
  r.flags = 0x80 | 0x20;
  r.number = number + 1;
  r.offset = offset;
  r.length = length;
  r.code = &kazlz::StandardFilterCode(type);
  r.codeSize = (uint32_t)r.code->size();
  return r;
}

// x86-looking bytes: call opcodes with near targets among noise.
Bytes CodeLike(uint32_t seed, uint32_t size) {
  std::mt19937 rng(seed);
  Bytes b(size);
  for (uint32_t i = 0; i < size; ++i) {
    b[i] = (uint8_t)rng();
    if (rng() % 9 == 0 && i + 5 <= size) {
      b[i] = 0xE8;
      VmStore32(&b[i + 1], rng() % 0x10000);
      i += 4;
    }
  }
  return b;
}

Bytes X86(const Bytes& in, uint32_t position) {
  Bytes out(in.size());
  EXPECT_TRUE(kazlz::EncodeX86(in.data(), (uint32_t)in.size(), position, false, out.data()));
  EXPECT_NE(in, out);  // else an unfiltered block would pass
  return out;
}

void Literals(StreamBuilder& s, Bytes& want, const Bytes& stored, const Bytes& original) {
  for (uint8_t c : stored) s.literal(c);
  want.insert(want.end(), original.begin(), original.end());
}

void Text(StreamBuilder& s, Bytes& want, const char* t) {
  s.literals(t);
  while (*t) want.push_back((uint8_t)*t++);
}

// `count` bytes by matches at distance 1: copies of the last byte.
void Fill(StreamBuilder& s, Bytes& want, uint32_t count) {
  while (count > 0) {
    uint32_t n = count < 255 ? count : 255;
    if (count - n > 0 && count - n < 3) n -= 3;  // every match at least 3 long
    s.match(n, 1);
    for (uint32_t i = 0; i < n; ++i) want.push_back(want.back());
    count -= n;
  }
}

StreamBuilder Flat() {
  StreamBuilder s;
  s.tables(TableSet::Flat());
  return s;
}

void ExpectBytes(const Decoded& got, const Bytes& want) {
  ASSERT_EQ(got.bytes.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(got.bytes[i], want[i]) << "first difference at byte " << i;
}

TEST(FilterRecords, X86FilterOverABlock) {
  StreamBuilder s = Flat();
  Bytes want;
  Text(s, want, "head");
  Bytes block = CodeLike(1, 3000);
  Emit(s, Define(0, X86Call, 0, 3000));
  Literals(s, want, X86(block, 4), block);
  Text(s, want, "tail");
  s.endEntry();
  FastDecoder fast;
  ExpectBytes(fast.decode(s.finish()), want);
}

TEST(FilterRecords, DefinitionReusedByNumberAndLength) {
  StreamBuilder s = Flat();
  Bytes want;
  Bytes a = CodeLike(2, 500), b = CodeLike(3, 500), c = CodeLike(4, 800);
  Emit(s, Define(0, X86Call, 0, 500));
  Literals(s, want, X86(a, 0), a);
  // Number given, length taken from the last record of filter 0.
  Record again;
  again.flags = 0x80;
  again.number = 1;
  Emit(s, again);
  Literals(s, want, X86(b, 500), b);
  // No number: the last filter; a new length, after a gap of 3 bytes
  // (offset 3 from the record, written unfiltered).
  Text(s, want, "gap");
  Record last;
  last.flags = 0x20;
  last.offset = 0;
  last.length = 800;
  Emit(s, last);
  Literals(s, want, X86(c, 1003), c);
  s.endEntry();
  FastDecoder fast;
  ExpectBytes(fast.decode(s.finish()), want);
}

TEST(FilterRecords, ChainedRunsFilterTheFirstOutput) {
  // Two runs on one block: the first undoes the delta transform, the second
  // the x86 transform applied before it. Either order alone, or both on
  // the raw block, gives other bytes.
  StreamBuilder s = Flat();
  Bytes want;
  Text(s, want, "x");
  Bytes block = CodeLike(5, 2000), x86 = X86(block, 1), stored(2000);
  ASSERT_TRUE(kazlz::EncodeDelta(x86.data(), 2000, 1, stored.data()));
  Record d = Define(0, Delta, 0, 2000);
  d.flags |= 0x10;
  d.regMask = 1;
  d.regs[0] = 1;
  Emit(s, d);
  Emit(s, Define(1, X86Call, 0, 2000));
  Literals(s, want, stored, block);
  s.endEntry();
  FastDecoder fast;
  ExpectBytes(fast.decode(s.finish()), want);
}

TEST(FilterRecords, BlockWrappingTheWindowEnd) {
  StreamBuilder s = Flat();
  Bytes want;
  Text(s, want, "w");
  Fill(s, want, WindowSize - 101);
  Bytes block = CodeLike(6, 300);
  Emit(s, Define(0, X86Call, 0, 300));
  Literals(s, want, X86(block, WindowSize - 100), block);
  Text(s, want, "end");
  s.endEntry();
  FastDecoder fast;
  ExpectBytes(fast.decode(s.finish()), want);
}

TEST(FilterRecords, DeferredRunWaitsForTheNextPassOfTheWindow) {
  // The record names window position 0 of the next pass while the first
  // pass's bytes there are still unwritten: the first flush must pass it
  // over, or it would filter "deferred..." instead of the block.
  StreamBuilder s = Flat();
  Bytes want;
  Text(s, want, "deferred..");
  Emit(s, Define(0, X86Call, WindowSize - 10, 400));
  Fill(s, want, WindowSize - 10);
  Bytes block = CodeLike(7, 400);
  Literals(s, want, X86(block, WindowSize), block);
  Text(s, want, "after");
  s.endEntry();
  FastDecoder fast;
  ExpectBytes(fast.decode(s.finish()), want);
}

TEST(FilterRecords, DamagedRecordsStopDecoding) {
  Bytes code = kazlz::StandardFilterCode(X86Call);
  Record beyond;  // filter 3 while none is defined
  beyond.flags = 0x80 | 0x20;
  beyond.number = 4;
  beyond.length = 10;
  Record noCode = Define(0, X86Call, 0, 10);
  noCode.codeSize = 0;
  noCode.code = &code;
  Record hugeBlock = Define(0, X86Call, 0, WindowSize);  // could never complete
  // Sizes that reach past the body: 65 535 bytes of code would read as
  // zeros (which pass the check byte) and parse to 30 000 instructions.
  Record codePastBody = Define(0, X86Call, 0, 10);
  codePastBody.codeSize = 0xFFFF;
  Record userPastBody = Define(0, X86Call, 0, 10);
  Bytes user(16, 7);
  userPastBody.flags |= 0x08;
  userPastBody.user = &user;
  userPastBody.userSize = 8000;
  struct Case {
    const char* name;
    Record record;
  } cases[] = {{"number beyond", beyond},           {"code size 0", noCode},
               {"huge block", hugeBlock},           {"code past the body", codePastBody},
               {"user data past the body", userPastBody}};
  for (const Case& c : cases) {
    StreamBuilder s = Flat();
    s.literals("kept");
    Emit(s, c.record);
    s.literals("lost");
    s.endEntry();
    FastDecoder fast;
    Decoded d = fast.decode(s.finish());
    EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), "kept") << c.name;
    EXPECT_EQ(d.result, DecodeDamaged) << c.name;
  }

  // A record cut off by the end of the data.
  StreamBuilder s = Flat();
  s.literals("cut");
  s.filterRecord();
  s.out.put(0x80 | 7, 8);
  s.out.put(2000, 16);
  Bytes packed = s.out.bytes;
  FastDecoder fast;
  Decoded d = fast.decode(packed);
  EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), "cut");
  EXPECT_EQ(d.result, DecodeDamaged);
}

TEST(FilterRecords, SolidEntriesKeepDefinitionsAndPendingRuns) {
  FastDecoder fast;
  StreamBuilder first = Flat();
  Bytes want1;
  Bytes a = CodeLike(8, 600);
  Emit(first, Define(0, X86Call, 0, 600));
  Literals(first, want1, X86(a, 0), a);
  // A run whose block only comes with the next entry.
  Emit(first, Define(1, X86Call, 0, 200));
  first.endEntry(false);
  ExpectBytes(fast.decode(first.finish(), 29, false, INT64_MAX), want1);

  StreamBuilder second;
  second.main = first.main;
  second.dist = first.dist;
  second.low = first.low;
  second.rep = first.rep;
  Bytes want2;
  Bytes b = CodeLike(9, 200), c = CodeLike(10, 300);
  // The output position of a solid entry starts over at 0.
  Literals(second, want2, X86(b, 0), b);
  Record reuse;
  reuse.flags = 0x80 | 0x20;
  reuse.number = 1;  // filter 0, defined by the first entry
  reuse.length = 300;
  Emit(second, reuse);
  Literals(second, want2, X86(c, 200), c);
  second.endEntry();
  ExpectBytes(fast.decode(second.finish(), 29, true, INT64_MAX), want2);

  // A non-solid entry forgets them: number 0 would be a new definition, and
  // the record carries no code for one.
  StreamBuilder third = Flat();
  third.literals("k");
  Emit(third, reuse);
  third.literals("lost");
  third.endEntry();
  Decoded d = fast.decode(third.finish(), 29, false, INT64_MAX);
  EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), "k");
}


// A program that counts R0 down from `loops` (two instructions a round) and
// then inverts the first word of its block, so that a block shows whether
// its run completed: a disabled program leaves the block as it was.
Bytes SlowInverter(uint32_t loops) {
  vmasm::Asm a;
  a.mov(vmasm::R(0), vmasm::Imm(loops));
  a.label("loop");
  a.dec(vmasm::R(0));
  a.jnz("loop");
  a.not_(vmasm::Abs(0));
  a.ret();
  return a.assemble();
}

// One program run again and again by records of a few bits each: all runs
// of an entry share one allowance, which the bytes the entry produces grow.
// A short entry runs the program a few times and then finds it disabled; a
// long one affords every run; the next entry starts with its own allowance.
TEST(FilterRecords, InterpretedRunsShareTheEntrysAllowance) {
  const uint32_t Loops = 20000, Runs = 40, BlockSize = 8;
  const uint64_t RunCost = 2 * (uint64_t)Loops + 3;
  Bytes code = SlowInverter(Loops);
  struct Case {
    const char* name;
    uint32_t leadingBytes;  // produced before the runs' blocks
    bool allRuns;
  } const cases[] = {{"short entry", 0, false}, {"long entry", 1u << 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuilder s = Flat();
    Bytes want;
    Text(s, want, "a");
    Fill(s, want, c.leadingBytes);
    for (uint32_t i = 0; i < Runs; ++i) {
      Record r;
      r.flags = 0x80 | 0x20;
      r.number = 1;
      r.length = BlockSize;
      if (i == 0) {
        r.code = &code;
        r.codeSize = (uint32_t)code.size();
      }
      Emit(s, r);
      s.literals("ABCDEFGH");
    }
    s.endEntry();
    Bytes packed = s.finish();
    FastDecoder fast;
    for (int entry = 0; entry < 2; ++entry) {
      Decoded d = fast.decode(packed);
      size_t first = want.size();
      ASSERT_EQ(d.bytes.size(), first + Runs * BlockSize);
      uint32_t completed = 0;
      for (uint32_t i = 0; i < Runs; ++i) completed += d.bytes[first + i * BlockSize] == (uint8_t)~'A';
      EXPECT_EQ(d.bytes[first], (uint8_t)~'A') << "entry " << entry;
      if (c.allRuns) {
        EXPECT_EQ(completed, Runs);
      } else {
        uint64_t afforded = (VmEntryAllowance + VmAllowancePerByte * (uint64_t)d.bytes.size()) / RunCost + 1;
        EXPECT_LE(completed, afforded);
        EXPECT_EQ(d.bytes.back(), 'H');
        EXPECT_EQ(d.bytes[d.bytes.size() - BlockSize], 'A');
      }
    }
  }
}


// Definitions of large programs, each within its record: together they may
// take VmProgramMemoryLimit, and the record that would pass it is refused.
TEST(FilterRecords, ProgramsTogetherHaveAMemoryBound) {
  vmasm::Asm a;
  for (int i = 0; i < 40000; ++i) a.nop();
  Bytes code = a.assemble();
  size_t programSize = sizeof(VmInstruction) * a.parsedCount();
  const uint32_t Defined = (uint32_t)(VmProgramMemoryLimit / programSize) + 2;
  StreamBuilder s = Flat();
  s.literals("k");
  for (uint32_t i = 0; i < Defined; ++i) {
    Record r;
    r.flags = 0x80 | 0x40;  // a block far ahead: the run never applies
    r.number = i + 1;
    r.code = &code;
    r.codeSize = (uint32_t)code.size();
    Emit(s, r);
    s.literal('x');
  }
  s.endEntry();
  FastDecoder fast;
  Decoded d = fast.decode(s.finish());
  EXPECT_EQ(d.result, DecodeDamaged);
  EXPECT_EQ(d.bytes.size(), 1 + VmProgramMemoryLimit / programSize);
}

}  // namespace
}  // namespace lztest
