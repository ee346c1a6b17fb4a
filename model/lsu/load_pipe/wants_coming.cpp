// The wait of a missed load for the data of its LMQ entry, in the load's own
// agent: it polls until the nest announces the load's sector, reserves the
// side's result bus four cycles ahead, wakes the dependants early (as many
// cycles later as the data take past their data cycle to the load's write,
// and takes the wake-up back when the sector is announced again or its data
// are not there in the data cycle), then finishes the load, releases its share of
// the entry and hands it to the load completion. A flush at any wait ends
// the load; an LMQ flush of the nest flushes its thread from its group on.
#include <cstdio>

#include "model/front/flush/flush.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/load_pipe/miss.hpp"
#include "model/lsu/misaligned/misaligned.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

using U = std::uint64_t;

constexpr U kColumns = 15;                                // POWER_LSU_RCY columns: stage mod 15
constexpr std::int64_t kBusAhead = 4;                     // the data come this many cycles after the announcement
constexpr std::int64_t kJoined = 1, kOwnMiss = 3;         // load_L1_miss
constexpr int kJoinedStall = 91, kMissStall = 90, kLwarxStall = 93;
constexpr std::int64_t kAnnounceMilestone = 129, kFinishMilestone = 42, kLmqFlushMilestone = 300;
constexpr std::int64_t kDone = 205, kSuspended = 206, kNestFault = 207, kOwnEntry = 208;  // cmpl_r
constexpr std::int64_t kOwnEntrySource = 7;
constexpr std::int64_t kCrossingSources[] = {1, 5};       // data sources a line-crossing load may use
constexpr std::int64_t kCrossingColumn = 11;              // MISALIGNED
constexpr std::int64_t kCrossingFlush = 13;               // the misaligned flush's reason
constexpr std::int64_t kFusedData = 100;
constexpr std::int64_t kLmqFlushKind = 8;                 // cmp_slot_match
constexpr std::int64_t kFlushedState = 4, kFlushColumn = 6;
constexpr std::int64_t kFlushDebugBit = 4;
constexpr std::int64_t kSets = lsu::kSizes.l1d_sets;
constexpr auto kWays = static_cast<std::int64_t>(std::extent_v<decltype(L1Dcache::dir), 1>);

bool load(const inst& op) { return op.prefetch == 0; }
LMQ_tag& entry(const View& v) { return *static_cast<LMQ_tag*>(v.op->lmq_slot_held.addr); }
Sector3_tag& sector(const View& v) { return entry(v).sector[miss::sector_of(v.op->addr)]; }
bool announced_now(const View& v) { return U(sector(v).pre_valid) == U(v.now()); }
bool flushed(const View& v) { return load(*v.op) && v.flushed(); }

// The entry still serves the load's line.
bool serves_line(const View& v) {
  const LMQ_tag& e = entry(v);
  return e.using_ != 0 && e.tag2 == v.op->addr_b && miss::line_of(e.miss_addr) == miss::line_of(v.op->addr);
}

void count_rcy(View& v, int row) {
  ++v.st->POWER_LSU_RCY[v.side()][row][U(v.op->stage - 1) % kColumns].count;
}

// A resume from the third cycle after the announcement on.
void stage_count(View& v) {
  ++v.st->POWER_LSU_RCY[v.side()][0][U(v.op->stage) % kColumns].count;
  ++v.op->stage;
}

void stall(View& v) {
  const inst& op = *v.op;
  add_stall(*v.map, op, op.load_L1_miss == kJoined ? kJoinedStall : op.lwarx != 0 ? kLwarxStall : kMissStall);
}

void clear_reject(View& v) {
  Reject_tag& r = v.map->reject[v.op->trace];
  if (r.on != 0 && r.id == v.op->id) r = {};
}

// Where the flushed end is called from: the polling phase, the wake-up
// cycles, or a cycle from the third after the announcement on (before or
// after the release of the LMQ share).
enum class At { Polling, WakeUp, Staged, Released };

Task<> flushed_end(Ctx c, At at) {
  View v(c);
  inst& op = *v.op;
  if (at == At::Staged || at == At::Released) count_rcy(v, 2);
  op.x = at == At::Released ? 1 : 0;
  co_await call(methods::fx_unit::load_wants_coming_flushed_inst, c.object);
  if (at == At::Polling) clear_reject(v);
  co_await transfer(methods::mapper::clear_and_die_inst, v.unit->cmpl);
}

// The nest flushed the entry's loads in this cycle: the thread is flushed
// from the load's group on.
Task<> lmq_flush(Ctx c) {
  View v(c);
  inst& op = *v.op;
  stat_& st = *v.st;
  op_milestone(kLmqFlushMilestone, op);
  miss::move_state(v, kFlushedState, kFlushedState);
  ++st.LHS[kFlushColumn].count;
  if (op.prefetch < std::ssize(st.DC)) ++st.DC[op.prefetch][kFlushColumn].count;
  if (auto* lrq = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) lrq->iid = 0;
  const Cmpl_tag* g = gct_entry(*v.map, op);
  op.z = (g != nullptr ? g->iid : 0) - 1;
  if ((st.flush_debug & kFlushDebugBit) != 0)
    std::fprintf(stderr, "FLUSH -- LOAD flush, lmq flush - id %d trace %d flush id %d at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.z), pass_time());
  flush::count_flush(st, static_cast<int>(op.trace), 2);
  ++st.POWER_GTAG_FLUSH;
  v.map->flush[op.trace].br_gtag = op.gtag;
  op.cmp_slot_match = kLmqFlushKind;
  co_await call(methods::ifetch_unit::handle_flush_inst, v.unit->traces[op.trace].ifu);
  co_await call(methods::mapper::flush_renames_and_cmpl_inst, v.unit->cmpl);
  op.x = 0;
  co_await call(methods::fx_unit::load_wants_coming_flushed_inst, c.object);
  co_await wait_for(1);
  co_await call(methods::ifetch_unit::reset_flush_inst, v.unit->traces[op.trace].ifu);
  co_await transfer(methods::mapper::clear_and_die_inst, v.unit->cmpl);
}

// The polling phase, once a cycle until the load's sector is announced.
Task<> poll(Ctx c) {
  View v(c);
  inst& op = *v.op;
  for (;;) {
    LMQ_tag& e = entry(v);
    if (!load(op) && e.using_ == 0) {
      op.a = e.inst_id;
      op.b = e.trace_lmq;
      std::fprintf(stderr, " prefetch killed  id %d tr %d lmq id %d tr %d t %f /n", as_int(op.id), as_int(op.trace),
                   as_int(op.a), as_int(op.b), pass_time());
      java_exit(pass_time());
    }
    if (flushed(v)) co_await kernel::call<&flushed_end>(c.object, At::Polling);
    op.x = e.flush_lhx_t;
    if (U(op.x) == U(v.now())) co_await kernel::call<&lmq_flush>(c.object);
    if (load(op)) stall(v);
    if (op.load_L1_miss != kJoined && op.load_L1_miss != kOwnMiss) co_await fail(15, Line{123552});
    if (sector(v).pre_valid != 0 || U(e.lsu_start) == U(v.now())) co_return;
    co_await wait_for(1);
  }
}

// The announcement cycle: the load-recycle count, the result bus for the
// data cycle and the nest's load-start mark taken.
Task<> announce(Ctx c) {
  View v(c);
  inst& op = *v.op;
  op_milestone(kAnnounceMilestone, op);
  if (load(op)) {
    L1Dcache& l1 = *v.l1;
    LMQ_tag& e = entry(v);
    const std::int64_t now = v.now();
    if (l1.last_LRQ_recycle_time == now) {
      ++l1.num_LRQ_recycles;
    } else {
      l1.last_LRQ_recycle_time = now;
      l1.num_LRQ_recycles = 1;
      l1.last_LRQ_sector_addr = (U(op.addr) >> 5) & 0x7ffffff;
    }
    ++v.st->PREVALID[0].count;
    op.a = sector(v).pre_valid != 0 ? 1 : 0;
    const bool load_start = U(e.lsu_start) == U(now);
    if (load_start) co_await call(methods::mapper::set_targets_lsu_start_inst, v.unit->cmpl);
    const std::int64_t t = now + kBusAhead;
    Result_bus_lsu_tag& bus = lsu::ring_slot(v.map->result_bus_lsu[v.side()], t);
    bus.count = bus.bbusy_time == t ? bus.count + 1 : 1;
    bus.bbusy_time = t;
    bus.bbusy_src = 1;
    if (v.st->issue_debug != 0 && in_print_window(*v.st))
      std::fprintf(stderr, load_start && op.a == 0 ? "id %d trace %d SET result_bus_lsu[%d][%d] src 1 load coming2 at %f\n"
                                                   : "id %d trace %d SET result_bus_lsu[%d][%d] src 1 load coming at %f\n",
                   as_int(op.id), as_int(op.trace), as_int(op.myside), as_int(t), pass_time());
    e.lsu_start = 0;
  }
  op.a = 0;
  op.x = kBusAhead;
  co_await wait_for(1);
}

// A re-announcement voids the wake-up; false: back to polling.
Task<bool> still_announced(Ctx c, int counter) {
  View v(c);
  if (!announced_now(v)) co_return true;
  if (load(*v.op)) co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  ++v.st->PREVALID[counter].count;
  co_return false;
}

void count_target_register(View& v) {
  const std::int64_t r = v.op->reg_write_A;
  auto& board = v.st->POWER_LOAD_RTAG_BOARD;
  if (r < 100)
    ++board[0].count;
  else if (r <= 131)
    ++board[1].count;
  else if (r <= 199 || (r >= 800 && r <= 899))
    ++board[2].count;
}

// The two wake-up cycles after the announcement; false: back to polling.
Task<bool> wake_up(Ctx c) {
  View v(c);
  inst& op = *v.op;
  for (;;) {
    clear_reject(v);
    if (flushed(v)) co_await kernel::call<&flushed_end>(c.object, At::WakeUp);
    if (!co_await kernel::call<&still_announced>(c.object, 1)) co_return false;
    if (!kShortPipe && op.a == 0 && load(op)) {
      co_await call(methods::mapper::set_targets_inst, v.unit->cmpl);
      hold_back_reload_targets(v);
      op.a = 1;
    }
    if (op.x <= 3) break;
    --op.x;
    co_await wait_for(1);
  }
  if (load(op)) {
    op.u = 1;
    op.w = v.map->dwyn_extra_cache_access_cycle + 5 + (v.st->extra_lsu_load_stage != 0 ? 1 : 0);
    if (v.st->load_chain_debug != 0 && in_print_window(*v.st))
      std::fprintf(stderr, "+ id %d trace %d calling set_dep_load_write from load_wants with x = %d at %f\n",
                   as_int(op.id), as_int(op.trace), as_int(op.w), pass_time());
    co_await call(methods::mapper::set_dep_load_write_inst, v.unit->cmpl);
  }
  count_target_register(v);
  if (kShortPipe && load(op)) {
    co_await call(methods::mapper::set_targets_inst, v.unit->cmpl);
    hold_back_reload_targets(v);
    op.a = 1;
  }
  stall(v);
  co_await wait_for(1);
  co_return true;
}

// A staged cycle whose sector is announced again or whose data are not
// there: the wake-up withdrawn; back to polling.
Task<> withdraw(Ctx c) {
  View v(c);
  if (load(*v.op)) co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  count_rcy(v, 1);
}

// The third and fourth cycles after the announcement; true when the data
// are valid.
Task<bool> data_cycles(Ctx c) {
  View v(c);
  inst& op = *v.op;
  op.stage = 0;
  stage_count(v);
  if (flushed(v)) co_await kernel::call<&flushed_end>(c.object, At::Staged);
  if (announced_now(v)) {
    ++v.st->PREVALID[2].count;
    co_await kernel::call<&withdraw>(c.object);
    co_return false;
  }
  stall(v);
  co_await wait_for(1);

  stage_count(v);
  if (load(op)) ++v.st->PREVALID[3].count;
  if (flushed(v)) co_await kernel::call<&flushed_end>(c.object, At::Staged);
  if (announced_now(v)) {
    co_await kernel::call<&withdraw>(c.object);
    co_return false;
  }
  if (sector(v).valid == 0) {
    co_await kernel::call<&withdraw>(c.object);
    LMQ_tag& e = entry(v);
    const std::int64_t s = miss::sector_of(op.addr);
    e.sector[s].pre_valid = 0;
    e.sector_came[s] = {};
    co_return false;
  }
  co_return true;
}

// The data cycle with valid data: the line-crossing check, the finish code;
// a prefetch operation ends here.
Task<> data_back(Ctx c) {
  View v(c);
  inst& op = *v.op;
  LMQ_tag& e = entry(v);
  if (v.st->tessel_track_prq != 0 || (v.st->tessel_print_prq != 0 && in_print_window(*v.st))) {
    op.y = e.number;
    std::fprintf(stderr, "L1 DATA BACK - id %d trace %d stream %d prefetch %d LMQ[%d] EA 0x%08x:%08x at t %f\n",
                 as_int(op.id), as_int(op.trace), as_int(op.stream), as_int(op.prefetch), as_int(op.y),
                 static_cast<unsigned>(op.addr_b), static_cast<unsigned>(op.addr), pass_time());
  }
  if (!kShortPipe && load(op) && op.id < kFirstWrongPathId && U(op.addr) >> 5 != U(op.addr_end) >> 5) {
    op.y = sector(v).src;
    if (op.y == kCrossingSources[0] || op.y == kCrossingSources[1]) {
      misaligned::count(v, kCrossingColumn);
    } else {
      co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
      op.x = 0;
      co_await call(methods::fx_unit::load_wants_coming_flushed_inst, c.object);
      op.x = kCrossingFlush;
      op.y = sector(v).src;
      co_await call(methods::fx_unit::flush_misalligned_load_inst, c.object);
    }
  }
  op.cmpl_r = e.nest_status <= 2 || e.nest_status == 8 ? (e.suspended != 0 ? kSuspended : kDone) : kNestFault;
  if (op.load_L1_miss == kJoined) {
    ++v.st->LHS[18].count;
    v.st->LHS[19].count += v.now() - op.start_wait_time;
  }
  if (!load(op)) {
    miss::release_share(v, e);
    e.load_count_nc = 0;
    if (op.rq != 0) {
      co_await wait_for(4);
      stage_count(v);
      co_await call(methods::mapper::clear_rq_issue_inst, v.unit->cmpl);
    }
    co_await end_agent();
  }
  if (auto* lrq = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) lrq->lwarx_pending = 0;
  co_await wait_for(1);
}

// The finish cycle: statistics, the register report, the finish record.
Task<> finish(Ctx c) {
  View v(c);
  inst& op = *v.op;
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  if (op.norm_store_forward > kFusedData) spawn_on_copy(methods::mapper::fusion_to_sdq_inst, c.agent_data, v.unit->cmpl);
  if (side < 2) ++st.POWER_FINISH[side][0].count;
  ++st.any_finish;
  ++st.lsu_finished[side].count;
  ++st.any_finish_tr[op.trace].count;
  fx::record_cmpl_trace_slot(v);
  op.repl_slot = entry(v).repl_slot_lmq;
  if (op.repl_slot >= 0 && op.repl_slot < kWays) {  // a way outside the set counts nowhere
    auto& hits = v.l1->dir[(U(op.xaddr_a) >> 7) % kSets][op.repl_slot].line64[(U(op.xaddr_a) >> 6) & 1].hit;
    op.a = hits++;
  }
  if (st.reg_usage != 0) co_await call(methods::mapper::report_regs_written_inst, v.unit->cmpl);
  co_await call(methods::fx_unit::prq_histogram_epoch_inst, c.object);
  op_milestone(kFinishMilestone, op);
  ++st.FINISH[2][side].count;
  ++st.FINISH_SUB[2][side][1].count;
  if (serves_line(v) && entry(v).valid_source == kOwnEntrySource) {
    op.a = op.cmpl_r;
    op.cmpl_r = kOwnEntry;
  }
  if (Cmpl_tag* g = gct_entry(*v.map, op)) {
    Finished_tag& f = g->finished[op.op_number];
    if (op.cmpl_r == kOwnEntry) {
      f.xtime = v.now();
      f.pmu_r = op.a;
    } else {
      f.ftime = v.now() + st.pmu_d_lsu;
      f.pmu_r = op.cmpl_r;
    }
  }
}

// While the entry still fills the load's line (finish code 208) the finish
// record waits on it.
Task<> hold_on_entry(Ctx c) {
  View v(c);
  inst& op = *v.op;
  for (;;) {
    if (flushed(v)) co_await kernel::call<&flushed_end>(c.object, At::Released);
    if (op.cmpl_r != kOwnEntry) co_return;
    if (!serves_line(v)) break;
    if (Cmpl_tag* g = gct_entry(*v.map, op)) {
      g->finished[op.op_number].pmu_r = kOwnEntry;
      g->finished[op.op_number].xtime = v.now();
    }
    add_stall(*v.map, op, op.lwarx != 0 ? kLwarxStall : kMissStall);
    co_await wait_for(1);
    stage_count(v);
  }
  op.x = 1;
  co_await wait_for(1);
  stage_count(v);
  if (flushed(v)) co_await kernel::call<&flushed_end>(c.object, At::Released);
}

// One staged cycle: the stage count and the flush test.
Task<> staged(Ctx c, At at) {
  View v(c);
  stage_count(v);
  if (flushed(v)) co_await kernel::call<&flushed_end>(c.object, at);
}

Task<> load_wants_coming(Ctx c) {
  View v(c);
  inst& op = *v.op;
  for (const Rename_tag& w : op.write) {
    Rename_entry_tag* r = operands::entry_of(w.rename);
    if (r == nullptr) break;
    r->load_miss = 1;
  }
  op.start_wait_time = v.now();
  if (op.lmq_slot_held.addr == nullptr) co_await fail(15, Line{__LINE__});
  co_await call(methods::fx_unit::check_auto_generate_inst, c.object);
  do {
    co_await kernel::call<&poll>(c.object);
    co_await kernel::call<&announce>(c.object);
  } while (!co_await kernel::call<&wake_up>(c.object) || !co_await kernel::call<&data_cycles>(c.object));
  co_await kernel::call<&data_back>(c.object);

  stage_count(v);
  ++v.st->POWER_CWF;
  if (flushed(v)) co_await kernel::call<&flushed_end>(c.object, At::Staged);
  switch (v.map->dwyn_extra_cache_access_cycle) {
    case 0: break;
    case 1:
      co_await wait_for(1);
      co_await kernel::call<&staged>(c.object, At::Staged);
      break;
    default: co_await fail(15, Line{124146});
  }
  co_await wait_for(1);
  co_await kernel::call<&staged>(c.object, At::Staged);
  if (v.st->extra_lsu_load_stage != 0) {
    co_await wait_for(1);
    co_await kernel::call<&staged>(c.object, At::Staged);
  }
  const std::int64_t t = v.now() + 1;
  if (v.st->load_chain_debug != 0 && in_print_window(*v.st))
    std::fprintf(stderr, "- id %d trace %d side %d in load_wants_coming setting write_array for %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), static_cast<double>(t));
  lsu::ring_slot(v.map->load_dep_write[v.side()], t).xtime = t;
  op.x = 0;
  co_await wait_for(1);
  co_await kernel::call<&staged>(c.object, At::Staged);
  co_await kernel::call<&finish>(c.object);
  co_await wait_for(1);

  stage_count(v);
  miss::release_share(v, entry(v));
  if (op.rq != 0) co_await call(methods::mapper::clear_rq_issue_inst, v.unit->cmpl);
  if (flushed(v)) co_await kernel::call<&flushed_end>(c.object, At::Released);
  op.x = v.map->delay_lsu_ops_side[v.side()].count + 4;
  do {
    co_await wait_for(1);
    co_await kernel::call<&staged>(c.object, At::Released);
  } while (--op.x != 0);
  co_await kernel::call<&hold_on_entry>(c.object);
  mark_member_finished(*v.map, op, v.now());
  co_await wait_for(1);
  co_await transfer(methods::fx_unit::load_complete_inst, c.object);
}

const bool defined = define_method<&load_wants_coming>(methods::fx_unit::load_wants_coming_inst);

}  // namespace
}  // namespace model::load_pipe
