// The fuzz target's entry point under a name of its own (see replay_test.cpp).
#define LLVMFuzzerTestOneInput FuzzReplay_lz_decoder
#include "../../fuzz/fuzz_lz_decoder.cpp"
