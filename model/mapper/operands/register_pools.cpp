/*
 * Binds each register class to its storage in the mapper through function pointers, so callers
 * handle grouped and ungrouped pools alike. A caller finds the row with `pool_class`, derives the
 * group with `pool_group`, then passes that group to the row's `entries` or `used`. Both return
 * views into the mapper itself, so writes through them change its state.
 */
#include "model/mapper/operands/register_pools.hpp"

#include <array>
#include <iterator>
#include <type_traits>

#include "model/mapper/operands/named_entries.hpp"

namespace model::operands {
namespace {

// The entries of a pool that exists once per thread group.
template <auto Pool>
std::span<Rename_entry_tag> grouped(mapper& m, std::int64_t group) {
  auto& pool = m.*Pool;
  // Extent 1 is the entries per group, as the first dimension selects the group.
  static_assert(std::extent_v<std::remove_reference_t<decltype(pool)>, 1> <= kMostPoolEntries);
  // The group wraps at the pool's own group count: with two groups, group 3 uses row 1.
  return pool[group % static_cast<std::int64_t>(std::size(pool))];
}

template <auto Pool>
std::span<Rename_entry_tag> single(mapper& m, std::int64_t) {
  static_assert(std::extent_v<std::remove_reference_t<decltype(m.*Pool)>> <= kMostPoolEntries);
  return m.*Pool;
}

template <auto Count>
std::int64_t& grouped_count(mapper& m, std::int64_t group) {
  auto& counts = m.*Count;
  return counts[group % static_cast<std::int64_t>(std::size(counts))].count;
}

// The group is ignored; it is taken only so the signature fits `PoolClass::used`.
template <auto Count>
std::int64_t& single_count(mapper& m, std::int64_t) {
  return m.*Count;
}

constexpr std::array kPools = {
    PoolClass{0, GroupBy::Gpr, true, true, 4, 1, grouped<&mapper::gpr_rename>, grouped_count<&mapper::gpr_used>},
    PoolClass{1, GroupBy::Vsx, true, true, 4, 1, grouped<&mapper::fpr_rename>, grouped_count<&mapper::fpr_used>},
    PoolClass{2, GroupBy::None, false, false, 1, 1, single<&mapper::cr_rename>, single_count<&mapper::cr_used>},
    PoolClass{3, GroupBy::None, false, false, 1, 2, single<&mapper::lkct_rename>, single_count<&mapper::lkct_used>},
    PoolClass{4, GroupBy::None, false, false, 0, 1, single<&mapper::xer_rename>, single_count<&mapper::xer_used>},
    PoolClass{5, GroupBy::None, false, false, 0, 0, single<&mapper::fpscr_rename>, single_count<&mapper::fpscr_used>},
    PoolClass{6, GroupBy::None, false, false, 0, 0, single<&mapper::non_rename>, single_count<&mapper::non_used>},
    PoolClass{8, GroupBy::Vsx, false, false, 4, 1, grouped<&mapper::vmx_rename>, grouped_count<&mapper::vmx_used>},
};

}  // namespace

const PoolClass* pool_class(std::int64_t reg_class) {
  // Matched by number, not position: class 7 has no row, so class 8 sits at index 7.
  for (const PoolClass& pc : kPools)
    if (pc.reg_class == reg_class) return &pc;
  return nullptr;
}

std::int64_t pool_group(const PoolClass& pc, const inst& op) {
  switch (pc.group_by) {
    case GroupBy::Gpr: return op.trace_grup;
    case GroupBy::Vsx: return op.trace_grup_vsx;
    default: return 0;
  }
}

Rename_entry_tag* swapped_entry(mapper& map, const inst& op, const Rename_entry_tag& old, std::int64_t index) {
  // Classes 0 and 1 both have rows, so the dereference needs no null test; removing either row
  // would break it.
  const PoolClass& pc = *pool_class(old.raw_reg == kGprPool ? 0 : 1);
  const auto entries = pc.entries(map, pool_group(pc, op));
  return index >= 0 && index < static_cast<std::int64_t>(entries.size()) ? &entries[index] : nullptr;
}

}  // namespace model::operands
