// The hit path of a load: in the cycle of its L1 hit it reports the hit,
// blocks one load of a doubleword pair split over two LSQA entries, stamps
// its line and makes it the set's most recent, then takes the last checks
// (bank collision, late load-hit-store, a line-crossing access) and keeps
// the statistics of the hit on its way into the hit finish.
#include <cstdio>

#include "kernel/parm_replace.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

using U = std::uint64_t;

constexpr std::int64_t kWays = std::extent_v<decltype(L1Dcache::dir), 1>;
constexpr std::int64_t kSets = lsu::kSizes.l1d_sets;
constexpr std::int64_t kHitState = 8, kForwardState = 1;
constexpr std::int64_t kHalfPair = 50;       // random parameter: a 0/1 draw of probability 0.5
constexpr std::int64_t kLsqaBlockRing = std::extent_v<decltype(mapper::lsqa_block), 1>;
constexpr std::int64_t kEarlyTargetsTag = 4;  // lsqa_ls_tag during the early target write
constexpr std::int64_t kMruPairs = 6;         // make_dc_mru's parameter b: the pairs' order bits
constexpr std::int64_t kInterleaveCollision = 13, kCollideCounter = 63, kCollideStall = 41;
constexpr std::uint64_t kLateLhs = 0x2000;    // issue_flag bit of a late load-hit-store
constexpr std::int64_t kL1Source = 1;         // completion-trace data source: the L1
constexpr auto kLoadStates = static_cast<std::int64_t>(std::extent_v<decltype(stat_::LOAD_STATE)>);

std::int64_t set_of(const inst& op) { return static_cast<std::int64_t>((U(op.xaddr_a) >> 7) % U(kSets)); }
auto& line_of(View& v) { return v.l1->dir[set_of(*v.op)][v.op->repl_slot]; }
bool lsqa_print(const View& v, std::int64_t bit) {
  return (v.l1->lsqa_debug & bit) != 0 && in_lsqa_window(*v.l1);
}

// The two doublewords of an access in two LSQA entries: the second entry is
// blocked for the next cycle in half the cases; a load with LSQA tag 1 writes
// its targets one cycle early.
Task<> lsqa_pair(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const auto& lsqa = v.map->addr_to_lsqa[op.trace];
  op.x = (op.addr >> 3) & 7;
  op.a = lsqa[op.x].index;
  op.x = (op.addr_end >> 3) & 7;
  op.b = lsqa[op.x].index;
  if (op.a == op.b) co_return;
  std::int64_t draw = kHalfPair;
  T_parm_replace(&draw);
  if (draw == 1) v.map->lsqa_block[op.b][U(v.now() + 1) % kLsqaBlockRing].xt = v.now() + 1;
  if (lsqa_print(v, 2))
    std::fprintf(stderr, " DW misall Load %sid %d tr %d lsqa_ls_tag %d addr %8x dw %d addr_end %8x dw %d t %f \n",
                 draw == 1 ? "BLOCK " : "", as_int(op.id), as_int(op.trace), as_int(op.lsqa_ls_tag),
                 static_cast<unsigned>(op.addr), as_int(op.a), static_cast<unsigned>(op.addr_end), as_int(op.b),
                 pass_time());
  if (op.lsqa_ls_tag == 1) {
    op.lsqa_ls_tag = kEarlyTargetsTag;
    co_await call(methods::mapper::set_targets_inst, v.unit->cmpl);
    op.lsqa_ls_tag = 1;
  }
}

// The line becomes the most recent of its set; the load's scratch words that
// carry the call's parameters are kept in stat's scratch words meanwhile.
Task<> make_most_recent(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if constexpr (!kShortPipe) {
    stat_& st = *v.st;
    const std::int64_t s = set_of(op);
    st.tempa = op.a, st.tempb = op.b, st.tempc = op.c, st.tempd = op.z;
    op.z = s;
    op.a = op.repl_slot >> 1;
    op.b = kMruPairs;
    op.c = v.l1->dir_lru[s].bits;
    co_await call(methods::L1Dcache::make_dc_mru_inst, v.unit->dcache);
    v.l1->dir_lru[s].bits = op.c;
    op.a = st.tempa, op.b = st.tempb, op.c = st.tempc, op.z = st.tempd;
  }
  ++line_of(v).hit;
}

Task<Exit> bank_collision(Ctx c) {
  View v(c);
  inst& op = *v.op;
  ++v.st->REJECT_STATS[kLsuStats][kInterleaveCollision].count;
  count_stage(v, 1);
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  ++v.st->rej[kCollideCounter].count;
  op.x = 4;
  add_stall(*v.map, op, kCollideStall, op.x + 5);
  co_await call(methods::fx_unit::load_reject_inst, c.object);
  ++op.rejected;
  op.retry_issue = 1;
  op.retry_issue_type = 1;
  co_return Exit::IssueQueue;
}

// Statistics of an access that crosses into the next line: whether that line
// is in the directory too, and which of the two came by a prefetch.
void count_line_cross(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const std::int64_t own = line_of(v).prefetched;
  if (own != 0 && own != 1) return fail_body(15, __LINE__);
  if (const std::int64_t w = next_line_way(v); w >= 0) {
    const auto& d = v.l1->dir[next_set(op)][w];
    if (d.prefetched != 0 && d.prefetched != 1) return fail_body(15, __LINE__);
    op.x = w;
    ++v.st->lineCross[1][0].count;
    op.a = 1 + own + d.prefetched;
    ++v.st->lineCross[1][op.a].count;
    return;
  }
  ++v.st->lineCross[0][0].count;
  ++v.st->lineCross[0][own == 1 ? 2 : 1].count;
}

void hit_statistics(View& v) {
  inst& op = *v.op;
  if (op.lwarx != 0) {
    v.st->lwarx_stwcx[op.trace].lwarx_id = op.id;
    v.st->lwarx_stwcx[op.trace].lwarx_time = v.now();
  }
  if (op.dcbt == 0) ++line_of(v).line64[(U(op.xaddr_a) >> 6) & 1].hit;
  if (v.st->tessel_print_prq >= 3 && in_print_window(*v.st))
    std::fprintf(stderr, "LOAD HIT DCACHE - Load id %d trace %d hits dcache with addr %08x:%8x at %f\n", as_int(op.id),
                 as_int(op.trace), static_cast<unsigned>(op.addr_b), static_cast<unsigned>(op.addr), pass_time());
  ++v.st->POWER_DCACHE[v.side()][1].count;
  if (v.st->write_cmpl_trace_mode != 0 && op.id < kFirstWrongPathId) {
    auto& src = v.st->cmpl_trace_info[op.trace][U(op.arch_id) % 600].d_data_src;
    if (src == 0) src = kL1Source;
  }
  for (std::int64_t i = 0; i < lsu::kLmqEntries; ++i) {
    const LMQ_tag& e = v.l1->LMQ[i];
    if (e.using_ == 0 && e.inst_id == op.id && e.trace_lmq == op.trace && e.prefetched == 0) {
      op.lmq_num = i;
      break;
    }
  }
  if (op.rejected == 0) ++v.st->DC[op.prefetch][0].count;
  ++v.st->DC[op.prefetch][13].count;
}

}  // namespace

std::int64_t next_set(const inst& op) { return static_cast<std::int64_t>(((U(op.xaddr_a) >> 7) + 1) % U(kSets)); }

std::int64_t next_line_way(const View& v) {
  const inst& op = *v.op;
  const auto& set = v.l1->dir[next_set(op)];
  for (std::int64_t w = 0; w < kWays; ++w) {
    const auto& d = set[w];
    if (d.tstamp != 0 && d.valid == 1 && d.tag2 == op.addr_b && U(d.tag) == ((U(op.addr_end) >> 7) & 0x1ffffff))
      return w;
  }
  return -1;
}

Task<Exit> hit_path(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.prefetch != 0) co_return Exit::PrefetchHit;
  if (lsqa_print(v, 8))
    std::fprintf(stderr, "  LOAD HIT id %d tr %d part_id %d hit slot %d t %f \n", as_int(op.id), as_int(op.trace),
                 as_int(op.part_id), as_int(op.repl_slot), pass_time());
  if (v.map->use_lsqa != 0 && v.map->lsqa_dw_misalligned != 0) co_await kernel::call<&lsqa_pair>(c.object);
  auto& line = line_of(v);
  if (op.trace != line.tra) {
    ++v.st->DC_GPS[op.trace][5][5].count;
    ++v.st->DC_GPS[all_threads_row()][5][5].count;
  }
  if (op.dcbt >= 1 && op.dcbt <= 3 && op.dst == 1) ++v.st->VMX_dst[0].count;
  if (op.dcbt == 4 || op.dcbt == 5) {
    switch (v.st->d_prefetch_select) {
      case 1: break;
      case 2: spawn_on_copy(methods::fx_unit::tessel_allocate_stream_inst, c.agent_data, c.object); break;
      default: co_await fail(15, Line{__LINE__});
    }
  }
  if (op.state >= 0 && op.state < kLoadStates) ++v.st->LOAD_STATE[op.state][kHitState].count;
  op.state = kHitState;
  line.tstamp = v.now();
  line.iid = op.id;
  co_await kernel::call<&make_most_recent>(c.object);
  co_return co_await kernel::call<&hit_tail>(c.object);
}

Task<Exit> hit_tail(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.dcbt == 0 && co_await call(methods::L1Dcache::check_block_load_inst, v.unit->dcache) == 0)
    co_return co_await kernel::call<&bank_collision>(c.object);
  if ((U(op.issue_flag) & kLateLhs) != 0) co_return late_lhs_reject(v, "HIT");
  if ((op.addr >> 7) != (op.addr_end >> 7) && op.id < kFirstWrongPathId) co_await kernel::call<&count_line_cross>(c.object);
  if (op.dcbt == 0) {
    op.x = 0;
    if (co_await call(methods::fx_unit::check_misalligned_load_inst, c.object) == 0) {
      op.x = 0;
      op.state = kForwardState;
      co_return Exit::StoreForward;
    }
  }
  hit_statistics(v);
  op.pause1 = 0;
  co_return Exit::Hit;
}

}  // namespace model::load_pipe
