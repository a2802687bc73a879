// Replacing a small file as a whole on Linux: the new contents go to a
// temporary file beside it, which is then renamed over the old one, so that
// nobody ever sees the file half written.
#pragma once
#include <stddef.h>
#include <sys/types.h>

// path is a system path. mode is given to the new file (0: the temporary
// file's own 0600); with sync the data reaches the disk before the rename,
// so that a crash leaves either the old file or the new one. False, with
// the temporary file removed, when any step fails.
bool ReplaceFileWhole(const char* path, const char* data, size_t length, mode_t mode, bool sync);
