/*
 * Gathers the replacement word of each set and has unmatched_order_word search for order bits
 * without a row in the pair table; a negative answer lets the run go on.
 */
#include "model/nest/l1d/pair_table_check.hpp"

#include <cstdint>
#include <type_traits>
#include <vector>

#include "model/nest/l1d/l1d_words.hpp"
#include "support/replacement/way_pair_word.hpp"

namespace model::l1d {
namespace {

// Taken from the array's own type, so the check follows the table if its size changes.
constexpr int kWayPairs = std::extent_v<decltype(L1Dcache::encode_lru)>;
constexpr int kOrderBits = 6;  // the replacement word's bits that rank the pairs, as the victim choice reads them

}  // namespace

void refuse_unmatched_pair_table(const L1Dcache& dc) {
  if (kFourThreads) return;
  std::vector<std::int64_t> starts;
  for (const auto& set : dc.dir_lru) starts.push_back(set.bits);
  const std::int64_t word = unmatched_order_word(starts, kWayPairs, dc.encode_lru, kOrderBits, dc.dwyn_2nd_lru != 0);
  if (word < 0) return;
  stop("ERROR: encode_lru (block L1DCache) gives no way pair for the order bits %02x, which a set's replacement word "
       "reaches; a full set with them would have no victim\n",
       hex(word));
}

}  // namespace model::l1d
