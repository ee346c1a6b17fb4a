// The SRQ release signals: a drained store posts its release into a ring of
// ten time slots per thread, and once a cycle the signals that fall due lower
// the SRQ counters.
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/lsq/srq_occupancy.hpp"
#include "support/threads/thread_groups.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kQuickRelease = srq::kFourThreads ? 3 : 2;  // cycles, when the real entries are full
constexpr std::int64_t kSlowRelease = srq::kFourThreads ? 6 : 5;   // cycles otherwise

// The ring's slot of cycle t: one signal per thread.
auto& signals_of(L1Dcache& l1, std::int64_t t) { return l1.srq_signal[t % std::ssize(l1.srq_signal)]; }

// A quadword store pair gives back the entries of both its stores in the
// four-thread core, where it drains as one.
std::int64_t entries_released(const inst& op) { return srq::kFourThreads && is_quad_store_pair(op) ? 2 : 1; }

// A drained store posts its release for the cycle `b` ahead, quick when it
// holds a real entry and all of them are in use, and holds its caller as long.
Task<> check_stag_bypass(Ctx c) {
  L1Dcache& l1 = dcache_of(*c.self<mapper>());
  inst& op = *c.data<inst>();
  if (op.trace < 0 || op.trace >= std::ssize(l1.srq_signal[0])) co_await fail(15, here());
  op.x = op.uses_a_srq == 1 && l1.r_store_q_used == srq::kRealEntries ? 1 : 0;
  op.a = entries_released(op);
  op.b = op.x == 1 ? kQuickRelease : kSlowRelease;
  const auto due = static_cast<std::int64_t>(cycle()) + op.b;
  Srq_signal_tag& signal = signals_of(l1, due)[op.trace];
  signal.xt = due;
  signal.num += op.a;
  co_await wait_for(op.b);
}

void receive_srq_signals(Ctx c) {
  const mapper& m = *c.self<mapper>();
  L1Dcache& l1 = *deref<L1Dcache>(m.dcache);
  stat_& st = *deref<stat_>(m.stat_);
  const inst& op = *c.data<inst>();
  const auto t = static_cast<std::int64_t>(cycle());
  auto& slot = signals_of(l1, t);
  const std::int64_t threads = m.the_real_number_of_traces < static_cast<std::int64_t>(std::size(slot))
                                   ? m.the_real_number_of_traces
                                   : static_cast<std::int64_t>(std::size(slot));
  for (std::int64_t x = 0; x < threads; ++x) {
    Srq_signal_tag& signal = slot[x];
    if (signal.xt != t) continue;
    const std::int64_t group = calc_trace_grup(static_cast<std::uint64_t>(x));
    const std::int64_t n = signal.num;
    srq::release_entries(l1, x, group, n);
    srq::count_residency(st, op.srq_alloc_time, n, t);
    signal = {};
  }
}

const bool defined = define_method<&check_stag_bypass>(methods::mapper::check_stag_bypass_inst, 6957) &&
                     define_method<&receive_srq_signals>(methods::mapper::receive_srq_signals_inst);

}  // namespace
}  // namespace model
