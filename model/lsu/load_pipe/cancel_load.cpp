// The cancel a rejected load sends to the nest in the four-thread build, in
// an agent of its own on a copy of the load: a load that had hit a line its
// thread still holds cancels nothing; otherwise the cancel goes out through
// the side's request slot when the port is free this cycle.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/miss.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::load_pipe {
namespace {

using namespace kernel;

constexpr std::int64_t kCancel = 100, kCancelMiss = 101;  // cmd of the request (101: lsu_state 3)
constexpr std::int64_t kCancelLmqId = 10000;
constexpr std::int64_t kTotalReason = 29;  // cancel_load_reason: every cancel sent
constexpr std::int64_t kSets = lsu::kSizes.l1d_sets;
constexpr auto kWays = static_cast<std::int64_t>(std::extent_v<decltype(L1Dcache::dir), 1>);
constexpr auto kReasons = static_cast<std::int64_t>(std::extent_v<decltype(stat_::cancel_load_reason)>);

void count_gps(stat_& st, std::int64_t trace, int row) {
  ++st.DC_GPS[trace][row][19].count;
  ++st.DC_GPS[all_threads_row()][row][19].count;
}

// A load that had hit the directory: true when its thread still holds the
// line under the load's pseudo tag (nothing to cancel).
Task<bool> still_held(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const auto& set = v.l1->dir[(op.xaddr_a >> 7) & (kSets - 1)];
  op.c = 0;
  if (op.lwarx == 0)
    for (const auto& way : set)
      if (way.tag == ((op.addr >> 7) & 0x1ffffff) && way.valid == 1 && way.tstamp != 0 && way.tag2 == op.addr_b) {
        op.c = 1;
        break;
      }
  co_await call(methods::L1Dcache::get_ps_tag_inst, v.unit->dcache);
  op.x = std::int64_t{1} << op.trace;
  for (std::int64_t w = 0; w < kWays; ++w) {
    const auto& way = set[w];
    if (way.pseudo_tag != op.v || way.valid != 1 || (way.thread_valid & op.x) == 0) continue;
    op.z = w;
    if (op.c == 0) count_gps(*v.st, op.trace, 2);
    count_gps(*v.st, op.trace, 3);
    co_return true;
  }
  if (op.c == 1) count_gps(*v.st, op.trace, 2);
  co_return false;
}

Task<> cancel_load(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.lsu_state < 0 || op.lsu_state > 4) {
    std::fprintf(stderr, " !!cancel_load id %d tr %d lsu_state %d time %f \n", as_int(op.id), as_int(op.trace),
                 as_int(op.lsu_state), pass_time());
    java_exit(pass_time());
  }
  if (op.lsu_state == 0) co_return;
  if (op.lsu_state == 1 && (v.st->inf_DL1 != 0 || co_await kernel::call<&still_held>(c.object))) co_return;
  const std::int64_t now = v.now();
  Xtime_tag& port = v.map->L2_req_this_cycle[v.side()];
  if (port.xtime == now || lsu::ring_taken(v.map->L1_prefetch_priority_cycle[v.side()], now)) co_return;
  port.xtime = now;
  Lsu0_req_tag& r = miss::request_slot(*deref<core>(v.unit->gps), v.side());
  r.cmd = op.lsu_state == 3 ? kCancelMiss : kCancel;
  r.addr = op.addr;
  r.Haddr = op.addr_b;
  r.lmqid = kCancelLmqId;
  r.iid = op.id;
  r.thread_id = op.trace;
  r.demand = 1;
  co_await wait_for(1);
  if (op.lsu_state == 3) co_return;
  if (op.reject_reason < 0 || op.reject_reason >= kReasons)
    co_await fail(15, Line{__LINE__});
  ++v.st->cancel_load_reason[op.reject_reason].count;
  ++v.st->cancel_load_reason[kTotalReason].count;
}

const bool defined = define_method<&cancel_load>(methods::fx_unit::cancel_load_inst);

}  // namespace
}  // namespace model::load_pipe
