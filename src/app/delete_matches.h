// The Delete command: files and folders matching a mask in the current
// folder (the destination) are removed before extraction.
#pragma once

void DeleteMatches(const char* mask);
// A name "%s.%d.tmp" from name and the first n for which nothing exists
// (NameSize bytes); false when none was found.
bool FreeAsideName(const char* name, char* out);
