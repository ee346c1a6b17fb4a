/*
 * Builds a pool's register bits at its first search by scanning its entries once, or answers -1 so
 * that each_named tests every entry instead.
 */
#include "model/mapper/operands/named_entries.hpp"

namespace model::operands {

int NamedEntries::add_pool(std::span<const Rename_entry_tag> pool) {
  if (pools_ == kMostPools || pool.size() > kMostPoolEntries) return -1;
  const int s = pools_++;
  begin_[s] = pool.data();
  size_[s] = pool.size();
  // A slot reused for another mapper still holds old bits.
  for (auto& words : bits_[s])
    for (std::uint64_t& w : words) w = 0;
  for (std::size_t i = 0; i < pool.size(); ++i)
    if (pool[i].valid != 0 && in_range(pool[i].arch_reg)) set(s, pool[i].arch_reg, i);
  return s;
}

}  // namespace model::operands
