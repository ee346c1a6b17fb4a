// The small methods of the prefetch request queue: its dump, the ownership
// check of a claimed entry, the clean-up of the streams that track a line,
// the clearing of a stream's touch-table columns, and the one-prefetch-a-cycle
// issue gate.
#include <cstdio>

#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/prefetch.hpp"
#include "model/lsu/prefetch/stream_writes.hpp"
#include "model/lsu/prefetch/touch_tables.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace prefetch;
namespace ids = methods::fx_unit;

bool look_at_prq(Ctx c) {
  inst& rec = *c.data<inst>();
  const L1Dcache& dc = dcache_of(*c.self<fx_unit>());
  std::fprintf(stderr, "     Tessel_prq entries \n");
  for (rec.v = 0; rec.v < kStreams; ++rec.v) {
    const Tessel_prq_tag& e = dc.tessel_prq[rec.v];
    rec.w = e.l_addr << 7;
    std::fprintf(stderr, "   entry %2d valid %d tstamp %8d addr %8x dir %1x parent %8d store %d ", as_int(rec.v),
                 as_int(e.valid), as_int(e.tstamp), static_cast<unsigned>(rec.w), static_cast<unsigned>(e.direction),
                 as_int(e.parent_id), as_int(e.store));
    rec.w = e.stride << 5;
    std::fprintf(stderr, "stride %6d dcbt %d protect %d updating %d confirms %3d shadow %d lhs %d ", as_int(rec.w),
                 as_int(e.v_dcbt), as_int(e.protect), as_int(e.updating), as_int(e.stream_confirms),
                 as_int(e.shadow_open), as_int(e.lhs_shadow_open));
    std::fprintf(stderr, "L1t %4d L2t %4d trace %4d lpar %4d \n", as_int(e.L1_lines_touched),
                 as_int(e.L2_lines_touched), as_int(e.parent_trace), as_int(e.ppart_id));
  }
  return true;
}

// True while entry `stream` is still the instruction's: a later claim writes
// its own id and thread into the entry.
Task<bool> check_my_stream(Ctx c) {
  const inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  if (!is_stream(rec.stream)) co_await fail(15, here());
  const Tessel_prq_tag& e = dcache_of(u).tessel_prq[rec.stream];
  if (e.parent_id == rec.id && e.parent_trace == rec.trace) co_return true;
  ++st.FDCP[80].count;
  if (prq_gate(st, 3)) {
    std::fprintf(stderr, "STREAM TAKEN IN FLIGHT - id %d trace %d killed, stream %d time %f\n", as_int(rec.id),
                 as_int(rec.trace), as_int(rec.stream), pass_time());
    co_await call(ids::tessel_look_at_prq_inst, c.object);
  }
  co_return false;
}

// The first live entry of the access's upper address that tracks `line`: a
// load stream (a = 1) matches entries of either kind, a store stream only
// entries of kind j; -1 for none.
std::int64_t first_duplicate(const L1Dcache& dc, const inst& rec, std::int64_t line) {
  for (std::int64_t s = 0; s < kStreams; ++s) {
    const Tessel_prq_tag& e = dc.tessel_prq[s];
    if (e.tag2 == rec.addr_b && e.valid == 1 && (e.store == rec.j || rec.a == 1) && e.l_addr == line) return s;
  }
  return -1;
}

// Clears every stream that tracks the line of addr, the calling stream's own
// entry included; `stream` names the last one cleared.
Task<bool> clear_duplicate_stream(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  if (!is_stream(rec.stream)) co_await fail(15, here());
  rec.u = 0;
  rec.z = dc.tessel_prq[rec.stream].stride > 4 ? 1 : 0;
  const std::int64_t line = line_address(rec.addr);
  for (;;) {
    if (rec.access < 0 || rec.access > 2) co_await fail(15, here());
    rec.j = rec.access == 0 ? 1 : 0;
    rec.a = dc.tessel_prq[rec.stream].store == 0 ? 1 : 0;
    const std::int64_t s = first_duplicate(dc, rec, line);
    if (s < 0) break;
    rec.stream = s;
    Tessel_prq_tag& e = dc.tessel_prq[s];
    rec.a = dc.L1_base_addr[s].L1_id;
    rec.j = dc.L1_base_addr[s].trace;
    if (kScrollPrints && rec.a >= 1 && rec.a <= kLastTracedId) milestone(247, rec.j + 210, rec.a);
    if (!kFourThreads) e.tstamp = 0;
    e.valid = 0;
    StreamWrites::noted();
    co_await call(ids::log_stream_length_inst, c.object);
    co_await call(ids::tessel_clear_L1_prefetches_inst, c.object);
    co_await call(ids::tessel_clear_L2_prefetches_inst, c.object);
    if (e.store != 0 && e.store != 1) co_await fail(15, here());
    ++st.FDCP[e.store == 1 ? 56 : 55].count;
    if (prq_gate(st, 2)) {
      std::fprintf(stderr,
                   "PRQ CLEAR DUP - load id %d found duplicate stream %d laddr %8x store %d -> cleared, time %f\n",
                   as_int(rec.id), as_int(s), static_cast<unsigned>(e.l_addr), as_int(e.store), pass_time());
      rec.u = 1;
    }
  }
  if (rec.u == 1 && prq_gate(st, 3)) {
    std::fprintf(stderr, "State of PRQ after clear %f\n", pass_time());
    co_await call(ids::tessel_look_at_prq_inst, c.object);
  }
  co_return true;
}

// Empties the stream's column of a touch table and its base address.
template <auto Base, auto Offsets, auto Counts>
bool clear_prefetches(Ctx c) {
  inst& rec = *c.data<inst>();
  L1Dcache& dc = dcache_of(*c.self<fx_unit>());
  if (!is_stream(rec.stream)) { fail_body(15, here().value); return false; }
  auto& base = (dc.*Base)[rec.stream];
  base.addr = base.Haddr = base.xaddr = 0;
  clear_column(dc.*Offsets, dc.*Counts, rec.stream, rec.a);
  return true;
}

// Waits until the stream may issue: one waiter per stream, one prefetch a
// cycle for all streams.
Task<bool> test_prefetch_issue(Ctx c) {
  const inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  if (!is_stream(rec.stream)) co_await fail(15, here());
  Tessel_prq_tag& e = dc.tessel_prq[rec.stream];
  while (e.issue != 0) {
    ++e.issue;
    co_await wait_for(1);
  }
  e.issue = 1;
  while (dc.prefetches_this_cycle == now()) {
    ++st.FDCP[30].count;
    co_await wait_for(1);
  }
  dc.prefetches_this_cycle = now();
  co_await wait_for(1);
  e.issue = 0;
  co_return true;
}

const bool defined =
    define_method<&look_at_prq>(ids::tessel_look_at_prq_inst, 10628) &&
    define_method<&check_my_stream>(ids::check_my_stream_inst, 10646) &&
    define_method<&clear_duplicate_stream>(ids::tessel_clear_duplicate_stream_inst, 10627) &&
    define_method<&clear_prefetches<&L1Dcache::L1_base_addr, &L1Dcache::L1_offset, &L1Dcache::L1_line_offsets>>(
        ids::tessel_clear_L1_prefetches_inst, 10631) &&
    define_method<&clear_prefetches<&L1Dcache::L2_base_addr, &L1Dcache::L2_offset, &L1Dcache::L2_line_offsets>>(
        ids::tessel_clear_L2_prefetches_inst, 10630) &&
    define_method<&test_prefetch_issue>(ids::tessel_test_prefetch_issue_inst, 10629);

}  // namespace
}  // namespace model
