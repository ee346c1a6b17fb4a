// The empty-completion-table agent's charges to the CPI stack rows and the
// fetch progress answer to completion.
#include <unistd.h>

#include "kernel/method.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;
using model::kDecodeBufs;

// Completion asking the front end of thread 0 about its progress, once a
// cycle.
std::int64_t answer = -1;
// Stands in for the real completion agent: it never returns, and in each cycle it overwrites the
// global answer with the latest reply, which the last progress test reads after running one cycle.
kernel::Task<> completion(kernel::Ctx c) {
  auto* map = c.self<model::mapper>();
  for (;;) {
    answer = co_await model::call(m::ifetch_unit::check_ifu_progress_bb, map->traces[0].ifu);
    co_await kernel::wait_for(1);
  }
}
// Initialised before main, so the replacement is in place before any test starts an agent.
const bool replaced = model::replace_method_for_test<&completion>(m::mapper::completion_bb);

class CpiStack : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    ifu = instance<model::ifetch_unit>("IFU");
    st = instance<model::stat_>("OUT");
    map = instance<model::mapper>("MAP");
    ifu->decode_count = kDecodeBufs + 1;  // the decoder reads buffer 1 next
  }
  // An empty period of thread 0 from the next cycle on, after a branch
  // misprediction or not.
  void start_period(std::int64_t mispredicted) {
    // The flag can be set after the start because the agent first runs in the next simulated
    // cycle.
    start<model::inst>(m::ifetch_unit::empty_gct_cpi_stack_inst, ifu)->u = mispredicted;
  }
  std::int64_t row(int k) const { return st->PMU_CPI[0][k].count; }
  model::Flush_tag& flush() { return map->flush[0]; }
  // The cycle up to which thread 0 is already charged; a charge covers the cycles from here to the
  // current one.
  std::int64_t& charged_to() { return map->complete[0].last_pmu_t; }

  model::ifetch_unit* ifu = nullptr;
  model::stat_* st = nullptr;
  model::mapper* map = nullptr;
};

TEST_F(CpiStack, APeriodEndingInItsFirstCycleChargesTheCyclesSinceTheLastChargePoint) {
  // States 7 and 8 charge row 2 and the others here row 4; a misprediction adds five, so {1, 8}
  // lands in 2 + 5 = 7.
  const struct {
    std::int64_t mispredicted, fetch_state;
    int row;
  } cases[] = {{0, 0, 4}, {1, 0, 9}, {0, 7, 2}, {1, 8, 7}, {0, 12, 4}};
  run_until(9);
  std::int64_t cycle = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mispredicted << " " << c.fetch_state);
    charged_to() = cycle - 6;
    // The table is in use before the period begins, so the agent ends it in its first cycle and
    // charges 10 - 4 = 6 in the first case.
    flush().gct_used = 1;
    ifu->fetch_state = c.fetch_state;
    start_period(c.mispredicted);
    run_until(cycle);
    EXPECT_EQ(row(c.row), 6);
    EXPECT_EQ(flush().count_empty, 0);
    EXPECT_EQ(charged_to(), cycle);
    // Row 4 is charged by two cases; without the reset the last one would read 12.
    st->PMU_CPI[0][c.row].count = 0;
    cycle += 1;
  }
}

TEST_F(CpiStack, TheFirstPeriodOfTheRunIsAnInstructionMissSplitAtTheBufferWrite) {
  ifu->start_cosk_pmu_cpi_stack = 1;
  start_period(1);  // the start flag counts it as a plain miss
  run_until(4);
  EXPECT_EQ(flush().count_empty, 1);
  EXPECT_EQ(ifu->start_empty_pmu_t, 0);
  EXPECT_EQ(ifu->start_cosk_pmu_cpi_stack, 0);
  // The missed group is written into the buffer from beyond the L3.
  ifu->decode_buf[1].valid_time = 5;
  ifu->decode_buf[1].i_data_src = 4;
  run_until(5);
  // Cycles 0 to 5 go to row 1 and, after the buffer write, 5 to 9 to row 3.
  EXPECT_EQ(row(1), 5);
  run_until(8);
  flush().gct_used = 2;
  run_until(9);
  EXPECT_EQ(row(3), 4);
  EXPECT_EQ(flush().count_empty, 0);
  for (int k : {0, 2, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(row(k), 0) << k;
}

TEST_F(CpiStack, AWaitThatEndsBeforeTheGroupIsWrittenGoesToTheDispatchRow) {
  ifu->fetch_state = 8;
  start_period(0);
  run_until(3);
  ifu->decode_buf[1].valid_time = 3;  // written, but fetch still waits
  run_until(6);
  flush().gct_used = 1;
  run_until(7);
  // The write in cycle 3 splits nothing while the state stays 8: all 7 cycles land in one row.
  EXPECT_EQ(row(2), 7);
  EXPECT_EQ(row(0), 0);
}

TEST_F(CpiStack, ASecondStartWhileThePeriodLivesEndsAtOnce) {
  flush().count_empty = 1;
  // A running period would end and charge on seeing this, so rows left at 0 show that the second
  // agent did neither.
  flush().gct_used = 1;
  charged_to() = 0;
  start_period(0);
  run_until(5);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(row(k), 0) << k;
  EXPECT_EQ(flush().count_empty, 1);
  for (Agent* a = kernel::schedule_list(0).head; a != &kernel::list_end; a = a->next)
    EXPECT_NE(a->top->method, model::method_fn(m::ifetch_unit::empty_gct_cpi_stack_inst));
}

TEST_F(CpiStack, TheProgressAnswerTellsWhyTheNextInstructionIsNotStaged) {
  ifu->stager_count = kDecodeBufs + 3;
  model::fetch::Group& next = ifu->decode_buf[3];
  next.fetch_addr = 0x2014;  // first slot 5
  next.inst[5].arch_id = 41;
  // Completion at 40 waits for instruction 41, which the buffer holds, so the fetch state picks 0,
  // 1 or 2; any other last completed id here gives 3.
  const struct {
    std::int64_t last_completed, fetch_state, answer;
  } cases[] = {{40, 8, 0}, {40, 7, 1}, {40, 12, 2}, {40, 0, 2}, {39, 8, 3}, {41, 7, 3}};
  auto* r = start<model::bb>(m::mapper::completion_bb, map);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.last_completed << " " << c.fetch_state);
    ifu->fetch_state = c.fetch_state;
    r->arch_id = c.last_completed;
    // No case expects -1, so an answer left from the previous case cannot pass.
    answer = -1;
    run_cycles(1);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(r->x, 3);
    EXPECT_EQ(r->y, 5);
    EXPECT_EQ(r->id, 41);
    EXPECT_EQ(r->u, c.fetch_state);
  }
}

using CpiStackDeathTest = CpiStack;

TEST_F(CpiStackDeathTest, AnEmptyFlagOutsideZeroAndOneIsARuntimeError) {
  flush().count_empty = 2;
  start_period(0);
  // EXPECT_EXIT matches standard error only, so the child process redirects its standard output
  // there first.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        run_until(1);
      },
      ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 127620");
}

}  // namespace
