// The end of every operation's agent, finished or flushed: it gives back what
// the operation still holds, repairs the branch history for the mispredicted
// branch's group, lives four more cycles and starts the ERAT-miss-queue
// release.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/common/shapes.hpp"
#include "model/front/fetch_stats/umapper_count.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/completion/emq_release.hpp"
#include "model/mapper/dispatch/mailbox_mark.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kNoUmapRelease = 0x80000;   // issue_flag: keep the unified-mapper entry
constexpr std::int64_t kCountedDual = 0x2000000;   // issue_flag: counted as dual at dispatch
constexpr std::int64_t kIsync = 0x10000;           // etype
constexpr std::int64_t kSingleStepFlush = 6;       // type_of_flush that leaves the single-step marks alone
constexpr std::int64_t kUmapReuseDelay = 5;        // + the flush class's release delay
constexpr std::int64_t kLastByteOfBlock = 63;
constexpr int kLwarxEndedCount = 8;                // LWARX row: reservations given up by the ending op
constexpr int kBypassFailedColumn = 8;             // DSP_BYPASS column of failed dispatch bypasses

// The operation takes a dispatch slot unless it is marked slot-free (etype bit
// 0x20) and is no real storage operation.
bool takes_dispatch_slot(const inst& op) { return (op.etype & 0x20) == 0 || op.really_a_storagen != 0; }

// Out of line: the release loop keeps no print's operands at hand.
[[gnu::cold, gnu::noinline]] void print_umapper_drop(const inst& op) {
  std::fprintf(stderr, "SCHED DROP flushed id %d trace %d at %f", as_int(op.id), as_int(op.trace), pass_time());
}

[[maybe_unused]] void release_umapper(mapper& map, const stat_& st, const inst& op, std::int64_t delay) {
  if ((op.issue_flag & kNoUmapRelease) != 0) return;
  const std::int64_t reuse = static_cast<std::int64_t>(cycle()) + kUmapReuseDelay + delay;
  for (const std::int64_t reg : {op.reg_write_A, op.reg_write_B, op.reg_write_C}) {
    const std::int64_t cls = reg_class(reg);
    if (cls != 0 && cls != 1) continue;
    if (st.umapper_debug > 3 && in_window(st)) [[unlikely]]  // in every build
      print_umapper_drop(op);
    fetch_stats::release_umapper_entry(map, op.umap_index, reuse);
  }
}

// Gives the operation's member slot and group counts back; the stop when the
// group's slot count would go below zero.
void release_gct_member(Cmpl_tag& e, const inst& op) {
  const auto now = static_cast<std::int64_t>(cycle());
  Finished_tag& f = e.finished[op.op_number];
  f.done = 0;
  f.xtime = now;
  f.pmu_r = 0;
  --e.count[op.cmpl_sub_index].count;

  Grp_number_tag& g = e.grp_number[op.cmpl_sub_index];
  const bool takes_slot = takes_dispatch_slot(op);
  if (op.id != 0) {
    const std::int64_t type = op.expand_type;
    const std::int64_t seq = op.expand_seq;
    --g.number_in_group;
    if (type == 1) --g.number_in_group_milli;
    if (seq == 1) --g.number_in_group_arch;
    if (type == 2 && seq > 1) --g.number_in_group_crack;
    if (op.noop != 0 && seq > 1) --g.number_in_group_noop;
    if (takes_slot) {
      if (g.slots_used == 0) {
        std::fprintf(stderr, " slots_used error id %d tr %d t %f \n", as_int(op.id),
                     as_int(op.trace), pass_time());
        java_exit(pass_time());
      }
      --g.slots_used;
    }
    if (type == 1 && seq == 1) --g.number_milli;
    if (type == 0 && seq == 1) --g.number_arch;
    if (type == 2 && seq == 1 && takes_slot) --g.number_crack;
  }
  if ((op.issue_flag & kCountedDual) != 0) --g.number_dual;
}

void release_mailbox(inst& op) {
  if (op.id == 0 || op.mailbox.addr == nullptr) return;
  Mail_tag& m = *deref<Mail_tag>(op.mailbox);
  if (m.iid != op.id || m.trace_ml != op.trace) return;
  m.iid = 0;
  m.go = 2;
  MailboxMark::freed(&m);
}

void mark_flush_record(mapper& map, inst& op) {
  Flush_tag& f = map.flush[op.trace];
  if (f.type_of_flush == kSingleStepFlush) return;
  if (op.gtag == f.si_gtag) f.decode_single_inst = 1;
  if (op.correct_mis_store != 0) {
    const std::int64_t last = op.addr | kLastByteOfBlock;
    auto* tr = deref<trace_read>(map.traces[op.trace].trace_read);
    tr->I[op.id % kTraceRing].addr_end = last;
    op.addr_end = last;
  }
}

Task<> clear_and_die(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  auto* st = deref<stat_>(map->stat_);
  const auto now = static_cast<std::int64_t>(cycle());

  co_await call(methods::mapper::clear_swapbox_inst, c.object);

  if constexpr (CORVANE_THREADS == 4) {
    if (op->should_fail != 0) {
      ++st->DSP_BYPASS[op->trace][kBypassFailedColumn].count;
      ++st->DSP_BYPASS[all_threads_row()][kBypassFailedColumn].count;
      op->should_fail = 0;
    }
  }

  if (op->lrq_alloc_time != 0) {
    ++st->PMU_LRQ_num;
    st->PMU_LRQ_tot += now - op->lrq_alloc_time;
  }
  if (op->srq_alloc_time != 0) {
    ++st->PMU_SRQ_num;
    st->PMU_SRQ_tot += now - op->srq_alloc_time;
  }

  const std::int64_t delay = flush_release_delay(st->flush_type[op->trace].type);
  if (delay < 0) co_await fail(15, Line{__LINE__});
  st->tempx = delay;

  if constexpr (CORVANE_THREADS != 4) release_umapper(*map, *st, *op, delay);
  count_out_of_flight(*st, *op);
  if (Cmpl_tag* e = gct_entry(*map, *op)) release_gct_member(*e, *op);
  if (op->id > kFirstWrongPathId && op->expand_seq == 1) ++map->wg_flushed_br;
  release_mailbox(*op);

  if (op->pseudo_rename == 1) {
    op->pseudo_rename = 0;
    st->GPR_POST_FIN -= gpr_target_parity(*op);
  }
  if (op->rejected_ntc_time != 0 && map->complete[op->trace].load_ntc_rejected != 0)
    map->complete[op->trace].load_ntc_rejected = 0;

  Flush_tag& f = map->flush[op->trace];
  if (op->id != 0 && op->id == f.lwarx_in_progress_id) {
    f.lwarx_in_progress_id = 0;
    ++st->LWARX[kLwarxEndedCount].count;
  }
  if ((op->etype & kIsync) != 0) st->isync_dispatched[op->trace].count = 0;
  mark_flush_record(*map, *op);

  if (op->gtag == f.br_gtag && f.restored_ghv_xt != now && (op->expand_type != 2 || op->expand_seq == 1))
    co_await call(methods::ifetch_unit::restore_global_pattern_inst, map->traces[op->trace].ifu);

  co_await wait_for(1);
  op_milestone(312, *op);
  co_await wait_for(3);
  completion::start_emq_release(c.object);
  co_await end_agent();
}

const bool defined = define_method<&clear_and_die>(methods::mapper::clear_and_die_inst);

}  // namespace
}  // namespace model
