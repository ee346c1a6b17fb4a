// The fixed-point unit busy table: logging divides, the busy test with its
// walk limits and blind window, and the clear when a divide leaves.
#include <span>

#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kFixedPoint = 4LL << 28;

class FxUnitBusy : public IssueTest {
 protected:
  // Logs a divide of side 1 issued to the fixed-point unit, in the next
  // cycle or in `cycle`.
  void start_divide_log(std::int64_t id, std::int64_t ebusy) {
    start_on_op(m::mapper::log_fx_unit_busy_inst, [=](model::inst& op) {
      op.id = id;
      op.myside = 1;
      op.z = 1;
      op.fxu_type = 4;
      op.ebusy = ebusy;
    });
  }
  void log_divide(std::int64_t cycle, std::int64_t id, std::int64_t ebusy) {
    reach(cycle);
    start_divide_log(id, ebusy);
    run_cycles(1);
  }

  // Starts the question whether an operation of side 1 may not go to its
  // fixed-point unit in the next cycle.
  model::inst* question(std::int64_t fxu_type, std::int64_t opcode_ext = 0, std::int64_t etype = 0) {
    return start_question(m::mapper::check_fx_unit_busy_inst, [=](model::inst& op) {
      op.myside = 1;
      op.mode = 1;
      op.fxu_type = fxu_type;
      op.etype = etype;
      if (opcode_ext != 0) {
        op.opcode = 31;
        op.opcode_ext = opcode_ext;
      }
    });
  }

  bool busy(std::int64_t cycle, std::int64_t fxu_type) {
    reach(cycle);
    model::inst* op = question(fxu_type);
    run_cycles(1);
    return answer_to(op);
  }
};

TEST_F(FxUnitBusy, ADivideHoldsBackDividesAndSpecialRegisterReadsWhileItIsBusy) {
  for (std::int64_t c = 100; c <= 121; ++c) {
    reach(c);
    if (c == 100) start_divide_log(7, 20);
    model::inst* divide = question(4);
    model::inst* mfspr = question(0, 339);
    run_cycles(1);
    EXPECT_EQ(answer_to(divide), c <= 119) << c;
    EXPECT_EQ(answer_to(mfspr), kFour ? c <= 119 : c == 100 || (c >= 102 && c <= 118)) << c;
  }
  const model::Fx_unit_busy_tag& e = map->fx_unit_busy[1][1];
  EXPECT_EQ(e.xtime, 100);
  EXPECT_EQ(e.eebusy, 19);
  EXPECT_EQ(map->fx_unit[1][1].free_time, 103);
  EXPECT_EQ(busy(130, 0), false);
}

TEST_F(FxUnitBusy, InTheBlindWindowAFixedPointOpIssuesToBeRejected) {
  log_divide(100, 7, 20);
  // In each cycle a blocked fixed-point op that is not a divide and one that
  // is: busy, or let through with reject_me within 4 cycles of the divide, 5
  // for a divide (four threads: 2).
  struct Case {
    std::int64_t cycle;
    bool other_busy, divide_busy;
  };
  constexpr Case two_threads[] = {{103, false, false}, {105, true, false}, {106, true, true}};
  constexpr Case four_threads[] = {{102, false, false}, {103, true, true}};
  for (const Case& k : kFour ? std::span<const Case>(four_threads) : std::span<const Case>(two_threads)) {
    reach(k.cycle);
    model::inst* ops[2];
    for (int divide = 0; divide < 2; ++divide) ops[divide] = question(divide ? 4 : 0, 339, kFixedPoint);
    run_cycles(1);
    for (int divide = 0; divide < 2; ++divide) {
      const bool busy = divide ? k.divide_busy : k.other_busy;
      EXPECT_EQ(answer_to(ops[divide]), busy) << k.cycle << " divide " << divide;
      EXPECT_EQ(ops[divide]->reject_me, busy ? 0 : 1) << k.cycle << " divide " << divide;
    }
  }
}

TEST_F(FxUnitBusy, TheTestIsOffInReadinessModeAndForOtherModes) {
  log_divide(100, 7, 20);
  map->check_fx_ready_on = 1;
  EXPECT_FALSE(busy(101, 4));
  map->check_fx_ready_on = 0;
  EXPECT_FALSE(ask(m::mapper::check_fx_unit_busy_inst, 102, [](model::inst& op) {
    op.myside = 1;
    op.fxu_type = 4;
  }));
}

TEST_F(FxUnitBusy, TheWalkEndsAtAnEmptyPlaceOrAnEntry80CyclesOld) {
  // Place 3, the newest, issued at 100; place 2 an entry busy until 220.
  map->fx_unit_ptr[1].ptr = 3;
  map->fx_unit_busy[1][3] = {7, 0, 19, 4, 100};
  map->fx_unit_busy[1][2] = {8, 0, 50, 4, 170};
  EXPECT_TRUE(busy(179, 4));
  EXPECT_FALSE(busy(180, 4));
  map->fx_unit_busy[1][3].xtime = 0;
  EXPECT_FALSE(busy(181, 4));
}

TEST_F(FxUnitBusy, DividesGoRoundTheRingAndLeaveItByIdAndThread) {
  for (std::int64_t n = 1; n <= 65; ++n) log_divide(n, n, 2);
  EXPECT_EQ(map->fx_unit_busy[1][0].iid, 64);
  EXPECT_EQ(map->fx_unit_busy[1][1].iid, 65);
  EXPECT_EQ(map->fx_unit_busy[1][2].iid, 2);

  run_on_op(m::mapper::clear_fx_unit_busy_inst, 70, [](model::inst& op) {
    op.id = 3;
    op.myside = 1;
    op.fxu_type = 4;
  });
  EXPECT_EQ(map->fx_unit_busy[1][3].iid, 0);
  EXPECT_EQ(map->fx_unit_busy[1][3].xtime, 3);

  // With reject_me a divide is neither logged nor cleared.
  run_on_op(m::mapper::log_fx_unit_busy_inst, 71, [](model::inst& op) {
    op.id = 99;
    op.myside = 1;
    op.z = 1;
    op.fxu_type = 4;
    op.reject_me = 1;
  });
  EXPECT_EQ(map->fx_unit_ptr[1].ptr, 65);
  run_on_op(m::mapper::clear_fx_unit_busy_inst, 72, [](model::inst& op) {
    op.id = 99;
    op.myside = 1;
    op.fxu_type = 4;
    op.reject_me = 1;
  });
}

TEST_F(FxUnitBusy, ADivideMissingFromItsRingStopsTheRun) {
  log_divide(10, 7, 20);
  EXPECT_EXIT(run_on_op(m::mapper::clear_fx_unit_busy_inst, 20,
                        [](model::inst& op) {
                          op.id = 7;
                          op.trace = 1;
                          op.myside = 1;
                          op.fxu_type = 4;
                        }),
              testing::ExitedWithCode(1),
              "ERROR div could not find self in fx_unit_busy - id 7 trace 1 trace_grup 0 at 20.000000\n");
}

TEST_F(FxUnitBusy, AnIssueToTheLoadStorePipeMarksThatUnit) {
  run_on_op(m::mapper::log_fx_unit_busy_inst, 30, [](model::inst& op) {
    op.myside = 2;
    op.z = 1;
    op.issue_flag = 0x200;
  });
  EXPECT_EQ(map->fx_unit[0][2].free_time, 33);
  EXPECT_EQ(map->fx_unit[1][2].free_time, 0);
}

// A unit number other than 0 or 1 stops the run, whether the log runs as an
// agent of its own or is called by one.
TEST_F(FxUnitBusy, AnIssueToNoUnitIsARuntimeError) {
  for (const bool called : {false, true})
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          const auto to_unit_2 = [](model::inst& op) { op.z = 2; };
          if (called)
            ask(m::mapper::log_fx_unit_busy_inst, 30, to_unit_2);
          else
            run_on_op(m::mapper::log_fx_unit_busy_inst, 30, to_unit_2);
        },
        testing::ExitedWithCode(1), "code 15");
}

}  // namespace
}  // namespace issue_test
