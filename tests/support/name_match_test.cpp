/*
 * Tests the two name matchers. WildcardMatch compares a mask holding '*' and '?' with a whole
 * name, and its third argument turns on case-sensitive comparison. MatchEntryName decides whether
 * a mask selects an archive entry path in mode 4, optionally with MatchCaseSensitive or'ed in.
 * Each test runs a table of MatchCase rows and reports the mask and name of any row that fails.
 */
#include <gtest/gtest.h>

#include "support/name_match.h"
#include "support_test_util.h"

namespace {

class NameMatch : public SupportTest {};

struct MatchCase {
  const char* mask;
  const char* name;
  bool matches;
};

TEST_F(NameMatch, WildcardMatchIgnoringCase) {
  // A mask ending in "*." or "." matches names without a dot, as "name." matches "name". "name.*"
  // also accepts a name with no extension. '*' matches across backslashes and matches the empty
  // name.
  const MatchCase cases[] = {
      {"*.*", "README", true},
      {"*.", "README", true},
      {"*.", "a.b", false},
      {"*.", "a.", true},
      {"*.txt", "a.b.txt", true},
      {"*.txt", "a.txt.bak", false},
      {"*.txt", "A.TXT", true},
      {"*.txt", "txt", false},
      {"a?c", "ac", false},
      {"a?c", "abc", true},
      {"*x", "", false},
      {"*", "", true},
      {"*", "dir\\f", true},
      {"", "", true},
      {"", "a", false},
      {"a", "", false},
      {"name.*", "name", true},
      {"name.", "name", true},
      {"name.*", "name.ext", true},
      {"name.*", "names", false},
      {"*.t?t", "a.b.txt", true},
      {"*.t?t", "a.tx", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*a*", "bab", true},
      {"*.tar.gz", "x.tar.gz", true},
      {"*.gz", "x.tar.gz", true},
      {"?", "", false},
      {"??", "a", false},
      {"**", "abc", true},
      {"f*.txt", "file.txt", true},
      {"f*.txt", "file.doc", false},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(WildcardMatch(c.mask, c.name, false), c.matches) << c.mask << " vs '" << c.name << "'";
}

TEST_F(NameMatch, WildcardMatchWithCase) {
  const MatchCase cases[] = {
      {"*.txt", "A.TXT", false}, {"*.TXT", "A.TXT", true}, {"Ab?", "Abc", true}, {"ab?", "Abc", false},
      {"*.t", "a.T", false},     {"*.T", "a.T", true},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(WildcardMatch(c.mask, c.name, true), c.matches) << c.mask << " vs '" << c.name << "'";
}

TEST_F(NameMatch, EntrySelectionInModeFour) {
  // A plain mask selects that path and everything below it, but not a longer name with the same
  // start, such as "dirx". A folder mask with wildcards also reaches into subfolders. A wildcard
  // mask with no backslash is tried on the name part in any folder, while a plain "f.txt" selects
  // only the top-level entry. Names whose last part begins with "__KAZ_", in either case, are
  // refused even by "*", while "x__kaz_" and the shorter "__ka" pass.
  const MatchCase cases[] = {
      {"dir", "dir\\f.txt", true},
      {"DIR", "dir\\f.txt", true},
      {"dir", "dir", true},
      {"dir", "dirx\\f.txt", false},
      {"dir", "di", false},
      {"dir\\", "dir\\f.txt", true},
      {"dir\\*.txt", "dir\\sub\\f.txt", true},
      {"dir\\*.txt", "dir\\f.txt", true},
      {"dir\\*.txt", "other\\f.txt", false},
      {"dir\\*.txt", "f.txt", false},
      {"dir\\f.txt", "other\\f.txt", false},
      {"dir\\f.txt", "dir\\f.txt", true},
      {"dir\\f.txt", "dir\\sub\\f.txt", false},
      {"*", "a\\b", true},
      {"*", "f", true},
      {"*", "__KAZ_x", false},
      {"*", "dir\\__KAZ_1.tmp", false},
      {"*", "dir\\__kaz_", false},
      {"*", "dir\\x__kaz_", true},
      {"*", "dir\\__ka", true},
      {"*.txt", "dir\\f.txt", true},
      {"*.txt", "dir\\f.doc", false},
      {"d*\\f.txt", "dir\\f.txt", true},
      {"d*\\f.txt", "other\\f.txt", false},
      {"f.txt", "f.txt", true},
      {"f.txt", "dir\\f.txt", false},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(MatchEntryName(c.mask, c.name, 4), c.matches) << c.mask << " vs " << c.name;
}

TEST_F(NameMatch, CaseSensitiveSelection) {
  // With the flag, "Dir" still selects what lies below it, but a case difference in the folder or
  // the extension fails.
  EXPECT_TRUE(MatchEntryName("Dir", "Dir\\f", 4 | MatchCaseSensitive));
  EXPECT_FALSE(MatchEntryName("dir\\f.txt", "DIR\\f.txt", 4 | MatchCaseSensitive));
  EXPECT_FALSE(MatchEntryName("*.TXT", "f.txt", 4 | MatchCaseSensitive));
  // The archiver's own entries stay out whatever the case.
  EXPECT_FALSE(MatchEntryName("*", "__KAZ_x", 4 | MatchCaseSensitive));
}

}  // namespace
