// The text pane's conversions between plain text and HTML.
#include <gtest/gtest.h>

#include <string>

#include "support/memory.h"
#include "platform/plat_text.h"
#include "ui/html_text.h"

namespace {

// The prefix PlainToHtml puts before every converted text, even an empty one; it is 54 bytes long.
const std::string Style = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

// PlainToHtml converts in place, so the text is copied into a zero-filled buffer of the size
// PlainToHtmlSize gives, and the zeros end the input. c_str() cuts the result at its terminator,
// dropping the unused tail.
std::string ToHtml(const std::string& text) {
  std::string buffer(PlainToHtmlSize(text.size()), '\0');
  buffer.replace(0, text.size(), text);
  PlainToHtml(&buffer[0], buffer.size());
  return buffer.c_str();
}

// The converted text is allocated and must go back through Release once copied.
std::string ToPlain(const std::string& text) {
  char* plain = HtmlToPlain(text.c_str());
  std::string result = plain;
  Release(plain);
  return result;
}

// The document is kept by the returned length rather than by a terminator.
std::string Document(const std::string& text) {
  size_t length = 0;
  uint8_t* bytes = BuildHtmlDocument(text.c_str(), &length);
  std::string result((const char*)bytes, length);
  Release(bytes);
  return result;
}

std::string Fallback(const std::string& text) {
  char* plain = TextPaneFallback(text.c_str());
  std::string result = plain;
  Release(plain);
  return result;
}

// The '>' must follow "</" within reach: counting from the '<', a '>' at offset 19 is found but
// one at offset 20 is not. Text with no "</", and null, give false.
TEST(HasClosingTag, LooksNineteenCharactersAhead) {
  EXPECT_TRUE(HasClosingTag("a <b>b</b>"));
  EXPECT_TRUE(HasClosingTag("</>"));  // '>' at the first place looked at
  EXPECT_FALSE(HasClosingTag("plain < text / >"));
  EXPECT_FALSE(HasClosingTag("</"));
  EXPECT_TRUE(HasClosingTag(("</" + std::string(17, 'a') + ">").c_str()));   // position 19
  EXPECT_FALSE(HasClosingTag(("</" + std::string(18, 'a') + ">").c_str()));  // position 20
  EXPECT_FALSE(HasClosingTag(nullptr));
}

TEST(PlainToHtml, LineBreaksAndSpaces) {
  // A single line break is white space in HTML; a pair becomes one <br>.
  EXPECT_EQ(ToHtml("one\r\ntwo\r\n\r\nthree"), Style + "one\r\ntwo<br>three");
  // Four line breaks give three <br>: a run of n breaks (n at least 2) yields n - 1.
  EXPECT_EQ(ToHtml("a\r\n\r\n\r\n\r\nb"), Style + "a<br><br><br>b");
  // In a run of spaces, the first stays a space and each further one becomes &nbsp;.
  EXPECT_EQ(ToHtml("a   b"), Style + "a &nbsp;&nbsp;b");
  EXPECT_EQ(ToHtml(""), Style);
}

TEST(PlainToHtml, WorstCaseFitsTheBufferItsCallersGive) {
  std::string spaces(1000, ' ');
  std::string html = ToHtml(spaces);
  // 1000 spaces give one space plus 999 six-byte "&nbsp;", so 5995 bytes after the style. This is
  // the largest growth PlainToHtmlSize has to allow for.
  EXPECT_EQ(html.size(), Style.size() + 1 + 999 * 6);
}

TEST(PlainToHtml, CutsToASmallBuffer) {
  char buffer[60] = "a   b";
  PlainToHtml(buffer, sizeof buffer);
  // 60 bytes leave room for 59 characters and the terminator: the 54-byte style plus "a &nb", cut
  // in the middle of the entity.
  EXPECT_EQ(std::string(buffer), (Style + "a &nbsp;&nbsp;b").substr(0, 59));
}

// Per these cases, </p> ends a paragraph with a blank line and <br> ends a line. In HTML text,
// line breaks, even pairs, become single spaces, and a leading break is dropped. A '&' with no ';'
// soon after stays literal, and tag names match in any case.
TEST(HtmlToPlain, ParagraphsBreaksEntitiesAndStyles) {
  EXPECT_EQ(ToPlain("<p>One</p>Two<br>Three"), "One\r\n\r\nTwo\r\nThree");
  EXPECT_EQ(ToPlain("Fish &amp; chips</b>"), "Fish & chips");
  EXPECT_EQ(ToPlain("<style>body{}</style>Text</i>"), "Text");
  EXPECT_EQ(ToPlain("<STYLE>x</Style>Text</i>"), "Text");
  EXPECT_EQ(ToPlain("a &no semicolon here for a while;</b>"), "a &no semicolon here for a while;");
  EXPECT_EQ(ToPlain("line\r\none\r\n\r\ntwo</b>"), "line one two");
  EXPECT_EQ(ToPlain("\r\nstart</b>"), "start");
  EXPECT_EQ(ToPlain("<P>x</P>"), "x\r\n\r\n");
}

// A character in the narrow code page (UTF-8 on Linux, 1252 under Wine).
std::string Narrow(const std::u16string& wide) {
  // Returns an empty string when the conversion into the 16-byte buffer reports no characters.
  char out[16];
  return PlatWideToAnsi(wide.c_str(), -1, out, sizeof out) > 0 ? std::string(out) : std::string();
}

TEST(HtmlToPlain, EntitiesGiveTheirCharacters) {
  struct Case {
    std::string html;
    std::string plain;
  } cases[] = {
      {"a &lt;b&gt; &quot;c&quot; &apos;d&apos;</i>", "a <b> \"c\" 'd'"},
      {"x&nbsp;&nbsp;y</i>", "x  y"},
      {"&#65;&#x42;&#X43;</i>", "ABC"},
      {"caf&#233; &copy;</i>", Narrow(u"caf\u00E9 \u00A9")},
      {"&#1046;</i>", Narrow(u"\u0416")},
      {"unknown &zork; and &#; &#x; &#1114112; &#55296; &#9; &#12a;</i>", "unknown and "},
  };
  for (const Case& c : cases) EXPECT_EQ(ToPlain(c.html), c.plain) << c.html;
}

// Spaces after a line break are dropped so each line starts with its text; a CRLF between inline
// tags is just a space.
TEST(HtmlToPlain, LinesStartWithTheirText) {
  EXPECT_EQ(ToPlain("one<br>\r\ntwo<br> three</p>\r\n  four</b>"), "one\r\ntwo\r\nthree\r\n\r\nfour");
  EXPECT_EQ(ToPlain("<b>Bold</b>\r\nnext</i>"), "Bold next");
}

// Without a closing tag the text is plain: line breaks stay, entities stay literal, and space runs
// shrink. An unclosed tag still cuts off the rest, and an unclosed style cuts off everything.
TEST(HtmlToPlain, PlainTextKeepsLineBreaksAndShrinksSpaces) {
  EXPECT_EQ(ToPlain("a  b\r\nc &amp; d"), "a b\r\nc &amp; d");
  EXPECT_EQ(ToPlain("unclosed <tag and more"), "unclosed ");
  EXPECT_EQ(ToPlain("<style>never closed"), "");
}

// The bold parts of a converted text, each as [start, end) of the plain
// text, written "start-end".
std::string BoldParts(const std::string& text) {
  BoldRanges bold;
  // Fills the ranges while converting; the plain text it returns is compared with HtmlToPlain's
  // below.
  char* plain = HtmlToPlainMarked(text.c_str(), &bold);
  std::string parts;
  for (int i = 0; i < bold.count; i++)
    parts += (i ? " " : "") + std::to_string(bold.start[i]) + "-" + std::to_string(bold.end[i]);
  // The conversion's text is HtmlToPlain's, bold or not.
  EXPECT_EQ(std::string(plain), ToPlain(text)) << text;
  Release(plain);
  return parts;
}

// Offsets count in the converted text, so "x &amp; y" spans 0-5. Empty ranges are left out and
// touching ranges merge. An inner <b> is ignored, so the first </b> ends the range. An unclosed
// <b> runs to the end, and "bold\r\nline" in plain text spans 6-16.
TEST(HtmlToPlainMarked, BoldRangesOfTheText) {
  struct Case {
    const char* html;
    const char* bold;
  } cases[] = {
      {"Welcome to <b>Licensed App</b>.</p>Next", "11-23"},
      {"<B>all</B>", "0-3"},
      {"<strong>one</strong> and <b class=x>two</b>", "0-3 8-11"},
      {"<b>open to the end", "0-15"},
      {"no bold</b> here <br> and <big>big</big>", ""},
      {"<b></b>empty<b></b>", ""},                          // nothing bold to show
      {"<b>a</b><b>b</b> c", "0-2"},                        // touching: one range
      {"<b>outer <b>inner</b> after</b>", "0-11"},          // no nesting
      {"<b>x &amp; y</b></p>z", "0-5"},                     // offsets in the converted text
      {"plain <b>bold\r\nline", "6-16"},                   // a plain text too
  };
  for (const Case& c : cases) EXPECT_EQ(BoldParts(c.html), c.bold) << c.html;
}

TEST(HtmlToPlainMarked, RangesBeyondTheCapacityStayPlain) {
  std::string text;
  for (int i = 0; i < BoldRanges::Capacity + 5; i++) text += "<b>x</b> ";
  BoldRanges bold;
  char* plain = HtmlToPlainMarked(text.c_str(), &bold);
  // Only Capacity ranges are kept. Each "<b>x</b> " becomes "x ", so range i starts at 2 * i, and
  // the last one kept starts at 2 * (Capacity - 1).
  ASSERT_EQ(bold.count, (int)BoldRanges::Capacity);
  EXPECT_EQ(bold.start[BoldRanges::Capacity - 1], size_t(2 * (BoldRanges::Capacity - 1)));
  Release(plain);
}

TEST(TextPaneFallback, KeepsPlainLinesAndConvertsHtml) {
  // Plain text keeps its line breaks and a lone '&', only shrinking spaces; text with a closing
  // tag goes through the HTML conversion.
  EXPECT_EQ(Fallback("one\r\ntwo\r\n\r\nthree"), "one\r\ntwo\r\n\r\nthree");
  EXPECT_EQ(Fallback("a   b"), "a b");
  EXPECT_EQ(Fallback("Fish & chips"), "Fish & chips");
  EXPECT_EQ(Fallback("<b>Bold</b> text"), "Bold text");
  EXPECT_EQ(Fallback("<p>One &amp; two</p>\r\nThree"), "One & two\r\n\r\nThree");
}

TEST(TextPaneFallback, DefaultHelpTextReadsAsText) {
  std::string help =
      " <ul><li>Press <b>Install</b> button to start extraction.</li><br><br> <li>Use "
      "<b>Browse</b> button to select the destination";
  // List tags vanish, the two <br> give the blank line, and the leading space survives.
  EXPECT_EQ(Fallback(help), " Press Install button to start extraction.\r\n\r\nUse Browse button to "
                            "select the destination");
}

// The document the browser control loads: UTF-8 behind a byte-order mark
// (the ANSI code page on Linux is UTF-8, so the text's bytes stay as they are).
TEST(BuildHtmlDocument, WrapsConvertsAndMarks) {
  const std::string Mark = "\xEF\xBB\xBF";
  const std::string Head =
      "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
  struct {
    const char* label;
    std::string text, document;
  } cases[] = {
      {"plain text through PlainToHtml, the whole document included", "one\r\ntwo\r\n\r\nthree  x",
       Mark + Style + Head + "one\r\ntwo<br>three &nbsp;x</html>"},
      {"a closing tag: HTML as it is", "<b>Bold</b>\r\n\r\n  text",
       Mark + Head + "<b>Bold</b>\r\n\r\n  text</html>"},
      {"its own html start tag, after spaces and in any case", "  <HTML><b>x</b></HTML>",
       Mark + Head + "<b>x</b></HTML>"},
      {"an empty text", "", Mark + Style + Head + "</html>"},
#ifndef _WIN32  // Windows: code page 1252 under the test Wine, see tests/win_ui
      {"characters beyond ASCII", "Gr\xC3\xBC\xC3\x9F</b>", Mark + Head + "Gr\xC3\xBC\xC3\x9F</b></html>"},
#endif
  };
  // Plain text gets the style before the head. Text already in HTML gets only the head, with its
  // own leading <html> tag dropped, and every document ends with "</html>", even one that had its
  // own closing tag. An empty text counts as plain.
  for (const auto& c : cases) EXPECT_EQ(Document(c.text), c.document) << c.label;
}

}  // namespace
