// The checks around store forwarding that the load pipe asks: is there an
// older overlapping store of the load's thread whose data are ready; the
// false forward, a copy of a rejected load that takes the result-bus slot the
// forwarded data would have used; and the reject of a load that hit a store
// it may not forward from.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/srq_search.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"

namespace model::forwarding {
namespace {

using namespace kernel;
using load_pipe::View;
using U = std::uint64_t;

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr U kAddressBits = kFour ? 0xffff : 0xfffff;  // the bits the overlap compares
constexpr std::int64_t kCopy = 1;
constexpr std::int64_t kRejectType = 6;  // load_reject_type of a same-group reject with a false forward
constexpr std::int64_t kRejectReason = 203;
constexpr int kRejectStall = 9;
// The reject kinds of rej/rej_a and of the stall counters, by the detail x
// the load-hit-store check hands over: 1 for a load that an older store
// contains whose data are not ready yet (also a late load-hit-store and an
// overlap by effective address only), 0 for one the store does not contain
// (and a quadword load, which takes no forwarded data), 2 for a partial match
// in the same cycle.
constexpr int kContainedDataNotReady = 45;
constexpr int kNotContained = 46;

bool data_ready(const LRQ_tag& s, std::int64_t now) { return s.in_sdq != 0 && U(s.tstamp) < U(now); }

// From the youngest older overlapping store of the thread to the oldest, the
// first whose data are in the store data queue: 1 with j naming it. The age
// bound starts at the load's LRQ entry and stays in tempy: each store passed
// over lowers it to its id, so stores of the same id behind it are passed
// over too. The stores the search may meet are gathered in one walk of the
// SRQ, which nothing changes during the search.
bool check_lhs_hit_other_rdy(Ctx c) {
  View v(c);
  inst& op = *v.op;
  op.u = static_cast<std::int64_t>(U(op.addr) & kAddressBits);
  op.v = static_cast<std::int64_t>(U(op.addr_end) & kAddressBits);
  const auto* entry = static_cast<const LRQ_tag*>(op.cmp_slot_held.addr);
  std::int64_t& bound = v.st->tempy;
  bound = entry != nullptr ? entry->iid : 0;
  struct Older {
    U iid;
    std::int64_t k;
  };
  Older older[lsu::kSrqEntries];
  std::int64_t n = 0;
  lsu::each_taken_store(*v.l1, [&](std::int64_t k) {
    const LRQ_tag& s = v.l1->SRQ[k];
    if (s.iid != 0 && U(s.iid) < U(bound) && U(s.end0) >= U(op.u) && U(s.start0) <= U(op.v) && s.barrier == 0 &&
        s.trace_cpr == op.trace && s.load_test_time != 0)
      older[n++] = {U(s.iid), k};
  });
  for (;;) {
    const Older* found = nullptr;  // the youngest below the bound, the later index on a tie
    for (const Older* o = older; o != older + n; ++o)
      if (o->iid < U(bound) && (found == nullptr || o->iid >= found->iid)) found = o;
    if (found == nullptr) return false;
    op.j = found->k;
    const LRQ_tag& s = v.l1->SRQ[found->k];
    if (data_ready(s, v.now())) {
      if (v.st->issue_debug != 0 && in_print_window(*v.st))
        std::fprintf(stderr, "id %d trace %d load_checks force false at %f\n", as_int(op.id), as_int(op.trace),
                     pass_time());
      return true;
    }
    bound = s.iid;
  }
}

// A copy of the load runs the forwarding pipe to claim the result bus when a
// ready store exists (four threads: always) and x is below 2.
Task<bool> check_false_forward_block(Ctx c) {
  View v(c);
  inst& op = *v.op;
  op.c = kFour ? 1 : 0;
  if (!kFour && co_await test(methods::fx_unit::check_lhs_hit_other_rdy_inst, c.object)) op.c = 1;
  if (op.c == 0 || op.x >= 2) co_return false;
  op.y = op.state;
  op.x = kCopy;
  op.state = 0;
  spawn_on_copy(methods::fx_unit::load_store_forward_inst, c.agent_data, c.object);
  op.state = op.y;
  co_return true;
}

Task<> lhs_same_reject(Ctx c) {
  View v(c);
  inst& op = *v.op;
  stat_& st = *v.st;
  const int r = op.x == 0 || op.x == 2 ? kNotContained : kContainedDataNotReady;
  ++st.rej_a[r].count;
  if (op.rejected == 0) ++st.rej[r].count;
  add_stall(*v.map, op, r, kRejectStall);
  load_pipe::count_stage(v, 1);

  // The copy's store search writes tempy: the detail is kept aside over the check.
  const std::int64_t detail = op.x;
  st.tempy = detail;
  const bool started = co_await test(methods::fx_unit::check_false_forward_block_inst, c.object);
  st.tempy = started ? detail : 2;
  op.x = st.tempy;
  co_await kernel::call<&load_pipe::withdraw_targets>(c.object, !kFour && op.x == 1 ? kRejectType : 0);

  ++op.rejected;
  op.x = (st.tempx <= 4 ? 4 - st.tempx : 4) + (!kFour && op.x == 1 ? 2 : 0);
  op.load_L1_miss = 1;
  op.reject_reason = 4;
  co_await kernel::call<&load_pipe::set_finish_reason>(c.object, kRejectReason);
  co_await kernel::call<&load_pipe::back_after_wait>(c.object, 4, 1);
  co_await transfer(methods::mapper::await_fx_issue_inst, v.unit->cmpl);
}

const bool defined =
    define_method<&check_lhs_hit_other_rdy>(methods::fx_unit::check_lhs_hit_other_rdy_inst) &&
    define_method<&check_false_forward_block>(methods::fx_unit::check_false_forward_block_inst) &&
    define_method<&lhs_same_reject>(methods::fx_unit::lhs_same_reject_inst);

}  // namespace
}  // namespace model::forwarding
