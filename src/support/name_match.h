// Wildcard masks (* and ?) and the entry selection rule.
#pragma once
#include "support/types.h"

enum : uint32_t { MatchCaseSensitive = 0x80000000u };

bool WildcardMatch(const char* mask, const char* name, bool caseSensitive);
// Only mode 4 (mask names an entry, a folder that holds it, or a wildcard
// pattern of names) is used; bit 31 asks for case sensitivity. Names whose
// name part begins with "__kaz_" are never selected.
bool MatchEntryName(const char* mask, const char* name, uint32_t mode);
