// The fuzz target's entry point under a name of its own (see replay_test.cpp).
#define LLVMFuzzerTestOneInput FuzzReplay_filter_vm
#include "../../fuzz/fuzz_filter_vm.cpp"
