// The three encodings side by side: ANSI code page narrow text, OEM code
// page narrow text (entry names without the Unicode flag) and UTF-16.
#pragma once
#include "support/types.h"

// Windows headers map these names to OemToCharA/CharToOemA.
#undef OemToAnsi
#undef AnsiToOem

struct LeadByteTableType {
  uint8_t lead[256];  // 1 for lead bytes of double-byte characters
  uint8_t multiByte;  // the ANSI code page has characters of more than one byte
};
extern LeadByteTableType LeadByteTable;
void InitLeadByteTable();

// Double-byte stepping (only meaningful when LeadByteTable.multiByte is set).
const char* NextChar(const char* p);
char* NextChar(char* p);
const char* FindCharMB(const char* s, char c);
const char* FindLastCharMB(const char* s, char c);

bool AnsiToWide(const char* src, WChar* dst, size_t capacity);
bool WideToAnsi(const WChar* src, char* dst, size_t capacity);
// Whole strings; src and dst may be the same. dstSize bounds the output
// (on Windows the text never grows; on POSIX OEM -> UTF-8 may).
bool OemToAnsi(const char* src, char* dst, size_t dstSize = NameSize);
bool AnsiToOem(const char* src, char* dst, size_t dstSize = NameSize);
// OemToAnsi into one process-wide 1024-byte buffer, overwritten by each call.
const char* OemToAnsiShared(const char* src);

uint8_t* WideToBytesLE(const WChar* src, uint8_t* dst, size_t maxUnits);  // returns dst
WChar* BytesLEToWide(const uint8_t* src, WChar* dst, size_t maxUnits);   // returns dst
// Decodes UTF-8 up to capacity - 1 units and always terminates.
void Utf8ToWide(const char* src, WChar* dst, size_t capacity);

// Text in UTF-8 holding at least one character outside ASCII, every byte
// part of a valid character: what an editor saving UTF-8 writes, and what
// text in a single-byte code page almost never is.
bool IsUtf8Text(const char* s);
// The installation script as the run's narrow text, converted once: a
// script that starts with the UTF-8 byte-order mark (dropped) or passes
// IsUtf8Text is UTF-8, any other is in the locale's ANSI code page. Where
// that differs from the process's narrow code page it is converted into it
// (a character that page lacks becomes '?'). Newly allocated (Release);
// null when memory runs out.
char* ScriptTextAsNarrow(const char* text);
// Text known to be in the locale's ANSI code page (a translated module's
// texts) as the process's narrow text: converted where the two differ, else
// copied. Newly allocated (Release); null when memory runs out.
char* LocaleAnsiAsNarrow(const char* text);

bool IsPlainAscii(const char* s);
bool IsPlainAscii(const WChar* s);
const WChar* EmptyIfNone(const WChar* ws);

// Locale comparisons: -1, 0, 1.
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, size_t n);
uint8_t UpperCaseChar(uint8_t c);
uint8_t UpperCaseOemChar(uint8_t c);
