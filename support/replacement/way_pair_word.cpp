/*
 * Keeps a replacement order packed in one 64-bit word, with a lookup, two kinds of update and a
 * search over the orders they can reach. The lookup compares order bits with table rows, and
 * `make_dc_mru` flips the bits that agree with a row, so both need the same table and k. The other
 * update reads the bits as one per item pair and exchanges the order of two items.
 */
#include "support/replacement/way_pair_word.hpp"

#include <cstdio>
#include <vector>

namespace {

constexpr int kNoMatch = 100;
constexpr int kMaxItem = 10;  // 11 items use 55 pair bits of the word

// make_dc_mru_x's results.
constexpr int kNoSwapPair = 0, kSwapped = 1, kIsTarget = 2, kNoTarget = 3;

bool bit(std::int64_t word, int j) { return ((static_cast<std::uint64_t>(word) >> j) & 1) != 0; }

std::int64_t mask(int j) { return static_cast<std::int64_t>(std::uint64_t{1} << j); }

// make_dc_mru_x without its messages: the status only.
int swap_with_target(std::int64_t& word, int x, int n, int target) {
  // n counts ways, so there are n / 2 items; b runs over the pairs (0,1), (0,2) and so on, and a
  // set bit means the lower item wins. With n = 8 and word 0, items 0 to 3 have 0 to 3 wins;
  // target 1 finds item 1, and x = 0 sets bit 0, which exchanges their win counts.
  int last = n / 2 - 1;
  if (last > kMaxItem) last = kMaxItem;
  int wins[kMaxItem + 1] = {};
  for (int i = 0, b = 0; i <= last; ++i)
    for (int j = i + 1; j <= last; ++j, ++b) ++wins[bit(word, b) ? i : j];
  int d = -1;
  for (int i = 0; i <= last; ++i)
    if (wins[i] == target) d = i;
  if (d < 0) return kNoTarget;
  if (d == x) return kIsTarget;
  for (int i = 0, b = 0; i <= last; ++i)
    for (int j = i + 1; j <= last; ++j, ++b) {
      if (i == x && j == d) {
        word |= mask(b);
        return kSwapped;
      }
      if (i == d && j == x) {
        word &= ~mask(b);
        return kSwapped;
      }
    }
  return kNoSwapPair;
}

}  // namespace

int get_dc_lru(std::int64_t word, int pairs, const model::Encode_lru_tag* table, int k) {
  for (int p = 0; p < pairs; ++p) {
    bool match = true;
    for (int j = 0; j < k && match; ++j)
      if (bit(table[p].path, j) && bit(word, j) != bit(table[p].value, j)) match = false;
    // With k = 6, a match at pair 2 reads bit 8 and gives way 4 or 5.
    if (match) return 2 * p + (bit(word, k + p) ? 1 : 0);
  }
  return kNoMatch;
}

// Flipping just the bits that equal `value` leaves every bit under `path` different from it, so a
// row with a non-empty path no longer matches. With flags 0 and k = 6, way 4 also sets bit 8,
// which names way 5 as the victim within the pair.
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
  const int status = swap_with_target(word, x, n, target);
  if (status == kNoTarget) std::fprintf(stderr, "  cg %d NO mrux !!! \n", set);
  if (status == kNoSwapPair) std::fprintf(stderr, "  cg %d swap pair not found !!! \n", set);
  return status;
}

std::int64_t unmatched_order_word(std::span<const std::int64_t> starts, int pairs, const model::Encode_lru_tag* table,
                                  int k, bool pairwise) {
  const std::int64_t order = mask(k) - 1;
  std::vector<bool> reached(static_cast<std::size_t>(order) + 1, false);
  std::vector<std::int64_t> todo;
  const auto reach = [&](std::int64_t word) {
    // Drops the within-pair bit that `make_dc_mru` also changes, keeping the index below 2^k.
    // Marking a word before it is queued means it is queued once, so the search ends.
    word &= order;
    if (reached[word]) return;
    reached[word] = true;
    todo.push_back(word);
  };
  for (const std::int64_t word : starts) reach(word);
  while (!todo.empty()) {
    const std::int64_t word = todo.back();
    todo.pop_back();
    for (int p = 0; p < pairs; ++p) {
      std::int64_t next = word;
      make_dc_mru(next, 2 * p, table[p].path, table[p].value, k, 0);
      reach(next);
      if (!pairwise) continue;
      // Starts again from `word`: the two updates are alternative moves, not a sequence.
      next = word;
      swap_with_target(next, p, 2 * pairs, 1);
      reach(next);
    }
  }
  for (std::int64_t word = 0; word <= order; ++word)
    if (reached[word] && get_dc_lru(word, pairs, table, k) == kNoMatch) return word;
  return -1;
}
