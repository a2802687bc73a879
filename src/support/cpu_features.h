// What the processor offers, read from CPUID directly: the compilers' own
// feature tests do not all know the newer names (SHA, VAES), and the
// runtime behind them costs the modules 5 KB. x86 only; the callers compile
// these in only there.
#pragma once
#include <cpuid.h>
#include <stdint.h>

namespace cpu {

struct Leaves {
  unsigned ecx1 = 0, edx1 = 0, ebx7 = 0, ecx7 = 0;
  bool ymmSaved = false;  // the system saves the 256-bit registers
};

inline Leaves Read() {
  Leaves l;
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    l.ecx1 = c;
    l.edx1 = d;
  }
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    l.ebx7 = b;
    l.ecx7 = c;
  }
  if (l.ecx1 & (1u << 27)) {  // OSXSAVE: XGETBV may be used
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    l.ymmSaved = (lo & 6) == 6;
  }
  return l;
}

inline bool Aes(const Leaves& l) { return (l.ecx1 & (1u << 25)) && (l.edx1 & (1u << 26)); }
inline bool Sha(const Leaves& l) {
  return (l.ebx7 & (1u << 29)) && (l.ecx1 & (1u << 19)) && (l.ecx1 & (1u << 9));  // SHA, SSE4.1, SSSE3
}
inline bool Avx2(const Leaves& l) { return (l.ebx7 & (1u << 5)) && (l.ecx1 & (1u << 28)) && l.ymmSaved; }
inline bool Vaes(const Leaves& l) { return l.ecx7 & (1u << 9); }
inline bool Clmul(const Leaves& l) { return (l.ecx1 & (1u << 1)) && (l.ecx1 & (1u << 19)); }  // and SSE4.1
inline bool WideClmul(const Leaves& l) { return l.ecx7 & (1u << 10); }  // VPCLMULQDQ

}  // namespace cpu
