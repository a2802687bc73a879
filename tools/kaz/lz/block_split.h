// Where to start new Huffman tables: cuts a run of tokens into blocks whose
// statistics differ enough that separate tables (and their headers) pay
// for themselves, judged by the entropy of each side.
#pragma once
#include <stddef.h>

#include <vector>

#include "kaz/lz/lz_tokens.h"

namespace kazlz {

// Fills ends with the end offset of every block, the last one being count.
void SplitTokens(const Token* tokens, size_t count, std::vector<size_t>& ends);

}  // namespace kazlz
