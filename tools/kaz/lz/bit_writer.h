// Writes fields of up to 24 bits, most significant bit first, into a growing
// byte vector. Finished bytes are taken out by the owner from time to time.
#pragma once
#include <stdint.h>
#include <vector>

namespace kazlz {

class BitWriter {
 public:
  std::vector<uint8_t> bytes;  // complete bytes not yet handed on

  void put(uint32_t value, unsigned count) {  // count 0..24
    acc = (acc << count) | (value & ((1u << count) - 1));
    fill += count;
    while (fill >= 8) {
      fill -= 8;
      bytes.push_back((uint8_t)(acc >> fill));
    }
  }
  // Pads the current byte with zero bits.
  void alignToByte() {
    if (fill) put(0, 8 - fill);
  }
  unsigned pendingBits() const { return fill; }
  uint64_t bitCount() const { return (uint64_t)bytes.size() * 8 + fill; }

 private:
  uint64_t acc = 0;
  unsigned fill = 0;
};

}  // namespace kazlz
