// The L1 scheduling step: the nearest wanted L1 touch of an awake stream
// becomes a prefetch operation on a prefetch machine, and the operation's
// route into the load pipe, where it reserves the cycle it enters in two
// cycles ahead (one operation a cycle) and then runs as a load of its line.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/prefetch.hpp"
#include "model/lsu/prefetch/scheduler_steps.hpp"
#include "model/lsu/prefetch/touch_steps.hpp"
#include "model/lsu/prefetch/touch_tables.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace prefetch;
namespace ids = methods::mapper;
using U = std::uint64_t;

constexpr std::int64_t kSleepCheckPeriod = 16384;
constexpr std::int64_t kLongestSleep = 500000;
constexpr std::int64_t kStuckCycles = 5000000;
constexpr std::int64_t kPipeSlotAhead = 2;
// Cycles between L1 touches: four with four threads, whose scheduler tries
// every cycle.
constexpr std::int64_t kL1TouchGap = kFourThreads ? 4 : 1;

// A stream asleep for more than kLongestSleep cycles stops the run (tested
// every kSleepCheckPeriod cycles).
void check_sleeping_streams(const L1Dcache& dc, inst& rec) {
  if (now() % kSleepCheckPeriod != 0) return;
  for (std::int64_t s = 0; s < kStreams; ++s) {
    const Tessel_prq_tag& e = dc.tessel_prq[s];
    if (e.sleep == 0 || U(e.sleep) >= U(now()) || (e.valid & 1) == 0 || now() - e.sleep <= kLongestSleep) continue;
    rec.stream = s;
    std::fprintf(stderr, "stream %d has nee sleepping for 500000 cycles at %f\n", as_int(s), pass_time());
    java_exit(pass_time());
  }
}

// With L1_send_count set, no touch for kStuckCycles cycles stops the run.
void check_stuck(const L1Dcache& dc) {
  if (dc.L1_send_count == 0 || U(dc.L1_send_time + kStuckCycles) >= U(now())) return;
  std::fprintf(stderr, "L1 prefetches seem stuck for 5000000 cycles at %f\n", pass_time());
  java_exit(pass_time());
}

// The nearest touch of an awake stream, as nearest_touch finds it; a search
// that found none is not made again while the table is known to hold none.
bool sendable_touch(const L1Dcache& dc, inst& rec) {
  if (NoSendableL1Touch::known(&dc)) {
    rec.x = std::ssize(dc.L1_offset);
    rec.y = std::ssize(dc.L1_offset[0]);
    return false;
  }
  const auto awake_stream = [&dc](std::int64_t y) { return awake(dc.tessel_prq[y]); };
  if (nearest_touch(dc.L1_offset, dc.L1_line_offsets, rec, awake_stream)) return true;
  NoSendableL1Touch::set(&dc);
  return false;
}

// Demand-like touches (1), of a load-and-store stream (2), or plain (0).
std::int64_t touch_dtag(const Tessel_prq_tag& e) { return e.L1_as_demand != 0 ? 1 : e.load_store != 0 ? 2 : 0; }

}  // namespace

bool prefetch::l1_touch_due(const L1Dcache& dc, inst& rec) {
  check_sleeping_streams(dc, rec);
  if (U(dc.L1_limit_tstmp) > U(now())) return false;
  check_stuck(dc);
  if (!kFourThreads && !any_machine_free(dc, TouchKind::kL1)) return false;
  return sendable_touch(dc, rec);
}

namespace {

Task<> prefetch_schedule_L1(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& rec = *c.data<inst>();
  L1Dcache& dc = dcache_of(m);
  stat_& st = stat_of(m);
  if (!l1_touch_due(dc, rec)) co_return;
  const std::int64_t x = rec.x, y = rec.y;
  const L1_base_addr_tag& base = dc.L1_base_addr[y];
  const Tessel_prq_tag& e = dc.tessel_prq[y];
  if (!touch_address(base, x, rec)) co_await fail(15, Line{base.stride == kLineStride ? 150162 : 150153});
  fill_from_stream(rec, base, e);
  clear_want(dc.L1_offset[x][y].want, dc.L1_line_offsets[x]);
  co_await call(ids::set_prefetch_side_inst, c.object);
  if constexpr (kFourThreads) {
    if (rec.myside < 0 || rec.myside >= kMachines) co_await fail(15, here());
    rec.myslot = rec.myside;
  } else {
    rec.myslot = machine_for(dc, TouchKind::kL1);
    if (rec.myslot < 0) {
      std::fprintf(stderr, "L1_prefetch_machine no L1 free at %f\n", pass_time());
      java_exit(pass_time());
    }
  }
  if (page_kills_touches(st)) {
    page_check_inputs(rec, e, base.addr);
    const std::int64_t crossing = co_await call(methods::L2cache::crosses_page_inst, m.L2);
    if (crossing < 0 || crossing > 3) co_await fail(15, Line{150214});
    if (crossing != 0) {
      ++st.FDCP[39].count;
      if (prq_gate(st, 2))
        std::fprintf(stderr,
                     crossing == 1 ? "KILL L12 - crossed page, for stream %d addr %8x offset %2d @ t %f\n"
                                   : "KILL L1 - crossed page, for stream %d addr %8x offset %2d @ t %f\n",
                     as_int(y), static_cast<unsigned>(rec.addr), as_int(x + 1), pass_time());
      co_return;
    }
  }
  rec.id = base.L1_id;
  rec.a = x;
  rec.z = dc.L1_offset[x][y].z;
  rec.stream = y;
  rec.prefetch = 1;
  rec.arch_id = e.L1_lines_touched;
  rec.dtag = touch_dtag(e);
  prefetch_milestone(240, rec);
  spawn_on_copy(ids::route_prefetches_inst, c.agent_data, c.object);
  claim_machine(dc, rec.myslot, TouchKind::kL1, y);
  dc.L1_send_time = now();
  dc.L1_limit_tstmp = now() + kL1TouchGap;
  if (prq_gate(st, 2))
    std::fprintf(stderr, "L1 SCHEDULE - L1 touch sent to pipe stream %d addr %8x offset %x id %8d at %f\n", as_int(y),
                 static_cast<unsigned>(rec.addr), as_int(x + 1), as_int(rec.id), pass_time());
  if (prq_gate(st, 3)) {
    std::fprintf(stderr, "L1 Touch Table: after sending at %f\n", pass_time());
    co_await call(methods::L1Dcache::look_at_L1_touch_table_inst, m.dcache);
  }
}

// The operation's own agent: it reserves the load pipe's cycle two cycles
// ahead, waiting a cycle at a time while another operation holds it, and
// then runs as the load pipe of its side's unit.
Task<> route_prefetches(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  L1Dcache& dc = dcache_of(m);
  const stat_& st = stat_of(m);
  for (;;) {
    const std::int64_t entry = now() + kPipeSlotAhead;
    L1_prefetch_time_tag& slot = dc.L1_prefetch_time[ring_index(entry, std::ssize(dc.L1_prefetch_time))];
    if (slot.xtime != entry) {
      if (prq_gate(st, 3))
        std::fprintf(stderr,
                     "L1 MACHINE  - L1 touch is in L1_prefetch_machine[%d] id %d trace %d prefetch %d addr %08x side "
                     "%d at %f\n",
                     as_int(op.myslot), as_int(op.id), as_int(op.trace), as_int(op.prefetch),
                     static_cast<unsigned>(op.addr), as_int(op.myside), pass_time());
      slot = {entry, op.id, op.trace, op.prefetch, op.addr, op.stream};
      break;
    }
    prefetch_milestone(253, op);
    if (prq_gate(st, 3))
      std::fprintf(stderr,
                   "PREFETCH - hit old (id %d) id %d trace %d prefetch %d stream %d addr %08x side %d at %f\n",
                   as_int(slot.iid), as_int(op.id), as_int(op.trace), as_int(op.prefetch), as_int(op.stream),
                   static_cast<unsigned>(op.addr), as_int(op.myside), pass_time());
    co_await wait_for(1);
  }
  co_await wait_for(kPipeSlotAhead);
  if (op.myside < 0) co_await fail(15, here());
  co_await transfer(methods::fx_unit::lsu_load_inst, m.cluster[op.myside % 4].fxu);
}

// The same route one cycle later.
Task<> delay_route_prefetches(Ctx c) {
  co_await wait_for(1);
  co_await transfer(ids::route_prefetches_inst, c.object);
}

const bool defined = define_method<&prefetch_schedule_L1>(ids::prefetch_schedule_L1_inst, Line{149996}) &&
                     define_method<&route_prefetches>(ids::route_prefetches_inst, Line{101809}) &&
                     define_method<&delay_route_prefetches>(ids::delay_route_prefetches_inst, Line{101803});

}  // namespace
}  // namespace model
