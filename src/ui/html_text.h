// The text pane's conversions between the plain text of a script and the
// small HTML documents the pane shows. Every front end shares them: the
// dialog pane builds its document with BuildHtmlDocument, and whatever
// cannot render HTML (the console, a missing browser control) shows
// HtmlToPlain.
#pragma once
#include "support/types.h"

// A '<' directly followed by '/' with a '>' at most 19 characters after
// the '<' (not beyond the end): the text is taken to be HTML.
bool HasClosingTag(const char* text);

// Turns plain text into HTML in place: a style line first, runs of two or
// more line breaks become one "<br>" fewer than the run, a space after a
// space becomes "&nbsp;". size is the buffer's size; the pane gives six
// times the text length plus 256 bytes (PlainToHtmlSize), which always
// holds the result. With less room the result is cut to fit.
void PlainToHtml(char* text, size_t size);
size_t PlainToHtmlSize(size_t textLength);

// A newly allocated plain text (released with Release), or null when memory
// runs out. Tags are dropped; "</p>" and "<br>" become line breaks, style
// blocks vanish with their contents, runs of spaces shrink to one. In HTML,
// line breaks are white space, a line starts without the white space
// before its text, and character entities give their characters (the
// named ones of plain text, "&#N;" and "&#xH;"; others are dropped).
char* HtmlToPlain(const char* text);

// Where HtmlToPlainMarked's text is bold: from a "<b>" or "<strong>" to its
// closing tag (or the end), as byte offsets [start, end) into the plain
// text, in order, never empty, touching ranges joined. At most Capacity;
// those beyond stay plain.
struct BoldRanges {
  enum : int { Capacity = 32 };
  size_t start[Capacity];
  size_t end[Capacity];
  int count;
};

// HtmlToPlain, and where its text is bold for a pane that can show it.
char* HtmlToPlainMarked(const char* text, BoldRanges* bold);

// What a pane without HTML rendering shows for a text: HtmlToPlain, which
// keeps a plain text's lines as they are. Newly allocated, or null when
// memory runs out.
char* TextPaneFallback(const char* text);

// The document the browser control of the dialog pane loads for a text:
// "<html>", a head declaring UTF-8, the text (after its own "<html>" when it
// starts with one, leading spaces aside; else followed by "</html>"), all
// through PlainToHtml unless the text has a closing tag, converted from the
// ANSI code page to UTF-8 behind a byte-order mark. When the text cannot be
// converted the document stays in the ANSI code page, its charset
// declaration spoilt ("_tf-8") so that the browser does not believe it.
// Newly allocated (Release), its length in *length; null when memory runs
// out.
uint8_t* BuildHtmlDocument(const char* text, size_t* length);
