// Whether a fetching thread can use the fetch port now
// (ifetch_unit::check_access_go_ctrl), as the fetch selection asks it: not
// while a partition switch is pending, after seven cycles in a row of full
// cache-line buffers, or in a cycle throttled for a full instruction buffer
// or effective-address table.
#include "kernel/method.hpp"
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

bool check_access_go(Ctx c) {
  const fetch::Unit u(c.object);
  ctrl& d = *c.data<ctrl>();
  const std::int64_t now = fetch::now();
  if (u.tr->switch_partition == kPartitionSwitch) return false;
  if constexpr (kSelection.full_buffer_test) {
    // x counts the cycles found full, dummy1 walks them back.
    d.x = 0;
    for (d.dummy1 = 1; d.dummy1 <= kFullBufferCycles; ++d.dummy1)
      if (u.ifu->ibuffer_full[ring_index(now - d.dummy1, kRing)].stalled == now - d.dummy1) ++d.x;
    if (d.x == kFullBufferCycles) return false;
  }
  if (u.ifu->ibuffer_full_throttle[ring_index(now, kRing)].xt == now) return false;
  if (u.ifu->eat_full_throttle[ring_index(now, kRing)].xt == now) return false;
  return true;
}

const bool defined = define_method<&check_access_go>(methods::ifetch_unit::check_access_go_ctrl);

}  // namespace
}  // namespace model
