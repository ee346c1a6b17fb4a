// The completion trace over misaligned indexed vector loads (lvrx, lvlxl
// across a 32-byte line): decode splits each into two pieces and their merge
// in a group of its own, and a second pass whose only operation is a no-op
// that the four-thread build alone spawns. The instruction's record, and the
// freeing of its slot in the trace's ring, has to come from its last operation
// that runs; on one and two threads no operation wrote it, and 600
// instructions on decode found the slot taken and stopped the run.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

struct Program {
  const char* name;
  int threads;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class SplitLoadTrace : public testing::TestWithParam<Program> {};

TEST_P(SplitLoadTrace, EveryInstructionOfEveryThreadIsTracedOnceInOrder) {
  const Program& p = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "traced.parms",
                            "begin_type Stat Stat\n  set_num write_cmpl_trace 1\n  set_num cmpl_all 1\nend_type\n",
                            "model" + std::to_string(p.threads) + ".ideal.parms");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(p.name),
      {std::vector<std::string>(p.threads, CORVANE_MODEL_TRACES "/reservations_page_end.zt"), "traced.parms",
       {"999999", "test"}},
      dir);
  fixture::expect_clean_end(r, {"CMPL_BUFFER not free", "in it spot"});

  std::vector<std::size_t> traced(p.threads, 0);
  for (const programs::CmplRecord& rec : programs::completion_records(dir.path("cmpl_trace.bz2"))) {
    ASSERT_GE(rec.thread, 0);
    ASSERT_LT(rec.thread, p.threads);
    std::size_t& n = traced[rec.thread];
    ASSERT_EQ(rec.arch_id, ++n) << "thread " << rec.thread;
  }
  // The trace's 840 instructions, each split load among them, to its end.
  for (int t = 0; t < p.threads; ++t) EXPECT_GT(traced[t], 613U) << "thread " << t;
}

INSTANTIATE_TEST_SUITE_P(Programs, SplitLoadTrace,
                         testing::Values(Program{"corvane.scroll.java", 1}, Program{"corvane.smt", 2},
                                         Program{"corvane.smt4", 4}),
                         [](const testing::TestParamInfo<Program>& info) {
                           return "threads_" + std::to_string(info.param.threads);
                         });

}  // namespace
