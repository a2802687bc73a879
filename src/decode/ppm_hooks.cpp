// PPM blocks (bit 15 of a block header). The context model is not supported
// yet: a PPM block header is treated as damaged data, so decoding of the
// entry stops and the caller's size and CRC checks report it. The model
// replaces these functions without touching the main loop; it reads its
// bytes through LzDecoderState::nextInputByte() and may set ppmEscape.
#include "decode/lz_state.h"

// Reads the block header at the (aligned) byte position; true when the model
// can decode.
bool StartPpmBlock(LzDecoderState&) { return false; }

// The next byte of the block, or -1 for damaged data.
int32_t DecodePpmByte(LzDecoderState&) { return -1; }

// Frees the model's memory when the decoder goes.
void ReleasePpm(LzDecoderState&) {}
