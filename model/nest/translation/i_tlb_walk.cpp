// The fetch side's table walk after an instruction-ERAT and TLB miss: the
// page-table group is fetched (request id 800 + thread), polled for every
// cycle until its four parts are back, the translation installed in the TLB
// and its source counted and kept for the completion trace. A fetch flush of
// the thread abandons the walk; the abandoned walk still lets its requested
// parts come in, so the thread's next walk counts from 0. A flush while the
// request still waits for the port ends the walk at once.
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/translation/tlb_words.hpp"

namespace model::tlb {
namespace {

using namespace kernel;
using nest::now;
using nest::stop;
using nest::w;

constexpr std::int64_t kParts = 4;  // page-table parts of a group
constexpr std::int64_t kLastSource = 13;
constexpr std::int64_t kMissMark = 509, kAbandonMark = 500;
constexpr std::int64_t kAbandoned = 19;                   // IC column
constexpr std::int64_t kFromL15 = 5, kFromElsewhere = 6;  // IC_TRANS columns
constexpr std::int64_t kL15 = 5;                          // source level of the L1.5

bool flushed(const stat_& st, const ref& r) { return st.flush_ifetching[r.trace].xtime == now(); }

// A wrong-guess flag or taken flag outside 0 and 1 counts nowhere.
bool flag(std::int64_t f) { return f == 0 || f == 1; }

void line(const stat_& st, const ref& r, const char* what) {
  if (st.print_emq_status != 0 && in_window(st))
    std::fprintf(stderr, "iside id %d trace %d %s at %f", w(r.id), w(r.trace), what, pass_time());
}

// The walk given up: the token back and the abandon counted.
void give_up(L1Dcache& dc, const ref& r) {
  deref<L2cache>(dc.L2)->tlb_arb = 0;
  if (flag(r.wg) && flag(r.branch_taken)) ++stat_of(dc).IC[r.wg][r.branch_taken][kAbandoned].count;
}
// The end of a walk given up: the thread's count and flag cleared; the
// reference's agent ends.
Task<> end_walk(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  const ref& r = *c.data<ref>();
  dc.ptegs_back_i[r.trace].count = 0;
  deref<L2cache>(dc.L2)->tlb_pteg_fetch_on[0][r.trace].on = 0;
  fetch_milestone(kAbandonMark, r);
  co_await end_agent();
}

Task<> kill_i_fetch_pteg1(Ctx c) {
  give_up(*c.self<L1Dcache>(), *c.data<ref>());
  co_await kernel::call<&end_walk>(c.object);
}

// The counts of a completed walk by the group's source level s: its class
// (the L1.5 or elsewhere) per thread and page class, and the level itself.
void count_source(stat_& st, const ref& r, std::int64_t s) {
  if (const std::int64_t k = pmu_tlb_column(s); k >= 0) ++st.PMU_ITLB_UPDATE[r.trace][k].count;
  const std::int64_t k = s == kL15 ? kFromL15 : kFromElsewhere;
  const bool counted = flag(r.wg) && known_class(r.ipage_size);
  if (counted)
    for (const std::int64_t row : {r.trace, all_threads_row()}) {
      ++st.IC_TRANS[row][r.wg][k].count;
      ++st.IC_TRANS_TLB[row][r.wg][r.ipage_size][k].count;
    }
  // A level outside 0 to 13 (negative ones too) has no column.
  if (static_cast<std::uint64_t>(s) > kLastSource) stop(" saw ifetch pteg source ?? %d time %f ", w(s), pass_time());
  if (counted)
    for (const std::int64_t row : {r.trace, all_threads_row()}) {
      ++st.IC_TRANS_GPS_TLB[row][r.wg][r.ipage_size][s].count;
      ++st.IC_TRANS_GPS[row][r.wg][s].count;
    }
}

Task<bool> request_i_tlb_update(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  L2cache& t = *deref<L2cache>(dc.L2);
  stat_& st = stat_of(dc);
  if (st.erat_java_events != 0) fetch_milestone(kMissMark, r);
  r.lbuf_hit = 0;
  t.tlb_pteg_fetch_on[0][r.trace].on = 1;
  if (t.dpf_req_this_cycle == now()) t.dpf_req_overwritten_id = deref<core>(dc.gps)->dpf_req.iid;
  line(st, r, "MISSED TLB and FETCHING PTEGS");
  if (dc.cluster[1].fxu.addr == nullptr)
    stop("ERROR: the L1 data cache has no cluster[1].fxu reference; the parameter file must set it\n");
  co_await call(methods::fx_unit::i_fetch_ptegs_ref, dc.cluster[1].fxu);
  Count_tag* back = &dc.ptegs_back_i[r.trace];
  // After each wait the flush comes first: a flush in the cycle of the last
  // part still abandons the walk.
  while (back->count != kParts) {
    co_await wait_for(1);
    if (!flushed(st, r)) continue;
    give_up(dc, r);
    if (back->count != kParts) co_await wait_until([back] { return back->count == kParts; });
    co_await kernel::call<&end_walk>(c.object);
  }
  line(st, r, "GOT ALL PTEGS");
  back->count = 0;
  co_await call(methods::L2cache::i_tlb_update_ref, dc.L2);
  count_source(st, r, dc.ptegs_back_i_L2);
  if (st.write_cmpl_trace_mode != 0)
    co_await call(methods::ifetch_unit::record_i_pteg_source_ref, dc.traces[r.trace].ifu);
  co_return true;
}

const bool defined = define_method<&request_i_tlb_update>(methods::L1Dcache::request_i_tlb_update_ref) &&
                     define_method<&kill_i_fetch_pteg1>(methods::L1Dcache::kill_i_fetch_pteg1_ref);

}  // namespace
}  // namespace model::tlb
