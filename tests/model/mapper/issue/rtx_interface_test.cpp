// The RTX signal interface: what a fixed-point issue, a load or store issue, a
// load's write-back and a flush raise in the core record, the guard against a
// second issue in one cycle, and the agent that clears everything each cycle.
#include <gmock/gmock.h>

#include <cstdint>

#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

class Rtx : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    core = instance<model::core>("CORE");
    // These cycles put an entry's default written of 0 far more than three cycles back, outside
    // the windows the tests below probe.
    run_cycles(20);
  }
  // A rename entry of class `pool` with tag `number`, written by a producer
  // of `unit` in cycle `written`.
  model::Rename_entry_tag* entry(int index, std::int64_t pool, std::int64_t number, std::int64_t unit = 3,
                                 std::int64_t written = 0) {
    // The tests use pool 2 for general registers and pool 4 for XER, and the pool decides which
    // signal a tag goes to. index only picks the record; number is what the signals show.
    model::Rename_entry_tag* e = gpr(index);
    e->raw_reg = pool;
    e->number = number;
    e->written_from_unit = unit;
    e->written = written;
    e->fxu_type = 1;
    return e;
  }
  model::inst* fx_op(std::int64_t side = 0) {
    model::inst* op = new_op();
    op->myside = side;
    return op;
  }
  // Runs the logging method in the next cycle and hands back its answer. It does not clear the
  // signals, so a test that issues again on the same side must reset core->fxu first.
  std::int64_t issue(model::inst* op) { return call_at(last_cycle() + 1, m::mapper::log_rtx_fxu_issued_inst, op); }
  model::core* core = nullptr;
};

TEST_F(Rtx, AnXerSourceZeroAndAGprSourceOneRaiseTheirOwnSignals) {
  model::inst* op = fx_op(1);
  op->groop_slot = 6;
  op->cmpl_index = 21;
  op->access = 1;
  // Source 0 is of pool 4, so its tag 41 goes to the s2 signal and the s0 read stays down, while
  // source 1 keeps its own position. The targets split likewise: 43 to the GPR write-back and 44
  // to the XER one.
  link_source(op, 0, entry(1, 4, 41), 50);
  link_source(op, 1, entry(2, 2, 42), 50);
  link_target(op, 0, entry(3, 2, 43));
  link_target(op, 1, entry(4, 4, 44));
  EXPECT_EQ(issue(op), 1);
  const model::Fxu_tag& r = core->fxu[1];
  EXPECT_EQ(r.sx_fxX_issue_v, 1);
  EXPECT_EQ(r.sx_fxX_itag, 2 * 16 + 5);
  EXPECT_EQ(r.sx_fxX_stag, 1);
  EXPECT_EQ(r.sx_fxX_s2_xer_v, 1);
  EXPECT_EQ(r.sx_gpr0_fx_s2_rtag, 41);
  EXPECT_EQ(r.sx_gpr_fxX_s0_read_v, 0);
  EXPECT_EQ(r.sx_gpr_fxX_s1_read_v, 1);
  EXPECT_EQ(r.sx_gpr_fxX_s1_rtag, 42);
  EXPECT_EQ(r.sx_gpr_fxX_wb_rtag, 43);
  EXPECT_EQ(r.sx_xer_fxX_wb_rtag, 44);
  EXPECT_EQ(core->fxu[0].sx_fxX_issue_v, 0);
}

TEST_F(Rtx, ALoadWrittenSourceSetsItsAgeBitsUpToThreeCyclesBack) {
  struct Row {
    std::int64_t back, bits;
  };
  // Within the window the bit is 1 << (back - 1), so three cycles back gives 4. At four the age
  // bits are 0, yet dl0 is still raised because unit 0 wrote the source.
  for (const Row& row : {Row{1, 1}, Row{2, 2}, Row{3, 4}, Row{4, 0}}) {
    SCOPED_TRACE(row.back);
    core->fxu[0] = {};
    model::inst* op = fx_op();
    const std::int64_t t = last_cycle() + 1;
    link_source(op, 0, entry(1, 2, 7, 0, t - row.back), 50);
    issue(op);
    EXPECT_EQ(core->fxu[0].sx_fxX_s0_dl0, 1);
    EXPECT_EQ(core->fxu[0].sx_fxX_dl, row.bits);
    EXPECT_EQ(op->c, row.bits);
  }
}

TEST_F(Rtx, BackToBackComesOnlyFromABypassingFixedPointProducer) {
  // Each table is filled with one delay, so the outcome does not hang on which entry is looked up.
  // With delay 2 a write three cycles back just passes, as now - 3 + 2 = now - 1, and one four
  // cycles back fails; the bypass table's 3 would have let that one pass.
  for (auto& row : map->reg_ready) for (auto& d : row) d.delay = 2;
  for (auto& row : map->reg_ready_bypass) for (auto& d : row) d.delay = 3;
  struct Row {
    std::int64_t unit, fxu_type, side, written_back;
    bool b2b;
  };
  // written + 2 >= now - 1: written at most 3 cycles back
  const Row rows[] = {{3, 1, 1, 3, true}, {3, 1, 0, 3, true}, {3, 1, 1, 4, false},
                      {16, 1, 1, 1, false}, {3, 0, 1, 1, false}, {3, 7, 1, 1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.unit << " " << row.fxu_type << " " << row.written_back);
    core->fxu[0] = {};
    model::inst* op = fx_op();
    model::Rename_entry_tag* e = entry(1, 2, 7, row.unit, last_cycle() + 1 - row.written_back);
    e->fxu_type = row.fxu_type;
    e->side = row.side;
    link_source(op, 0, e, 50);
    issue(op);
    // The issuing op is on side 0 in each row; the producer's side selects which of the two
    // signals rises.
    EXPECT_EQ(core->fxu[0].sx_fxX_s0_b2b_fx1, row.b2b && row.side == 1);
    EXPECT_EQ(core->fxu[0].sx_fxX_s0_b2b_fx0, row.b2b && row.side == 0);
  }
  core->fxu[0] = {};
  model::inst* op = fx_op();
  model::Rename_entry_tag* e = entry(1, 2, 7, 3, last_cycle());
  e->side = 2;
  link_source(op, 0, e, 50);
  EXPECT_EXIT((stdout_to_stderr(), issue(op)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(Rtx, AStoreReportsTheLastXerSourcesTagAndALoadItsSources) {
  model::inst* st = new_op();
  st->access = 0;
  // Sources 0 and 2 are both of pool 4 and share one tag signal, so the later tag 13 replaces 11.
  link_source(st, 0, entry(1, 4, 11), 50);
  link_source(st, 1, entry(2, 2, 12), 50);
  link_source(st, 2, entry(3, 4, 13), 50);
  EXPECT_EQ(call_at(last_cycle() + 1, m::mapper::log_rtx_lsu_issued_inst, st), 1);
  EXPECT_EQ(core->sx_lsu_store_issue_v, 1);
  EXPECT_EQ(core->sx_gpr1_ls_s2_rtag, 13);
  EXPECT_EQ(core->sx_gpr_ls0_st_s0_read_v, 0);
  EXPECT_EQ(core->sx_gpr_ls0_st_s1_rtag, 12);

  model::inst* ld = new_op();
  ld->access = 1;
  link_source(ld, 0, entry(4, 2, 21), 50);
  link_target(ld, 0, entry(5, 2, 22));
  link_target(ld, 1, entry(6, 4, 23));
  call_at(last_cycle() + 1, m::mapper::log_rtx_lsu_issued_inst, ld);
  call_at(last_cycle() + 1, m::mapper::log_rtx_load_wb_inst, ld);
  EXPECT_EQ(core->sx_lsu_load_issue_v, 1);
  EXPECT_EQ(core->sx_gpr_ls0_s0_rtag, 21);
  EXPECT_EQ(core->sx_gpr_ls0_wb_rtag, 22);
  EXPECT_EQ(core->sx_xer_ls0_wb_rtag, 23);

  model::inst* internal = new_op();
  internal->etype = 1 << 17;
  // The load above left this signal at 1. Lowering it by hand makes the final 0 show that an op
  // with this etype bit raises nothing.
  core->sx_lsu_load_issue_v = 0;
  call_at(last_cycle() + 1, m::mapper::log_rtx_lsu_issued_inst, internal);
  EXPECT_EQ(core->sx_lsu_load_issue_v, 0);
}

TEST_F(Rtx, ASecondIssueBeforeTheClearStopsTheRun) {
  // The first issue leaves its valid signal up because this test does not start the clearing
  // agent. Each death test runs in a child process, so the exit there does not end this one.
  issue(fx_op());
  EXPECT_EXIT(issue(fx_op()), testing::ExitedWithCode(1),
              "ERROR on RTX UNIT interface: sx_fx_issue_v is not 0 at");
  core->sx_lsu_store_issue_v = 1;
  model::inst* st = new_op();
  st->access = 0;
  EXPECT_EXIT(call_at(last_cycle() + 1, m::mapper::log_rtx_lsu_issued_inst, st), testing::ExitedWithCode(1),
              "ERROR on RTX UNIT interface: sx_lsu_store_issue_v is not 0 at");
}

TEST_F(Rtx, AFlushMasksTheYoungerValidGroupsOfTheFirstSixteenEntries) {
  std::int64_t b_mask = -1;
  const auto flush = [&] {
    auto* b = static_cast<model::bb*>(T_attach(static_cast<int>(kernel::type_id::bb), 2950000 + static_cast<int>(now())));
    reach(last_cycle() + 1);
    T_inject(b, map, model::method_fn(m::mapper::log_rtx_flush_bb), 1.0);
    run_cycles(1);
    // The method leaves the mask in the block as well as in the core record. b_mask starts at -1,
    // so a 0 shows that a flush has been through here.
    b_mask = b->u;
  };
  map->flush[1].on = 1;
  map->flush[1].id = 100;
  flush();
  EXPECT_EQ(core->sc_fxu_exe_flush_valid, 1);
  EXPECT_EQ(core->sc_fxu_exe_flush_gmask, 0);
  EXPECT_EQ(b_mask, 0);
  const auto group = [&](int k, std::int64_t t, std::int64_t iid) {
    map->cmpl[k].trace_cmp = t;
    map->cmpl[k].iid = iid;
    map->cmpl[k].valid = 1;
  };
  // Entry k maps to bit 15 - k, so entry 3 gives 1 << 12. Entries 4 and 5 would add bits 11 and 10
  // if age and thread were not checked.
  group(3, 1, 150);
  group(4, 1, 90);   // older than the flush point
  group(5, 0, 150);  // thread 0 has no flush
  group(16, 1, 150);  // no bit of its own
  flush();
  EXPECT_EQ(core->sc_fxu_exe_flush_gmask, 1 << 12);
}

TEST_F(Rtx, TheClearingAgentZeroesEverySignalEachCycle) {
  start_on_op(m::mapper::test_rtx_interface_inst, new_op());
  run_cycles(1);
  // The agent is started once; the second round shows that it goes on clearing in later cycles
  // instead of stopping after its first.
  for (int round = 0; round < 2; ++round) {
    core->fxu[1].sx_fxX_issue_v = 1;
    core->fxu[0].sx_xer_fxX_wb_rtag = 5;
    core->sx_fxq_empty = 1;
    core->sx_gpr_cru_wb_v = 1;
    core->sc_fxu_exe_flush_gmask = 3;
    run_cycles(1);
    EXPECT_EQ(core->fxu[1].sx_fxX_issue_v, 0);
    EXPECT_EQ(core->fxu[0].sx_xer_fxX_wb_rtag, 0);
    EXPECT_EQ(core->sx_fxq_empty, 0);
    EXPECT_EQ(core->sx_gpr_cru_wb_v, 0);
    EXPECT_EQ(core->sc_fxu_exe_flush_gmask, 0);
  }
}

}  // namespace
}  // namespace operands_test
