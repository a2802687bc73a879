// Our own filter programs, one per standard routine, written for the
// machine itself: they do what the routine does, step by step, and are not
// recognised as standard (their length and CRC-32 differ). Running them
// beside the routines checks the interpreter on real work, and they show
// how each routine goes.
#pragma once
#include "filtervm/vm_asm.h"

namespace vmasm {

// The program for a standard type (X86Call .. CaseRestore).
Asm ProgramFor(uint32_t type);

}  // namespace vmasm
