/*
 * Turns tree bits, kept as one word per level, into a victim index, and computes the path of an
 * entry through such a tree. The two numberings run in opposite directions: `get_path` shifts the
 * first level up to the highest bit, while `get_lru` gives it weight 1. None of the functions
 * changes the words.
 */
#include "support/replacement/level_words.hpp"

#include <cstdio>

namespace {

// 100 has several bits set, so it cannot be mistaken for a one-bit mask.
constexpr int kNone = 100;
constexpr int kWordBits = 64;

bool bit(std::int64_t word, int j) {
  return j < kWordBits && ((static_cast<std::uint64_t>(word) >> j) & 1) != 0;
}

}  // namespace

int get_path(int a, int b, int levels) {
  int path = 0;
  int half = b / 2;
  for (int level = 0; level < levels; ++level) {
    path <<= 1;
    if (half != 0 && a / half > 0) {
      path |= 1;
      a -= half;
    }
    half /= 2;
  }
  return path;
}

int get_lru(const model::Bits_tag* words, int levels, int n) {
  std::int64_t node = 1, weight = 1, result = 0;
  for (int i = 0; i < levels; ++i) {
    if (bit(words[i].bits, static_cast<int>(node - 1))) {
      result += weight;
      node = 2 * node;
    } else {
      node = 2 * node - 1;
    }
    weight *= 2;
  }
  // With 3 levels, n = 6 and each visited bit set, result is 1 + 2 + 4 = 7; weight has reached 8,
  // so 4 comes off and 3 is returned.
  if (levels > 0 && result >= n) result -= weight / 2;
  return static_cast<int>(result);
}

int get_excluded_bit(std::int64_t word, int count) {
  if (count < 1) return kNone;
  if (bit(word, 0)) return 1;
  for (int i = 1; i < count && i < 31; ++i)
    if (bit(word, i)) return 1 << i;
  return kNone;
}

void print_lru_tree(const model::Bits_tag* words, int levels) {
  for (int i = 0; i < levels; ++i) {
    const int nodes = 1 << i;
    for (int node = 0; node < nodes; ++node) std::fprintf(stderr, " %2d ", node);
    std::fprintf(stderr, "\n");
    for (int node = 0; node < nodes; ++node) std::fprintf(stderr, " %2d ", bit(words[i].bits, node) ? 1 : 0);
    std::fprintf(stderr, "\n");
  }
}
