// Little-endian fields of a Windows program's file and of the structures
// inside its resources. Readers take the position from a caller that has
// already checked it against the size; writers append or overwrite.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace kazpe {

inline uint16_t Get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

inline void Set16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void Set32(uint8_t* p, uint32_t v) {
  Set16(p, v);
  Set16(p + 2, v >> 16);
}

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}
inline void PadTo(std::vector<uint8_t>& out, size_t alignment) {
  while (out.size() % alignment) out.push_back(0);
}

// Both alignments of a program's file are powers of two.
inline uint64_t AlignUp(uint64_t value, uint32_t alignment) { return (value + alignment - 1) & ~(uint64_t)(alignment - 1); }

}  // namespace kazpe
