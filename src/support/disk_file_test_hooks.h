// Seams for tests of the file object and the error reporter: a write that
// fails part-way and a clock that only moves when told to cannot be had
// from a real disk and a real clock. Null (the default) means the platform.
#pragma once
#include "platform/plat_files.h"

// Called instead of PlatWrite when set; same contract.
typedef bool (*DiskFileWriteFunction)(PlatHandle h, const void* buffer, uint32_t size,
                                      uint32_t* done);
extern DiskFileWriteFunction DiskFileWriteHook;

// Called instead of PlatTickCount by pollUserBreak when set.
typedef uint32_t (*TickCountFunction)();
extern TickCountFunction ErrorReporterTickHook;
