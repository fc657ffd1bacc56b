#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codecs/lzh1/Lzh1Tree.h"

namespace kq {
namespace {

// The path from a child of the root down to the leaf of `symbol`.
std::vector<uint16_t> PathOf(const Lzh1Tree& tree, unsigned symbol) {
  std::vector<uint16_t> path;
  for (unsigned n = tree.LeafOf(symbol); n != kLzh1Root; n = tree.Parent(n)) {
    path.insert(path.begin(), static_cast<uint16_t>(n));
  }
  return path;
}

void ExpectSorted(const Lzh1Tree& tree) {
  for (unsigned i = 0; i + 1 < kLzh1NodeCount; ++i) {
    ASSERT_LE(tree.Weight(i), tree.Weight(i + 1)) << "node " << i;
  }
}

// The update along a recorded path must leave exactly the tree that the
// update by parent links leaves, across exchanges and rebuilds.
TEST(Lzh1TreeTest, PathUpdateMatchesParentUpdate) {
  Lzh1Tree byPath;
  Lzh1Tree byParent;
  std::mt19937 rng(5);
  // Skewed and shifting symbol statistics, so that nodes keep overtaking
  // each other high and low in the tree.
  std::geometric_distribution<unsigned> skewed(0.05);
  for (int i = 0; i < 120000; ++i) {
    const unsigned base = (i / 20000) * 37;
    const unsigned s = (base + skewed(rng)) % kLzh1SymbolCount;
    const auto path = PathOf(byPath, s);
    byPath.Lzh1UpdatePath(s, path.data(), static_cast<unsigned>(path.size()));
    byParent.Lzh1UpdateTree(s);
    if (i % 997 == 0 || (i > 32440 && i < 32470)) {
      ASSERT_TRUE(byPath == byParent) << "update " << i;
      ExpectSorted(byPath);
    }
  }
}

TEST(Lzh1TreeTest, RebuildsAtTheStartOfUpdate32455) {
  Lzh1Tree tree;
  EXPECT_EQ(tree.Weight(kLzh1Root), 314);
  for (int i = 0; i < 32454; ++i) tree.Lzh1UpdateTree(static_cast<unsigned>(i % 3));
  EXPECT_EQ(tree.Weight(kLzh1Root), 0x8000);
  tree.Lzh1UpdateTree(0);
  // Halved leaf weights, rounded up: 311 untouched leaves stay at 1, and the
  // three used ones (10,819 each) come to 5,410; then the update adds 1.
  EXPECT_EQ(tree.Weight(kLzh1Root), 311 + 3 * 5410 + 1);
  ExpectSorted(tree);
}

TEST(Lzh1TreeTest, InitialCodes) {
  Lzh1Tree tree;
  unsigned lengths[10] = {};
  for (unsigned s = 0; s < kLzh1SymbolCount; ++s) ++lengths[PathOf(tree, s).size()];
  EXPECT_EQ(lengths[8], 198u);
  EXPECT_EQ(lengths[9], 116u);
}

}  // namespace
}  // namespace kq
