// The process and its surroundings: heap, command line, module path,
// environment, current folder, clock, exit. One implementation per platform.
#pragma once
#include "support/types.h"

// Heap of the process (HeapAlloc/HeapReAlloc/HeapFree on Windows).
void* PlatHeapAlloc(size_t bytes);
void* PlatHeapReAlloc(void* block, size_t bytes);  // block may be null
void PlatHeapFree(void* block);                    // null does nothing

// A large block that reads as zeros, freed only with PlatZeroedFree. The
// system hands out fresh pages already zeroed and backs each page only when
// it is first touched, so the block costs nothing up front for the part
// that is never used (mmap'd calloc on POSIX, VirtualAlloc on Windows).
void* PlatZeroedAlloc(size_t bytes);
void PlatZeroedFree(void* block);  // null does nothing

// Ends the process at once with the given status.
[[noreturn]] void PlatExitProcess(int code);

// Milliseconds since an arbitrary fixed start (GetTickCount), wrapping at 2^32.
uint32_t PlatTickCount();
void PlatSleep(uint32_t milliseconds);

// Major version of an NT-family system, 0 on other Windows platforms.
// POSIX reports a non-zero value so that the wide-name paths run there too.
uint32_t PlatNtMajorVersion();

// The process command line as one narrow string (GetCommandLineA). On POSIX
// the entry point records argv with PlatSetArguments and the line is rebuilt
// from it: arguments joined by spaces, each one that holds a space or a tab
// or is empty enclosed in double quotes; "" until PlatSetArguments is called.
void PlatSetArguments(int argc, char** argv);
const char* PlatCommandLine();

// The program's arguments in UTF-8, for tools: argc and argv are main's, or
// the last argc of them. On POSIX they are argv itself; on Windows they are
// taken again from the UTF-16 command line (the narrow argv loses what the
// ANSI code page cannot spell), the last argc of its arguments. *count
// receives how many there are (argc, or fewer when the UTF-16 line holds
// fewer); the list lives until the next call.
const char* const* PlatArgumentsU(int argc, char** argv, int* count);

// The id of the running process.
uint32_t PlatProcessId();

// Opens the null device on whichever of the standard descriptors 0, 1 and
// 2 a POSIX program was started without, before the program opens anything:
// otherwise the first file it opens takes descriptor 0, and prompts would
// read their answers from it (the installer's own bytes, say), or messages
// would go into it. A prompt then meets the end of its input. Nothing to do
// on Windows, whose handles are not numbered that way.
void PlatOpenStandardDescriptors();

// Full path of the running module's own file; false when it cannot be found.
bool PlatModulePath(char* out, size_t size);

// Environment. PlatGetEnv copies the value and returns its length, or -1 when
// the variable does not exist; a value longer than size - 1 is cut to fit
// (the full length is still returned). PlatSetEnv with a null value removes
// the variable. PlatExpandEnv replaces %NAME% references by the variables'
// values (a reference to a variable that does not exist stays as written, and
// so does a lone %) and returns false when the result was cut to fit `size`;
// the cut result is still terminated.
int PlatGetEnv(const char* name, char* out, size_t size);
bool PlatSetEnv(const char* name, const char* value);
bool PlatExpandEnv(const char* src, char* out, size_t size);

// Current folder and the system's temporary folder (the latter ends with a
// separator).
bool PlatGetCurrentDir(char* out, size_t size);
bool PlatSetCurrentDir(const char* name);
bool PlatGetTempDir(char* out, size_t size);

// The platform's last-error value (GetLastError/SetLastError; errno on POSIX).
uint32_t PlatGetLastError();
void PlatSetLastError(uint32_t value);
// The system's text for a last-error value, in UTF-8, without a closing
// period or line break, cut to fit `size` (which must be at least 1);
// "error N" when the system has none.
void PlatErrorTextU(uint32_t code, char* out, size_t size);
