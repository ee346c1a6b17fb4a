// The rename entry that holds the value the register cache (AMC) stands for.
// An operation frees its target registers' older entries when it releases its
// dependencies, normally after its group has completed, so a flush never
// reaches it. A store-conditional's address part releases them while its group
// is only completing (its base register, written when it hit the store-hit-load
// table): a flush of that group afterwards would free the one entry left
// holding the cached value, and the cache would name a register no rename
// entry holds. The flush keeps that entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/mapper/operands/named_entries.hpp"
#include "model/mapper/rename/amc_rows.hpp"

namespace model::flush {

// Whether entry i of the whole GPR (gpr) or FPR pool half of thread group
// `group` is the cached value of its register: the cache holds the register
// for the entry's thread, and the entry is the register's oldest value entry
// (valid, not held by the SAR or a castout, the least `wid`, the higher index
// on equal `wid`), the one a castout would copy out.
inline bool holds_cached_value(const mapper& m, bool gpr, std::int64_t group, std::span<const Rename_entry_tag> pool,
                               std::size_t i) {
  if constexpr (rename::kFourThreads) return false;
  const Rename_entry_tag& e = pool[i];
  const std::int64_t reg = e.arch_reg, thread = e.trace_reg;
  if (!rename::has_row_mask(thread)) return false;
  const std::int64_t row = rename::amc_row(reg, thread);
  const auto& cache = gpr ? m.amc_gpr[rename::half(group)][row] : m.amc_fpr[rename::half(group)][row];
  if (rename::way_holding(cache, reg, thread) < 0) return false;
  std::size_t oldest = pool.size();
  operands::NamedEntries::each_named(m, pool, reg, [&](std::size_t k) {
    const Rename_entry_tag& o = pool[k];
    if (o.stop_dealloc == 0 && o.trace_reg == thread &&
        (oldest == pool.size() || static_cast<std::uint64_t>(o.wid) <= static_cast<std::uint64_t>(pool[oldest].wid)))
      oldest = k;
    return true;
  });
  return oldest == i;
}

}  // namespace model::flush
