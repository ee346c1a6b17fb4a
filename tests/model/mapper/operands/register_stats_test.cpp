// Register-file traffic counts, the write-back delay agent and the bypass
// statistics of an operation's sources.
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

using model::Rename_entry_tag;

// Operand fields start at 900, a number that adds to none of the counts checked here, so a count
// comes from the registers a test sets itself.
class RegisterStats : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    op = new_op();
    op->reg_read_A = op->reg_read_B = op->reg_read_C = op->reg_read_D = op->reg_read_E = 900;
    op->reg_write_A = op->reg_write_B = op->reg_write_C = 900;
  }
  model::inst* op = nullptr;
};

TEST_F(RegisterStats, ReadsCountByClassAndThreadGroup) {
  op->trace_grup = 1;
  op->trace_grup_vsx = 0;
  op->reg_read_A = 3;
  op->reg_read_B = 3;    // the same register twice counts twice
  op->reg_read_C = 950;  // no register
  op->reg_read_D = 112;  // floating point: by the vector-scalar group
  op->reg_read_E = 501;  // FPSCR reads are not counted
  // Group 1 is the fixed-point and FPSCR index, group 0 the floating-point one, so a count kept
  // under the wrong thread group fails the test.
  call_at(5, m::mapper::report_regs_read_inst, op);
  EXPECT_EQ(out->read_gpr_this_cycle[1].count, 2);
  EXPECT_EQ(out->read_fpr_this_cycle[0].count, 1);
  EXPECT_EQ(out->read_fpsc_this_cycle[1].count, 0);
}

TEST_F(RegisterStats, LinkAndCountCountApartForBranches) {
  op->reg_read_A = 300;
  op->reg_write_A = 301;
  // The four branch types fall two and two between the _or and _br counters. Adding br_type to 5
  // gives cycles 5, 6, 7 and 12, so each pair of calls has a cycle of its own.
  for (std::int64_t br_type : {0, 1, 2, 7}) {
    op->br_type = br_type;
    calls_at(5 + br_type, {m::mapper::report_regs_read_inst, m::mapper::report_regs_written_inst}, {op});
  }
  EXPECT_EQ(out->read_lkct_this_cycle_or[0].count, 2);
  EXPECT_EQ(out->read_lkct_this_cycle_br[0].count, 2);
  EXPECT_EQ(out->write_lkct_this_cycle_or[0].count, 2);
  EXPECT_EQ(out->write_lkct_this_cycle_br[0].count, 2);
}

TEST_F(RegisterStats, WritesThroughTheWriteBackDelayLandThreeCyclesOn) {
  op->reg_write_A = 201;
  op->reg_write_B = 505;  // FPSCR writes are counted
  op->x = 3;
  reach(10);
  start_on_op(m::mapper::delay_WB_inst, op);
  // The agent starts in cycle 10. Cycles 10, 11 and 12 must show no write, and the cycle run after
  // the loop, 13, records both targets.
  for (std::int64_t cycle = 10; cycle < 13; ++cycle) {
    run_cycles(1);
    EXPECT_EQ(out->write_cr_this_cycle[0].count, 0) << cycle;
  }
  run_cycles(1);
  EXPECT_EQ(out->write_cr_this_cycle[0].count, 1);
  EXPECT_EQ(out->write_fpsc_this_cycle[0].count, 1);
}

class LogSources : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    op = new_op();
    op->read_from_unit = 1;
    src = gpr(1);
    src->written_from_unit = 1;
    // The link names writer 50. A test that gives the entry another wid makes the source belong to
    // someone else.
    link_source(op, 0, src, 50);
    target = gpr(20, 100);
    link_target(op, 0, target);
    // The delays are set for producer class 1 read by class 1; a test using another producer class
    // must fill that row itself.
    map->reg_ready[1][1].delay = 1;
    map->reg_ready_bypass[1][1].delay = 2;
  }
  void log_at(std::int64_t cycle) { call_at(cycle, m::mapper::log_sources_inst, op); }

  model::inst* op = nullptr;
  Rename_entry_tag* src = nullptr;
  Rename_entry_tag* target = nullptr;
};

TEST_F(LogSources, AFreshFixedPointValueMarksTheTargetsAndCountsTheBypass) {
  // Written at 48 and logged at 50, the value is 2 cycles old, which equals the bypass delay from
  // SetUp.
  src->written = 48;
  log_at(50);
  EXPECT_EQ(target->no_b2b, 1);
  EXPECT_EQ(op->w, 1);
  EXPECT_EQ(out->POWER_REG_BYPASS[1][1].count, 1);
}

TEST_F(LogSources, AClassOneReadOutsideItsWindowClearsTheMarkUnlessAShortBranch) {
  src->written = 40;
  target->no_b2b = 1;
  op->bcp8 = 2;
  // The value is 10 cycles old, outside the window, yet bcp8 of 2 keeps the mark. The second call
  // therefore still starts from a set mark and shows the clearing.
  log_at(50);
  EXPECT_EQ(target->no_b2b, 1);
  op->bcp8 = 0;
  log_at(51);
  EXPECT_EQ(target->no_b2b, 0);
  EXPECT_EQ(op->w, 0);
}

TEST_F(LogSources, AnXerWriterAlwaysLeavesItsTargetsMarked) {
  src->written = 40;
  Rename_entry_tag* xer = &map->xer_rename[2];
  xer->raw_reg = 4;
  link_target(op, 1, xer);
  // At an age of 10 the source alone would clear the mark; the linked XER target makes the call
  // set it on both targets instead.
  log_at(50);
  EXPECT_EQ(target->no_b2b, 1);
  EXPECT_EQ(xer->no_b2b, 1);
}

TEST_F(LogSources, ASourceTakenByAnotherWriterIsNotCounted) {
  // The value is one cycle old, so the differing writer, 60 against the linked 50, is what keeps
  // it out of the count.
  src->written = 49;
  src->wid = 60;
  target->no_b2b = 0;
  log_at(50);
  EXPECT_EQ(target->no_b2b, 0);
  EXPECT_EQ(out->POWER_REG_BYPASS[1][1].count, 0);
}

TEST_F(LogSources, TheLongLatencyClassHasNoBypassRow) {
  src->written_from_unit = 27;
  map->reg_ready[27][1].delay = 1;
  map->reg_ready_bypass[27][1].delay = 2;
  src->written = 49;
  log_at(50);
  // The check is on the operation's own field, as this producer class has no bypass counter to
  // read.
  EXPECT_EQ(op->w, 1);
}

}  // namespace
}  // namespace operands_test
