// The steps every stage of the load pipe shares: the prologue with its flush
// and all-reject tests, the reject's wait and way back and the write-back
// mark.
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

constexpr std::uint64_t kColumns = 15;  // POWER_LSU_LD columns: stage mod 15
constexpr int kAllRejectStall = 24;
constexpr std::int64_t kAllRejectMilestone = 135;

struct StageRule {
  bool rf_exe;          // counted in ls_rf_exe
  std::int64_t penalty;  // of the all-reject
  bool oldest_mark;
  bool demand_flush;  // the flush test covers demand loads only
  bool all_reject = true;
};
constexpr StageRule rule_of(Stage s) {
  switch (s) {
    case Stage::Issue: return {false, 5, true, false};
    case Stage::A: return {true, 5, true, false};
    case Stage::B:
    case Stage::C: return {true, 6, true, false};
    case Stage::D: return {false, 6, false, false};
    case Stage::E: return {false, 5, true, true};
    case Stage::ExtraCacheAccess: return {false, 0, false, false, false};
    case Stage::Translation: return {false, 4, false, false};
  }
  return {};
}

// Zero means no mark yet; after the first load only a smaller id replaces it, so 40, 38, 45 leaves
// 38.
void mark_oldest(View& v) {
  if (v.op->id < v.map->oldest_agen_id || v.map->oldest_agen_id == 0) v.map->oldest_agen_id = v.op->id;
}

bool flushed_in(const View& v, Stage s) { return v.flushed() && (!rule_of(s).demand_flush || v.op->prefetch == 0); }

}  // namespace

// The reject holds for the one cycle in all_reject_time and hits demand loads strictly younger
// than all_reject_id. The unsigned compare turns an all_reject_id of -1 into the largest value,
// which rejects nothing.
bool all_rejected(const View& v) {
  const Flush_tag& f = v.map->flush[v.op->trace];
  return f.all_reject_time == v.now() &&
         static_cast<std::uint64_t>(f.all_reject_id) < static_cast<std::uint64_t>(v.op->id) && v.op->prefetch == 0;
}

void begin_stage(View& v) {
  ++v.st->POWER_LSU_LD[v.side()][0][static_cast<std::uint64_t>(v.op->stage) % kColumns].count;
  ++v.op->stage;
}

// begin_stage has already advanced op.stage, hence the minus one: stage 16 is counted in column 1
// and becomes 17, and 17 - 1 finds column 1 again.
void count_stage(View& v, int row) {
  ++v.st->POWER_LSU_LD[v.side()][row][static_cast<std::uint64_t>(v.op->stage - 1) % kColumns].count;
}

// The mark follows the reject test, so a rejected load does not lower oldest_agen_id.
bool passes_all_reject(View& v, Stage s) {
  if (all_rejected(v)) return false;
  if (rule_of(s).oldest_mark) mark_oldest(v);
  return true;
}

Task<Exit> all_reject(Ctx c, Stage s) {
  View v(c);
  inst& op = *v.op;
  const StageRule rule = rule_of(s);
  if (s != Stage::Issue) count_stage(v, 1);
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  op_milestone(kAllRejectMilestone, op);
  ++op.rejected;
  op.x = rule.penalty;
  add_stall(*v.map, op, kAllRejectStall, op.x);
  co_return co_await kernel::call<&back_after_wait>(c.object, 4, 1);
}

// False means flushed or all-rejected without saying which; leave_stage sorts that out. At E a
// prefetch passes both tests, as each covers demand loads only there.
template <Stage S>
bool stage_clear(View& v) {
  constexpr StageRule rule = rule_of(S);
  begin_stage(v);
  if constexpr (rule.rf_exe) ++v.st->ls_rf_exe[v.side()].count;
  if constexpr (rule.all_reject) return !flushed_in(v, S) && passes_all_reject(v, S);
  return !flushed_in(v, S);
}
template bool stage_clear<Stage::A>(View&);
template bool stage_clear<Stage::B>(View&);
template bool stage_clear<Stage::C>(View&);
template bool stage_clear<Stage::D>(View&);
template bool stage_clear<Stage::E>(View&);
template bool stage_clear<Stage::ExtraCacheAccess>(View&);
template bool stage_clear<Stage::Translation>(View&);

// Repeats the flush test to tell the two causes of a failed stage_clear apart, so it has to run in
// the same cycle. A flush wins when both hold.
Task<Exit> leave_stage(Ctx c, Stage s) {
  View v(c);
  if (!flushed_in(v, s)) co_return co_await kernel::call<&all_reject>(c.object, s);
  count_stage(v, 2);
  co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
  co_return Exit::Flush;
}

void lrq_debug(Ctx c) { run_now<methods::mapper::get_real_lrq_srq_inst>(c.self<fx_unit>()->cmpl); }

// With cyc 1, idrel_lsu_pipe 0 and no extra load stage, w is 1 + 2 + 1 = 4, so at cycle 100 the
// slot of cycle 104 is marked.
void mark_lost_write_back(View& v) {
  inst& op = *v.op;
  op.w = v.l1->extra_cache_access_cycles[v.side()].cyc + 2 + (v.st->idrel_lsu_pipe == 0 ? 1 : 0) +
         (v.st->extra_lsu_load_stage != 0 ? 1 : 0);
  lsu::ring_slot(v.map->load_dep_write[v.side()], v.now() + op.w).reject_type = 1;
}

// The rejects come here with their penalty already in op.x. The retry fields are written only
// after load_reject_inst returns.
Task<Exit> back_after_wait(Ctx c, std::int64_t retry_type, std::int64_t retry) {
  co_await call(methods::fx_unit::load_reject_inst, c.object);
  inst& op = *c.data<inst>();
  op.retry_issue_type = retry_type;
  op.retry_issue = retry;
  co_return Exit::IssueQueue;
}

// A nonzero type is posted under the load's id while unset_targets_inst runs; clearing iid
// afterwards retires the record but leaves its type.
Task<> withdraw_targets(Ctx c, std::int64_t type) {
  View v(c);
  Load_reject_type_tag& r = v.map->load_reject_type[v.op->trace];
  if (type != 0) r = {v.op->id, type};
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  r.iid = 0;
}

// Modes 2 and 3 also copy the reason into the load's completion entry, if it has one; a mode
// outside 0 to 3 fails.
void set_finish_reason(Ctx c, std::int64_t reason) {
  View v(c);
  inst& op = *v.op;
  op.cmpl_r = reason;
  switch (v.st->cosk_pmu_cpi_stackx) {
    case 0:
    case 1: break;
    case 2:
    case 3:
      if (Cmpl_tag* e = gct_entry(*v.map, op)) e->finished[op.op_number].pmu_r = reason;
      break;
    default: return fail_body(15, __LINE__);
  }
}

}  // namespace model::load_pipe
