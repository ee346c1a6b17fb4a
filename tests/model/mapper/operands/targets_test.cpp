// Publication and withdrawal of an operation's results in its target entries.
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

using model::Rename_entry_tag;

// One operation with one GPR target in slot 0; the tests publish and withdraw that result at
// chosen cycles and read the stamps left in the entry.
class Targets : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    op = new_op();
    t = gpr(10, 100);
    link_target(op, 0, t);
  }
  void publish_at(std::int64_t cycle) { call_at(cycle, m::mapper::set_targets_inst, op); }
  void withdraw_at(std::int64_t cycle) { call_at(cycle, m::mapper::unset_targets_inst, op); }

  model::inst* op = nullptr;
  Rename_entry_tag* t = nullptr;
};

TEST_F(Targets, AnEmptyFirstSlotPublishesNothing) {
  // Slot 1 holds a good target, but the empty slot 0 ends the work before it is reached, so the
  // entry keeps its written time of 0.
  op->write[0].rename = {};
  link_target(op, 1, t);
  publish_at(20);
  EXPECT_EQ(t->written, 0);
}

TEST_F(Targets, TheWriteCycleRules) {
  // The written field is an offset from the publishing cycle, not a cycle. The setups are lambdas
  // without captures, as they must convert to plain function pointers, so they get the objects
  // they change as arguments.
  struct Row {
    const char* rule;
    void (*setup)(model::inst&, model::mapper&, model::stat_&);
    std::int64_t written;
  };
  const Row rows[] = {
      {"plain", [](model::inst&, model::mapper&, model::stat_&) {}, 0},
      {"opcode 31/627 adds 4",
       [](model::inst& op, model::mapper&, model::stat_&) {
         op.opcode = 31;
         op.opcode_ext = 627;
       },
       4},
      {"cracked to one beats the 4",
       [](model::inst& op, model::mapper&, model::stat_&) {
         op.opcode = 31;
         op.opcode_ext = 595;
         op.cracked_to_1 = 1;
       },
       1},
      {"the tracked PC and the crossing double word add on top",
       [](model::inst& op, model::mapper& map, model::stat_& st) {
         // The parts add up: 1 for cracking, 7 for the tracked PC and 1 for the crossing double
         // word make 9.
         op.cracked_to_1 = 1;
         op.iaddr = 0x4000;
         st.track_pc_addr2 = 0x4000;
         st.track_pc_delay2 = 7;
         map.use_lsqa = map.lsqa_dw_misalligned = 1;
         op.lsqa_ls_tag = 4;
       },
       9},
      {"no PC tracking matches address 0", [](model::inst&, model::mapper&, model::stat_& st) { st.track_pc_delay2 = 7; },
       0},
  };
  std::int64_t cycle = 10;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rule);
    // The rows share one model, so whatever an earlier row switched on must be cleared before the
    // next setup runs.
    op->opcode = op->opcode_ext = op->cracked_to_1 = op->iaddr = op->lsqa_ls_tag = 0;
    out->track_pc_addr2 = out->track_pc_delay2 = 0;
    map->use_lsqa = map->lsqa_dw_misalligned = 0;
    r.setup(*op, *map, *out);
    op->myside = 3;
    op->fx_on_lsu = 1;
    // Starts at 1 so that the clearing by the publication can be seen.
    t->delay5 = 1;
    publish_at(cycle);
    EXPECT_EQ(t->written, cycle + r.written);
    EXPECT_EQ(t->side, 3);
    EXPECT_EQ(t->fxonls, 1);
    EXPECT_EQ(t->delay5, 0);
    // Steps of 10 exceed the largest offset, 9, so a stale time from the row before cannot pass.
    // The fourth row publishes at 40 and expects 49; the fifth publishes at 50 and expects 50.
    cycle += 10;
  }
}

TEST_F(Targets, TheFirstPublicationKeepsItsQueueStamp) {
  publish_at(20);
  withdraw_at(22);
  publish_at(25);
  // The second publication moves the written time to 25 but leaves the queue stamp of the first,
  // 20.
  EXPECT_EQ(t->uq_issued, 20);
  EXPECT_EQ(t->written, 25);
}

TEST_F(Targets, AWithdrawalAndAPublicationInOneCycle) {
  publish_at(20);
  // The withdrawal runs first and saves the old time, 20; the publication in the same cycle then
  // writes 30 without losing it.
  calls_at(30, {m::mapper::unset_targets_inst, m::mapper::set_targets_inst}, {op});
  EXPECT_EQ(t->written, 30);
  EXPECT_EQ(t->old_written, 20);
  EXPECT_EQ(t->unset_time, 30);
}

TEST_F(Targets, OnlyTheThreadsLastRejectedLoadLeavesItsRejectType) {
  // The record names operation 100, the one under test, with type 6. Once its iid becomes 99 it
  // belongs to another load, and the next withdrawal writes 0 over the 6.
  map->load_reject_type[0] = {100, 6};
  publish_at(20);
  withdraw_at(21);
  EXPECT_EQ(t->unset_delay_load, 6);
  map->load_reject_type[0].iid = 99;
  withdraw_at(22);
  EXPECT_EQ(t->unset_delay_load, 0);
}

// A load whose data returns from a miss stamps when its every target's value
// starts, two cycles on, and whether its LMQ entry starts it fast.
TEST_F(Targets, AReturningLoadStampsItsTargetsStart) {
  Rename_entry_tag* second = gpr(11, 101);
  link_target(op, 1, second);
  auto* l1 = instance<model::L1Dcache>("L1D");
  for (const std::int64_t fast : {-1, 0, 1}) {  // -1: no LMQ entry held
    SCOPED_TRACE(fast);
    if (fast < 0) {
      op->lmq_slot_held = {};
    } else {
      l1->LMQ[3].lsu_start_fast = fast;
      ptr_assign(&op->lmq_slot_held, header_of(op), &l1->LMQ[3], header_of(l1));
    }
    // The three cases run at cycles 20, 22 and 24 and so expect start times 22, 24 and 26; each
    // differs from the one left by the case before.
    const std::int64_t at = 20 + 2 * (fast + 1);
    call_at(at, m::mapper::set_targets_lsu_start_inst, op);
    for (const Rename_entry_tag* e : {t, second}) {
      EXPECT_EQ(e->lsu_start_time, at + 2);
      // Both no entry and an entry without the fast start give 0.
      EXPECT_EQ(e->lsu_start_parent, fast == 1 ? 1 : 0);
    }
  }
}

TEST_F(Targets, AShadowMoveProducesNothing) {
  op->issue_flag = 0x40000;
  publish_at(20);
  EXPECT_EQ(t->written, 0);
}

TEST_F(Targets, ASignalBranchStampsItsConditionRegisterSource) {
  op->bcp8 = 10;
  Rename_entry_tag* gpr_src = gpr(1);
  Rename_entry_tag* cr = gpr(2);
  cr->raw_reg = 5;
  link_source(op, 0, gpr_src, 50);
  // The condition-register source sits in slot 1 behind a GPR, so the search has to pass over a
  // source of another class to find it.
  link_source(op, 1, cr, 50);
  publish_at(20);
  EXPECT_EQ(cr->signal_t, 20);
  withdraw_at(21);
  EXPECT_EQ(cr->signal_t, 0);
}

TEST_F(Targets, ASignalBranchWithoutAConditionRegisterSourceStopsTheRun) {
  op->bcp8 = 10;
  link_source(op, 0, gpr(1), 50);
  // The publication runs in the child process of the death test, so the exit does not end the test
  // program.
  EXPECT_EXIT(publish_at(20), testing::ExitedWithCode(1), " set_signal: id 100 no cr reg t 20.000000 ");
}

}  // namespace
}  // namespace operands_test
