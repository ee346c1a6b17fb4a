/*
 * Moves a prefetch stream on after an access hits it and refills its touch tables.
 * confirm_and_advance holds the entry for the update, then runs advance_once, which works out the
 * next line, ends the stream if a page check forbids it, rewrites the entry and then sets the L1
 * and L2 base addresses and touches. All steps share the access's instruction record: its address
 * fields serve as scratch, with the originals kept in j and u until a completed advance puts them
 * back. The order matters, because later steps read the entry and record fields that earlier ones
 * have just written.
 */
#include "model/lsu/prefetch/stream_advance.hpp"

#include <cstdio>

#include "kernel/pipeview/pipeview.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/allocation_tail.hpp"
#include "model/lsu/prefetch/prefetch.hpp"
#include "model/lsu/prefetch/stream_writes.hpp"
#include "model/lsu/prefetch/stream_viewer.hpp"
#include "model/lsu/prefetch/touch_tables.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::prefetch {
namespace {

using namespace kernel;
namespace ids = methods::fx_unit;

constexpr std::int64_t kUpdateCycles = 5;
constexpr std::int64_t kConfirmEpoch = 63;  // totals above it close an epoch of the ratio histograms
constexpr std::int64_t kBuckets = std::extent_v<decltype(stat_::FDCP_alloc_ratio)>;
constexpr std::int64_t kRampRows = 8;  // the L1 ramp places at most this many marks ahead
constexpr MethodId kL1Printer = methods::L1Dcache::look_at_L1_touch_table_inst;

// One stride in the stream's direction, in bytes.
std::int64_t stride_bytes(const Tessel_prq_tag& e) { return (e.direction == 1 ? 32 : -32) * e.stride; }

// Every format passed in must take its arguments in this order: stream, id, address, current
// distance, maximum and time.
void print_L1_line(const char* format, const inst& rec, const Tessel_prq_tag& e) {
  std::fprintf(stderr, format, as_int(rec.stream), as_int(rec.id), static_cast<unsigned>(rec.addr),
               as_int(e.L1_ahead), as_int(e.L1_ahead_max), pass_time());
}

// The viewer objects of the update: the stream's previous ones end, the new
// ones hang below the instruction's, with the stream, direction and kind.
void viewer_records(const Tessel_prq_tag& e, const inst& rec) {
  // State 8 marks the second advance of a single hit, so the viewer objects are opened only once
  // per access.
  if (!kScrollPrints || rec.id >= kFirstWrongPathId + 1 || e.shadow_open == 8) return;
  open_stream_viewer_objects(e, rec);
  const std::int64_t t = rec.trace, i = rec.id;
  annotate_16_32(0, i, t + 230, i);
  annotate_16_32(15, e.direction, t + 230, i);
  annotate_16_32(16, rec.access, t + 230, i);
  milestone(207, t + 100, i);
  milestone(207, t + 230, i);
  if (e.shadow_open == 2 || e.shadow_open == 5) milestone(254, t + 230, i);
  if (e.shadow_open == 3 || e.shadow_open == 4) milestone(255, t + 230, i);
  destroy_end(0, t + 230, i);
}

// Every 64 confirmations: the allocate/confirm ratio and the number of busy
// streams are counted in their histograms and the epoch starts again.
void close_confirm_epoch(L1Dcache& dc, stat_& st) {
  if (dc.total_transient_confirms <= kConfirmEpoch) return;
  // Whole-number division, with a divisor of at least 64 here: 130 allocates over 64 confirmations
  // give 2.
  const std::int64_t ratio = dc.total_transient_allocates / dc.total_transient_confirms;
  dc.current_allocate_confirm_ratio = ratio;
  // A ratio past the last bucket is left out of the histogram but still stands in
  // current_allocate_confirm_ratio.
  if (ratio >= 0 && ratio < kBuckets) ++st.FDCP_alloc_ratio[ratio].count;
  std::int64_t busy = 0;
  for (Tessel_prq_tag& e : dc.tessel_prq) {
    // A stream is busy when it had at least four confirmations in this epoch; its count restarts
    // whether it was busy or not.
    if (e.transient_confirms > 3) ++busy;
    e.transient_confirms = 0;
  }
  dc.current_concurrent_streams = busy;
  ++st.FDCP_concurrent[busy].count;
  dc.total_transient_confirms = dc.total_transient_allocates = 0;
}

// Marks L1 row r of the stream; a row already marked counts as overwritten.
void mark_L1(L1Dcache& dc, stat_& st, std::int64_t r, std::int64_t s) {
  if (!set_want(dc.L1_offset[r][s].want, dc.L1_line_offsets[r])) ++st.FDCP[40].count;
}

// Rows are distances ahead and columns are streams, so this asks whether the stream still has a
// mark at any distance.
bool column_marked(const L1Dcache& dc, std::int64_t s) {
  for (std::int64_t r = 0; r < kL1Rows; ++r)
    if (dc.L1_offset[r][s].want != 0) return true;
  return false;
}

// The L1 marks of a load stream. Short streams and streams held back place
// one mark at row 0, or none while they are ahead; a long one-line stream
// ramps up to L1_ahead_max marks ahead, then keeps that distance with one
// mark at its far end per update, and stalls while it is further ahead.
Task<> place_L1_marks(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  const std::int64_t s = rec.stream;
  Tessel_prq_tag& e = dc.tessel_prq[s];
  const bool print = prq_gate(st, 2);
  // The first eight touched lines go out one per update; the ramp can start only once
  // L1_lines_touched has reached 8.
  if (e.stride != kLineStride || e.L1_ahead_max <= 1 || e.lock_L1_ahead != 0 || e.L1_lines_touched <= 7) {
    if (e.L1_ahead > 1) {
      ++st.FDCP[111].count;
      // No mark is placed: the stream uses up one step of its lead instead, until L1_ahead is down
      // to 1.
      --e.L1_ahead;
    } else {
      ++st.FDCP[27].count;
      mark_L1(dc, st, 0, s);
      ++e.L1_lines_touched;
    }
    co_return;
  }
  if (e.L1_ahead < e.L1_ahead_max) {
    // With marks still waiting in the column, the lead is cut by one, so the ramp below begins one
    // row nearer. A lead of 3 becomes 2 and row 2 is the first one marked.
    if (column_marked(dc, s) && e.L1_ahead != 0) {
      --e.L1_ahead;
      if (print)
        std::fprintf(stderr, "Special adjust of L1_ahead stream %d new %d at %f\n", as_int(s), as_int(e.L1_ahead),
                     pass_time());
    }
    co_await call(ids::shift_L1_table_inst, c.object);
    if (print) {
      print_L1_line("Rampping L1s for stream %d id %d at addr %08x current %d max %d at time %f\n", rec, e);
      co_await call(kL1Printer, u.dcache);
    }
    // Rows nearer than the current lead are skipped. With L1_ahead 1 and a maximum of 4, row 0 is
    // passed over, rows 1, 2 and 3 are marked, and L1_ahead ends at 4, equal to the maximum.
    for (std::int64_t k = 0; k < kRampRows; ++k) {
      if (e.L1_ahead_max <= k || e.L1_ahead > k) continue;
      mark_L1(dc, st, k, s);
      ++st.FDCP[27].count;
      ++st.FDCP[112].count;
      ++e.L1_lines_touched;
      ++e.L1_ahead;
      // The record's address follows the marks and is left moved; advance_once restores it from j
      // and u.
      rec.addr += stride_bytes(e);
      rec.xaddr_a += stride_bytes(e);
    }
    if (e.L1_ahead_max > kRampRows) {
      std::fprintf(stderr, "tessel_ahead_L1 and tessel_ahead_L1_L3_contained > 8 not supoorted\n");
      java_exit(pass_time());
    }
    if (print) {
      print_L1_line("DONE Rampping L1s for stream %d id %d at addr %08x current %d max %d at time %f\n", rec, e);
      co_await call(kL1Printer, u.dcache);
    }
  }
  // An update that has just ramped comes through here too: its lead now equals the maximum, so the
  // column is shifted again and the far row is marked in the same update.
  co_await call(ids::shift_L1_table_inst, c.object);
  if (e.L1_ahead == e.L1_ahead_max) {
    if (print) {
      print_L1_line("Steady State L1s for stream %d id %d at addr %08x current %d max %d at time %f\n", rec, e);
      co_await call(kL1Printer, u.dcache);
    }
    if (e.L1_ahead_max < 2 || e.L1_ahead_max > kRampRows) co_await fail(15, here());
    // Rows count from 0, so a maximum of 4 marks row 3, three strides further on.
    const std::int64_t far = e.L1_ahead_max - 1;
    rec.addr += far * stride_bytes(e);
    rec.xaddr_a += far * stride_bytes(e);
    // The far row must be free after the shift. A taken row ends the run here, whereas mark_L1
    // would merely count it.
    if (!set_want(dc.L1_offset[far][s].want, dc.L1_line_offsets[far])) {
      std::fprintf(stderr, "ERROR: L1_touch offset taken? id %d trace %d offset %d at %f\n", as_int(rec.id),
                   as_int(rec.trace), as_int(far), pass_time());
      java_exit(pass_time());
    }
    if (print) {
      print_L1_line("DONE Steady State L1s for stream %d id %d at addr %08x current %d max %d at time %f\n", rec, e);
      co_await call(kL1Printer, u.dcache);
    }
    ++st.FDCP[27].count;
    ++e.L1_lines_touched;
  } else {
    // The lead exceeds the maximum, for instance after the maximum dropped from 6 to 4. Two
    // updates then place no mark and bring the lead to 5 and 4, and the third marks the far row
    // again.
    ++st.FDCP[111].count;
    --e.L1_ahead;
    if (print) {
      print_L1_line("Stall till stread catches up L1s for stream %d id %d at addr %08x current %d max %d at time %f\n",
                    rec, e);
      co_await call(kL1Printer, u.dcache);
    }
  }
  if (print) {
    std::fprintf(stderr, "L1 Touch Table after update at %f\n", pass_time());
    co_await call(kL1Printer, u.dcache);
  }
}

// The load-hit-store shadow of a young one-line stream stays open while its
// new line lies in the block of the access.
void set_lhs_shadow(const stat_& st, Tessel_prq_tag& e, const inst& rec) {
  // States of 2 and above are left as they are. The test below relies on l_addr and
  // stream_confirms already being updated, and on j still holding the access's own address.
  if (kFourThreads || e.lhs_shadow_open >= 2) return;
  const char* line = nullptr;
  if (e.stride == kLineStride && e.stream_confirms < 3) {
    e.lhs_shadow_open = same_block(line_address(rec.j), e.l_addr) ? 1 : 0;
    if (e.lhs_shadow_open == 0)
      line = "LHS_SHADOW disabled in stride 1 stream update because of shadow buf overflow, id %d, time %f\n";
  } else {
    e.lhs_shadow_open = 0;
    if (e.stride != kLineStride) line = "LHS_SHADOW disabling stride N fuzzy match in update, id %d, time %f\n";
  }
  if (line != nullptr && prq_gate(st, 1)) std::fprintf(stderr, line, as_int(rec.id), pass_time());
}

// States 1, 4 and 5 close after one advance, while 2 and 3 wait for the second confirmation.
// States 6 to 8 stay, except on the four-thread core, where every state closes.
void close_shadow(Tessel_prq_tag& e) {
  const std::int64_t o = e.shadow_open;
  if (kFourThreads || o == 1 || ((o == 2 || o == 3) && e.stream_confirms > 1) || o == 4 || o == 5) e.shadow_open = 0;
}

// One advance of the stream by its stride; false when the advance crossed a
// page and the stream ended.
Task<bool> advance_once(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  const std::int64_t s = rec.stream;
  Tessel_prq_tag& e = dc.tessel_prq[s];
  // An access that is neither load nor store is reported and left out of the hit counts, but the
  // stream still advances.
  if (rec.access == kOther) {
    std::fprintf(stderr, "store data to tessel_update_stream? id %d trace %d time %f\n", as_int(rec.id),
                 as_int(rec.trace), pass_time());
  } else {
    if (track_gate(st, 1))
      std::fprintf(stderr,
                   rec.access == kLoad
                       ? "PRQ HIT - load id %d trace %d iaddr %x hit on laddr %8x in tessel_prq stream %d EA "
                         "0x%08x:%08x at t %f, state of PRQ after update:\n"
                       : "PRQ HIT - store id %d trace %d iaddr %x hit on laddr %8x in tessel_prq stream %d EA "
                         "0x%08x:%08x at t %f, state of PRQ after update:\n",
                   as_int(rec.id), as_int(rec.trace), static_cast<unsigned>(rec.iaddr),
                   static_cast<unsigned>(line_address(rec.addr)), as_int(s), static_cast<unsigned>(rec.addr_b),
                   static_cast<unsigned>(rec.addr), pass_time());
    ++st.FDCP[rec.access == kStore ? 43 : e.direction == 1 ? 24 : 25].count;
  }

  if (e.direction != 0 && e.direction != 1) co_await fail(15, here());
  // Kept for the base addresses and the shadow test below, and for restoring the record at the
  // end.
  rec.u = rec.xaddr_a;
  rec.j = rec.addr;
  rec.b = 4;
  // A one-line stream steps from its own line, not from the access, so two advances for one hit
  // move it two lines. Other strides step from the accessed word.
  std::int64_t base = e.l_addr * 128;
  if (e.stride != kLineStride) {
    base = rec.addr & ~std::int64_t{3};
    ++st.FDCP[98].count;
  }
  const std::int64_t step = e.direction == 1 ? e.stride : -e.stride;
  rec.addr = (((base >> 5) + step) & 0x7ffffff) >> 2;
  rec.xaddr_a = (rec.xaddr_a & ~std::int64_t{31}) + step * 32;

  if (st.kill_stream_after_page != 0 || st.kill_stream_after_4k != 0) {
    // The page check takes the old address in w, the new one in v and the page size in a, so it
    // must run before the entry is rewritten.
    rec.w = e.l_addr * 128;
    rec.v = rec.addr * 128;
    rec.a = e.page_size;
    const std::int64_t crossing = co_await kernel::call<&page_crossing>(c.object);
    if (crossing >= 2) {
      if (prq_gate(st, 1))
        std::fprintf(stderr,
                     "PRQ UPDATE BLOCK - stream crosses page - id %d, addr %8x, going to update to  %8x, access %d, "
                     "stream %d, @ t %f\n",
                     as_int(rec.id), static_cast<unsigned>(rec.w), static_cast<unsigned>(rec.v), as_int(rec.access),
                     as_int(s), pass_time());
      co_await call(ids::log_stream_length_inst, c.object);
      co_await call(ids::tessel_clear_L1_prefetches_inst, c.object);
      co_await call(ids::tessel_clear_L2_prefetches_inst, c.object);
      e.valid = 0;
      StreamWrites::noted();
      ++st.FDCP[58].count;
      // False also makes confirm_and_advance stop, without a second advance or the duplicate
      // check.
      co_return false;
    }
  }

  ++st.POWER_DPF[3].count;
  if (e.shadow_open < 0 || e.shadow_open > 8) co_await fail(15, here());
  viewer_records(e, rec);
  co_await call(methods::mapper::check_prq_alloc_inst, u.cmpl);

  e.tstamp = now();
  e.l_addr = rec.addr;
  e.xaddr = rec.xaddr_a;
  e.page_size = rec.page_size;
  e.xaddr_b = rec.xaddr_b;
  e.xaddr_c = rec.xaddr_c;
  e.xaddr_d = rec.xaddr_d;
  e.last_id = rec.id;
  if (e.last_trace != rec.trace) StreamWrites::noted();
  e.last_trace = rec.trace;
  e.last_trace_grup = rec.trace_grup;
  e.side = rec.myside;

  // The second advance of a hit runs in state 8 and adds nothing, so one access counts as one
  // confirmation.
  if (e.shadow_open < 8) {
    ++e.transient_confirms;
    ++e.stream_confirms;
    ++dc.total_transient_confirms;
  }
  // Must come before close_shadow, which outside the four-thread core leaves state 6 alone but
  // could reset a lower one to 0.
  if (!kFourThreads && e.shadow_open < 6 && (e.stride != kLineStride || e.stream_confirms > 2)) e.shadow_open = 6;
  set_lhs_shadow(st, e, rec);
  close_confirm_epoch(dc, st);

  rec.addr *= 128;
  L1_base_addr_tag& l1 = dc.L1_base_addr[s];
  // One-line streams start from the line boundary, others from the accessed word: 0x1236 becomes
  // 0x1200 or 0x1234.
  const std::int64_t mask = e.stride == kLineStride ? 0xffffff80 : ~std::int64_t{3};
  l1.addr = rec.j & mask;
  l1.xaddr = rec.u & mask;
  l1.Haddr = rec.addr_b;
  l1.L1_id = rec.id;
  l1.direction = e.direction;
  l1.trace = rec.trace;
  l1.stride = e.stride;
  // Store streams get no L1 marks, and outside the four-thread core a load stream waits for its
  // second confirmation. The L2 steps below run for both kinds.
  if (e.store == 0 && (kFourThreads || e.stream_confirms > 1)) co_await kernel::call<&place_L1_marks>(c.object);

  L2_base_addr_tag& l2 = dc.L2_base_addr[s];
  l2.addr = l1.addr;
  l2.xaddr = l1.xaddr;
  l2.Haddr = rec.addr_b;
  l2.L1_id = rec.id;
  l2.direction = e.direction;
  l2.trace = rec.trace;
  l2.stride = e.stride;
  l2.first_L2_pre = 0;
  co_await call(ids::shift_L2_table_inst, c.object);
  co_await call(ids::tessel_touch_L2_inst, c.object);

  close_shadow(e);
  if (prq_gate(st, 1)) co_await call(ids::tessel_look_at_prq_inst, c.object);
  rec.prefetch = 0;
  // The record gets the access's address back, so a second advance starts from the same values as
  // the first.
  rec.addr = rec.j;
  rec.xaddr_a = rec.u;
  co_return true;
}

}  // namespace

Task<> confirm_and_advance(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  if (!is_stream(rec.stream)) co_await fail(15, here());
  Tessel_prq_tag& e = dcache_of(u).tessel_prq[rec.stream];
  co_await call(methods::mapper::check_prq_alloc_inst, u.cmpl);
  e.updating = 1;
  co_await wait_for(kUpdateCycles);
  e.updating = 0;
  // The entry may be invalidated during the wait, so validity is tested only now; such a stream is
  // counted and left alone.
  if (e.valid == 0) {
    ++stat_of(u).FDCP[57].count;
    co_return;
  }
  for (;;) {
    if (!co_await kernel::call<&advance_once>(c.object)) co_return;
    // State 7 asks for two advances: it turns to 8 for the second pass, which ends the loop, and
    // then settles at 6.
    if (e.shadow_open != 7) break;
    e.shadow_open = 8;
  }
  if (e.shadow_open == 8) e.shadow_open = 6;
  co_await call(ids::tessel_clear_duplicate_stream_inst, c.object);
}

}  // namespace model::prefetch
