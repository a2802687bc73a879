#include "ui/html_text.h"

#include "platform/plat_text.h"
#include "platform/plat_utf8.h"
#include "support/memory.h"
#include "support/string_ops.h"

namespace {

const char StyleLine[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// The text at p begins with `word` (lower case), compared without case.
bool StartsWithNoCase(const char* p, const char* word) {
  for (; *word; p++, word++)
    if (LowerAscii(*p) != *word) return false;
  return true;
}

// Finds `word` (lower case) in the text without regard to case.
const char* FindNoCase(const char* p, const char* word) {
  for (; *p; p++)
    if (StartsWithNoCase(p, word)) return p;
  return nullptr;
}

struct Output {
  char* data;
  size_t size;  // room, NUL included
  size_t length;

  void put(char c) {
    if (length + 1 < size) data[length++] = c;
  }
  void put(const char* s) {
    while (*s) put(*s++);
  }
  bool endsWithSpace() const { return length > 0 && data[length - 1] == ' '; }
  bool endsLine() const { return length > 0 && data[length - 1] == '\n'; }
};

// The character a named or numbered entity stands for (the body between '&'
// and ';'), or 0 for one this conversion does not know: that one is dropped.
uint32_t EntityCharacter(const char* body, const char* end) {
  struct Named {
    const char* name;
    uint32_t character;
  };
  static const Named names[] = {{"amp", '&'},   {"lt", '<'},     {"gt", '>'},    {"quot", '"'},
                                {"apos", '\''}, {"nbsp", ' '},   {"copy", 0xA9}, {"reg", 0xAE},
                                {"trade", 0x2122}, {"euro", 0x20AC}, {"mdash", 0x2014}, {"ndash", 0x2013}};
  size_t length = (size_t)(end - body);
  if (length >= 2 && body[0] == '#') {
    bool hex = body[1] == 'x' || body[1] == 'X';
    uint32_t value = 0;
    const char* q = body + (hex ? 2 : 1);
    if (q == end) return 0;
    for (; q < end; q++) {
      char c = LowerAscii(*q);
      uint32_t digit;
      if (c >= '0' && c <= '9')
        digit = (uint32_t)(c - '0');
      else if (hex && c >= 'a' && c <= 'f')
        digit = (uint32_t)(c - 'a' + 10);
      else
        return 0;
      value = value * (hex ? 16 : 10) + digit;
      if (value > 0x10FFFF) return 0;
    }
    // Control characters and surrogates stand for nothing to show.
    if (value < 0x20 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return value;
  }
  for (const Named& n : names)
    if (StrLength(n.name) == length && StrEqualN(body, n.name, length) == 0) return n.character;
  return 0;
}

// The entity's character in the narrow code page. Never longer than the
// entity ("&#N;" is four characters, a character at most four bytes), so
// the result still fits the text's length.
void PutEntity(Output* out, const char* body, const char* end) {
  uint32_t cp = EntityCharacter(body, end);
  if (cp == 0) return;
  if (cp < 0x80) {
    out->put((char)cp);
    return;
  }
  WChar wide[3];
  wide[EncodeUtf16(cp, wide)] = 0;
  char narrow[8];
  if (PlatWideToAnsi(wide, -1, narrow, sizeof narrow) > 0) out->put(narrow);
}

// The tag at p ("<name ...>" or "</name>") is `name` (lower case);
// *closing tells which of the two.
bool IsTagNamed(const char* p, const char* name, bool* closing) {
  const char* q = p + 1;
  *closing = *q == '/';
  if (*closing) q++;
  if (!StartsWithNoCase(q, name)) return false;
  char after = q[StrLength(name)];
  return after == '>' || after == ' ' || after == '\t' || after == '\r' || after == '\n';
}

// Bold so far: open from `from` while `open`.
struct BoldMarks {
  BoldRanges* ranges;
  bool open;
  size_t from;

  void close(size_t at) {
    open = false;
    if (at <= from) return;
    int n = ranges->count;
    if (n > 0 && ranges->end[n - 1] == from) {
      ranges->end[n - 1] = at;
      return;
    }
    if (n == BoldRanges::Capacity) return;
    ranges->start[n] = from;
    ranges->end[n] = at;
    ranges->count = n + 1;
  }

  // A tag at p while the plain text is `at` bytes long.
  void tag(const char* p, size_t at) {
    bool closing;
    if (!IsTagNamed(p, "b", &closing) && !IsTagNamed(p, "strong", &closing)) return;
    if (!closing && !open) {
      open = true;
      from = at;
    } else if (closing && open) {
      close(at);
    }
  }
};

bool IsLineBreakPair(const char* p) { return p[0] == '\r' && p[1] == '\n'; }

const char DocumentHead[] =
    "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
const char DocumentEnd[] = "</html>";
const uint8_t ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// ANSI text as UTF-8 behind a byte-order mark, newly allocated; null when
// the text cannot be converted or memory runs out (*noMemory tells which).
uint8_t* AnsiToUtf8Document(const char* ansi, size_t* length, bool* noMemory) {
  *noMemory = false;
  int units = PlatAnsiToWide(ansi, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  WChar* wide = (WChar*)Allocate((size_t)units * sizeof(WChar));
  if (!wide) {
    *noMemory = true;
    return nullptr;
  }
  uint8_t* out = nullptr;
  if (PlatAnsiToWide(ansi, -1, wide, units) == units) {
    size_t count = (size_t)units - 1;  // without the terminator
    size_t bytes = sizeof ByteOrderMark;
    for (size_t i = 0; i < count;) {
      size_t used;
      bytes += (size_t)Utf8Length(DecodeUtf16(wide + i, count - i, &used));
      i += used;
    }
    out = (uint8_t*)Allocate(bytes);
    if (out) {
      MemCopy(out, ByteOrderMark, sizeof ByteOrderMark);
      size_t at = sizeof ByteOrderMark;
      for (size_t i = 0; i < count;) {
        size_t used;
        at += (size_t)EncodeUtf8(DecodeUtf16(wide + i, count - i, &used), out + at);
        i += used;
      }
      *length = at;
    } else {
      *noMemory = true;
    }
  }
  Release(wide);
  return out;
}

}  // namespace

bool HasClosingTag(const char* text) {
  if (!text) return false;
  for (const char* p = text; *p; p++) {
    if (p[0] != '<' || p[1] != '/') continue;
    for (int i = 2; i <= 19 && p[i]; i++)
      if (p[i] == '>') return true;
  }
  return false;
}

size_t PlainToHtmlSize(size_t textLength) { return textLength * 6 + 256; }

void PlainToHtml(char* text, size_t size) {
  if (!text || size == 0) return;
  size_t length = StrLength(text);
  // The conversion reads the original while writing the result, so it
  // works on a copy; without memory the text stays as it is.
  char* source = (char*)Allocate(length + 1);
  if (!source) return;
  MemCopy(source, text, length + 1);
  Output out = {text, size, 0};
  out.put(StyleLine);
  const char* p = source;
  while (*p) {
    if (IsLineBreakPair(p) && IsLineBreakPair(p + 2)) {
      int pairs = 0;
      while (IsLineBreakPair(p)) {
        pairs++;
        p += 2;
      }
      for (int i = 1; i < pairs; i++) out.put("<br>");
      continue;
    }
    if (*p == ' ' && p > source && p[-1] == ' ') {
      out.put("&nbsp;");
    } else {
      out.put(*p);
    }
    p++;
  }
  out.data[out.length] = 0;
  Release(source);
}

char* HtmlToPlain(const char* text) { return HtmlToPlainMarked(text, nullptr); }

char* HtmlToPlainMarked(const char* text, BoldRanges* bold) {
  if (bold) bold->count = 0;
  BoldMarks marks = {bold, false, 0};
  if (!text) text = "";
  size_t length = StrLength(text);
  // Nothing grows: "</p>" gives four characters for four, "<br>" two for
  // four, and everything else at most one for one.
  char* result = (char*)Allocate(length + 1);
  if (!result) return nullptr;
  Output out = {result, length + 1, 0};
  bool html = HasClosingTag(text);
  const char* p = text;
  while (*p) {
    if (*p != '<') {
      char c = *p;
      if (html && (c == '\r' || c == '\n')) {
        if (out.length > 0 && !out.endsWithSpace() && !out.endsLine()) out.put(' ');
        p++;
        continue;
      }
      if (html && c == '&') {
        const char* end = nullptr;
        for (int i = 1; i <= 20 && p[i]; i++) {
          if (p[i] == ';') {
            end = p + i;
            break;
          }
        }
        if (end) {
          PutEntity(&out, p + 1, end);
          p = end + 1;
          continue;
        }
      }
      // A line begins with its text, not with the white space of the source.
      if (html && c == ' ' && out.endsLine()) {
        p++;
        continue;
      }
      if (c == ' ' && out.endsWithSpace()) {
        p++;
        continue;
      }
      out.put(c);
      p++;
      continue;
    }
    if (bold) marks.tag(p, out.length);
    if (StartsWithNoCase(p, "</p>")) {
      out.put("\r\n\r\n");
    } else if (StartsWithNoCase(p, "<br>")) {
      out.put("\r\n");
    }
    if (StartsWithNoCase(p, "<style>")) {
      const char* end = FindNoCase(p + 7, "</style>");
      p = end ? end + 8 : p + StrLength(p);
    } else {
      const char* end = StrFindChar(p, '>');
      p = end ? end + 1 : p + StrLength(p);
    }
  }
  if (marks.open) marks.close(out.length);
  result[out.length] = 0;
  return result;
}

// A plain text goes to the control as its author wrote its lines, blank
// lines between paragraphs included; only HTML is converted.
char* TextPaneFallback(const char* text) { return HtmlToPlain(text); }

uint8_t* BuildHtmlDocument(const char* text, size_t* length) {
  if (!text) text = "";
  bool html = HasClosingTag(text);
  const char* body = text;
  const char* end = DocumentEnd;
  const char* start = text;
  while (*start == ' ') start++;
  if (StartsWithNoCase(start, "<html>")) {
    body = start + 6;
    end = "";
  }
  size_t n = sizeof DocumentHead - 1 + StrLength(body) + StrLength(end);
  size_t size = html ? n + 1 : PlainToHtmlSize(n);
  char* document = (char*)Allocate(size);
  if (!document) return nullptr;
  StrCopyBounded(document, DocumentHead, size);
  StrAppendBounded(document, body, size);
  StrAppendBounded(document, end, size);
  if (!html) PlainToHtml(document, size);

  bool noMemory;
  uint8_t* utf8 = AnsiToUtf8Document(document, length, &noMemory);
  if (utf8 || noMemory) {
    Release(document);
    return utf8;
  }
  char* charset = (char*)FindNoCase(document, "charset=utf-8");
  if (charset) charset[8] = '_';
  *length = StrLength(document);
  return (uint8_t*)document;
}
