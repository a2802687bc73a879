/*
 * Writes the run's log. Each line is converted from the module's narrow code page to UTF-8, given
 * the platform's line end, and written with one PlatWrite call. OpenRunLog creates the file and
 * ReopenRunLog appends to an existing one. Every writer returns at once while open is false, so
 * callers need no check for a run without a log.
 */
#include "app/run_log.h"

#include "platform/plat_text.h"
#include "platform/plat_utf8.h"
#include "support/code_pages.h"
#include "support/string_ops.h"

namespace {

// Narrow text of the module's code page into UTF-8, with the line end.
// Returns the byte count.
uint32_t ToUtf8Line(const char* text, char* out, size_t size) {
  size_t used = 0;
  if (PlatAnsiIsUtf8()) {
    for (; *text && used + 2 < size; text++) out[used++] = *text;
  } else {
    static WChar wide[FormatSize * 4];
    AnsiToWide(text, wide, sizeof wide / sizeof wide[0]);
    for (size_t i = 0; wide[i]; i++) {
      uint32_t cp = wide[i];
      // A high surrogate followed by a low one is one code point: 0xD83D, 0xDE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600, which becomes four UTF-8 bytes.
      if (cp >= 0xD800 && cp < 0xDC00 && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
        i++;
      }
      uint8_t bytes[4];
      int n = EncodeUtf8(cp, bytes);
      if (used + (size_t)n + 2 >= size) break;
      for (int k = 0; k < n; k++) out[used++] = (char)bytes[k];
    }
  }
#ifdef _WIN32
  out[used++] = '\r';
#endif
  out[used++] = '\n';
  return (uint32_t)used;
}

}  // namespace

bool OpenRunLog(RunLog* log, const char* name) {
  log->file = PlatCreateFileA(name);
  log->open = log->file != PlatInvalidHandle;
  return log->open;
}

void WriteRunLog(RunLog* log, const char* text) {
  if (!log->open) return;
  static char line[FormatSize * 4 * 3];
  uint32_t size = ToUtf8Line(text, line, sizeof line);
  uint32_t done;
  PlatWrite(log->file, line, size, &done);
}

void WriteRunLogF(RunLog* log, const char* format, ...) {
  if (!log->open) return;
  char text[FormatSize * 4];
  va_list args;
  va_start(args, format);
  FormatTextV(text, sizeof text, format, args);
  va_end(args);
  WriteRunLog(log, text);
}

void CloseRunLog(RunLog* log) {
  if (!log->open) return;
  PlatClose(log->file);
  log->open = false;
}

bool ReopenRunLog(RunLog* log, const char* name) {
  log->file = PlatOpenFileA(name, true, false);
  log->open = log->file != PlatInvalidHandle;
  int64_t end;
  // Seeking to the end makes later writes append; if the seek fails the handle is closed and the
  // run goes on without a log.
  if (log->open && !PlatSeek(log->file, 0, PlatSeekEnd, &end)) CloseRunLog(log);
  return log->open;
}
