// The FX/LS issue queue print that comes before a fatal stop: the load queue
// counts and both halves of the queue with each slot's mailbox state.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::waiting {
namespace {

using namespace kernel;
using namespace operands;

// The FX/LS queue, both halves, before a fatal stop.
void print_order_fx_issue(Ctx c) {
  const auto* map = c.self<mapper>();
  const auto* dcache = deref<L1Dcache>(map->dcache);
  std::fprintf(stderr, "load_q_used %d lrq_used[0] %d r_lrq_used[0] %d lrq_used[1] %d r_lrq_used[1] %d  at %f\n",
               as_int(dcache != nullptr ? dcache->load_q_used : 0), as_int(map->flush[0].lrq_used),
               as_int(map->flush[0].r_lrq_used), as_int(map->flush[1].lrq_used), as_int(map->flush[1].r_lrq_used),
               time_now());
  std::fprintf(stderr, " ORDER FX/LSU Queue time %f\n", time_now());
  auto go_of = [](const Fx_slot_tag& s) {
    const auto* go = static_cast<const std::int64_t*>(s.exec.addr);
    return go != nullptr ? *go : 0;
  };
  for (int i = 0; i < 112; ++i) {
    const Fx_slot_tag& a = fx_entry(*map, 0, i);
    const Fx_slot_tag& b = fx_entry(*map, 1, i);
    std::fprintf(stderr, "| [0][%2d] id %-6d tr %-1d go %-1d side %-1d tstamp %-6d ", i, as_int(a.iid),
                 as_int(a.trace_iss), as_int(go_of(a)), as_int(a.side), as_int(a.tstamp));
    std::fprintf(stderr, "| [1][%2d] id %-6d tr %-1d go %-1d side %-1d tstamp %-6d |\n", i, as_int(b.iid),
                 as_int(b.trace_iss), as_int(go_of(b)), as_int(b.side), as_int(b.tstamp));
  }
}

const bool defined = define_method<&print_order_fx_issue>(methods::mapper::print_order_fx_issue_inst);

}  // namespace
}  // namespace model::waiting
