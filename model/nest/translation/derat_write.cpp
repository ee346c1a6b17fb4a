/*
 * Shared steps of the data-ERAT updates, which pass their results on in the scratch fields of the
 * reference record. The page number must be in x before the row offset y is formed, and posting
 * the wake time overwrites x, so the updates post first and form the page afterwards. Once a
 * translation is written, the last steps protect the entry, count the update and end the thread's
 * lock.
 */
#include "model/nest/translation/derat_write.hpp"

#include <cassert>
#include <cstdio>
#include <iterator>

#include "model/inventory/steps.hpp"
#include "model/nest/translation/erat_protection.hpp"
#include "model/nest/translation/tlb_arbiter.hpp"

namespace model::translation {

using namespace kernel;
using nest::hex;
using nest::now;
using nest::w;

namespace {

constexpr std::int64_t kLockedTooLong = 7;   // allocations not next to complete before event 17 counts
constexpr std::int64_t kDeratUpdateReject = 5;  // POWER_LSU_REJECT column of an ERAT update

// Strictly above: level 1 needs print_emq_status 2 or more, while emq_lines accepts any nonzero
// value.
bool emq_lines_above(const stat_& st, std::int64_t level) {
  return st.print_emq_status > level && in_print_window(st);
}

}  // namespace

// Overwrites x and c, so a caller must have finished with the wait length it kept in c. Address
// 0x12345678 gives x = 0x2345.
Task<> page_of_ref(Ctx c) {
  ref& r = *c.data<ref>();
  r.x = small_page_tag(r.xaddr_a);
  r.c = r.xaddr_b;
  if (r.page_size != 0) co_await call(methods::L2cache::get_v_page_num_ref_ref, c.self<L1Dcache>()->L2);
}

Task<> row_offset(Ctx c) {
  ref& r = *c.data<ref>();
  r.z = r.x;
  if (stat_of(*c.self<L1Dcache>()).orvo_derat_hash == 0) {
    r.y = 0;
    co_return;
  }
  if (!co_await test(methods::L1Dcache::derat_hash_ref_ref, c.object)) co_await fail(15, here());
}

// The caller sets b, the wake cycle, beforehand.
void post_wake(Ctx c) {
  ref& r = *c.data<ref>();
  r.x = emq_pair_of_side(r.myside);
  if (!in_range(r.trace_grup, kEratRows) || !in_range(r.x, kQueueSides)) return fail_body(15, here().value);
  stat_& st = stat_of(*c.self<L1Dcache>());
  if (emq_lines(st))
    std::fprintf(stderr, "SET WAKE - inst id %d trace %d prefetch %d addr %8x side %d wake_time %d at %f\n", w(r.id),
                 w(r.trace), w(r.prefetch), hex(r.addr), w(r.x), w(r.b), pass_time());
  // Sixteen slots used as a ring: cycle 35 goes to slot 3 and replaces what cycle 19 left there.
  st.emq_suspend_busy[r.x][r.b & 15].wake_time = r.b;
}

// The row is not range-checked here. A cycle of 0 takes back an earlier mark.
void mark_directory_busy(L1Dcache& dc, std::int64_t row, std::int64_t cycle) {
  if constexpr (CORVANE_THREADS == 1) {
    dc.erat_directory_update_time[0].xtime = dc.erat_directory_update_time[1].xtime = cycle;
  } else {
    dc.erat_directory_update_time[row].xtime = cycle;
  }
}

// Fields u, y and repl_slot must still name e: the protection is recorded by these indices but
// written through the reference.
void finish_write(L1Dcache& dc, const ref& r, Erat_dir_tag& e) {
  stat_& st = stat_of(dc);
  if (taken_next_to_complete(r)) {
    assert(&e == &dc.erat_dir[r.u + r.y][0][r.repl_slot]);
    EratProtections::took(&dc, r.u + r.y, r.repl_slot);
    wake_tlb_arbiter();
    // A nonzero protect_id makes the delayed victim choice pass over this entry.
    e.protect_id = r.id;
    e.protect_trace = r.trace;
    e.protect_gtag = r.gtag;
    count_trans(st, r, kProtectedWrite);
    if (emq_lines_above(st, 1))
      std::fprintf(stderr, "PROTECT id %d trace %d prefetch %d addr %8x erat_dir[%d][%d][%d] at %f\n", w(r.id),
                   w(r.trace), w(r.prefetch), hex(r.addr), w(r.u), w(r.y), w(r.repl_slot), pass_time());
  }
  if (const std::int64_t unit = unit_of_side(r.myside); in_range(unit, std::ssize(st.POWER_LSU_REJECT)))
    ++st.POWER_LSU_REJECT[unit][kDeratUpdateReject].count;
  if (in_range(r.trace, std::ssize(st.POWER_DERAT_UPDATE))) ++st.POWER_DERAT_UPDATE[r.trace].count;
  if (emq_lines(st))
    std::fprintf(stderr,
                 "***** d %d trace %d prefetch %d stream %d addr %08x side %d updated d erat_dir[%d][%d][%d] "
                 "addr 0x%08x prefetch %d (ready next cycle, blocked this cycle) t %f\n",
                 w(r.id), w(r.trace), w(r.prefetch), w(r.stream), hex(r.addr), w(r.myside), w(r.u), w(r.y),
                 w(r.repl_slot), hex(r.xaddr_a), w(r.prefetch), pass_time());
}

Task<> end_ntc_lock(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  const ref& r = *c.data<ref>();
  if (!in_range(r.trace, std::ssize(dc.emq_ntc_only_count))) co_await fail(15, here());
  std::int64_t& count = dc.emq_ntc_only_count[r.trace].count;
  // Tested before the reset: a count of 8 records the event, 7 does not.
  if (count > kLockedTooLong) count_trans(stat_of(dc), r, kNtcLockOff);
  count = 0;
  co_await call(methods::mapper::unpin_emq_r_ref, dc.cmpl);
}

}  // namespace model::translation
