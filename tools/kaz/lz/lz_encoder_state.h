// The compressor's working state, shared by the encoder front (streaming,
// window, entries) and the parsers that turn buffered bytes into tokens.
#pragma once
#include <stdint.h>

#include <vector>

#include "kaz/lz/block_writer.h"
#include "kaz/lz/lz_encoder.h"
#include "kaz/lz/lz_tokens.h"
#include "kaz/lz/long_matches.h"
#include "kaz/lz/match_finder.h"

namespace kazlz {

struct LevelParams {
  int depth;             // match candidates looked at per position
  uint32_t nice;         // a match this long is taken without looking further
  bool lazy;             // try the next position before taking a match
  uint32_t lazyLimit;    // ... unless the match is at least this long
  uint32_t good;         // with a match this long, look less hard at the next position
  bool insertAll;        // store every position of a match in the finder
  unsigned hashBits, hash3Bits;
  unsigned chainBits;    // hash chains reach back 2^chainBits bytes
  bool longMatches;      // look for far repeats by anchors as well
  bool optimal;          // cost-based parse over whole segments
  bool tree;             // binary-tree finder (else hash chains)
  int passes;            // optimal parse rounds per segment
  uint32_t segment;      // bytes per optimal segment
  uint32_t blockTokens;  // tokens collected before they are cut into blocks
};

const LevelParams& ParamsForLevel(int level);

// Approximate prices in 1/16 bits, from code lengths in force or from statistics.
struct Prices {
  uint32_t main[MainSymbols];
  uint32_t dist[DistSymbols];
  uint32_t lowDist[LowDistSymbols];
  uint32_t repLen[RepLenSymbols];
  void fromLengths(const uint8_t* lengths);  // table order; 0 = unused
  void defaults();
};

enum : int32_t {
  Lookahead = MaxMatchLength + 8,   // bytes kept ahead of the parse while streaming
  BufferSlack = 1 << 18,            // room beyond two windows for incoming data (> segment)
  BufferSize = 2 * (int32_t)WindowSize + BufferSlack,
};

}  // namespace kazlz

struct LzEncoderImpl {
  const kazlz::LevelParams* params;
  EncoderSink sink;
  void* context;
  std::vector<uint8_t> buf;  // up to BufferSize bytes, plus a zeroed tail for wide reads
  int32_t filled = 0;        // bytes in buf
  int32_t pos = 0;           // next byte to parse
  int32_t histStart = 0;     // first byte matches may reach (entry start, non-solid)
  int32_t insertedTo = 0;    // positions below this are in the finder
  int32_t historyTo = 0;     // bytes below this (from pos) are window only, not coded
  bool entryOpen = false;
  kazlz::RepState reps;
  kazlz::BlockWriter writer;
  std::vector<kazlz::Token> tokens;
  kazlz::HashChain chain;
  kazlz::BinaryTree tree;
  kazlz::LongMatchFinder far;
  kazlz::Prices prices;
  // Scratch of the optimal parse.
  std::vector<kazlz::Match> matchCache;
  std::vector<uint32_t> matchStart;
  struct Node {
    uint32_t cost;
    uint16_t length;  // step that reaches this node (1 = literal)
    uint8_t kind;
    uint32_t dist;
  };
  std::vector<Node> nodes;
  std::vector<kazlz::RepState> nodeReps;
  std::vector<kazlz::Token> segmentTokens;

  int32_t lowest(int32_t p) const {
    int32_t w = p - (int32_t)kazlz::WindowSize;
    return w > histStart ? w : histStart;
  }
  void insertUpTo(int32_t end) {  // into the hash chains
    if (end > filled - 3) end = filled - 3;
    for (; insertedTo < end; insertedTo++) chain.insert(buf.data(), insertedTo);
  }
  void emitLiteral(int32_t p) { tokens.push_back(kazlz::Token{buf[p], 1, kazlz::TokLiteral, 0}); }
  void emitMatch(int kind, uint32_t length, uint32_t dist) {
    tokens.push_back(kazlz::Token{dist, (uint16_t)length, (uint8_t)kind, 0});
    reps.apply(kind, length, dist);
  }
  void flushTokens();  // hands the collected tokens to the block writer
  void flushBytes();
  void append(const uint8_t* data, size_t size, bool history);
  bool takeHistory(bool final);
  void process(bool final);
  void slide();
};

namespace kazlz {
void ParseLazy(LzEncoderImpl& e, int32_t end);
void ParseOptimalSegment(LzEncoderImpl& e, int32_t segEnd);
}  // namespace kazlz
