// Small string and memory routines on caller buffers; nothing allocates.
// Byte-wise equality tests return 0 for equal and -1 for any difference.
#pragma once
#include <stdarg.h>
#include "support/types.h"

size_t StrLength(const char* s);
// The length, but looking at no more than `limit` characters.
size_t StrLengthBounded(const char* s, size_t limit);
size_t StrLength(const WChar* s);
char* StrCopy(char* dst, const char* src);  // returns the end of the copy
WChar* StrCopy(WChar* dst, const WChar* src);
// Copies at most n characters; stops after copying a terminator and writes
// none of its own when n is reached.
char* StrCopyN(char* dst, const char* src, size_t n);
WChar* StrCopyN(WChar* dst, const WChar* src, size_t n);
// Bounded copy that always terminates (at most size - 1 characters).
void StrCopyBounded(char* dst, const char* src, size_t size);
void StrCopyBounded(WChar* dst, const WChar* src, size_t size);
char* StrAppend(char* dst, const char* src);
WChar* StrAppend(WChar* dst, const WChar* src);
// Appends, keeping the whole string within size bytes (NUL included).
void StrAppendBounded(char* dst, const char* src, size_t size);
void StrAppendBounded(WChar* dst, const WChar* src, size_t size);
const char* StrFindChar(const char* s, char c);
const WChar* StrFindChar(const WChar* s, WChar c);
const char* StrFindLastChar(const char* s, char c);
const WChar* StrFindLastChar(const WChar* s, WChar c);
const char* StrFindAny(const char* s, const char* set);
int StrEqual(const char* a, const char* b);
int StrEqual(const WChar* a, const WChar* b);
int StrEqualN(const char* a, const char* b, size_t n);
int MemEqual(const void* a, const void* b, size_t n);
void MemFill(void* dst, uint8_t value, size_t n);
void MemCopy(void* dst, const void* src, size_t n);
void MemMove(void* dst, const void* src, size_t n);
bool IsDigit(int c);
uint32_t ParseDecimal(const char* s);
// printf-style into a caller buffer, at most size - 1 characters; returns
// the resulting length.
int FormatText(char* out, size_t size, const char* format, ...);
int FormatTextV(char* out, size_t size, const char* format, va_list args);
// A 64-bit count in decimal into out (21 bytes), returned for a "%s": the
// Windows runtime's formatter knows no 64-bit conversion it always takes.
const char* DecimalU64(uint64_t value, char* out);
