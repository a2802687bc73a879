#include "kaz/writer/name_encoding.h"

#include "format/archive_blocks.h"
#include "kaz/io/kaz_text.h"

namespace {

// The longest run one PackedNarrowRun covers: the length byte below the
// delta flag.
const size_t MaxRun = PackedRunDelta - 1 + PackedRunBias;

class PackedWriter {
 public:
  explicit PackedWriter(std::vector<uint8_t>* out) : out_(out) {}

  void operation(int op) {
    if (slot_ == 4) {
      flagAt_ = out_->size();
      out_->push_back(0);
      slot_ = 0;
    }
    (*out_)[flagAt_] |= (uint8_t)(op << (6 - 2 * slot_));
    slot_++;
  }
  void byte(uint8_t b) { out_->push_back(b); }

 private:
  std::vector<uint8_t>* out_;
  size_t flagAt_ = 0;
  int slot_ = 4;
};

}  // namespace

std::vector<uint8_t> EncodePackedName(const std::string& narrow, const std::u16string& name) {
  // The high byte shared by PackedHighUnit and delta runs: the most
  // frequent non-zero high byte of the name.
  size_t counts[256] = {};
  for (char16_t c : name)
    if (c >> 8) counts[c >> 8]++;
  int high = 0;
  for (int h = 1; h < 256; h++)
    if (counts[h] > counts[high] || (high == 0 && counts[h] > 0)) high = h;

  std::vector<uint8_t> out;
  out.push_back((uint8_t)high);
  PackedWriter writer(&out);
  auto narrowAt = [&](size_t u) -> int { return u < narrow.size() ? (uint8_t)narrow[u] : -1; };

  size_t u = 0;
  while (u < name.size()) {
    // PackedNarrowRun copies narrow bytes (as they are or shifted by a delta
    // under the high byte) from the same positions of the narrow name.
    size_t copyRun = 0;
    while (u + copyRun < name.size() && copyRun < MaxRun && narrowAt(u + copyRun) >= 0 &&
           name[u + copyRun] == (char16_t)narrowAt(u + copyRun))
      copyRun++;
    size_t deltaRun = 0;
    int delta = 0;
    if ((name[u] >> 8) == high && narrowAt(u) >= 0) {
      delta = ((name[u] & 0xFF) - narrowAt(u)) & 0xFF;
      while (u + deltaRun < name.size() && deltaRun < MaxRun && narrowAt(u + deltaRun) >= 0 &&
             (name[u + deltaRun] >> 8) == high &&
             (name[u + deltaRun] & 0xFF) == ((narrowAt(u + deltaRun) + delta) & 0xFF))
        deltaRun++;
    }
    if (copyRun >= PackedRunBias && copyRun >= deltaRun) {
      writer.operation(PackedNarrowRun);
      writer.byte((uint8_t)(copyRun - PackedRunBias));
      u += copyRun;
    } else if (deltaRun >= PackedRunBias) {
      writer.operation(PackedNarrowRun);
      writer.byte((uint8_t)(PackedRunDelta | (deltaRun - PackedRunBias)));
      writer.byte((uint8_t)delta);
      u += deltaRun;
    } else {
      char16_t c = name[u];
      if (c < 0x100) {
        writer.operation(PackedLowUnit);
        writer.byte((uint8_t)c);
      } else if ((c >> 8) == high) {
        writer.operation(PackedHighUnit);
        writer.byte((uint8_t)(c & 0xFF));
      } else {
        writer.operation(PackedFullUnit);
        writer.byte((uint8_t)(c & 0xFF));
        writer.byte((uint8_t)(c >> 8));
      }
      u++;
    }
  }
  return out;
}

EncodedName EncodeEntryName(const std::u16string& name, NameForm form) {
  EncodedName result;
  std::string oem;
  if ((form == NameForm::Auto || form == NameForm::AutoPacked) && Utf16ToOemExact(name, &oem)) {
    result.field.assign(oem.begin(), oem.end());
    return result;
  }
  if (form == NameForm::Oem) {
    oem = Utf16ToOemLossy(name);
    result.field.assign(oem.begin(), oem.end());
    return result;
  }
  result.unicode = true;
  if (form == NameForm::Packed || form == NameForm::AutoPacked) {
    std::string narrow = Utf16ToOemLossy(name);
    // The narrow name ends at the first zero byte; the name never holds one.
    result.field.assign(narrow.begin(), narrow.end());
    result.field.push_back(0);
    std::vector<uint8_t> packed = EncodePackedName(narrow, name);
    result.field.insert(result.field.end(), packed.begin(), packed.end());
  } else {
    std::string utf8 = Utf16ToUtf8(name);
    result.field.assign(utf8.begin(), utf8.end());
  }
  return result;
}
