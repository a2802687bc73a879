// The fuzz target's entry point under a name of its own (see replay_test.cpp).
#define LLVMFuzzerTestOneInput FuzzReplay_ppm_model
#include "../../fuzz/fuzz_ppm_model.cpp"
