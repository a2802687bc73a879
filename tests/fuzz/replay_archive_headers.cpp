// The fuzz target's entry point under a name of its own (see replay_test.cpp).
#define LLVMFuzzerTestOneInput FuzzReplay_archive_headers
#include "../../fuzz/fuzz_archive_headers.cpp"
