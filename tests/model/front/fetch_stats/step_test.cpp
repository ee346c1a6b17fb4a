// The statistics step's hang watchdog, its completed total, the warm-up
// reset, the interval reports and the two ways the run ends; each case is run
// with the step called by id and through the stage agent's own step, which
// runs it as a function and calls only its report points.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/model/front/fetch_stats/stats_step_fixture.hpp"

namespace fetch_test {
namespace {

using ::testing::ExitedWithCode;

class Step : public StatsStep, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    StatsStep::SetUp();
    // The instruction mix printed at a reset loads the decode tables from the
    // working directory.
    std::filesystem::current_path(CORVANE_DATA_DIR);
    st->dump_max = 1000;
    st->dump_interval2 = 100;
    st->dump_count = 100;
    st->zero_count = 0;
    st->count_threadx = 0;
    st->full_stats_mode = 0;
    st->end_of_trace_option2 = 0;
    st->sscroll_pipe = 0;
    // Every thread completed recently.
    for (auto& h : map->hang_detect) h.last_cmpl_time = kStart;
  }
  void TearDown() override {
    std::filesystem::current_path(here);
    StatsStep::TearDown();
  }
  void start_step() { StatsStep::start_step(GetParam()); }
  void complete(std::int64_t thread0, std::int64_t thread1 = 0) {
    st->print_trace[0].number = thread0;
    st->print_trace[1].number = thread1;
  }
  bool started_any(const char* name) const { return std::count(started.begin(), started.end(), name) != 0; }
  // True while the harness agent (thread 0's stage agent's place) lives.
  const std::filesystem::path here = std::filesystem::current_path();
  bool stage_agent_lives() const {
    for (Agent* a = kernel::schedule_list(0).head; a != &kernel::list_end; a = a->next)
      if (a->top && a->top->method == model::method_fn(m::ifetch_unit::stage_ctrl)) return true;
    return false;
  }
};

TEST_P(Step, TheTotalOfTheThreadsIsRecomputedAndTheDelayRingsSampledEveryCycle) {
  complete(30, 4);
  map->fpscr_used = 4;
  st->print_trace[7].number = 2;
  st->print_count = 999;
  start_step();
  run_until(kStart);
  EXPECT_EQ(st->print_count, 36);
  EXPECT_EQ(instance<model::core>("CORE")->arch_inst_count, 36);
  EXPECT_EQ(map->delay_fpscr_used[kStart % 32].used, 4);  // the delay rings' sample of the cycle
}

TEST_P(Step, ReportPointsFollowTheIntervalAndTheMode) {
  start_step();
  complete(99);
  EXPECT_EQ(reports(output_until(kStart)), 0);
  complete(100);
  std::string out = output_until(kStart + 1);
  EXPECT_EQ(reports(out), 1);
  EXPECT_EQ(long_reports(out), 0);
  EXPECT_EQ(st->dump_count, 200);
  EXPECT_EQ(out.find("ZERO STATS"), std::string::npos);  // zero_count 0: no reset
  st->full_stats_mode = 1;
  complete(250);
  out = output_until(kStart + 2);
  EXPECT_EQ(reports(out), 1);
  EXPECT_EQ(long_reports(out), 1);
  EXPECT_EQ(st->dump_count, 300);
  for (std::int64_t mode : {2, 3, 4}) {
    SCOPED_TRACE(mode);
    st->full_stats_mode = mode;
    complete(st->dump_count);
    EXPECT_EQ(reports(output_until(static_cast<std::int64_t>(now()))), 0);
  }
  EXPECT_EQ(st->dump_count, 600);
}

TEST_P(Step, TheWarmUpResetComesOnceAtItsCount) {
  st->zero_count = 50;
  st->dump_count = 40;
  start_step();
  complete(49);
  std::string out = output_until(kStart);
  EXPECT_EQ(reports(out), 1);  // the interval report at 40
  EXPECT_EQ(st->zero_count, 50);
  complete(55);
  out = output_until(kStart + 1);
  EXPECT_EQ(reports(out), 1);  // the mode report before the reset
  EXPECT_NE(out.find("ZERO STATS at 11.000000"), std::string::npos);
  EXPECT_EQ(st->zero_count, 0);
  EXPECT_EQ(st->dump_count, 155);
  EXPECT_EQ(ifu->cumulative_time, kStart + 1);
  EXPECT_EQ(ifu->interval_time, 0);
  const auto clear = std::find(started.begin(), started.end(), "clear L2 prefetches");
  ASSERT_NE(clear, started.end());
  EXPECT_NE(std::find(clear, started.end(), "L2 statistics reset"), started.end());
  started.clear();
  output_until(kStart + 5);
  EXPECT_FALSE(started_any("clear L2 prefetches"));
}

TEST_P(Step, ByCountThreeNoResetComesByFourResetAndEndComeByCycles) {
  st->count_threadx = 3;
  st->zero_count = 20;
  st->dump_max = 5000;
  start_step();
  complete(500, 500);
  output_until(kStart + 2);
  EXPECT_EQ(st->zero_count, 20);
  EXPECT_EQ(st->print_count, 1000);

  st->count_threadx = 4;
  st->zero_count = kStart + 4;
  st->dump_max = kStart + 6;
  complete(0);
  output_until(kStart + 3);
  EXPECT_EQ(st->zero_count, kStart + 4);
  output_until(kStart + 4);
  EXPECT_EQ(st->zero_count, 0);
  EXPECT_EQ(st->dump_count, 0 + 100);  // the report count is still the instructions
  EXPECT_EXIT(
      {
        dup2(2, 1);
        run_until(kStart + 6);
      },
      ExitedWithCode(0), "");
}

TEST_P(Step, ThePlainEndWritesTheFinalReportOnceAndEndsTheStageAgent) {
  auto* nest = instance<model::gps>("NEWG");
  nest->L2_dir[5][3] = {.valid = 1, .line_state = 11};
  nest->L2_dir[9][0] = {.valid = 1, .line_state = 11};
  nest->L2_dir[9][1] = {.valid = 0, .line_state = 11};
  st->full_stats_mode = 3;
  st->dump_count = 1000;
  start_step();
  complete(999);
  EXPECT_EQ(reports(output_until(kStart)), 0);
  EXPECT_TRUE(stage_agent_lives());
  complete(1000);  // the end and a report point in the same call
  const std::string out = output_until(kStart + 3);
  EXPECT_EQ(reports(out), 1);
  EXPECT_EQ(long_reports(out), 0);  // mode 3: the final report is mode 0
  EXPECT_TRUE(driver::final_report_written);
  EXPECT_EQ(st->last_print_out, 1);
  EXPECT_EQ(nest->final_print, kStart + 1);
  EXPECT_EQ(st->FDCP[149].count, 2);
  EXPECT_TRUE(started_any("remaining streams"));
  EXPECT_FALSE(stage_agent_lives());
}

TEST_P(Step, TheEndOfTraceBranchRepeatsItsLastStepsEveryCycle) {
  st->end_of_trace_option2 = 1;
  st->full_stats_mode = 1;
  start_step();
  complete(1000);
  std::string out = output_until(kStart + 3);
  EXPECT_EQ(reports(out), 1);
  EXPECT_EQ(long_reports(out), 1);
  EXPECT_EQ(ifu->stage_state, 0);  // end_of_trace_option keeps staging
  EXPECT_TRUE(stage_agent_lives());
  EXPECT_FALSE(started_any("remaining streams"));
  // The viewer's end-of-trace branch stops staging.
  st->end_of_trace_option2 = 0;
  st->sscroll_pipe = 1;
  out = output_until(kStart + 4);
  EXPECT_EQ(reports(out), 0);
  EXPECT_EQ(ifu->stage_state, 1);
}

INSTANTIATE_TEST_SUITE_P(ByIdAndAsTheStageAgentsStep, Step, ::testing::Bool());

using StepDeathTest = Step;

TEST_P(StepDeathTest, ByCountThreeTheProcessEndsRightAfterTheFinalReport) {
  st->count_threadx = 3;
  start_step();
  complete(600, 400);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        run_until(kStart);
        std::fprintf(stderr, "the run went on\n");
        std::exit(5);
      },
      ExitedWithCode(0), "");
}

TEST_P(StepDeathTest, AThreadWithoutCompletionForAMillionCyclesStopsTheRun) {
  // The watchdog compares unsigned: a last completion of kStart - 1000000 is
  // exactly a million cycles back in cycle kStart, and one more in kStart + 1.
  map->hang_detect[0] = {.last_cmpl_time = kStart - 1000000, .last_cmpl_id = 77};
  start_step();
  std::string out = output_until(kStart);
  EXPECT_EQ(out.find("HUNG"), std::string::npos);
  EXPECT_EXIT(run_until_stop(kStart + 1), ExitedWithCode(1),
              "THREAD 0 is HUNG: last cmpl id 77 last cmpl time -999990 current time 11.000000, thanks for playing "
              "....\n");
}

TEST_P(StepDeathTest, TwoHungThreadsGiveOneHangLineAndEveryThreadsStateOnBothStreams) {
  if (CORVANE_THREADS == 1) GTEST_SKIP() << "one thread";
  map->hang_detect[0] = {.last_cmpl_time = kStart - 1000001, .last_cmpl_id = 5};
  map->hang_detect[1] = {.last_cmpl_time = kStart - 1000001, .last_cmpl_id = 6};
  start_step();
  const std::string hang =
      "THREAD 0 is HUNG: last cmpl id 5 last cmpl time -999991 current time 10.000000, thanks for playing ....\n";
  // No agent carries an operation of the thread: the oldest is still in fetch.
  const std::string oldest = "OLDEST of THREAD 0: no operation after id 5 has an agent: they are all still in fetch\n";
  const std::string state0 = "STATE of THREAD 0: last cmpl id 5 last cmpl time -999991 current time 10.000000\n";
  const std::string state1 = "STATE of THREAD 1: last cmpl id 6 last cmpl time -999991 current time 10.000000\n";
  // Standard output unbuffered into standard error: each line twice in a row.
  EXPECT_EXIT(
      {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        dup2(2, 1);
        run_until(kStart);
      },
      ExitedWithCode(1),
      hang + hang + oldest + oldest + state0 + state0 + state1 + state1 +
          "(.|\n)*dump: branch queues\ndump: SRQs\ndump: LSQ\ndump: store merge\ndump: nest requests\n"
          "dump: nest queues\ndump: core\n");
}

TEST_P(StepDeathTest, CountsAndModesOutsideTheirRangesAreRuntimeErrors) {
  const struct {
    std::int64_t count_thread, mode, zero_count, completed;
    const char* line;
  } cases[] = {{5, 0, 0, 0, "127812"}, {-1, 0, 10, 0, "127811"}, {0, 5, 0, 100, "127810"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EXIT(
        {
          st->count_threadx = c.count_thread;
          st->full_stats_mode = c.mode;
          st->zero_count = c.zero_count;
          complete(c.completed);
          start_step();
          run_until_stop(kStart);
        },
        ExitedWithCode(1), std::string("RUNTIME_CODE_ERROR\\) code 15 at line ") + c.line);
  }
}

INSTANTIATE_TEST_SUITE_P(ByIdAndAsTheStageAgentsStep, StepDeathTest, ::testing::Bool());

}  // namespace
}  // namespace fetch_test
