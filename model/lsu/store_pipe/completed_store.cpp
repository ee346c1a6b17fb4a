// The store pipe after the group's completion: the completion statistics and
// completion-trace record, the agent that retires the register dependencies,
// the end of an operation without a store, the completed-SRQ count, the
// store-merge queue, the early SRQ release of a store that hits the L1 (LSQA
// only) and the hand-off to the L1's store drain, or for a merged store to
// the agent that waits for its merge entry.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "model/common/operation.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/store_pipe/completion.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"
#include "model/mapper/dispatch/mailbox_mark.hpp"
#include "model/nest/l1d/l1d_words.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::store {

using namespace kernel;

namespace {

constexpr std::int64_t kEtypeIsync = 0x10000;
constexpr std::int64_t kStoreColumn = 1;     // FX_EXE_*: the store pipe's column
constexpr std::int64_t kCompleteRow = 2;     // COMPLETE row of the load-store pipes
constexpr std::int64_t kInL1 = 8;            // d_data_src of a store whose line the L1 holds
constexpr std::int64_t kNotInL1 = 6;         // ... and of one whose line it does not
constexpr std::int64_t kStoreLsqaTag = 2;    // lsqa_ls_tag of an operation holding its LSQA store entry
constexpr std::int64_t kReleasedLsqaTag = 3;  // ... after the early release
constexpr std::int64_t kMergeDebug = 16;     // lsqa_debug bit of the hand-off lines
constexpr std::int64_t kSizeColumns = 18;    // POWER_STORE_SEND columns 11 to 28 by store length
constexpr std::int64_t kSizeBase = 10;
constexpr std::int64_t kCompleteMilestone = 20;

bool is_sync(const inst& op) { return (op.etype & kEtypeSync) != 0; }
bool is_store(const inst& op) { return (op.etype & kEtypeStore) != 0; }
bool agen_for_stwcx(const inst& op) { return op.store_agen_for_stwcx == 1; }

// An operation that ends with its bookkeeping: no store, sync or
// store-conditional address part (an mfspr of a load-store special register,
// an isync, ...).
bool stores_nothing(const inst& op) {
  return !is_sync(op) && !agen_for_stwcx(op) && op.uses_a_srq != 1 && !is_store(op);
}

// Starts the agent that retires the op's register dependencies, on a copy of
// the op. A copy holds no target links, and the agent's write at finish puts
// only linked targets into the register cache. An op that stores nothing is
// given its targets: left out of the cache, its result (an mfspr's GPR) kept
// its rename entry until the thread's next write of the register, as no
// castout could free it, and eight threads reading into all 32 GPRs took
// every entry of their group's pool for good. Four threads have no register
// cache.
void retire_dependencies(Ctx c, inst& op) {
  Header* copy = spawn_on_copy(methods::fx_unit::lsu_complete_dependency_inst, c.agent_data, c.object);
  if (kFourThreads || !stores_nothing(op)) return;
  inst& to = *static_cast<inst*>(user_part(copy));
  for (std::size_t k = 0; k < std::size(op.write); ++k)
    ptr_assign(&to.write[k].rename, copy, op.write[k].rename.addr, op.write[k].rename.hdr);
}

// The L1 data directory holds the store's line: a valid way of its set
// with its tag and address word.
bool line_in_l1(const L1Dcache& l1, const inst& op) {
  const std::int64_t set = l1d::set_of(op.xaddr_a);
  for (const Dir4_tag& way : l1.dir[set])
    if ((way.valid & 1) != 0 && way.tstamp != 0 && way.tag == l1d::tag_of(op.addr) && way.tag2 == op.addr_b)
      return true;
  return false;
}

bool lsqa_lines(const L1Dcache& l1) { return (l1.lsqa_debug & kMergeDebug) != 0 && in_lsqa_window(l1); }

void print_hand_off(const L1Dcache& l1, const inst& op, const char* what) {
  if (!lsqa_lines(l1)) return;
  std::fprintf(stderr, "store complete %s id %d trace %d side %d go %d at %f\n", what, as_int(op.id),
               as_int(op.trace), as_int(op.myside), as_int(mailbox_go(op)), pass_time());
}

// What the thread learns of a completed store-conditional, sync or isync.
void note_in_progress(fx::View& v) {
  const inst& op = *v.op;
  const std::int64_t now = v.now();
  if (agen_for_stwcx(op)) v.map->stwcx_in_prog[op.trace] = {op.id, op.gtag, now};
  if (is_sync(op)) {
    const Cmpl_tag* e = gct_entry(*v.map, op);
    if (e == nullptr || e->hwsync != 1) {
      Hwsync_in_prog_tag& h = v.l1->hwsync_in_prog[op.trace];
      h.iid = op.id;
      h.ggtag = op.gtag;
      h.xt = 0;
    }
  }
  if ((op.etype & kEtypeIsync) != 0) v.st->isync_dispatched[op.trace].count = 0;
}

// The data source of the operation's completion-trace slot and its record.
void write_cmpl_trace_of(fx::View& v) {
  const inst& op = *v.op;
  stat_& st = *v.st;
  if (st.write_cmpl_trace_mode == 0 || op.id > kLastTracedId || agen_for_stwcx(op)) return;
  if (!is_sync(op)) {
    std::int64_t& src = st.cmpl_trace_info[op.trace][op.arch_id % 600].d_data_src;
    if (src == 0) src = line_in_l1(*v.l1, op) ? kInL1 : kNotInL1;
  }
  write_op_cmpl_trace(st, op);
}

void count_completion(fx::View& v) {
  const inst& op = *v.op;
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  if (is_sync(op)) ++st.ISYNC[4].count;
  ++st.POWER_LSU_CMPL[side].count;
  ++st.COMPLETE[kCompleteRow][side].count;
  ++st.COMPLETE_SUB[kCompleteRow][side][op.access == 1 ? 1 : 0].count;
}

// The store's SRQ entry number as the completion table kept it, and the
// cycle its data entered the store data queue.
void read_srq_entry(fx::View& v) {
  inst& op = *v.op;
  const Cmpl_tag* e = gct_entry(*v.map, op);
  if (e == nullptr) return;
  op.w = e->stagen[op.op_number & 31].srq;
  if (op.w >= 0 && op.w < lsu::kSrqEntries) op.cycle_sdq = v.l1->SRQ[op.w].in_sdq_t;
}

Task<> bookkeeping(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  stat_& st = *v.st;
  if (op.bcp8 != 0) co_await call(methods::fx_unit::update_bcp8_stats_inst, c.object);
  note_in_progress(v);
  free_mailbox(op);
  fx::count_execution_times(v, kStoreColumn);
  count_out_of_flight(st, op);
  write_cmpl_trace_of(v);
  count_completion(v);
  if (!is_sync(op) && !agen_for_stwcx(op)) {
    op_milestone(kCompleteMilestone, op);
    if (st.scroll_completed_stores == 0) op_destroy_end(op);
  }
  read_srq_entry(v);
  if (is_sync(op)) op_milestone(kCompleteMilestone, op);
  if (op.pseudo_rename == 1) {
    op.pseudo_rename = 0;
    st.GPR_POST_FIN -= gpr_target_parity(op);
  }
  if (is_store(op)) ++st.DC[3][0].count;
  if ((op.etype & kEtypeIsync) != 0) ++st.ISYNC[5].count;
  op.dont_use_writes = 1;
  retire_dependencies(c, op);
}

// An operation that stores nothing (an mfspr, an isync, ...) ends after its
// bookkeeping; in LSQA mode it gives back its LSQA entry.
Task<> end_without_store(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  if (v.map->use_lsqa != 0) {
    op.a = mailbox_go(op);
    if (op.lsqa_ls_tag == kStoreLsqaTag)
      spawn_on_copy(methods::mapper::drop_lsqa_tag_inst, c.agent_data, v.unit->cmpl);
    else
      std::fprintf(stderr, " No lsqa_ls_tag mystery store !! id %d tr %d go %d tag %d t %f \n", as_int(op.id),
                   as_int(op.trace), as_int(op.a), as_int(op.lsqa_ls_tag), pass_time());
  }
  if (v.st->scroll_completed_stores != 0) op_destroy_end(op);
  co_await end_agent();
}

// The thread's count of completed SRQ entries gains the store's; more
// completed entries than used ones stops the run.
void count_completed_srq(fx::View& v) {
  inst& op = *v.op;
  Complete_tag& t = v.l1->complete[op.trace];
  ++t.r_srq_used_cmpl;
  op.a = t.r_srq_used;
  op.b = t.r_srq_used_cmpl;
  if (op.a < op.b) {
    std::fprintf(stderr, " id %d tr %d completed srqs %d totl %d t %f \n", as_int(op.id), as_int(op.trace),
                 as_int(op.b), as_int(op.a), pass_time());
    java_exit(pass_time());
  }
  t.r_srq_used_bcmpl = op.a - op.b;
}

// In LSQA mode with early release, a mergeable store whose line the L1 holds
// gives back its SRQ entry and its LSQA entry now.
Task<> release_early(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  stat_& st = *v.st;
  if (v.map->use_lsqa == 0 || v.map->lsqa_early_srq_release == 0 || op.u != 1) co_return;
  op.u = 0;
  if (line_in_l1(*v.l1, op)) {
    ++st.POWER_STORE_SEND[1].count;
    ++st.PMU_STORE_SEND[op.trace][1].count;
    op.a = std::min(op.addr_end - op.addr + 1, kSizeColumns) + kSizeBase;
    ++st.POWER_STORE_SEND[op.a].count;
    op.u = 1;
  }
  if (op.lsqa_ls_tag != kStoreLsqaTag || op.u != 1) co_return;
  spawn_on_copy(methods::mapper::drop_lsqa_tag_inst, c.agent_data, v.unit->cmpl);
  co_await call(methods::L1Dcache::final_srq_processing_inst, v.unit->dcache);
  op.uses_a_srq = 0;
  op.lsqa_ls_tag = kReleasedLsqaTag;
  op.a = mailbox_go(op);
  print_hand_off(*v.l1, op, "HIT");
}

// The store's own outcome of the merge queue, as the L1's words held it
// when it left the queue.
struct MergeOutcome {
  bool merged;
  std::int64_t id, trace, entry;
};

MergeOutcome merge_outcome(const L1Dcache& l1) {
  return {l1.merged == 1, l1.merged_id, l1.merged_tr, l1.merged_entry};
}

}  // namespace

Task<> complete_store(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  co_await kernel::call<&bookkeeping>(c.object);
  if (stores_nothing(op)) co_await kernel::transfer<&end_without_store>(c.object);
  if (op.uses_a_srq == 1) count_completed_srq(v);
  co_await kernel::call<&enter_merge_queue>(c.object);
  // The early release may wait, and the stores that enter the queue meanwhile
  // rewrite the L1's words: read from them then, a store that opened an entry
  // would end as merged and leave its entry in use for ever.
  const MergeOutcome merge = merge_outcome(*v.l1);
  co_await kernel::call<&release_early>(c.object);

  if (merge.merged && op.uses_a_srq == 0 && op.lsqa_ls_tag != kStoreLsqaTag) {
    print_hand_off(*v.l1, op, "HIT/MERGED");
    if (v.st->scroll_completed_stores != 0) op_destroy_end(op);
    co_await end_agent();
  }
  if (merge.merged) {
    op.a = merge.id;
    op.b = merge.trace;
    op.x = merge.entry;
    co_await transfer(methods::fx_unit::also_store_data_to_nest_inst, c.object);
  }
  op.a = l1d::set_of(op.xaddr_a);
  op.b = l1d::tag_of(op.addr);
  co_await transfer(methods::L1Dcache::store_data_to_L1_new_inst, v.unit->dcache);
}

}  // namespace model::store
