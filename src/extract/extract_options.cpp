#include "extract/extract_options.h"

#include "support/memory.h"

// The password must not linger in freed memory.
ExtractOptions::~ExtractOptions() { SecureWipe(password, sizeof password); }
