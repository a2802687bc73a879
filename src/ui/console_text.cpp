/*
 * Makes archive text harmless on a terminal one character at a time. TerminalSafeStep classifies
 * the byte or UTF-8 sequence at a pointer, and PutTerminalText and TerminalSafeCopy walk a whole
 * string with it, to a stream or into a bounded buffer. ReadConsoleLine reads one answer line and
 * hands an overlong rest to TerminalSkipLine.
 */
#include "ui/console_text.h"

#include "ui/console_terminal.h"

namespace {

// Bytes after p[0] that continue a UTF-8 sequence of the length its first
// byte announces; 0 when the sequence is not whole.
size_t SequenceLength(const unsigned char* p) {
  // Lead bytes 0x80..0xC1 give 0 here; 0xF5 and above briefly get 3 and are cleared on the next
  // line.
  size_t n = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 && p[0] < 0xE0 ? 2 : 0;
  if (p[0] >= 0xF5) n = 0;
  for (size_t i = 1; i < n; i++)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return n;
}

bool Steers(const unsigned char* p, size_t n) {
  if (n == 2) return p[0] == 0xC2 && p[1] < 0xA0;  // U+0080..U+009F
  if (n == 3 && p[0] == 0xE2) {
    if (p[1] == 0x80) return p[2] >= 0xAA && p[2] <= 0xAE;  // U+202A..U+202E
    if (p[1] == 0x81) return p[2] >= 0xA6 && p[2] <= 0xA9;  // U+2066..U+2069
  }
  return false;
}

}  // namespace

size_t TerminalSafeStep(const char* text, bool keepLines, char out[4], size_t* outLength) {
  const unsigned char* p = (const unsigned char*)text;
  *outLength = 1;
  if (p[0] < 0x80) {
    bool control = (p[0] < 0x20 && !(keepLines && (p[0] == '\n' || p[0] == '\t'))) || p[0] == 0x7F;
    out[0] = control ? '?' : (char)p[0];
    return 1;
  }
  size_t n = SequenceLength(p);
  if (n == 0) {
    // A lone byte from 0xA0 up is copied raw: in "\xE9a" the 'a' is no continuation byte, so the
    // sequence fails and 0xE9 passes through unchanged.
    out[0] = p[0] < 0xA0 ? '?' : (char)p[0];
    return 1;
  }
  if (Steers(p, n)) {
    out[0] = '?';
    return n;
  }
  for (size_t i = 0; i < n; i++) out[i] = (char)p[i];
  *outLength = n;
  return n;
}

void PutTerminalText(FILE* stream, const char* text, bool keepLines) {
  char safe[4];
  size_t n;
  for (const char* p = text; *p;) {
    p += TerminalSafeStep(p, keepLines, safe, &n);
    fwrite(safe, 1, n, stream);
  }
}

void TerminalSafeCopy(char* out, size_t size, const char* text, bool keepLines) {
  if (size == 0) return;
  size_t length = 0;
  char safe[4];
  size_t n;
  for (const char* p = text; *p;) {
    size_t taken = TerminalSafeStep(p, keepLines, safe, &n);
    // Keeps room for the NUL and never splits a sequence: with size 4, "ab" followed by a
    // three-byte character stops at "ab".
    if (length + n >= size) break;
    for (size_t i = 0; i < n; i++) out[length++] = safe[i];
    p += taken;
  }
  out[length] = 0;
}

bool ReadConsoleLine(FILE* in, char* out, size_t size, size_t* length) {
  size_t n = 0;
  bool any = false;
  int c;
  while ((c = fgetc(in)) != EOF) {
    any = true;
    if (c == '\n') break;
    // The byte just read is dropped along with the rest of the line.
    if (n + 1 >= size) {
      // A line longer than any answer: what follows is dropped unread.
      TerminalSkipLine(in);
      break;
    }
    out[n++] = (char)c;
  }
  while (n > 0 && out[n - 1] == '\r') n--;
  out[n] = 0;
  if (length) *length = n;
  return any;
}
