#include "support/replacement/way_pair_word.hpp"

#include <cstdio>

namespace {

constexpr int kNoMatch = 100;
constexpr int kMaxItem = 10;  // 11 items use 55 pair bits of the word

bool bit(std::int64_t word, int j) { return ((static_cast<std::uint64_t>(word) >> j) & 1) != 0; }

std::int64_t mask(int j) { return static_cast<std::int64_t>(std::uint64_t{1} << j); }

}  // namespace

int get_dc_lru(std::int64_t word, int pairs, const model::Encode_lru_tag* table, int k) {
  for (int p = 0; p < pairs; ++p) {
    bool match = true;
    for (int j = 0; j < k && match; ++j)
      if (bit(table[p].path, j) && bit(word, j) != bit(table[p].value, j)) match = false;
    if (match) return 2 * p + (bit(word, k + p) ? 1 : 0);
  }
  return kNoMatch;
}

void make_dc_mru(std::int64_t& word, int way, std::int64_t path, std::int64_t value, int k, int flags) {
  if ((flags & 1) == 0)
    for (int j = 0; j < k; ++j)
      if (bit(path, j) && bit(word, j) == bit(value, j)) word ^= mask(j);
  const int within = k + way / 2;
  const bool even = way % 2 == 0;
  const bool set_it = (flags & 2) == 0 ? even : !even;
  if (set_it)
    word |= mask(within);
  else
    word &= ~mask(within);
}

int make_dc_mru_x(std::int64_t& word, int x, int n, int target, int set) {
  int last = n / 2 - 1;
  if (last > kMaxItem) last = kMaxItem;
  int wins[kMaxItem + 1] = {};
  for (int i = 0, b = 0; i <= last; ++i)
    for (int j = i + 1; j <= last; ++j, ++b) ++wins[bit(word, b) ? i : j];
  int d = -1;
  for (int i = 0; i <= last; ++i)
    if (wins[i] == target) d = i;
  if (d < 0) {
    std::fprintf(stderr, "  cg %d NO mrux !!! \n", set);
    return 3;
  }
  if (d == x) return 2;
  for (int i = 0, b = 0; i <= last; ++i)
    for (int j = i + 1; j <= last; ++j, ++b) {
      if (i == x && j == d) {
        word |= mask(b);
        return 1;
      }
      if (i == d && j == x) {
        word &= ~mask(b);
        return 1;
      }
    }
  std::fprintf(stderr, "  cg %d swap pair not found !!! \n", set);
  return 0;
}
