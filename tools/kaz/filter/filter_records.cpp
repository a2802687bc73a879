#include "kaz/filter/filter_records.h"

#include "decode/filter_vm.h"
#include "format/filter_record.h"
#include "kaz/lz/bit_writer.h"
#include "kaz/filter/filter_programs.h"

namespace kazlz {

namespace {

void PutNumber(BitWriter& b, uint32_t v) { PutFilterNumber(b, v); }

// The flags byte with the body's size in its low bits, in the shortest form.
std::vector<uint8_t> Framed(uint32_t flags, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> out;
  if (b.size() < FilterSizeInByte) {
    out.push_back((uint8_t)(flags | (b.size() - 1)));
  } else if (b.size() < FilterSizeInByte + 256) {
    out.push_back((uint8_t)(flags | (FilterSizeInByte - 1)));
    out.push_back((uint8_t)(b.size() - FilterSizeInByte));
  } else {
    out.push_back((uint8_t)(flags | (FilterSizeInWord - 1)));
    out.push_back((uint8_t)(b.size() >> 8));
    out.push_back((uint8_t)b.size());
  }
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace

void FilterRecordWriter::reset() {
  for (uint32_t& n : numberOf_) n = 0;
  lengths_.clear();
  lastNumber_ = 0;
}

std::vector<uint8_t> FilterRecordWriter::record(const FilterSetting& setting, uint32_t blockSize, uint32_t offset) {
  uint32_t type = setting.type < TypeSlots ? setting.type : 0;
  bool define = numberOf_[type] == 0;
  if (define) {
    lengths_.push_back(0);  // the decoder starts a new number's length at 0
    numberOf_[type] = (uint32_t)lengths_.size();
  }
  uint32_t number = numberOf_[type] - 1;
  uint32_t flags = 0;
  // A definition always names its number: the number it gets is the count
  // of defined filters, which a record without one only matches by chance.
  if (define || number != lastNumber_) flags |= FilterHasNumber;
  if (lengths_[number] != blockSize) flags |= FilterHasLength;
  if (setting.r0 || setting.r1) flags |= FilterHasRegisters;

  BitWriter body;
  // Number n + 1; 0 would make the decoder drop every filter first.
  if (flags & FilterHasNumber) PutNumber(body, number + 1);
  PutNumber(body, offset);
  if (flags & FilterHasLength) PutNumber(body, blockSize);
  if (flags & FilterHasRegisters) {
    uint32_t mask = (setting.r0 ? 1u : 0u) | (setting.r1 ? 2u : 0u);
    body.put(mask, FilterRegisters);  // bit r: R[r] follows
    if (setting.r0) PutNumber(body, setting.r0);
    if (setting.r1) PutNumber(body, setting.r1);
  }
  if (define) {
    const std::vector<uint8_t>& code = StandardFilterCode(type);
    PutNumber(body, (uint32_t)code.size());
    for (uint8_t c : code) body.put(c, 8);
  }
  body.alignToByte();
  lengths_[number] = blockSize;
  lastNumber_ = number;

  return Framed(flags, body.bytes);
}

std::vector<uint8_t> X86FilterRecord(uint32_t blockSize) {
  const std::vector<uint8_t>& code = StandardFilterCode(X86CallJump);
  BitWriter body;
  PutNumber(body, FilterNumberReset);  // discard all filters, define filter 0
  PutNumber(body, 0);  // the block starts at the record
  PutNumber(body, blockSize);
  PutNumber(body, (uint32_t)code.size());
  for (uint8_t c : code) body.put(c, 8);
  body.alignToByte();
  return Framed(FilterHasNumber | FilterHasLength, body.bytes);
}

}  // namespace kazlz
