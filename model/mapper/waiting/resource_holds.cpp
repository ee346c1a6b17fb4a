// The holds of a load-store operation rejected for lack of a resource: the
// load-miss-queue hold, released by the give-back of an entry, and the
// translation hold ("limbo"), released by the ERAT update of its pair or once
// no ERAT-miss-queue entry of its pair is busy. Each answers whether its hold
// still stands this cycle and clears its own hold field when it does not.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model {
namespace {

using namespace kernel;
using operands::ll;
using operands::shows;
using operands::time_now;

// Some entry in use has a wake-up due by now, or no entry is in use at all:
// either releases a load held for the queue in the four-thread build.
[[maybe_unused]] bool lmq_may_have_room(const L1Dcache& l1, std::uint64_t now) {
  bool in_use = false;
  for (const LMQ_tag& e : l1.LMQ) {
    if (e.using_ == 0) continue;
    in_use = true;
    if (e.wake_up > 0 && static_cast<std::uint64_t>(e.wake_up) <= now) return true;
  }
  return !in_use;
}

bool check_lmq_hold(Ctx c) {
  auto* map = c.self<mapper>();
  auto& op = *c.data<inst>();
  if (op.lmq_hold == 0) return false;
  const stat_& st = stat_of(*map);
  const std::uint64_t now = cycle();
  bool stands = st.lmq_suspend_busy != 0 && static_cast<std::uint64_t>(st.lmq_suspend_wake_time) != now;
  if constexpr (operands::kFourThreads) stands = stands && !lmq_may_have_room(dcache_of(*map), now);
  const bool print = shows(st, st.print_hold_lmq != 0);
  if (stands) {
    if (print)
      std::fprintf(stderr, "-- inst id %d trace %d did not see a wake_up any LMQ  at %f\n", as_int(op.id),
                   as_int(op.trace), time_now());
    return true;
  }
  if (print)
    std::fprintf(stderr, "++ inst id %d trace %d saw wake_up at %f\n", as_int(op.id), as_int(op.trace), time_now());
  op.lmq_hold = 0;
  return false;
}

// An ERAT-miss-queue entry of the pair busy reloading a translation.
bool emq_busy(const L1Dcache& l1, std::int64_t pair) {
  for (const Emq_tag& e : l1.emq)
    if (e.iid != 0 && e.emqStatus > 2 && e.side == pair) return true;
  return false;
}

bool check_emq_hold(Ctx c) {
  auto* map = c.self<mapper>();
  auto& op = *c.data<inst>();
  if (op.rejected_trans2 == 0) return false;
  const stat_& st = stat_of(*map);
  const bool print = shows(st, st.print_emq_status != 0);
  const std::int64_t pair = emq_pair_of_side(op.myside);
  const char* passed = nullptr;
  if (!emq_busy(dcache_of(*map), pair)) {
    passed = "-- inst id %d trace %d passed limbo no EMQ in use at %f\n";
  } else {
    const std::uint64_t now = cycle();
    if (static_cast<std::uint64_t>(st.emq_suspend_busy[pair][now % 16].wake_time) == now)
      passed = "-- inst id %d trace %d passed limbo wake_time at %f\n";
  }
  if (passed == nullptr) {
    if (print)
      std::fprintf(stderr, "@@ inst id %d trace %d in limbo while erat is updated at %f\n", as_int(op.id),
                   as_int(op.trace), time_now());
    return true;
  }
  if (print) std::fprintf(stderr, passed, as_int(op.id), as_int(op.trace), time_now());
  op.rejected_trans2 = 0;
  return false;
}

const bool defined = define_method<&check_lmq_hold>(methods::mapper::check_lmq_hold_inst) &&
                     define_method<&check_emq_hold>(methods::mapper::check_emq_hold_inst);

}  // namespace
}  // namespace model
