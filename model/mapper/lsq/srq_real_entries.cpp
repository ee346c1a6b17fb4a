// Services around the real SRQ entries: the immediate release of a store's
// real entry, the question whether none is free, the load-side count over the
// FX/LS issue slots, and the real-entry tracking step of the store drain,
// which does nothing.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/lsq/srq_occupancy.hpp"

namespace model {
namespace {

using namespace kernel;

bool debug_line(const stat_& st, bool issue_only) {
  return in_print_window(st) && (st.issue_debug != 0 || (!issue_only && st.ltag_debug != 0));
}

// One real entry of the store is given back now; its SRQ tag stays counted.
void update_srqs_fraed(Ctx c) {
  const mapper& m = *c.self<mapper>();
  L1Dcache& l1 = dcache_of(m);
  stat_& st = stat_of(m);
  const inst& op = *c.data<inst>();
  const auto threads = static_cast<std::int64_t>(std::size(l1.complete));
  if (op.trace < 0 || op.trace >= threads || op.trace_grup < 0 || op.trace_grup >= threads) {
    kernel::fail_body(15, here().value);
    return;
  }
  srq::release_real(l1, op.trace, op.trace_grup, 1);
  if (debug_line(st, false))
    std::fprintf(stderr, "drop srq id %d trace %d at %f\n", as_int(op.id), as_int(op.trace), pass_time());
  srq::count_residency(st, op.srq_alloc_time, 1, static_cast<std::int64_t>(cycle()));
}

// True when no real entry is free; x holds the free count.
bool check_srqs_fraed(Ctx c) {
  const mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(m);
  inst& op = *c.data<inst>();
  op.x = srq::kRealEntries - dcache_of(m).r_store_q_used;
  const bool none_free = op.x == 0;
  if (debug_line(st, none_free))
    std::fprintf(stderr, none_free ? "id %d trace %d NO spin open SRQ %d free at %f\n"
                                   : "id %d trace %d spin open SRQ %d free at %f\n",
                 as_int(op.id), as_int(op.trace), as_int(op.x), pass_time());
  return none_free;
}

// Every taken slot of the first half of the FX/LS issue queue that belongs to
// the caller's thread counts one more freed load entry.
void update_lrqs_fraed(Ctx c) {
  mapper& m = *c.self<mapper>();
  const std::int64_t thread = c.data<inst>()->trace;
  for (Fx_slot_tag& slot : m.fx_slot[0])
    if (slot.iid != 0 && slot.trace_iss == thread) ++slot.lrq_fred;
}

void track_real_lsrq(Ctx) {}

const bool defined = define_method<&update_srqs_fraed>(methods::mapper::update_srqs_fraed_inst) &&
                     define_method<&check_srqs_fraed>(methods::mapper::check_srqs_fraed_inst) &&
                     define_method<&update_lrqs_fraed>(methods::mapper::update_lrqs_fraed_inst) &&
                     define_method<&track_real_lsrq>(methods::mapper::track_real_lsrq_inst);

}  // namespace
}  // namespace model
