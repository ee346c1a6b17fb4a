// Victim choice in the L1I and the two instruction ERAT levels (the least
// recently used of the first `x` entries of a set or row, by halving), and
// the partition flush of the instruction ERAT.
#include <type_traits>

#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/inventory/steps.hpp"
#include "support/replacement/last_use_halving.hpp"

namespace model {
namespace {

using namespace kernel;

// True when `index` names a set or row of the table and `count` entries fit in it.
template <class Table>
bool fits(const Table&, std::int64_t index, std::int64_t count) {
  constexpr auto kRows = static_cast<std::int64_t>(std::extent_v<Table, 0>);
  constexpr auto kEntries = static_cast<std::int64_t>(std::extent_v<Table, 1>);
  return index >= 0 && index < kRows && count >= 0 && count <= kEntries;
}

void l1i_victim(Ctx c) {
  const L1Icache& ic = *c.self<L1Icache>();
  ref& r = *c.data<ref>();
  if (!fits(ic.dir, r.cache_index, r.x)) return kernel::fail_body(15, __LINE__);
  r.repl_slot = binlru_L1I(ic.dir[r.cache_index], static_cast<std::uint64_t>(r.x));
}

void ierat_victim(Ctx c) {
  const L1Icache& ic = *c.self<L1Icache>();
  ref& r = *c.data<ref>();
  if (!fits(ic.ierat_dir, r.y, r.x)) return kernel::fail_body(15, __LINE__);
  r.repl_slot = binlru_ierat(ic.ierat_dir[r.y], static_cast<std::uint64_t>(r.x));
}

void ierat2_victim(Ctx c) {
  const L1Icache& ic = *c.self<L1Icache>();
  ref& r = *c.data<ref>();
  if (!fits(ic.ierat2_dir, r.y, r.x)) return kernel::fail_body(15, __LINE__);
  r.repl_slot = binlru_ierat(ic.ierat2_dir[r.y], static_cast<std::uint64_t>(r.x));
}

void flush_all_ierat(Ctx c) {
  L1Icache& ic = *c.self<L1Icache>();
  const std::int64_t partition = c.data<inst>()->part_id;
  for (auto& row : ic.ierat_dir)
    for (Ierat_dir_tag& e : row)
      if (e.part_iid == partition)
        for (Init_tag& v : e.valid) v.init = 0;
  for (auto& row : ic.ierat2_dir)
    for (Ierat_dir_tag& e : row)
      if (e.part_iid == partition) e.tstamp = 0;
}

const bool defined = define_method<&l1i_victim>(methods::L1Icache::binlru_L1I_ref) &&
                     define_method<&ierat_victim>(methods::L1Icache::binlru_ierat_ref) &&
                     define_method<&ierat2_victim>(methods::L1Icache::binlru_ierat2_ref) &&
                     define_method<&flush_all_ierat>(methods::L1Icache::flush_all_ierat_inst);

}  // namespace
}  // namespace model
