// Tests of the branch and CR queues, the CR unit and the branch unit on the
// shipped units of a thread build (the branch-prediction fixture's units and
// sub-call probe). The methods of other units that these
// call stand in as recorders (what they were called with and when) or as
// switches (the source tests, the fixed-point busy test); the methods of the
// queues and units themselves are the real ones.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/common/common.hpp"
#include "model/common/group_wait.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "model/mapper/issue/uniq_held.hpp"
#include "tests/fixture/milestones.hpp"
#include "tests/model/front/branch/branch_fixture.hpp"

namespace brcr_test {

namespace m = model::methods;
using kernel::Ctx;
using kernel::Task;
using model::inst;

inline std::int64_t cycle_now() { return static_cast<std::int64_t>(model::cycle()); }

// The recording stand-ins, by the method they stand for.
enum Standin {
  kSetTargets,
  kUnsetTargets,
  kSetDepLoad,
  kReportRead,
  kReportWritten,
  kCompleteDependency,
  kLogDspIssue,
  kLogIssCmpl,
  kLogSerStats,
  kUpdateAmc,
  kFalseCastout,
  kLogSlot,
  kFlushRenames,
  kHandleFlush,
  kResetFlush,
  kFlushAndCorrect,
  kBcp8Confid,
  kCntCacheSequence,
  kCntCacheUpdate,
  kDirectionUpdate,
  kBcctrStats,
  kDelayWB,
  kClearAndDie,
  kBranchUnit,  // registered by the programs that stand in for the units
  kCrUnit,
  kStandins
};

// What a recording stand-in saw at its latest call.
struct Seen {
  int calls = 0;
  std::int64_t cycle = -1, id = -1, z = 0, x = 0, cmpl_index = 0;
};
inline Seen seen[kStandins];

template <int N>
Task<> record(Ctx c) {
  const inst& op = *c.data<inst>();
  Seen& s = seen[N];
  ++s.calls;
  s.cycle = cycle_now();
  s.id = op.id;
  s.z = op.z;
  s.x = op.x;
  s.cmpl_index = op.cmpl_index;
  co_return;
}

// The switches of the source tests and the fixed-point busy test.
struct Switches {
  bool sources_ready = true;
  std::int64_t source_code = 0;  // the failing source's wait code
  bool recheck_passes = true;
  std::int64_t recheck_code = 0;
  int busy_sides = 0;  // one bit per fixed-point side
  int source_tests = 0;                 // source tests made
  std::int64_t written_time_step = 0;   // what each source test adds to the mapper's last written time
};
inline Switches switches;

// Each test also counts one FPR read of the op (its val1), as the real test may.
inline bool get_sources(Ctx c) {
  ++switches.source_tests;
  c.self<model::mapper>()->rename_written += switches.written_time_step;
  ++c.data<inst>()->val1;
  if (!switches.sources_ready) c.data<inst>()->x = switches.source_code;
  return switches.sources_ready;
}
inline Task<bool> recheck_sources(Ctx c) {
  if (!switches.recheck_passes) c.data<inst>()->x = switches.recheck_code;
  co_return switches.recheck_passes;
}
inline bool fx_unit_busy(Ctx c) { return ((switches.busy_sides >> c.data<inst>()->myside) & 1) != 0; }
inline Task<bool> no_predictor_write(Ctx) { co_return false; }

// Lowers the thread's pending SPR-write count five cycles on.
inline Task<> clear_spr_write(Ctx c) {
  co_await kernel::wait_for(5);
  const inst& op = *c.data<inst>();
  --c.self<model::mapper>()->dispatch[op.trace].spr_score_board[op.spr_group].count;
}

// Gives an SPR-read form unified-queue position 5 in slot 1.
inline constexpr std::int64_t kPosition = 5;
inline Task<> assign_slot(Ctx c) {
  inst& op = *c.data<inst>();
  op.myqpos = kPosition;
  op.myslot = 1;
  model::mapper& map = *c.self<model::mapper>();
  model::Uniq_pos_tag& p = map.uniq_pos[kPosition];
  p.iid = op.id;
  p.ttrace = op.trace;
  model::issue::note_position(map, kPosition);
  co_return;
}

inline const bool standins_registered =
    model::replace_method_for_test<&record<kSetTargets>>(m::mapper::set_targets_inst) &&
    model::replace_method_for_test<&record<kUnsetTargets>>(m::mapper::unset_targets_inst) &&
    model::replace_method_for_test<&record<kSetDepLoad>>(m::mapper::set_dep_load_write_inst) &&
    model::replace_method_for_test<&record<kReportRead>>(m::mapper::report_regs_read_inst) &&
    model::replace_method_for_test<&record<kReportWritten>>(m::mapper::report_regs_written_inst) &&
    model::replace_method_for_test<&record<kCompleteDependency>>(m::mapper::complete_dependency_inst) &&
    model::replace_method_for_test<&record<kLogDspIssue>>(m::mapper::log_dsp_issue_inst) &&
    model::replace_method_for_test<&record<kLogIssCmpl>>(m::mapper::log_iss_cmpl_inst) &&
    model::replace_method_for_test<&record<kLogSerStats>>(m::mapper::log_ser_stats_inst) &&
    model::replace_method_for_test<&record<kUpdateAmc>>(m::mapper::update_amc_inst) &&
    model::replace_method_for_test<&record<kFalseCastout>>(m::mapper::check_false_casout_inst) &&
    model::replace_method_for_test<&record<kLogSlot>>(m::mapper::log_slot_inst) &&
    model::replace_method_for_test<&record<kFlushRenames>>(m::mapper::flush_renames_and_cmpl_inst) &&
    model::replace_method_for_test<&record<kHandleFlush>>(m::ifetch_unit::handle_flush_inst) &&
    model::replace_method_for_test<&record<kResetFlush>>(m::ifetch_unit::reset_flush_inst) &&
    model::replace_method_for_test<&record<kFlushAndCorrect>>(m::ifetch_unit::flush_and_correct_br_inst) &&
    model::replace_method_for_test<&record<kBcp8Confid>>(m::br_unit::test_bcp8_confid_inst) &&
    model::replace_method_for_test<&record<kCntCacheSequence>>(m::br_unit::update_cnt_cache_sequence_inst) &&
    model::replace_method_for_test<&record<kCntCacheUpdate>>(m::ifetch_unit::update_cnt_cache_inst) &&
    model::replace_method_for_test<&record<kDirectionUpdate>>(m::br_unit::update_BHT_GHT_sequence_inst) &&
    model::replace_method_for_test<&record<kBcctrStats>>(m::br_unit::bcctr_stats_inst) &&
    model::replace_method_for_test<&record<kDelayWB>>(m::mapper::delay_WB_inst) &&
    model::replace_method_for_test<&record<kClearAndDie>>(m::mapper::clear_and_die_inst) &&
    model::replace_method_for_test<&get_sources>(m::mapper::get_sources_inst) &&
    model::replace_method_for_test<&recheck_sources>(m::mapper::recheck_sources_inst) &&
    model::replace_method_for_test<&fx_unit_busy>(m::mapper::check_fx_unit_busy_inst) &&
    model::replace_method_for_test<&no_predictor_write>(m::br_unit::check_BHT_GHT_write_inst) &&
    model::replace_method_for_test<&clear_spr_write>(m::mapper::clear_spr_write_inst) &&
    model::replace_method_for_test<&assign_slot>(m::mapper::assign_slot_inst);

inline constexpr std::int64_t kHeld = 999999998;

using fixture::Milestones;

class BrcrTest : public branch_test::BranchTest {
 protected:
  void SetUp() override {
    branch_test::BranchTest::SetUp();
    for (Seen& s : seen) s = {};
    switches = {};
  }

  // A CR operation (a condition-register logical) dispatched into CR entry z;
  // it is placed in the next cycle.
  inst* dispatch_cr(std::int64_t id, std::int64_t z) {
    map->grup_cr_issue_q_start = z;
    inst* op = start<inst>(m::mapper::route_brcr_ops_inst, map);
    op->etype = 1;
    op->id = id;
    op->gtag = id;
    op->opcode = 19;
    op->opcode_ext = 257;  // crand
    op->reg_write_A = op->reg_write_B = op->reg_write_C = 999999999;
    return op;
  }

  // The queue agent, started with a fresh record.
  void start_queue_agent() { start<inst>(m::mapper::route_brcr_ops_inst, map); }

  // Puts a selectable CR operation (a condition-register logical of thread
  // 0, GCT entry 0) into entry v, dropping the queue's empty mark as the
  // placement does.
  model::Cr_slot_tag& put_cr(int v, std::int64_t id) {
    model::brcr::NoCrEntry::drop();
    model::Cr_slot_tag& e = map->cr_slot[v];
    e = {};
    e.iid = id;
    e.opcode_cr = 19;
    e.opcode_ext_cr = 257;
    return e;
  }

  // The CR entry holding the id, or null.
  model::Cr_slot_tag* cr_entry(std::int64_t id) {
    for (model::Cr_slot_tag& e : map->cr_slot)
      if (e.iid == id) return &e;
    return nullptr;
  }

  // Raises thread 0's flush (or reject) record for every id above `id`; the
  // operations waiting for their groups wake to see it.
  template <class Record>
  static void raise(Record& r, std::int64_t id) {
    r.on = 1;
    r.id = id;
    model::wake_group_waiters(0);
  }

  // Runs n cycles in a death test that expects a runtime error (its line goes
  // to standard output).
  void run_to_stop(int n) {
    dup2(2, 1);
    run_cycles(n);
  }

  // A swap dispatch asked for: source 0 of the waiting operation `op` (id
  // `id`) reads register `reg` from its SAR entry, and the mailbox answers
  // `answer` (rename entry 27, which holds the register, or the killed mark)
  // two cycles after the first five waiting cycles. The source is re-pointed
  // at entry 27 when `repointed`, else keeps the SAR entry for the bypass;
  // the mailbox is freed either way. Returns the entry the source reads.
  const void* expect_swap_answer(inst& op, std::int64_t id, std::int64_t reg, std::int64_t answer, bool repointed) {
    model::Rename_entry_tag& sar = map->gpr_sar[0][reg];
    sar = {};
    sar.raw_reg = 2;  // the general pool
    sar.arch_reg = reg;
    sar.not_in_amc = 1;
    model::Rename_entry_tag& fresh = map->gpr_rename[0][27];
    fresh = {};
    fresh.arch_reg = reg;
    fresh.valid = 1;
    fresh.wid = 90;
    model::Swap_mailbox_tag& box = map->swap_mailbox[id];
    box = {id, 0, 1000, 0};
    model::Inst_read_tag& source = op.read[0];
    ptr_assign(&source.rename, header_of(&op), &sar, header_of(map));
    source.inst_wid = 5;
    source.swap_requested = 1;
    ptr_assign(&source.swap_box, header_of(&op), &box, header_of(map));
    run_cycles(5);
    EXPECT_EQ(source.rename.addr, &sar) << "the swap is still open";
    box.new_index = answer;
    box.new_index_time = last_cycle() + 2;
    run_cycles(1);
    EXPECT_EQ(source.swap_requested, 1) << "not before the answer's time";
    run_cycles(1);
    EXPECT_EQ(source.swap_requested, 0);
    EXPECT_EQ(box.iid, 0) << "the mailbox is free again";
    const void* read = repointed ? static_cast<void*>(&fresh) : static_cast<void*>(&sar);
    EXPECT_EQ(source.rename.addr, read);
    EXPECT_EQ(source.inst_wid, repointed ? 90 : 5);
    return read;
  }

  // A wait reason of GCT entry 0's stall record of the id.
  std::int64_t why(std::int64_t id, int reason) const { return map->cmpl[0].stall_reason[id % 16].why[reason].count; }
};

}  // namespace brcr_test
