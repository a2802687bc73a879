// Names that differ only in letter case: one file on Windows (and on other
// file systems that ignore case), where the later entry replaces the
// earlier or is asked about. kaz a says so for every archive, installer or
// not: any archive may be extracted there.
#pragma once
#include <string>
#include <utility>
#include <vector>

// The name with its letters in one case, for comparison only: ASCII, the
// Latin-1 and Latin Extended-A letters, Greek and Cyrillic, as the upper
// case table of Windows file systems maps them. Other bytes stay.
std::string CaseFolded(const std::string& utf8);

// Every pair of stored names (UTF-8, '\\' between steps) that only case
// tells apart, each clash once: the first name of the group with each
// later one, in the order given.
std::vector<std::pair<std::string, std::string>> CaseClashes(const std::vector<std::string>& names);
