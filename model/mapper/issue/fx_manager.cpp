// One cycle of the FX/LS issue-queue manager: it frees released entries as it
// counts occupancy, runs the readiness scan, the other units' per-cycle steps,
// the LRQ/SRQ checks and grants, the NTC-please lock and the selector, and
// compacts the queue. Nothing in the cycle waits.
#include <cassert>
#include <cstdio>
#include <optional>

#include "kernel/method.hpp"
#include "kernel/parm_replace.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/lsq_grants.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::issue {
namespace {

using namespace kernel;
namespace ids = methods::mapper;

constexpr std::int64_t kEvenDraw = 65;     // random code: 1 with probability 1/2
constexpr std::int64_t kQuarterDraw = 64;  // 1 with probability 1/4
constexpr std::int64_t kAgeOutCount = 16383;
constexpr std::int64_t kRealSrqs = 40;
constexpr bool kDispatchReorder = CORVANE_THREADS == 2 || CORVANE_THREADS == 8;

int w(std::int64_t v) { return static_cast<int>(v); }

// A draw of a random code: 0 or 1, anything else a runtime error.
std::int64_t draw(Ctx, std::int64_t code) {
  std::int64_t value = code;
  T_parm_replace(&value);
  if (value != 0 && value != 1) {
    fail_unhandled();
    return 0;
  }
  return value;
}

void clear_completion_limits(mapper& m) {
  clear_in_line(m.cmpl_reg_write_lim);
  clear_in_line(m.cmpl_reg_write_lim_tg);
  m.cmpl_eat_lim = 0;
  clear_in_line(m.cmpl_eat_lim_tg);
}

void clear_side_counts(mapper& m) {
  clear_in_line(m.all_side_count);
  clear_in_line(m.ls_side_count);
  clear_in_line(m.fx_side_count);
  clear_in_line(m.fp_side_count);
  clear_in_line(m.lu_side_count);
}

// A side of the LRQ or SRQ counters that is not the sum over the thread
// groups: the line, and the run ends.
[[noreturn, gnu::cold, gnu::noinline]] void report_queue_counter(const char* text, std::int64_t total,
                                                                std::int64_t first, std::int64_t second) {
  std::fprintf(stderr, text, w(total), w(first), w(second), pass_time());
  java_exit(pass_time());
}

// Each side of the LRQ and SRQ counters must equal the sum over the thread
// groups; a mismatch ends the run. The sides are checked in this order.
void check_queue_counters(const mapper& m) {
  const L1Dcache& l1 = dcache_of(m);
  const auto check = [](const char* text, std::int64_t total, std::int64_t first, std::int64_t second) {
    if (total != first + second) [[unlikely]]
      report_queue_counter(text, total, first, second);
  };
  check("ERROR load_q_used %d = lrq_used[0] %d lrq_used[1] %d at %f\n", l1.load_q_used, m.flush[0].lrq_used_trg,
        m.flush[1].lrq_used_trg);
  check("ERROR r_load_q_used %d = r_lrq_used[0] %d r_lrq_used[1] %d at %f\n", l1.r_load_q_used,
        m.flush[0].r_lrq_used_trg, m.flush[1].r_lrq_used_trg);
  check("ERROR store_q_used %d = srq_used[0] %d srq_used[1] %d at %f\n", l1.store_q_used,
        l1.complete[0].srq_used_trg, l1.complete[1].srq_used_trg);
  check("ERROR r_store_q_used %d = r_srq_used[0] %d r_srq_used[1] %d at %f\n", l1.r_store_q_used,
        l1.complete[0].r_srq_used_trg, l1.complete[1].r_srq_used_trg);
}

// A cycle after which one thread dispatched while another failed to: the
// dispatching thread restarts the order, and the pair is counted by whether
// each was on its correct path.
void count_dispatch_reorder(mapper& m, stat_& st, std::int64_t now) {
  int dispatching = -1, failing = -1;
  for (int t = 0; t < CORVANE_THREADS; ++t) {
    const Dispatch_info_tag& d = m.dispatch_info[t];
    if (dispatching < 0 && d.dispatched == now - 1) dispatching = t;
    if (failing < 0 && d.failed == now - 1) failing = t;
  }
  if (dispatching < 0 || failing < 0) return;
  m.dispatch_info[dispatching].reset_order = now;
  const int a = m.dispatch_info[dispatching].testing < kWrongPathId ? 1 : 0;
  const int b = m.dispatch_info[failing].testing < kWrongPathId ? 1 : 0;
  ++st.DSP_REORDER[a][b].count;
}

// The dispatch priority's debug line, once the issue debug level is above 4
// (the rest of issue_gate's test).
[[gnu::cold, gnu::noinline]] void print_priority(const mapper& m, const stat_& st) {
  if (in_print_window(st)) std::fprintf(stderr, "FXLS PRIO %d @ %f\n", w(m.fxls_priority), pass_time());
}

// The LSQA store-merge queue's count of held entries, with the queue on (off
// in the shipped parameter files).
[[gnu::cold, gnu::noinline]] void count_store_merges(L1Dcache& l1) {
  l1.lsqa_store_merge_num = 0;
  for (const auto& e : l1.lsqa_store_merge) l1.lsqa_store_merge_num += e.iid != 0;
}

// Steps 9: flushes in progress and the store queue at the window's end.
void report_flushes_and_srqs(Ctx c) {
  const mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(m);
  const std::int64_t t = issue::now();
  if (in_print_window(st) && st.gct_debug != 0)
    for (std::int64_t u = 0; u < m.the_real_number_of_traces; ++u)
      if (m.flush[u].on != 0)
        std::fprintf(stderr, "FLUSH ON! trace %d id %d at %f\n", w(u), w(m.flush[u].id), pass_time());
  if (kScrollPrints && t == st.scroll_end2 && st.ltag_debug > 1) {
    const std::int64_t used = dcache_of(m).r_store_q_used;
    std::fprintf(stderr, "SRQ COUNT used %d free %d at %f \nREAL SRQ STATE at %f:\n", w(used), w(kRealSrqs - used),
                 pass_time(), pass_time());
    run_now<methods::L1Dcache::print_srqs_inst>(m.dcache);
  }
}

// Step 11: the register cache's age-out sweeps and castout holds; none of
// the three steps fails.
void register_cache_upkeep(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  for (std::int64_t g = 0; g < 2; ++g) {
    if (m.amc_age_out[1][g].count <= kAgeOutCount) continue;
    s.trace_grup = g;
    s.a = 1;  // the class, group and count the sweep prints
    s.b = g;
    s.c = m.amc_age_out[1][g].count;
    run_now<ids::amc_set_age_out_fpr_inst>(c.object);
    m.amc_age_out[1][g].count = 0;
  }
  run_now<ids::amc_clear_old_inst>(c.object);
  for (std::int64_t g = 0; g < 2; ++g) {
    s.trace_grup = g;
    run_now<ids::calc_castout_hold_cmpl_inst>(c.object);
  }
  m.sent_lsu_req = 0;
}

// Step 12: the rename and mailbox dumps. The register-cache and mailbox dumps
// are scroll prints; the issue-tag dump and the op-level rename dump with its
// line print in every build.
void rename_dumps(Ctx c) {
  const mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const stat_& st = stat_of(m);
  const bool window = window_open(st);
  const std::int64_t t = issue::now();
  // In the window and at cycle 2 both, the pair prints twice.
  const bool window_dump = window && st.amc_debug > 4;
  const bool cycle_two_dump = t == 2 && st.amc_debug != 0;
  if (kScrollPrints)
    for (int k = window_dump + cycle_two_dump; k > 0; --k) {
      run_now<ids::print_gpr_all_inst>(c.object);
      run_now<ids::print_fpr_all_inst>(c.object);
    }
  if (kScrollPrints && window && st.issue_debug == 1000) run_now<ids::print_mailbox_inst>(c.object);
  if (window && st.issue_rtag_debug > 5) run_now<ids::print_issue_rtag_all_inst>(c.object);
  if (window && st.issue_debug > 11) {
    std::fprintf(stderr, "inst id %d trace %d reject Start opt renames at %f\n", w(s.id), w(s.trace), pass_time());
    for (std::int64_t g = 0; g < 2; ++g) {
      s.trace_grup = g;
      run_now<ids::print_rename_states_i_inst>(c.object);
    }
  }
}

// Step 14: unit free times, the real LRQ count and the architected GPRs.
void unit_state_dumps(Ctx c) {
  const mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const stat_& st = stat_of(m);
  if (issue_gate(st, 6))
    std::fprintf(stderr, "fx[0].free_time %d fx[1].free_time %d fx[2].free_time %d fx[3].free_time %d at %f\n",
                 w(m.fx_unit[1][0].free_time), w(m.fx_unit[1][1].free_time), w(m.fx_unit[1][2].free_time),
                 w(m.fx_unit[1][3].free_time), pass_time());
  if (in_print_window(st) && st.ltag_debug > 1)
    std::fprintf(stderr, "|-- dcache.r_load_q_used %d at %f\n", w(dcache_of(m).r_load_q_used), pass_time());
  if (kScrollPrints && window_open(st) && st.issue_debug > 10) {
    s.trace = 1;
    run_now<ids::print_gpr_arch_inst>(c.object);
  }
}

// Step 18: the load-miss queue and the data ERAT miss queue.
void miss_queue_dumps(Ctx c) {
  const mapper& m = *c.self<mapper>();
  const stat_& st = stat_of(m);
  const L1Dcache& l1 = dcache_of(m);
  if (!window_open(st)) return;
  bool lmq_in_use = false;
  for (const LMQ_tag& e : l1.LMQ) lmq_in_use |= e.using_ != 0;
  if (kScrollPrints && st.print_hold_lmq > 1 && lmq_in_use) run_now<methods::L1Dcache::look_at_lmqs_inst>(m.dcache);
  bool emq_in_use = false;
  for (const Emq_tag& e : l1.emq) emq_in_use |= e.iid != 0;
  if (!kScrollPrints || st.print_emq_status == 0 || !emq_in_use) return;
  const double time = pass_time();
  std::fprintf(stderr, "EMQ state ld_time %d st_time %d both %d at %f\n", w(st.last_ld_erat_update_time),
               w(st.last_st_erat_update_time), w(st.wake_both_emq), time);
  int k = 0;
  for (const Emq_tag& e : l1.emq)
    std::fprintf(stderr,
                 " EMQ%d : id %8d tra %d ntc %d stat %d cg %2d  side %d go %d page_size %d page_num %8x update t %d "
                 "t %f \n",
                 k++, w(e.iid), w(e.trace_emq), w(e.ntc), w(e.emqStatus), w(e.cg), w(e.side), w(e.go), w(e.size),
                 static_cast<unsigned>(e.num_page), w(e.erat_update_time), time);
}

}  // namespace

Task<> manage_fx_queue(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  stat_& st = stat_of(m);
  const std::int64_t t = issue::now();
  clear_completion_limits(m);
  if (!count_fx_occupancy(m, s, st, t)) [[unlikely]]
    co_await unhandled_value();
  if (!kFourThreads) {
    // The body starts on list 0 (the kernel moves a start from any other
    // list there) and has not waited yet, so a call of the draw would run it
    // at once: it runs as a function, the body stopping where it fails.
    assert(kernel::running.list == 0);
    m.fxls_priority = kernel::invoke<&draw>(c.object, kEvenDraw);
    if (kernel::failed()) [[unlikely]]
      co_await kernel::Stopped{};
    if (st.issue_debug > 4) [[unlikely]]
      print_priority(m, st);
  }
  co_await call(ids::check_fx_ready_inst, c.object);
  for (int k = 0; k < 8; ++k) m.block_lsu_bypass[k].count = k < 4 && m.fx_issue_ready_ls[k].count != 0 ? 1 : 0;
  co_await call(ids::receive_srq_signals_inst, c.object);
  if (!kFourThreads) co_await call(methods::br_unit::update_BHT_GHT_machine_inst, m.bru);
  L1Dcache& l1 = dcache_of(m);
  if (l1.lsqa_store_merge_q != 0) [[unlikely]]
    count_store_merges(l1);
  // The dumps print only in the print window (and the SRQ report at its last
  // cycle): outside it their calls are skipped, and kept out of the cycle's line.
  const bool window = window_open(st);
  if (window || t == st.scroll_end2) [[unlikely]]
    co_await kernel::call<&report_flushes_and_srqs>(c.object);
  clear_side_counts(m);
  if (!kFourThreads) co_await kernel::call<&register_cache_upkeep>(c.object);
  if (window || t == 2) [[unlikely]]
    co_await kernel::call<&rename_dumps>(c.object);
  check_queue_counters(m);
  if (window) [[unlikely]]
    co_await kernel::call<&unit_state_dumps>(c.object);
  m.lsu_request_port = 0;
  if (kDispatchReorder) count_dispatch_reorder(m, st, t);
  m.testing_fx_ops_to_lsu = 0;
  if (window) [[unlikely]]
    co_await kernel::call<&miss_queue_dumps>(c.object);
  lsq_grants()(m);
  if (!kFourThreads) keep_ntc_please_lock(m, st, t);
  if (m.stall_issue_id != 0) [[unlikely]]
    if (co_await kernel::call<&draw>(c.object, kQuarterDraw) == 1) {
      ++st.NTF[9].count;
      m.defer_lsu_issue = 1;
    }
  for (int k = 0; k < 8; ++k) {
    m.lsu_reuse[k].issued = 0;
    m.fxu_issue[k] = {};
  }
  if (m.use_lsqa != 0) [[unlikely]]
    co_await call(ids::lsqa_issue_inst, c.object);
  // The selection's usual cycle runs here; a mailbox mismatch's rest (which
  // ends the run) and a stand-in in the slot take the kernel's calls.
  if (std::optional<Call<void>> rest; !select_fxls_here(c, rest)) [[unlikely]]
    co_await call(ids::schedule_fxls_old_inst, c.object);
  else if (kernel::failed()) [[unlikely]]
    co_await kernel::Stopped{};
  else if (rest) [[unlikely]]
    co_await std::move(*rest);
  m.testing_fx_ops_to_lsu = 0;
  compact_fx_queue(m, c.object);
  if (!kFourThreads && m.dsp_bypass_master[t % 8].xtime == t) [[unlikely]]
    co_await call(ids::sched_dsp_bypass_inst, c.object);
}

}  // namespace model::issue
