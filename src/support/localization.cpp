#include "support/localization.h"

#include "format/archive_blocks.h"
#include "format/localization_block.h"
#include "support/code_pages.h"
#include "support/crc32.h"
#include "support/disk_file.h"
#include "support/memory.h"
#include "support/string_ops.h"

Localizer Localization;

namespace {

// Line ends of the block, once loaded. A form feed never stands for text:
// the line feeds a translation holds come from "\n" escapes.
const char LineSeparator = '\f';

// Reads until size bytes or the end of the file; -1 when reading fails.
int32_t ReadUpTo(DiskFile* file, uint8_t* buffer, uint32_t size) {
  uint32_t got = 0;
  while (got < size) {
    int32_t n = file->read(buffer + got, size - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += (uint32_t)n;
  }
  return (int32_t)got;
}

// Where the block's marker starts in the file, or -1: the marker, or the
// archive's signature ending the search, is looked for at every position of
// each chunk that has ScanOverlap bytes after it.
int64_t FindBlockStart(DiskFile* file) {
  uint8_t marker[LocalizationMarkerSize];
  GetLocalizationMarker(marker);
  uint8_t signature[SignatureSize];
  GetSignature(signature);
  uint8_t* chunk = (uint8_t*)Allocate(LocalizationScanChunk);
  if (!chunk) return -1;
  int64_t found = -1;
  int64_t chunkStart = 0;
  for (uint32_t i = 0; i < LocalizationScanChunks && found < 0; i++) {
    if (!file->seek(chunkStart, PlatSeekStart)) break;
    int32_t n = ReadUpTo(file, chunk, LocalizationScanChunk);
    if (n < (int32_t)LocalizationScanOverlap) break;
    bool archiveFirst = false;
    for (int32_t at = 0; at <= n - (int32_t)LocalizationScanOverlap; at++) {
      const uint8_t* p = chunk + at;
      if (*p == marker[0] && MemEqual(p, marker, LocalizationMarkerSize) == 0) {
        found = chunkStart + at;
        break;
      }
      if (*p == signature[0] && MemEqual(p, signature, LocalizationScanSignatureBytes) == 0) {
        archiveFirst = true;
        break;
      }
    }
    if (archiveFirst) break;
    chunkStart += n - (int32_t)LocalizationScanOverlap;
  }
  Release(chunk);
  return found;
}

// A line's key as the block writes it.
void KeyText(uint32_t key, char out[9]) {
  const char digits[] = "0123456789abcdef";
  for (int i = 7; i >= 0; i--, key >>= 4) out[i] = digits[key & 15];
  out[8] = 0;
}

// The leading decimal digits of p, held at LocalizationMaxPercent.
int32_t LeadingPercent(const char* p) {
  int32_t value = 0;
  for (; IsDigit((uint8_t)*p); p++) {
    value = value * 10 + (*p - '0');
    if (value > LocalizationMaxPercent) value = LocalizationMaxPercent;
  }
  return value;
}

// One printf directive from p ('%' there) to its conversion character
// included; "%%" is one as well. Returns its end. An unfinished directive
// at the end of the text ends there.
const char* DirectiveEnd(const char* p) {
  p++;
  if (*p == '%') return p + 1;
  while (*p && StrFindChar("-+ #0", *p)) p++;
  while (*p == '*' || IsDigit((uint8_t)*p)) p++;
  if (*p == '.') {
    p++;
    while (*p == '*' || IsDigit((uint8_t)*p)) p++;
  }
  while (*p && StrFindChar("hlLqjztI0123456789", *p)) p++;  // I64 and the like included
  return *p ? p + 1 : p;
}

// The next directive at or after p, or null; its end in *end. '%' is never
// the second byte of a double-byte character, so a byte scan is safe.
const char* NextDirective(const char* p, const char** end) {
  p = StrFindChar(p, '%');
  if (!p) return nullptr;
  *end = DirectiveEnd(p);
  return p;
}

}  // namespace

uint32_t LocalizationKey(char prefix, const char* dialogName, const char* text) {
  uint32_t crc = Crc32Update(0xFFFFFFFFu, &prefix, 1);
  if (dialogName) crc = Crc32Update(crc, dialogName, (uint32_t)StrLength(dialogName));
  crc = Crc32Update(crc, text, (uint32_t)StrLength(text));
  return ~crc;
}

void ReleaseLocalization(Localizer* localizer) {
  Release(localizer->text);
  localizer->text = nullptr;
  localizer->length = 0;
  localizer->rtl = false;
}

bool UseLocalizationBlock(Localizer* localizer, const char* bytes, size_t size) {
  ReleaseLocalization(localizer);
  if (size > LocalizationBlockLimit) size = LocalizationBlockLimit;
  // Unescaping never makes the text longer.
  char* text = (char*)Allocate(size + 1);
  if (!text) return false;
  size_t out = 0;
  for (size_t i = 0; i < size && bytes[i]; i++) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      text[out++] = LineSeparator;
      continue;
    }
    if (c == '\\' && i + 1 < size) {
      char next = bytes[i + 1];
      const char* from = "nrt\"\\";
      const char* to = "\n\r\t\"\\";
      const char* at = next ? StrFindChar(from, next) : nullptr;
      if (at) {
        c = to[at - from];
        i++;
      }
    }
    text[out++] = c;
  }
  text[out] = 0;
  // The translations are written for a system whose ANSI code page is
  // theirs; a process running in UTF-8 takes them converted, once.
  char* narrow = LocaleAnsiAsNarrow(text);
  Release(text);
  if (!narrow) return false;
  localizer->text = narrow;
  localizer->length = (int32_t)StrLength(narrow);
  return true;
}

bool LoadLocalization(Localizer* localizer, const char* fileName) {
  ReleaseLocalization(localizer);
  DiskFile file;
  file.reportErrors = false;
  if (!file.open(fileName, nullptr, false, true)) return false;
  int64_t start = FindBlockStart(&file);
  if (start < 0 || !file.seek(start, PlatSeekStart)) return false;
  uint8_t* block = (uint8_t*)Allocate(LocalizationBlockLimit);
  if (!block) return false;
  int32_t n = ReadUpTo(&file, block, LocalizationBlockLimit);
  bool used = n > 0 && UseLocalizationBlock(localizer, (const char*)block, (size_t)n);
  Release(block);
  return used;
}

bool FindTranslation(const Localizer* localizer, uint32_t key, char* out, size_t size) {
  if (!localizer->text || size == 0) return false;
  char wanted[9];
  KeyText(key, wanted);
  const char* p = localizer->text;
  const char* end = p + localizer->length;
  while (p < end) {
    while (p < end && *p == LineSeparator) p++;
    const char* line = p;
    while (p < end && *p != LineSeparator) p++;
    // p is the line's end. An entry: key, '=', '"', text, '"'.
    if (p - line < 11 || MemEqual(line, wanted, 8) != 0 || line[8] != '=' || line[9] != '"')
      continue;
    const char* text = line + 10;
    const char* close = p - 1;
    while (close >= text && *close != '"') close--;
    if (close < text) continue;  // no closing quote: no entry
    size_t n = (size_t)(close - text);
    if (n > size - 1) n = size - 1;
    MemMove(out, text, n);
    out[n] = 0;
    return true;
  }
  return false;
}

void LocalizedText(const Localizer* localizer, char prefix, const char* dialogName,
                   const char* source, char* out, size_t size) {
  if (size == 0) return;
  if (localizer->text && FindTranslation(localizer, LocalizationKey(prefix, dialogName, source), out, size))
    return;
  if (out != source) StrCopyBounded(out, source, size);
}

void LocalizedDialogScale(const Localizer* localizer, const char* dialogName, int32_t* widthPercent,
                          int32_t* heightPercent) {
  *widthPercent = 100;
  *heightPercent = 100;
  char size[32];
  uint32_t key = LocalizationKey(LocalizationDialogPrefix, dialogName, "");
  if (!FindTranslation(localizer, key, size, sizeof size)) return;
  const char* star = StrFindChar(size, '*');
  if (!star) return;
  *widthPercent = LeadingPercent(size);
  *heightPercent = LeadingPercent(star + 1);
}

bool LocalizedRightToLeft(const Localizer* localizer) {
  char layout[8];
  uint32_t key =
      LocalizationKey(LocalizationDialogPrefix, LocalizationLayoutName, LocalizationLayoutName);
  return FindTranslation(localizer, key, layout, sizeof layout) &&
         StrEqual(layout, LocalizationRightToLeft) == 0;
}

bool SameFormatDirectives(const char* english, const char* translation) {
  const char* a = english;
  const char* b = translation;
  for (;;) {
    const char* aEnd = nullptr;
    const char* bEnd = nullptr;
    a = NextDirective(a, &aEnd);
    b = NextDirective(b, &bEnd);
    if (!a || !b) return !a && !b;
    size_t n = (size_t)(aEnd - a);
    if ((size_t)(bEnd - b) != n || MemEqual(a, b, n) != 0) return false;
    a = aEnd;
    b = bEnd;
  }
}
