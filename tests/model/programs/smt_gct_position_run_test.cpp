// The completion-table positions of the two- and eight-thread programs. A
// thread's oldest entry holds position 1 and each entry takes the next one as
// its first group's completion agent starts. That agent starts later in the
// dispatch cycle than the dispatch itself, so the thread's next group, merged
// into the entry in the same cycle, has raised the entry's group count by
// then; when the count alone told the first group, the entry took no position
// and the run stopped with status 1 on "gct_pos != 1" or "gct_pos negative",
// during the run or in the drain after its report (the row's note says where
// it stopped). The limits just below the first stops of two rows ran through
// before as well.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* name;
  const char* program;
  int threads;
  const char* parms;
  const char* limit;
  // Repeated over the threads in turn: "model/x.zt" a hand-made trace of
  // testdata, else a real program's trace made by the build.
  std::vector<const char*> traces;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string trace_file(const std::string& name) {
  return name.starts_with("model/") ? fixture::testdata(name) : fixture::program_trace(name);
}

class GctPositions : public testing::TestWithParam<Case> {};

TEST_P(GctPositions, RunEndsWithItsReportAndStatusZero) {
  const Case& c = GetParam();
  std::vector<std::string> traces;
  for (int t = 0; t < c.threads; ++t) traces.push_back(trace_file(c.traces[t % c.traces.size()]));
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, c.parms, {c.limit, "bench"}});
  fixture::expect_clean_end(r, {"gct_pos"});
}

INSTANTIATE_TEST_SUITE_P(
    Programs, GctPositions,
    testing::Values(
        // Stopped in the drain, at cycle 59 of a run that ended at its first completion.
        Case{"two_fp_vector_drain", "corvane.smt", 2, "model2.ideal.parms", "1",
             {"model/fp_chain.zt", "model/vector_mix.zt"}},
        Case{"two_scroll_fp_vector_drain", "corvane.scroll.java.smt", 2, "model2.ideal.parms", "1",
             {"model/fp_chain.zt", "model/vector_mix.zt"}},
        Case{"two_store_forward_drain", "corvane.smt", 2, "model2.ideal.parms", "1201",
             {"model/store_forward.zt", "model/loads_stores.zt"}},
        // Stopped in the run ("gct_pos negative"); 150 ran through.
        Case{"two_spr_mtmsr_run", "corvane.smt", 2, "model2.ideal.parms", "191",
             {"model/spr_loop.zt", "model/mtmsr_loop.zt"}},
        Case{"two_spr_mtmsr_below", "corvane.smt", 2, "model2.ideal.parms", "150",
             {"model/spr_loop.zt", "model/mtmsr_loop.zt"}},
        // Finite set-up, stopped in the run at cycle 15576; 565 ran through.
        Case{"two_memory_stride_run", "corvane.smt", 2, "model2.parms", "570",
             {"model/memory_stride.zt", "model/memory_stride.zt"}},
        Case{"two_memory_stride_below", "corvane.smt", 2, "model2.parms", "565",
             {"model/memory_stride.zt", "model/memory_stride.zt"}},
        // A real program beside a short stream: stopped in the run.
        Case{"two_sort_search_stream_run", "corvane.smt", 2, "model2.parms", "10300",
             {"sort-search.zt", "model/stream_l15.zt"}},
        // Eight threads, stopped in the drain.
        Case{"eight_fp_int_drain", "corvane.smt8", 8, "model8.parms", "50000",
             {"model/fp_chain.zt", "model/int_fadd.zt"}},
        Case{"eight_mtcrf_drain", "corvane.smt8", 8, "model8.ideal.parms", "2107", {"model/mispredicted_mtcrf.zt"}},
        Case{"eight_programs_drain", "corvane.smt8", 8, "model8.parms", "42000",
             {"sort-search.zt", "strings.zt", "matrix-fp.zt", "lz.zt", "interp.zt", "sort-search.zt", "strings.zt",
              "model/memory_stride.zt"}},
        // Eight threads, stopped in the run (the second "gct_pos negative").
        Case{"eight_int_vector_run", "corvane.smt8", 8, "model8.ideal.parms", "50000",
             {"model/int_branch.zt", "model/vector_mix.zt"}},
        Case{"eight_spr_mtmsr_run", "corvane.smt8", 8, "model8.ideal.parms", "50000",
             {"model/spr_loop.zt", "model/mtmsr_loop.zt"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
