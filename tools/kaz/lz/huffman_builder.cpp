// Package-merge: optimal lengths under a length limit. The alphabets are at
// most 299 symbols and the limit 15, so the lists stay a few thousand nodes.
#include "kaz/lz/huffman_builder.h"

#include <algorithm>
#include <vector>

namespace kazlz {

namespace {
struct Node {
  uint64_t weight;
  int32_t symbol;  // >= 0 for a leaf
  int32_t left, right;
};
}  // namespace

void BuildCodeLengths(const uint32_t* freqs, size_t count, unsigned maxLength, uint8_t* lengths) {
  std::vector<int32_t> used;
  for (size_t i = 0; i < count; i++) {
    lengths[i] = 0;
    if (freqs[i]) used.push_back((int32_t)i);
  }
  size_t n = used.size();
  if (n == 0) return;
  if (n == 1) {
    lengths[used[0]] = 1;
    return;
  }
  std::stable_sort(used.begin(), used.end(), [&](int32_t a, int32_t b) { return freqs[a] < freqs[b]; });
  // Plain Huffman first (two queues over the sorted weights); most tables
  // fit the limit as they are, and then that code is the best one.
  {
    std::vector<uint64_t> weight(2 * n - 1);
    std::vector<int32_t> parent(2 * n - 1);
    for (size_t i = 0; i < n; i++) weight[i] = freqs[used[i]];
    size_t leaf = 0, inner = n, next = n;
    auto take = [&]() -> size_t {
      if (leaf < n && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
      return inner++;
    };
    for (; next < 2 * n - 1; next++) {
      size_t a = take(), b = take();
      weight[next] = weight[a] + weight[b];
      parent[a] = parent[b] = (int32_t)next;
    }
    std::vector<uint8_t> depth(2 * n - 1);
    depth[2 * n - 2] = 0;
    unsigned deepest = 0;
    for (size_t i = 2 * n - 2; i-- > 0;) {
      depth[i] = (uint8_t)(depth[parent[i]] + 1 > 255 ? 255 : depth[parent[i]] + 1);
      if (i < n && depth[i] > deepest) deepest = depth[i];
    }
    if (deepest <= maxLength) {
      for (size_t i = 0; i < n; i++) lengths[used[i]] = depth[i];
      return;
    }
  }
  std::vector<Node> nodes;
  nodes.reserve(n * 2 * maxLength + 8);
  std::vector<int32_t> leaves(n);
  for (size_t i = 0; i < n; i++) {
    leaves[i] = (int32_t)nodes.size();
    nodes.push_back(Node{freqs[used[i]], used[i], -1, -1});
  }
  std::vector<int32_t> list = leaves, next;
  for (unsigned level = 1; level < maxLength; level++) {
    next.clear();
    size_t li = 0, pi = 0, packages = list.size() / 2;
    while (li < n || pi < packages) {
      uint64_t pw = ~0ull;
      if (pi < packages) pw = nodes[list[2 * pi]].weight + nodes[list[2 * pi + 1]].weight;
      if (li < n && nodes[leaves[li]].weight <= pw) {
        next.push_back(leaves[li++]);
      } else {
        nodes.push_back(Node{pw, -1, list[2 * pi], list[2 * pi + 1]});
        next.push_back((int32_t)nodes.size() - 1);
        pi++;
      }
    }
    list.swap(next);
  }
  // Each leaf's length is how often it occurs under the first 2n-2 items.
  std::vector<int32_t> stack;
  for (size_t i = 0; i < 2 * n - 2; i++) {
    stack.push_back(list[i]);
    while (!stack.empty()) {
      const Node& node = nodes[stack.back()];
      stack.pop_back();
      if (node.symbol >= 0) {
        lengths[node.symbol]++;
      } else {
        stack.push_back(node.left);
        stack.push_back(node.right);
      }
    }
  }
}

void AssignCodes(const uint8_t* lengths, size_t count, uint16_t* codes) {
  unsigned lengthCount[16] = {0};
  for (size_t i = 0; i < count; i++) lengthCount[lengths[i]]++;
  lengthCount[0] = 0;
  unsigned next[16];
  unsigned code = 0;
  for (unsigned len = 1; len < 16; len++) {
    code = (code + lengthCount[len - 1]) << 1;
    next[len] = code;
  }
  for (size_t i = 0; i < count; i++) codes[i] = lengths[i] ? (uint16_t)next[lengths[i]]++ : 0;
}

}  // namespace kazlz
