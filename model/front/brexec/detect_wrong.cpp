// Misprediction detection when a branch executes: the branch's actual next
// address against the BIQ entry's prediction; on a misprediction the thread's
// front end is redirected and the branch flush runs (in delayed flush mode a
// branch younger than the thread's pending flush is left to it). Also the
// BIQ's direction query, which nothing calls.
#include <cstdio>

#include "kernel/agents.hpp"
#include "model/common/host_stores.hpp"
#include "model/common/shapes.hpp"
#include "model/front/branch/biq_busy.hpp"
#include "model/front/branch/groups.hpp"
#include "model/front/brexec/biq_release.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using branch::now;

constexpr std::int64_t kBranchRedirect = 3;  // fetch_state of a branch redirect
constexpr std::int64_t kDropStaged = 1;      // stage_state: the stager drops its buffers
constexpr std::int64_t kFlushReasonBase = 108;
constexpr std::int64_t kHedgeLimit = 10000000;
// Both array sizes come from the declarations, so the wrapping below follows if an array is
// resized.
constexpr std::int64_t kTraceSlots = std::extent_v<decltype(stat_::cmpl_trace_info), 1>;
constexpr std::int64_t kLinkEntries = std::extent_v<decltype(ifetch_unit::link_stack_cosk)>;
constexpr int kHedgeFetchers = 2;

// Gives the live ring entry, not the copy that `detect_br_wrong` later places in the operation's
// `my_BIQ`.
My_BIQ_tag& biq_entry(ifetch_unit& ifu, const inst& b) { return ifu.BIQ[ring_index(b.btag, kBiqEntries)]; }

bool hedged(const inst& b) { return b.br_hedge == 1 || b.br_hedge == 2; }

// The watch line of a branch at the branch unit's watched address (printed
// in the builds with scroll prints).
Task<> watch_line(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& bru = *deref<br_unit>(ifu.bru);
  auto& b = *c.data<inst>();
  // `gclock % 4` selects one of four saved history patterns. It goes into the branch unit before
  // the index call, and the index fields are printed after it.
  const std::int64_t history = b.flush_info.ghist[b.flush_info.gclock % 4].pat;
  bru.global_history_vector = history;
  co_await call(methods::br_unit::get_bht_ght_indices_inst, ifu.bru);
  b.u = b.my_BIQ.guess_taken;
  b.a = b.guess_info.bht_bits;
  b.b = b.guess_info.ght_bits;
  b.c = b.guess_info.arb_bits;
  // Only the print depends on the build: the branch unit's history vector and the operation's
  // scratch fields have changed by now in every build.
  if (!kScrollPrints) co_return;
  std::fprintf(stderr,
               " br execute id %d tr %d iaddr %8x  Cor %d taken %d guess %d  bht %d ght %d arb %d "
               " bin %8x gin %8x ain %8x  ghv %8x pad_ghv %d pad_ghv_val %d t %f \n",
               static_cast<int>(b.id), static_cast<int>(b.trace), static_cast<unsigned>(b.iaddr),
               static_cast<int>(b.z), static_cast<int>(b.actually_taken), static_cast<int>(b.u),
               static_cast<int>(b.a), static_cast<int>(b.b), static_cast<int>(b.c),
               static_cast<unsigned>(bru.b_ind), static_cast<unsigned>(bru.g_ind), static_cast<unsigned>(bru.a_ind),
               static_cast<unsigned>(history), static_cast<int>(b.pad_ghv), static_cast<int>(b.pad_ghv_val),
               pass_time());
}

// Delayed flush mode: a mispredicted branch younger than (or at) the thread's
// pending flush raises none (z back to 1); an older one becomes the pending flush.
void delayed_flush_rule(const ifetch_unit& ifu, mapper& map, const stat_& st, inst& b) {
  Flush_tag& f = map.flush[b.trace];
  const bool print = map.delayed_flushing_debug == 1 && in_print_window(st);
  const auto id = static_cast<int>(b.id), tr = static_cast<int>(b.trace);
  // Keeps the previous pending time and id for the prints; `a` is overwritten with the resolved
  // address if this branch gets recorded.
  b.a = f.pend_t;
  b.b = f.pend_id;
  if (print)
    std::fprintf(stderr, " detect_br_wrong : mispredict id %d trace %d pend_t %d pend_id %d  time %f \n", id, tr,
                 static_cast<int>(b.a), static_cast<int>(b.b), pass_time());
  // A `pend_t` of 0 means nothing is pending, so the branch is recorded without comparing ids.
  if (f.pend_t != 0) {
    if (print) std::fprintf(stderr, " detect_br_wrong : mispredict id %d trace %d pending .. time %f \n", id, tr, pass_time());
    // With id 120 pending, branch 130 gets `z` = 1 and the caller skips its redirect, while branch
    // 110 falls through and replaces the record.
    if (b.id >= f.pend_id) {
      b.z = 1;
      if (print) std::fprintf(stderr, " detect_br_wrong : NO flush id %d trace %d time %f \n", id, tr, pass_time());
      return;
    }
  }
  f.pend_t = now();
  f.pend_id = b.id;
  f.pend_fetch_state = kBranchRedirect;
  f.pend_resolve_btag = b.btag;
  f.pend_resolve_addr = ifu.resolve_addr;
  b.a = ifu.resolve_addr;
  if (print)
    std::fprintf(stderr, " detect_br_wrong : record flush id %d trace %d btag %d resolve_addr %8x time %f \n", id,
                 tr, static_cast<int>(b.btag), static_cast<unsigned>(b.a), pass_time());
}

// `line` must take two `%d` and then one `%f`: the id, the value and the time.
void stop_hedged(const char* line, const inst& b, std::int64_t value) {
  std::fprintf(stderr, line, static_cast<int>(b.id), static_cast<int>(value), pass_time());
  java_exit(pass_time());
}

// `z` carries the verdict: 0 leads to the redirect and flush, 1 means a correct prediction or a
// branch left to the pending flush. The resolved address is kept in the fetch unit, where the
// comparison and the delayed flush rule both read it.
Task<> detect_br_wrong(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& map = *deref<mapper>(ifu.cmpl);
  auto& st = *deref<stat_>(ifu.stat_);
  auto& bru = *deref<br_unit>(ifu.bru);
  auto& b = *c.data<inst>();
  // A converted branch leaves before its BIQ entry is looked up, so no resolve time is stamped and
  // `state` and `access` stay as they were.
  if (b.bcp8 == brcr::kConverted) {
    b.branch_wrong = 0;
    co_return;
  }
  if (b.actually_taken != 0 && b.actually_taken != 1) co_await unhandled_value();
  // A branch at 0x1000 that is not taken resolves to 0x1004.
  ifu.resolve_addr = b.actually_taken == 1 ? b.target_addr : b.iaddr + 4;
  My_BIQ_tag& e = biq_entry(ifu, b);
  // Stamped before the copy, so the operation's own `my_BIQ` carries the resolve time too. The
  // tests below read that copy.
  e.resolved_t = now();
  branch::note_biq_entry(ifu, &e - ifu.BIQ);
  copy_in_line(b.my_BIQ, e);
  b.my_BIQ_ggt = b.my_BIQ.guess_info.ggt;
  b.my_BIQ_lgt = b.my_BIQ.guess_info.lgt;
  brexec::start_biq_mark(c.object);

  if (hedged(b)) {
    if (b.trace != 0) stop_hedged(" id %d tr %d hedge at unit t %f \n", b, b.trace);
    for (int k = 0; k < kHedgeFetchers; ++k) {
      Control_ifetcher_tag& f = map.control_ifetcher[k];
      // Only a fetcher with a nonzero number that still names this branch is released.
      if (f.number == 0 || f.iid != b.id) continue;
      f.iid = 0;
      f.go = 3;
      f.clbs = 0;
    }
    if (b.br_hedge == 2) {
      map.control_ifetcher[b.trace].clbs = kHedgeLimit;
      map.predicted_trace = 0;
    }
  }

  b.flushed_last_cycle = 0;
  b.z = 1;
  // Address and direction are both needed: a branch at 0x1000 taken to 0x1004 but predicted not
  // taken matches in address and is still wrong.
  if (ifu.resolve_addr != b.my_BIQ.target_addr || b.actually_taken != b.my_BIQ.guess_taken) {
    b.z = 0;
  } else if (b.br_type > 5 && b.my_BIQ.guess_taken == 1 && b.my_BIQ.target_addr_up != b.target_addr_up) {
    b.z = 0;
    b.a = b.my_BIQ.target_addr_up;
  }
  if (b.br_type == 3 && bru.track_br_addr != 0 && bru.track_br_addr == b.iaddr)
    co_await kernel::call<&watch_line>(c.object);
  // Must run between the comparison and the test of `z`, since it can turn a misprediction back to
  // 1.
  if (map.delayed_flushing != 0 && b.z == 0) delayed_flush_rule(ifu, map, st, b);

  if (b.z == 1) {
    if (bru.search_ls_for_tgt == 2 && (b.br_type == 4 || b.br_type == 5) && b.actually_taken == 1)
      ifu.link_stack_cosk[ring_index(b.px_ls_index, kLinkEntries)].used = 1;
  } else {
    // Wrong-path ids are kept out of the trace, whose slots are reused once `arch_id` passes the
    // array size.
    if (st.write_cmpl_trace_mode != 0 && b.id < branch::kWrongPath)
      st.cmpl_trace_info[b.trace][b.arch_id % kTraceSlots].br_wrong = 1;
    if (hedged(b)) stop_hedged(" id %d hedge %d at unit wrong ? t %f \n", b, b.br_hedge);
    b.branch_wrong = 1;
    // The reason slot wraps at 16 and the code is offset by type: id 37 of type 3 writes 111 to
    // slot 5.
    map.cmpl[b.cmpl_index].stall_reason[b.id % 16].flushed = b.br_type + kFlushReasonBase;
    st.decoder[b.trace].bru_redirect_time = now();
    st.decoder[b.trace].flx_origin_time = now();
    ifu.pending_BHT_redirect = 0;
    ifu.fetch_state = kBranchRedirect;
    ifu.stage_state = kDropStaged;
    ifu.resolve_btag = b.btag;
    ifu.resolve_taken = b.actually_taken;
    // The subgroup and the group both take the branch as their last operation before the flush
    // call.
    map.cmpl[b.cmpl_index].sub_grup[b.cmpl_sub_index].last_int_op_id = b.id;
    map.cmpl[b.cmpl_index].last_int_op_id = b.id;
    co_await call(methods::ifetch_unit::flush_and_correct_br_inst, c.object);
    map.wg_flushed_br = 0;
  }
  // 3 when address and direction both match, 2 for the address alone, 1 for the direction alone, 0
  // for neither. A mismatch in `target_addr_up` alone does not show here, nor does a `z` reset by
  // the delayed flush rule.
  b.state = 2 * (ifu.resolve_addr == b.my_BIQ.target_addr ? 1 : 0) + (b.actually_taken == b.my_BIQ.guess_taken ? 1 : 0);
  b.access = b.my_BIQ.decode_time;
}

// 1 when the BIQ entry of the operation's btag predicts taken, 0 not taken.
bool ask_if_branch_pred(Ctx c) {
  const My_BIQ_tag& e = biq_entry(*c.self<ifetch_unit>(), *c.data<inst>());
  // The field is wider than a flag, so a value other than 0 or 1 is reported as unhandled and
  // answered with false.
  if (e.guess_taken != 0 && e.guess_taken != 1) {
    fail_unhandled();
    return false;
  }
  return e.guess_taken == 1;
}

const bool defined = define_method<&detect_br_wrong>(methods::ifetch_unit::detect_br_wrong_inst) &&
                     define_method<&ask_if_branch_pred>(methods::ifetch_unit::ask_if_branch_pred_inst);

}  // namespace
}  // namespace model
