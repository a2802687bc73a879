// The operating system's cryptographic random source (getrandom on Linux,
// RtlGenRandom on Windows), for salts. One implementation per platform.
#pragma once
#include "support/types.h"

// Fills size bytes; false when the source failed (out is then not to be
// used). A size of 0 succeeds.
bool PlatRandomBytes(void* out, size_t size);
