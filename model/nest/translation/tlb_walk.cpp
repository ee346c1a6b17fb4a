// The agent of a data-ERAT miss that owns its miss-queue entry: the second
// level, then a request for the TLB, five cycles holding it and its read; a
// hit goes on in the ERAT update. A miss tells the operation (its mailbox and
// the miss notice) and walks the page table when the walk is allowed: a
// store only once next to complete for three cycles and with no walk of its
// thread in flight, and only a few walks at a time over both sides. The walk
// fetches the page-table group, waits for its four parts, installs the
// translation and goes on in the ERAT update. A flush while the agent waits
// for or holds the TLB, a refused walk and a lost entry end the agent, giving
// back the slot, the token and the entry; a walk under way is not stopped.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/translation/tlb_arbiter.hpp"
#include "model/nest/translation/tlb_words.hpp"

namespace model::tlb {
namespace {

using namespace kernel;
using nest::hex;
using nest::now;
using nest::stop;
using nest::w;

constexpr std::int64_t kRequestedStatus = 3, kGrantedStatus = 4;
constexpr std::int64_t kHoldCycles = 5;       // the TLB is held this long before it is read
constexpr std::int64_t kSecondLevelWait = 4;  // after a second-level miss
constexpr std::int64_t kInstallWait = 8;      // after the last page-table part
constexpr std::int64_t kRefusedRelease = 20;  // cycles until a refused walk's entry is freed
constexpr std::int64_t kNtcCycles = 3;        // cycles next to complete before a store walks
constexpr std::int64_t kParts = 4;            // page-table parts of a group
constexpr std::int64_t kLastSource = 13;
// Walks in flight over both sides beyond which a walk is refused, and a
// thread's data-side walks at which it is.
constexpr std::int64_t kWalkLimit = kFourThreads ? 1 : 3;
constexpr std::int64_t kThreadWalkCap = kFourThreads ? 2 : 4;
constexpr std::int64_t kLongWalk = 251;  // LOAD_TLB_WAIT: longer walks are counted here, their sum in the next

// Modes of the ERAT update the agent goes on in.
constexpr std::int64_t kSecondLevelHit = 1, kTlbHit = 2, kAfterWalk = 3;

// DC_TRANS events, with the DC_TRANS_TLB event that goes with each (-1:
// none).
struct Event {
  std::int64_t trans, tlb;
};
constexpr Event kSecondLevel{22, -1}, kHit{9, 0}, kMissed{10, 1}, kGatePassed{12, 3}, kRefused{11, 2},
    kNoTranslation{16, -1}, kFlushed{18, -1}, kFromL2{13, 4}, kFromElsewhere{14, 5};

// Milestones.
constexpr std::int64_t kStartMark = 602, kGrantMark = 603, kHitMark = 604, kMissMark = 605, kRefusedMark = 606,
                       kGateMark = 607, kLostMark = 617;

// POWER_LSU_REJECT columns.
constexpr std::int64_t kSecondLevelMiss = 10, kPowerHit = 2, kPowerMiss = 3;

// Counts an event of the reference's kind in its thread's row and the
// all-threads row; a kind, thread or class outside the arrays counts nowhere.
void count(stat_& st, const ref& r, Event e) {
  constexpr auto kRows = static_cast<std::int64_t>(std::extent_v<decltype(stat_::DC_TRANS), 0>);
  constexpr auto kKinds = static_cast<std::int64_t>(std::extent_v<decltype(stat_::DC_TRANS), 1>);
  if (r.prefetch < 0 || r.prefetch >= kKinds || r.trace < 0 || r.trace >= kRows) return;
  for (const std::int64_t row : {r.trace, all_threads_row()}) {
    ++st.DC_TRANS[row][r.prefetch][e.trans].count;
    if (e.tlb >= 0 && known_class(r.page_size)) ++st.DC_TRANS_TLB[row][r.prefetch][r.page_size][e.tlb].count;
  }
}

bool lines(const stat_& st) { return st.print_emq_status != 0 && in_window(st); }

// A "dside" line: the reference, then what happens, with `fifth` as the
// side value.
void dside(const stat_& st, const ref& r, std::int64_t fifth, const char* what) {
  if (!lines(st)) return;
  std::fprintf(stderr, "dside id %d trace %d prefetch %d addr %8x load with emq side %d %s at %f\n", w(r.id),
               w(r.trace), w(r.prefetch), hex(r.addr), w(fifth), what, pass_time());
}

void milestone_of(const stat_& st, const ref& r, std::int64_t value) {
  if (st.erat_java_events != 0) ref_milestone(value, r, true);
}

[[noreturn]] void stop_with(const char* format, const ref& r) { stop(format, w(r.id), w(r.trace), pass_time()); }

Emq_tag& entry(const ref& r) { return *deref<Emq_tag>(r.emq_held); }
bool owns(const ref& r) {
  return r.emq_held.addr != nullptr && entry(r).iid == r.id && entry(r).trace_emq == r.trace;
}

// Message 1 in the operation's mailbox, while the mailbox is still its.
void tell_operation(const ref& r) {
  auto* box = static_cast<Mail_tag*>(r.mailbox.addr);
  if (box != nullptr && box->iid == r.id) box->message = 1;
}

// The completion trace's source of the translation, set once.
void trace_source(stat_& st, const ref& r, std::int64_t source) {
  if (st.write_cmpl_trace_mode == 0 || r.id > kLastTracedId) return;
  std::int64_t& s = st.cmpl_trace_info[r.trace][ring_index(r.arch_id, 600)].d_trans_src;
  if (s == 0) s = source;
}

// The jump into the ERAT update with its mode (the four-thread core's update
// takes none).
SlotTransfer to_update(ref& r, std::int64_t mode, Target object) {
  if (kFourThreads) return transfer(methods::L1Dcache::update_d_erat_new_ref, object);
  r.a = mode;
  return transfer(methods::L1Dcache::update_d_erat_cosk_ref, object);
}

// Walks in flight: the instruction-side threads that walk and the data
// side's walks.
std::int64_t walks_in_flight(const L2cache& t) {
  std::int64_t n = 0;
  for (const On_tag& i : t.tlb_pteg_fetch_on[0]) n += i.on != 0 ? 1 : 0;
  for (const On_tag& d : t.tlb_pteg_fetch_on[1]) n += d.on;
  return n;
}

// A flush found while waiting for the grant (the slot is given back) or
// while holding the TLB (the token is): the entry is freed and the agent
// ends.
Task<> end_flushed(Ctx c, bool holding) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  L2cache& t = *deref<L2cache>(dc.L2);
  if (!holding && r.tlb_arb_held.addr != nullptr) deref<Tlb_arb_req_tag>(r.tlb_arb_held)->valid = 0;
  spawn(methods::mapper::clear_emq_entry_inst, dc.cmpl);
  if (holding) t.tlb_arb = t.tlb_arb_busy_count = 0;
  stat_& st = stat_of(dc);
  count(st, r, kNoTranslation);
  count(st, r, kFlushed);
  co_await end_agent();
}

// Waits n cycles; a flush in one of them ends the agent.
Task<> hold(Ctx c, std::int64_t n, bool holding) {
  ref& r = *c.data<ref>();
  for (r.x = n; r.x != 0; --r.x) {
    co_await wait_for(1);
    if (co_await test(methods::mapper::check_flush_ref, c.self<L1Dcache>()->cmpl))
      co_await kernel::call<&end_flushed>(c.object, holding);
  }
}

// The request for the TLB, then its grant: the slot is given back at once.
Task<> request_tlb(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  L2cache& t = *deref<L2cache>(dc.L2);
  const stat_& st = stat_of(dc);
  entry(r).emqStatus = kRequestedStatus;
  if (r.tlb_arb_held.addr != nullptr) stop_with("ERROR: op id %d trace %d already had tlb_arb_held?? at %f\n", r);
  for (r.b = 0; r.b < static_cast<std::int64_t>(std::size(t.tlb_arb_req)) && t.tlb_arb_req[r.b].valid != 0; ++r.b) {
  }
  if (r.b == static_cast<std::int64_t>(std::size(t.tlb_arb_req)))
    stop_with("ERROR: slbia id %d trace %d found no free tlb_arb at %f\n", r);
  Tlb_arb_req_tag& slot = t.tlb_arb_req[r.b];
  ptr_assign(&r.tlb_arb_held, header_of(&r), &slot, header_of(&t));
  slot.valid = 1;
  translation::wake_tlb_arbiter();
  slot.iid = r.id;
  slot.type = 1;
  slot.ttrace = r.trace;
  slot.sside = r.myside;
  slot.tstamp = now();
  slot.priority = entry(r).ntc;
  if (lines(st)) {
    dside(st, r, r.myside, "making request");
    co_await call(methods::L2cache::look_at_tlb_req_ref, dc.L2);
  }
  co_await kernel::call<&hold>(c.object, 1, false);
  for (;;) {
    if (co_await test(methods::mapper::check_flush_ref, dc.cmpl)) co_await kernel::call<&end_flushed>(c.object, false);
    if (r.tlb_arb_held.addr == nullptr) stop_with("ERROR: op id %d trace %d has no tlb_arb_held?? at %f\n", r);
    if (deref<Tlb_arb_req_tag>(r.tlb_arb_held)->go == 1) break;
    co_await wait_for(1);
    if (owns(r)) continue;
    deref<Tlb_arb_req_tag>(r.tlb_arb_held)->valid = 0;
    co_await end_agent();
  }
  Tlb_arb_req_tag& granted = *deref<Tlb_arb_req_tag>(r.tlb_arb_held);
  granted.valid = granted.go = 0;
  ptr_assign(&r.tlb_arb_held, header_of(&r), t.tlb_arb_held_null.addr, t.tlb_arb_held_null.hdr);
  dside(st, r, r.myside, "got GO");
}

// After a TLB miss: whether this reference may walk now. A load or a
// prefetch may; a store once it has been next to complete for three cycles
// and no data-side walk of its thread is in flight. Then the walks in flight
// must leave room.
Task<bool> may_walk(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  const L2cache& t = *deref<L2cache>(dc.L2);
  stat_& st = stat_of(dc);
  r.x = r.access == 1 || r.prefetch != 0 ? 0 : 1;
  r.a = co_await test(methods::mapper::check_my_ntc_r_ref, dc.cmpl) ? 1 : 0;
  const std::int64_t own_walks = t.tlb_pteg_fetch_on[1][r.trace].on;
  if (r.x != 0 && (r.a != 1 || own_walks != 0 || now() < dc.complete[r.trace].cur_gtag_time + kNtcCycles))
    co_return false;
  count(st, r, kGatePassed);
  milestone_of(st, r, kGateMark);
  r.a = walks_in_flight(t);
  co_return own_walks != kThreadWalkCap && r.a <= kWalkLimit;
}

// LOAD_TLB_WAIT: walks of 0 to 250 cycles by length, longer ones counted and
// summed.
void count_walk_length(stat_& st, std::int64_t cycles) {
  if (cycles >= 0 && cycles < kLongWalk) {
    ++st.LOAD_TLB_WAIT[cycles].count;
    return;
  }
  ++st.LOAD_TLB_WAIT[kLongWalk].count;
  st.LOAD_TLB_WAIT[kLongWalk + 1].count += cycles;
}

// The walk: the page-table group is fetched and its four parts awaited, the
// source counted, and after eight cycles the translation installed.
Task<> walk(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  L2cache& t = *deref<L2cache>(dc.L2);
  stat_& st = stat_of(dc);
  ++t.tlb_pteg_fetch_on[1][r.trace].on;
  r.start_wait_time = now();
  st.pteg_fetch[r.trace].xtime = now();
  dc.L2_miss_counter[r.trace] = {now(), 1};
  if (owns(r)) {
    r.a = co_await test(methods::mapper::check_my_ntc_r_ref, dc.cmpl) ? 1 : 0;
    entry(r).ntc = r.a == 1 && now() >= dc.complete[r.trace].cur_gtag_time + kNtcCycles ? 1 : 0;
  }
  if (t.dpf_req_this_cycle == now()) t.dpf_req_overwritten_id = deref<core>(dc.gps)->dpf_req.iid;
  dside(st, r, r.a, "FETCHING PTEGS");
  for (r.z = 0; r.z < static_cast<std::int64_t>(std::size(dc.ptegs_back_d)); ++r.z)
    if (dc.ptegs_back_d[r.z].used == 0 && dc.ptegs_back_d[r.z].count == 0) break;
  if (r.z == static_cast<std::int64_t>(std::size(dc.ptegs_back_d))) co_await fail(15, here());
  dc.ptegs_back_d[r.z].used = 1;
  dc.ptegs_back_d[r.z].trcx = r.trace;
  if (dc.cluster[1].fxu.addr == nullptr)
    stop("ERROR: the L1 data cache has no cluster[1].fxu reference; the parameter file must set it\n");
  co_await call(methods::fx_unit::fetch_ptegs_ref, dc.cluster[1].fxu);
  Ptegs_back_d_tag* back = &dc.ptegs_back_d[r.z];
  if (back->count != kParts) co_await wait_until([back] { return back->count == kParts; });
  back->count = back->used = 0;
  dside(st, r, r.a, "GOT ALL PTEGS");
  std::int64_t& walks = t.tlb_pteg_fetch_on[1][r.trace].on;
  if (walks == 0) stop(" id %d tr %d tlb_pteg_fetch_on going negative t %f \n", w(r.id), w(r.trace), pass_time());
  --walks;
  r.y = now() - r.start_wait_time;
  count_walk_length(st, r.y);
  const std::int64_t s = dc.ptegs_back_d_L2;
  count(st, r, s == 1 ? kFromL2 : kFromElsewhere);
  // A level outside 0 to 13 (negative ones too) has no column.
  if (static_cast<std::uint64_t>(s) > kLastSource) {
    r.x = s;
    stop(" saw load pteg source ?? %d time %f \n", w(s), pass_time());
  }
  if (r.prefetch >= 0 && r.prefetch < static_cast<std::int64_t>(std::extent_v<decltype(stat_::DC_TRANS_GPS_TLB), 1>) &&
      known_class(r.page_size))
    for (const std::int64_t row : {r.trace, all_threads_row()}) {
      ++st.DC_TRANS_GPS_TLB[row][r.prefetch][r.page_size][s].count;
      ++st.DC_TRANS_GPS[row][r.prefetch][s].count;
    }
  if (const std::int64_t k = pmu_tlb_column(s); k >= 0) ++st.PMU_DTLB_UPDATE[r.trace][k].count;
  if (r.prefetch == 0 || r.prefetch == 3) trace_source(st, r, pteg_trace_source(s));
  co_await wait_for(kInstallWait);
  r.abcd = 0;
  co_await call(methods::L2cache::update_tlb_ref, dc.L2);
  st.pteg_fetch[r.trace].xtime = 0;
}

Task<> tlb_lookup_new(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  L2cache& t = *deref<L2cache>(dc.L2);
  stat_& st = stat_of(dc);
  if (!owns(r)) {
    milestone_of(st, r, kLostMark);
    if (lines(st))
      std::fprintf(stderr, "EMQ_STOLEN inst id %d trace %d prefetch %d addr %8x at %f\n", w(r.id), w(r.trace),
                   w(r.prefetch), hex(r.addr), pass_time());
    co_await end_agent();
  }
  milestone_of(st, r, kStartMark);
  dc.eratmiss_t[r.trace].xt = now() + dc.delay_erat_info;
  if constexpr (!kFourThreads) {
    r.a = co_await test(methods::L1Dcache::read_derat2_cosk_ref, c.object) ? 1 : 0;
    if (r.a == 1) {
      count(st, r, kSecondLevel);
      co_await to_update(r, kSecondLevelHit, c.object);
    }
    if (r.emq_held.addr == nullptr) co_await end_agent();
    ++st.POWER_LSU_REJECT[r.access][kSecondLevelMiss].count;
    co_await wait_for(kSecondLevelWait);
  }
  if (!owns(r)) {
    milestone_of(st, r, kLostMark);
    co_await end_agent();
  }

  co_await kernel::call<&request_tlb>(c.object);
  if (!owns(r)) co_await end_agent();  // granted, but the token is not taken
  entry(r).emqStatus = kGrantedStatus;
  t.tlb_arb = 1;
  translation::wake_tlb_arbiter();
  milestone_of(st, r, kGrantMark);
  co_await kernel::call<&hold>(c.object, kHoldCycles, true);

  if (r.guarded == 1 && (r.prefetch == 0 || r.prefetch == 3)) {  // the token runs out on its own
    tell_operation(r);
    r.x = 0;
    if (r.access != 0 && r.access != 1) co_await fail(15, here());
    ++st.LOAD_TLB_WAIT[0].count;
    count(st, r, kHit);
    co_await to_update(r, kTlbHit, c.object);
  }
  if (r.prefetch == 3) r.prefetch = 0;
  r.a = co_await test(methods::L2cache::read_tlb_ref, dc.L2) ? 1 : 0;
  if (r.a == 1) {
    t.tlb_arb = t.tlb_arb_busy_count = 0;
    ++st.POWER_LSU_REJECT[unit_of_side(r.myside)][kPowerHit].count;
    trace_source(st, r, kTlbHit);
    milestone_of(st, r, kHitMark);
    count(st, r, kHit);
    co_await to_update(r, kTlbHit, c.object);
  }

  ++st.POWER_LSU_REJECT[unit_of_side(r.myside)][kPowerMiss].count;
  count(st, r, kMissed);
  entry(r).missed_tlb = 1;
  milestone_of(st, r, kMissMark);
  dside(st, r, r.a, "MISSED TLB");
  tell_operation(r);
  if constexpr (kFourThreads) {
    spawn_on_copy(methods::L1Dcache::false_update_d_erat_ref, c.agent_data, c.object);
  } else {
    r.a = 0;
    spawn_on_copy(methods::L1Dcache::update_d_erat_cosk_ref, c.agent_data, c.object);
  }
  if (!co_await kernel::test<&may_walk>(c.object)) {
    t.tlb_arb = t.tlb_arb_busy_count = 0;
    count(st, r, kRefused);
    milestone_of(st, r, kRefusedMark);
    count(st, r, kNoTranslation);
    r.a = kRefusedRelease;
    spawn(methods::mapper::delay_clear_emq_slot_inst, dc.cmpl);
    co_await end_agent();
  }
  co_await kernel::call<&walk>(c.object);
  co_await to_update(r, kAfterWalk, c.object);
}

const bool defined = define_method<&tlb_lookup_new>(methods::L1Dcache::tlb_lookup_new_ref);

}  // namespace
}  // namespace model::tlb
