// Code lengths of an optimal prefix code limited to a longest length, from
// symbol frequencies. Used by the encoders.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace kq {

// Fills `lengths` (same size as `frequencies`) with the code length of each
// symbol, 0 for a symbol of frequency 0. When fewer than two symbols occur
// every length is 0: such a code needs no bits and is sent as its one symbol.
inline void BuildCodeLengths(std::span<const uint32_t> frequencies, unsigned maxLength,
                             std::span<uint8_t> lengths) {
  std::fill(lengths.begin(), lengths.end(), uint8_t{0});
  struct Leaf {
    uint32_t weight;
    uint32_t symbol;
  };
  std::vector<Leaf> leaves;
  for (uint32_t s = 0; s < frequencies.size(); ++s) {
    if (frequencies[s] != 0) leaves.push_back({frequencies[s], s});
  }
  const size_t n = leaves.size();
  if (n < 2) return;
  std::sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) {
    return a.weight != b.weight ? a.weight < b.weight : a.symbol < b.symbol;
  });

  // Huffman's merge with two queues: the sorted leaves, and the internal nodes
  // in order of creation, whose weights never decrease. Nodes 0..n-1 are the
  // leaves, n.. the internal nodes.
  std::vector<uint64_t> weight(2 * n - 1);
  std::vector<uint32_t> parent(2 * n - 1, 0);
  for (size_t i = 0; i < n; ++i) weight[i] = leaves[i].weight;
  size_t nextLeaf = 0, nextNode = n;
  auto takeSmallest = [&](size_t created) {
    if (nextLeaf < n && (nextNode >= created || weight[nextLeaf] <= weight[nextNode]))
      return nextLeaf++;
    return nextNode++;
  };
  for (size_t created = n; created < 2 * n - 1; ++created) {
    const size_t a = takeSmallest(created);
    const size_t b = takeSmallest(created);
    weight[created] = weight[a] + weight[b];
    parent[a] = parent[b] = static_cast<uint32_t>(created);
  }
  std::vector<uint32_t> depth(2 * n - 1, 0);
  for (size_t i = 2 * n - 2; i-- > 0;) depth[i] = depth[parent[i]] + 1;

  // Count the leaves per depth and, where the tree is too deep, move leaves
  // up while keeping the code complete.
  std::vector<uint32_t> count(n + 1, 0);
  uint32_t deepest = 0;
  for (size_t i = 0; i < n; ++i) {
    ++count[depth[i]];
    deepest = std::max(deepest, depth[i]);
  }
  for (uint32_t i = deepest; i > maxLength; --i) {
    while (count[i] > 0) {
      uint32_t j = i - 2;
      while (count[j] == 0) --j;
      count[i] -= 2;
      count[i - 1] += 1;
      count[j + 1] += 2;
      count[j] -= 1;
    }
  }
  // The most frequent symbols take the shortest codes.
  size_t leaf = n;
  for (uint32_t len = 1; len <= std::min<uint32_t>(deepest, maxLength); ++len) {
    for (uint32_t k = 0; k < count[len]; ++k)
      lengths[leaves[--leaf].symbol] = static_cast<uint8_t>(len);
  }
}

}  // namespace kq
