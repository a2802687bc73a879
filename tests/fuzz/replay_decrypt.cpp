// The fuzz target's entry point under a name of its own (see replay_test.cpp).
#define LLVMFuzzerTestOneInput FuzzReplay_decrypt
#include "../../fuzz/fuzz_decrypt.cpp"
