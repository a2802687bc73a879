// PPM blocks (bit 15 of a block header): the model reads the LZ input buffer
// directly, byte by byte, from the byte position of the bit cursor.
#include "decode/lz_state.h"

// Called when the model has used up the buffered bytes: refills through the
// LZ input (which may compact, so the cursor is recomputed) and reads zeros
// once the data is exhausted. The cursor stays at the end then; the bit
// cursor is put past it (DetachPpmInput), so that the main loop ends the
// entry as it does for LZ data that runs past its end.
static int32_t RefillPpmInput(PpmInput* in) {
  LzDecoderState& st = *(LzDecoderState*)in->owner;
  int32_t pos = (int32_t)(in->next - st.input);
  if (!st.ppmPastEnd) {
    BitsSeek(st.bits, st.input, pos, 0);
    st.refillInput();
    pos = st.bytePos();
    st.ppmPastEnd = pos >= st.inputEnd;
  }
  in->next = st.input + pos;
  in->end = st.input + (st.inputEnd > pos ? st.inputEnd : pos);
  if (in->next < in->end) return *in->next++;
  return 0;
}

void AttachPpmInput(LzDecoderState& st) {
  int32_t pos = st.bytePos();
  if (pos > st.inputEnd) pos = st.inputEnd;
  st.ppm.input.next = st.input + pos;
  st.ppm.input.end = st.input + st.inputEnd;
  st.ppm.input.refill = RefillPpmInput;
  st.ppm.input.owner = &st;
}

void DetachPpmInput(LzDecoderState& st) {
  int32_t pos = (int32_t)(st.ppm.input.next - st.input);
  BitsSeek(st.bits, st.input, st.ppmPastEnd ? st.inputEnd + 1 : pos, 0);
}

// Reads the block header at the (aligned) byte position; true when the model
// can decode.
bool StartPpmBlock(LzDecoderState& st) {
  st.ppmPastEnd = false;
  AttachPpmInput(st);
  PpmBlockStart r = st.ppm.startBlock(&st.ppmEscape);
  DetachPpmInput(st);
  if (r == PpmBlockNoMemory) st.memoryFailed = true;
  return r == PpmBlockReady;
}

// Frees the model's memory when the decoder goes.
void ReleasePpm(LzDecoderState& st) { st.ppm.release(); }
