// The script's text, taken apart: lines into keyword and value, the
// blocks that follow Text and License, the comma-separated fields of a
// value, and the escapes of a question. Nothing here acts on a command
// (script_plan.cpp collects them, script.cpp carries them out).
#include "app/script_reader.h"

#include "support/memory.h"
#include "support/string_ops.h"

const char* ReadScriptLine(const char* pos, char* keyword, char* value, bool* hasEquals,
                           ScriptExpand expand) {
  if (hasEquals) *hasEquals = false;
  keyword[0] = 0;
  if (value) value[0] = 0;
  if (!pos || !*pos) return nullptr;
  size_t n = 0;
  for (; *pos && *pos != '\r' && *pos != '\n'; pos++)
    if (n < ScriptLineSize - 1) keyword[n++] = *pos;
  keyword[n] = 0;
  // CR, LF and CR LF all end a line. A CR alone keeps the character after
  // it: that is the first one of the next line.
  if (*pos == '\r') {
    pos++;
    if (*pos == '\n') pos++;
  } else if (*pos == '\n') {
    pos++;
  }
  if (value) {
    char* equals = (char*)StrFindChar(keyword, '=');
    if (equals) {
      *equals = 0;
      if (hasEquals) *hasEquals = true;
      if (expand)
        expand(equals + 1, value, ScriptLineSize);
      else
        StrCopyBounded(value, equals + 1, ScriptLineSize);
    }
  }
  return pos;
}

char* ReadScriptBlock(const char* pos, size_t limit) {
  if (limit > ScriptBlockLimit) limit = ScriptBlockLimit;
  // A line grows at most by its CR LF, which takes the room of its own
  // line end (or of two characters of its text, for the last one). The
  // length is only looked at as far as the block can reach.
  size_t remaining = pos ? StrLengthBounded(pos, limit) : 0;
  size_t capacity = remaining * 2 + 2 < limit ? remaining * 2 + 2 : limit;
  char* block = (char*)Allocate(capacity + 1);
  if (!block) return nullptr;
  size_t length = 0;
  auto append = [&](const char* text, size_t n) {
    if (n > capacity - length) n = capacity - length;
    MemCopy(block + length, text, n);
    length += n;
  };
  char line[ScriptLineSize];
  while (length < capacity && (pos = ReadScriptLine(pos, line, nullptr, nullptr, nullptr)) != nullptr) {
    if (length == 0 && line[0] == '{') continue;
    if (line[0] == '}') break;
    size_t n = StrLength(line);
    while (n > 0 && line[n - 1] == ' ') n--;
    append(line, n);
    append("\r\n", 2);
  }
  block[length] = 0;
  return block;
}

const char* SplitScriptField(const char* pos, char* field) {
  field[0] = 0;
  if (!pos) return nullptr;
  size_t n = 0;
  bool quoted = false;
  const char* p = pos;
  auto put = [&](char c) {
    if (n < ScriptFieldSize - 1) field[n++] = c;
  };
  while (*p) {
    char c = *p;
    if (c == ',' && !quoted) break;
    if (c != '"') {
      put(c);
      p++;
      continue;
    }
    if (p[1] == '"') {
      // "" at the start of a field that ends right after it is an empty
      // quoted part; anywhere else it stands for one double quote.
      if (p == pos && !quoted && (p[2] == ',' || p[2] == 0)) {
        p += 2;
        continue;
      }
      put('"');
      p += 2;
      continue;
    }
    if (quoted || StrFindChar(p + 1, '"')) {
      quoted = !quoted;
    } else {
      put('"');  // no partner: an ordinary character
    }
    p++;
  }
  field[n] = 0;
  if (*p != ',') return nullptr;
  p++;
  while (*p == ' ' || *p == '\t') p++;
  return p;
}

void SplitScriptFields(const char* value, char (*fields)[ScriptFieldSize], int count) {
  const char* pos = value;
  for (int i = 0; i < count; i++) pos = SplitScriptField(pos, fields[i]);
}

void UnescapeText(char* text) {
  char* out = text;
  for (const char* p = text; *p;) {
    if (p[0] == '\\' && p[1] == 'n') {
      *out++ = '\n';
      p += 2;
    } else if (p[0] == '\\' && p[1] == '\\') {
      *out++ = '\\';
      p += 2;
    } else {
      *out++ = *p++;
    }
  }
  *out = 0;
}

