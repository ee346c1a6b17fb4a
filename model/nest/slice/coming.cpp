// The coming bus of a core: the speculative arbiters announce the return of a
// request still in its slice's L2 arbitration, one candidate cycle of its win
// per cycle; the RCQ arbiter makes one attempt for a return from the RCQ; the
// RCQ high-priority flag, set and cleared three cycles after the store
// process decides it, makes the speculative arbiters stand aside.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/fetch_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

constexpr std::uint64_t kSpeculativePriority = 5;
constexpr std::uint64_t kRcqPriority = 4;  // below the speculative arbiters
constexpr std::int64_t kHighPriDelay = 3;

Task<> spec_coming_arb(Ctx c) {
  arb& a = *c.data<arb>();
  if (!is_fetch(a.cmd)) co_await unhandled_value();
  a.L2_arb_match = static_cast<std::int64_t>(now());
  co_await wait_for(1 + stall_of(*c.self<L2>(), a).back);
  co_await transfer(data_side(a.cmd) ? methods::L2::spec_d_coming_arb : methods::L2::spec_i_coming_arb, c.object);
}

// Each cycle: the announcement for the candidate cycle L2_arb_match, until the
// request's win is known; `grant` tells the request whether the announcement
// of its winning cycle was made. The two sides run the same body (one
// instance each for the kernel's method records).
template <int Side>
Task<> spec_side_coming_arb(Ctx c) {
  arb& a = *c.data<arb>();
  L2& l = *c.self<L2>();
  if (!is_fetch(a.cmd)) co_await unhandled_value();
  for (;;) {
    std::int64_t& grant = coming_grant(l, a);
    co_await order(&grant, kSpeculativePriority);
    a.i = slice_at(l, 0).rcq_high_pri + slice_at(l, 1).rcq_high_pri;
    const bool won = u(grant) < now() && a.i == 0;
    if (won) {
      announce(l, a, data_side(a.cmd) ? 1 - a.cancelled : 1);
      grant = static_cast<std::int64_t>(now());
      ++bus_stats(l, a).tot_coming_cycles;
    }
    if (shared_of(a).got_L2_arb == a.L2_arb_match) {
      if (won) shared_of(a).grant = 1;
      co_return;
    }
    co_await wait_for(1);
    ++a.L2_arb_match;
  }
}

Task<> rcq_coming_arb(Ctx c) {
  arb& a = *c.data<arb>();
  L2& l = *c.self<L2>();
  if (!is_fetch(a.cmd)) co_await unhandled_value();
  co_await wait_for(1 + stall_of(l, a).back);
  Cpu_tag& g = l.cpu[a.core_id];
  std::int64_t& stage = data_side(a.cmd) ? g.d_rcq_coming_grant : g.i_rcq_coming_grant;
  if (u(stage) >= now()) co_return;
  stage = static_cast<std::int64_t>(now());
  co_await wait_for(1);
  std::int64_t& grant = coming_grant(l, a);
  co_await order(&grant, kRcqPriority);
  if (u(grant) < now()) {
    grant = static_cast<std::int64_t>(now());
    announce(l, a, 1);
    shared_of(a).grant = 1;
    ++bus_stats(l, a).tot_coming_cycles;
  }
}

template <std::int64_t Value>
Task<> set_rcq_high_pri(Ctx c) {
  co_await wait_for(kHighPriDelay);
  c.self<slice>()->rcq_high_pri = Value;
}

const bool defined = define_method<&spec_coming_arb>(methods::L2::spec_coming_arb) &&
                     define_method<&spec_side_coming_arb<1>>(methods::L2::spec_i_coming_arb) &&
                     define_method<&spec_side_coming_arb<3>>(methods::L2::spec_d_coming_arb) &&
                     define_method<&rcq_coming_arb>(methods::L2::rcq_coming_arb) &&
                     define_method<&set_rcq_high_pri<1>>(methods::slice::set_rcq_high_pri_L2ctrl) &&
                     define_method<&set_rcq_high_pri<0>>(methods::slice::clear_rcq_high_pri_L2ctrl);

}  // namespace
}  // namespace model
