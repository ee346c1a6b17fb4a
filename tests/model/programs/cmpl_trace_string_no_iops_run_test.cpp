// The completion trace over string loads whose expansion makes no operation:
// the first load would take the base register (lswi and lsdi with RT = RA,
// lswx and lsdx with RT = RB and RA 0). The trace adapter hands such an
// instruction out whole; it came out numbered 0 of 0, which opened no
// instruction (expand_seq 1 does) yet closed one (expand_seq = expand_max).
// After a microcoded instruction it became that instruction's last operation
// again, and the completion trace wrote the instruction's record twice: "id 2
// found id 0 in it spot" stopped the run on every thread count. After a plain
// instruction no operation of it ran, and the report counted neither it nor
// its operation. Handed out as the one operation of its instruction it is an
// instruction of its own, with its own record.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

struct Case {
  const char* program;
  int threads;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program; }

class StringLoadWithoutIops : public testing::TestWithParam<Case> {};

TEST_P(StringLoadWithoutIops, EveryInstructionIsTracedOnceInOrder) {
  const Case& c = GetParam();
  const std::string trace = CORVANE_MODEL_TRACES "/string_load_no_iops.zt";
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "traced.parms", programs::kTraceEveryInstruction,
                            "model" + std::to_string(c.threads) + ".parms");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program), {std::vector<std::string>(c.threads, trace), "traced.parms", {"999999", "test"}},
      dir);
  fixture::expect_clean_end(r, {"CMPL_BUFFER not free", "in it spot"});

  const std::vector<std::size_t> traced = programs::traced_in_order(dir.path("cmpl_trace.bz2"), c.threads);
  // The run ends with the first thread at its trace's end: that thread has a
  // record for each of the trace's instructions.
  EXPECT_EQ(*std::max_element(traced.begin(), traced.end()), programs::trace_words(trace, 1000).size());
}

INSTANTIATE_TEST_SUITE_P(Programs, StringLoadWithoutIops,
                         testing::Values(Case{"corvane.scroll.java", 1}, Case{"corvane.smt", 2},
                                         Case{"corvane.smt4", 4}, Case{"corvane.smt8", 8}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return "threads_" + std::to_string(info.param.threads);
                         });

}  // namespace
