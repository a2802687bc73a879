// Option values of kaz a read without the file system: times, and the
// arguments handed to a program on a Windows command line.
#include <gtest/gtest.h>

#include "kaz/cli/time_option.h"
#include "kaz/io/run_tool.h"

namespace {

// Accepted forms are Unix seconds, or a UTC date with an optional time after T or a space and an
// optional Z; the cases bound the range at 1980-01-01 and 2107-12-31T23:59:59 on both sides.
TEST(TimeOption, EpochNumbersAndUtcDates) {
  struct Case {
    const char* text;
    bool accepted;
    int64_t seconds;
  };
  const Case cases[] = {
      {"1700000000", true, 1700000000},
      {"2020-01-01", true, 1577836800},
      {"2020-01-01T12:34:56", true, 1577882096},
      {"2020-01-01 12:34:56Z", true, 1577882096},
      {"2024-02-29", true, 1709164800},
      {"1980-01-01", true, 315532800},
      {"2107-12-31T23:59:59", true, 4354819199},
      {"1979-12-31T23:59:59", false, 0},
      {"2108-01-01", false, 0},
      {"315532799", false, 0},
      {"2023-02-29", false, 0},
      {"2020-13-01", false, 0},
      {"2020-01-01T24:00:00", false, 0},
      {"2020-1-1", false, 0},
      {"2020-01-01T12:34", false, 0},
      {"-5", false, 0},
      {"", false, 0},
      {"now", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The -1 shows in a failure if an accepted text left the value unset.
    int64_t seconds = -1;
    EXPECT_EQ(ParseUtcTime(c.text, &seconds), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(seconds, c.seconds);
    }
  }
  // The Unix epoch as a FILETIME: 11644473600 seconds times ten million.
  EXPECT_EQ(UnixToFileTime(0), 116444736000000000ull);
}

TEST(RunTool, WindowsArgumentsComeBackAsGiven) {
  // Each pair is an argument and its quoted form: quotes only around empty text or text with a
  // space, a quote escaped by a backslash, and backslashes doubled only before a quote, so a\\"b
  // becomes "a\\\\\"b".
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"C:\\no\\spaces", "C:\\no\\spaces"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteWindowsArgument(c.first), c.second) << c.first;
}

}  // namespace
