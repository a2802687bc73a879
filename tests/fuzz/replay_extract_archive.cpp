// The fuzz target's entry point under a name of its own (see replay_test.cpp).
#define LLVMFuzzerTestOneInput FuzzReplay_extract_archive
#include "../../fuzz/fuzz_extract_archive.cpp"
