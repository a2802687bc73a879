// Windows path strings: separators are backslash and slash, a drive is a
// letter and a colon, a network path starts with \\server\share.
#pragma once
#include "support/types.h"

bool IsSeparator(int c);
const char* NamePart(const char* path);
char* NamePart(char* path);
const WChar* NamePart(const WChar* path);
WChar* NamePart(WChar* path);
const char* LastCharOf(const char* path);
const char* FindExtension(const char* path);  // the dot, or null
char* FindExtension(char* path);
bool ExtensionIs(const char* path, const char* extension);
bool HasWildcards(const char* narrow, const WChar* wide);
void CopyFolderPart(const char* path, char* out, size_t outSize = NameSize);
void CutNamePart(char* path);
// Removes what could lead outside the destination: drive, share, leading
// separators and dots, and everything up to the last \..\ step. The result
// is copied to out (at most 1023 characters) when out is given; out may be
// path itself. Returns a pointer into path.
const char* StripUnsafePrefix(const char* path, char* out);
const WChar* StripUnsafePrefix(const WChar* path, WChar* out);
bool IsPlainName(const char* name);
void ReplaceBadChars(char* name, bool strict);
// Control characters become '_', so that a name is written as a terminal
// shows it (C0 and DEL; the UTF-16 form also C1).
void ReplaceControlChars(char* name);
void ReplaceControlChars(WChar* name);
char* SlashesToBackslashes(char* src, char* dst, size_t dstSize);
bool StartsWithDriveLetter(const char* path);
// "C:\" for a drive path, "\\server\share\" for a network path, else empty.
void RootOfPath(const char* path, char* out, size_t outSize = NameSize);
// The number after the last ';' (of the UTF-16 name when the narrow one
// gives 0); with strip, both names are cut at that ';'.
uint32_t SplitVersionSuffix(char* name, WChar* wideName, bool strip);
