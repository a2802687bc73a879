// The fuzz target's entry point under a name of its own (see replay_test.cpp).
#define LLVMFuzzerTestOneInput FuzzReplay_install_script
#include "../../fuzz/fuzz_install_script.cpp"
