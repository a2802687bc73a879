// Decoder of PPM blocks: the context model of ppm_tree.h driven by a
// carry-less range decoder. The model does not own its input: it reads
// through a PpmInput cursor that its owner points at a buffer, with a
// refill function called only when the buffer is used up, so that the
// per-byte path is a compare and a load.
//
// Memory: one block per model size, allocated by the first block header
// that asks for it and kept across restarts, blocks and entries until a
// header asks for another size or the model is released. Decoding itself
// allocates nothing.
#pragma once
#include "decode/ppm_tree.h"

// The bytes of a PPM block. byte() takes *next++ while next < end and
// otherwise asks refill for the next byte; refill returns 0 once the data is
// exhausted, so a damaged stream reads zeros past its end.
struct PpmInput {
  const uint8_t* next;
  const uint8_t* end;
  int32_t (*refill)(PpmInput* in);
  void* owner;  // for refill
  uint32_t byte() {
    if (next < end) return *next++;
    return (uint32_t)refill(this);
  }
};

// What a block header leads to.
enum PpmBlockStart : int32_t {
  PpmBlockReady = 0,     // the model can decode
  PpmBlockFailed = 1,    // no model to continue, order 1 (model released), or a model left broken by damaged data
  PpmBlockNoMemory = 2,  // the model memory the header asks for cannot be allocated (none is held now)
};

class PpmModel {
 public:
  PpmInput input;

  PpmModel();
  ~PpmModel() { release(); }
  PpmModel(const PpmModel&) = delete;
  PpmModel& operator=(const PpmModel&) = delete;

  // Reads a block header (format/ppm_format.h) from input, stores a new
  // escape byte in *escape, and starts the range decoder.
  PpmBlockStart startBlock(uint32_t* escape);
  // The next byte, or -1 when the data is damaged.
  int32_t decodeByte();
  // Frees the model memory.
  void release();
  bool hasMemory() const { return tree.mem.size != 0; }
  uint32_t maxOrder() const { return tree.maxOrder; }
  uint32_t memorySize() const { return tree.mem.size; }
  uint32_t restarts() const { return tree.restarts; }

 private:
  PpmTree tree;
  uint32_t rangeLow = 0;
  uint32_t rangeCode = 0;
  uint32_t rangeSize = 0;

  void normalize();
  // The interval [low, high) of the decoded symbol, in units of rangeSize.
  void take(uint32_t low, uint32_t high) {
    rangeLow += low * rangeSize;
    rangeSize *= high - low;
  }
  bool decodeMasked(uint32_t ctx);
};
