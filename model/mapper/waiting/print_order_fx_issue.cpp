// The FX/LS issue queue print that comes before a fatal stop: the load queue
// counts and both halves of the queue with each slot's mailbox state.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::waiting {
namespace {

using namespace kernel;
using namespace operands;

// The FX/LS queue, both halves, before a fatal stop.
void print_order_fx_issue(Ctx c) {
  const auto* map = c.self<mapper>();
  const auto* dcache = deref<L1Dcache>(map->dcache);
  std::fprintf(stderr, "load_q_used %lld lrq_used[0] %lld r_lrq_used[0] %lld lrq_used[1] %lld r_lrq_used[1] %lld  at %f\n",
               ll(dcache != nullptr ? dcache->load_q_used : 0), ll(map->flush[0].lrq_used), ll(map->flush[0].r_lrq_used),
               ll(map->flush[1].lrq_used), ll(map->flush[1].r_lrq_used), time_now());
  std::fprintf(stderr, " ORDER FX/LSU Queue time %f\n", time_now());
  auto go_of = [](const Fx_slot_tag& s) {
    const auto* go = static_cast<const std::int64_t*>(s.exec.addr);
    return go != nullptr ? *go : 0;
  };
  for (int i = 0; i < 112; ++i) {
    const Fx_slot_tag& a = map->fx_slot[0][i];
    const Fx_slot_tag& b = map->fx_slot[1][i];
    std::fprintf(stderr, "| [0][%2d] id %-6lld tr %-1lld go %-1lld side %-1lld tstamp %-6lld ", i, ll(a.iid),
                 ll(a.trace_iss), ll(go_of(a)), ll(a.side), ll(a.tstamp));
    std::fprintf(stderr, "| [1][%2d] id %-6lld tr %-1lld go %-1lld side %-1lld tstamp %-6lld |\n", i, ll(b.iid),
                 ll(b.trace_iss), ll(go_of(b)), ll(b.side), ll(b.tstamp));
  }
}

const bool defined = define_method<&print_order_fx_issue>(methods::mapper::print_order_fx_issue_inst);

}  // namespace
}  // namespace model::waiting
