// Whether a fetching thread can use the fetch port now
// (ifetch_unit::check_access_go_ctrl), as the fetch selection asks it: not
// while a partition switch is pending, after seven cycles in a row of full
// cache-line buffers, or in a cycle throttled for a full instruction buffer
// or effective-address table.
#include "kernel/method.hpp"
#include "model/front/fetch/fetch_callees.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/fetch_select/selection_rules.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch_select;

constexpr std::int64_t kPartitionSwitch = 3;
constexpr std::int64_t kFullBufferCycles = 7;
constexpr std::int64_t kRing = std::extent_v<decltype(ifetch_unit::ibuffer_full)>;

}  // namespace

bool check_access_go(Ctx c) {
  const fetch::Unit u(c.object);
  ctrl& d = *c.data<ctrl>();
  const std::int64_t now = fetch::now();
  if (u.tr->switch_partition == kPartitionSwitch) return false;
  if constexpr (kSelection.full_buffer_test) {
    // x counts the cycles found full and dummy1 ends one past the walk back;
    // the walk counts in a local (the record's words would be stored at
    // every step).
    std::int64_t full = 0;
    std::int64_t at = fetch::cycle_slot(now, kRing, 1);
    for (std::int64_t back = 1; back <= kFullBufferCycles; ++back, at = at == 0 ? kRing - 1 : at - 1)
      full += u.ifu->ibuffer_full[at].stalled == now - back ? 1 : 0;
    d.x = full;
    d.dummy1 = kFullBufferCycles + 1;
    if (full == kFullBufferCycles) return false;
  }
  if (u.ifu->ibuffer_full_throttle[fetch::cycle_slot(now, kRing)].xt == now) return false;
  if (u.ifu->eat_full_throttle[fetch::cycle_slot(now, kRing)].xt == now) return false;
  return true;
}

namespace {

const bool defined = define_method<&check_access_go>(methods::ifetch_unit::check_access_go_ctrl);

}  // namespace
}  // namespace model
