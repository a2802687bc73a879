#include "kaz/filter/filter_transforms.h"

#include <string.h>

#include <vector>

#include "decode/filter_standard.h"
#include "decode/filter_vm.h"

namespace kazlz {

uint32_t FilterBlockLimit(uint32_t type) {
  switch (type) {
    case X86Call:
    case X86CallJump:
      return VmCodeFilterLimit - 1;
    case Delta:
    case AudioPredict:
    case RgbPredict:
      return VmDataFilterLimit - 1;
    default:
      return 0;
  }
}

bool EncodeBlock(const FilterSetting& setting, const uint8_t* in, uint32_t size, uint32_t position, uint8_t* out) {
  switch (setting.type) {
    case X86Call:
    case X86CallJump:
      return EncodeX86(in, size, position, setting.type == X86CallJump, out);
    case Delta:
      return EncodeDelta(in, size, setting.r0, out);
    case AudioPredict:
      return EncodeAudio(in, size, setting.r0, out);
    case RgbPredict:
      return setting.r0 >= 3 && EncodeRgb(in, size, setting.r0 - 3, setting.r1, out);
    default:
      return false;
  }
}

bool EncodeX86(const uint8_t* in, uint32_t size, uint32_t position, bool jumpsToo, uint8_t* out) {
  if (size >= VmCodeFilterLimit) return false;
  if (size <= 4) {
    if (size) memcpy(out, in, size);
    return true;
  }
  memcpy(out, in, size);
  // The routine looks at the same opcode positions in what we write as we
  // do here: it skips the same 4 bytes after each hit, and bytes at opcode
  // positions are never changed.
  for (uint32_t pos = 0; pos < size - 4; ++pos) {
    if (out[pos] != 0xE8 && !(jumpsToo && out[pos] == 0xE9)) continue;
    uint32_t at = pos + 1, offset = at + position, operand = VmLoad32(out + at);
    // The three ways the routine can produce `operand`; the first that it
    // really maps back to is stored.
    const uint32_t candidates[3] = {operand + offset, operand - X86AddressRange, operand};
    bool found = false;
    for (uint32_t stored : candidates)
      if (X86StoredToOperand(stored, offset) == operand) {
        VmStore32(out + at, stored);
        found = true;
        break;
      }
    if (!found) return false;
    pos += 4;
  }
  return true;
}

bool EncodeDelta(const uint8_t* in, uint32_t size, uint32_t channels, uint8_t* out) {
  if (size >= VmDataFilterLimit || channels == 0) return false;
  for (uint32_t ch = 0; ch < channels && ch < size; ++ch) {
    uint8_t prev = 0;
    for (uint32_t i = ch; i < size; i += channels) {
      *out++ = (uint8_t)(prev - in[i]);
      prev = in[i];
      if (size - i <= channels) break;
    }
  }
  return true;
}

bool EncodeAudio(const uint8_t* in, uint32_t size, uint32_t channels, uint8_t* out) {
  if (size >= VmDataFilterLimit || channels == 0) return false;
  for (uint32_t ch = 0; ch < channels && ch < size; ++ch) {
    AudioPredictor predictor;
    for (uint32_t i = ch; i < size; i += channels) {
      uint32_t stored = (predictor.predict() - in[i]) & 0xFF;
      *out++ = (uint8_t)stored;
      predictor.learn(in[i], stored);
      if (size - i <= channels) break;
    }
  }
  return true;
}

bool EncodeRgb(const uint8_t* in, uint32_t size, uint32_t stride, uint32_t first, uint8_t* out) {
  // The routine reads the bytes above as it has left them: of the same
  // channel and already decoded only for such strides.
  if (size >= VmDataFilterLimit || stride < 3 || stride % 3 != 0) return false;
  std::vector<uint8_t> plain(in, in + size);  // what the routine has before its final additions
  if (first < size)
    for (uint32_t i = first; size - i > 2; i += 3) {
      plain[i] = (uint8_t)(in[i] - in[i + 1]);
      plain[i + 2] = (uint8_t)(in[i + 2] - in[i + 1]);
    }
  for (uint32_t ch = 0; ch < 3 && ch < size; ++ch)
    for (uint32_t i = ch; i < size; i += 3) {
      uint32_t predicted = i >= 3 ? plain[i - 3] : 0;
      if (i >= stride + 3) predicted = PaethPredict(predicted, plain[i - stride], plain[i - stride - 3]);
      *out++ = (uint8_t)(predicted - plain[i]);
    }
  return true;
}

}  // namespace kazlz
