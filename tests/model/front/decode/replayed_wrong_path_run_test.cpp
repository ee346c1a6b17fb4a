// The programs with the wrong path replayed from the trace (send_wg_inst 2)
// on the shipped finite parameter files. Such a wrong-path cracked
// instruction keeps its further operations in the trace ring until the
// expander takes them; group formation counted them in the wrong-path ring,
// whose older records there ended the count early, so a three-operation
// crack at the fifth position joined a group of six and its third operation
// became a seventh member. The rows marked so stopped with status 1 on an
// empty pre-picked queue place, an unavailable register map or two members
// of one group on one rail; the others ran through before as well.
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
  const char* limit;
  std::vector<const char*> traces;  // real programs, repeated over the threads in turn
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr const char* kReplayedWrongPath = "begin_type Stat stat\n  set_num send_wg_inst 2\nend_type\n";

class ReplayedWrongPath : public testing::TestWithParam<Case> {};

TEST_P(ReplayedWrongPath, RunEndsWithItsReportAndStatusZero) {
  const Case& c = GetParam();
  std::vector<std::string> traces;
  for (int t = 0; t < c.threads; ++t) traces.push_back(fixture::program_trace(c.traces[t % c.traces.size()]));
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "replayed.parms", kReplayedWrongPath, "model" + std::to_string(c.threads) + ".parms");
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "replayed.parms", {c.limit, "bench"}}, dir);
  fixture::expect_clean_end(r, {"found empty", "not available", "trace_g"},
                            std::string(" trace ended on max inst ") + c.limit + " at time ");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ReplayedWrongPath,
    testing::Values(
        // Stopped at cycle 16417 on an empty queue place.
        Case{"one_strings", "corvane.scroll.java", 1, "20000", {"strings.zt"}},
        // Stopped at cycle 6703 on an unavailable register map.
        Case{"one_sort_search", "corvane.scroll.java", 1, "5000", {"sort-search.zt"}},
        Case{"one_interp", "corvane.scroll.java", 1, "20000", {"interp.zt"}},
        // Stopped at cycles 7554 (empty place), 7273 and 23400 (one rail).
        Case{"two_sort_search_matrix", "corvane.smt", 2, "20000", {"sort-search.zt", "matrix-fp.zt"}},
        Case{"two_scroll_sort_search_matrix", "corvane.scroll.java.smt", 2, "20000",
             {"sort-search.zt", "matrix-fp.zt"}},
        Case{"two_sort_search", "corvane.smt", 2, "20000", {"sort-search.zt"}},
        Case{"two_lz_strings", "corvane.smt", 2, "20000", {"lz.zt", "strings.zt"}},
        Case{"two_strings_interp", "corvane.smt", 2, "20000", {"strings.zt", "interp.zt"}},
        // The four-thread group rules leave no room for the extra member.
        Case{"four_mix", "corvane.smt4", 4, "20000", {"sort-search.zt", "strings.zt", "matrix-fp.zt", "lz.zt"}},
        // Stopped at cycle 11530 on an empty place; 10000 ran through.
        Case{"eight_mix", "corvane.smt8", 8, "20000",
             {"sort-search.zt", "strings.zt", "matrix-fp.zt", "lz.zt", "interp.zt"}},
        Case{"eight_mix_below", "corvane.smt8", 8, "10000",
             {"sort-search.zt", "strings.zt", "matrix-fp.zt", "lz.zt", "interp.zt"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
