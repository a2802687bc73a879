// Filter bytecode the archiver puts into filter records. The installer
// recognises the standard programs by length and CRC-32 alone and runs its
// native routines for them, so the bytes only have to match those two and
// carry a valid check byte; ours are made here, not copied from anywhere.
#pragma once
#include <stdint.h>

#include <vector>

namespace kazlz {

// Bytecode recognised as the standard program of `type` (X86Call ..
// CaseRestore of decode/filter_vm.h); empty for any other type. Made once
// per type and kept.
const std::vector<uint8_t>& StandardFilterCode(uint32_t type);

// Changes bits of the 6 bytes code[first..first + 5] so that the CRC-32 of
// `code` becomes `target`. With keepCheckByte each change also flips the
// same bit of code[0], which keeps it the exclusive-or of all other bytes.
// False when those bits cannot reach the target (code is then unchanged).
bool SolveCrc32(std::vector<uint8_t>& code, uint32_t first, uint32_t target, bool keepCheckByte);

}  // namespace kazlz
