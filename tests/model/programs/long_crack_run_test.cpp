// Cracked instructions longer than a dispatch group: the sort-and-search
// trace opens with a condition-register move that decode cracks into four
// operations, one more than a thread's dispatch group has non-branch slots on
// two and eight threads. Whatever four_way_cracked_milli says (0, the
// default, keeps long cracks cracked), every program runs two real programs
// to the instruction limit: the crack that cannot fit the group it opens
// decodes as microcoded. With 0 the two- and eight-thread programs stopped at
// its fourth operation, which took slot 0's unified-mapper rail again.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  int threads;
  const char* shipped;  // four_way_cracked_milli in the program's file
  const char* value;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " four_way_cracked_milli " << c.value; }

class LongCrack : public testing::TestWithParam<Case> {};

TEST_P(LongCrack, EveryThreadRunsToTheLimit) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  const std::string setting = "set_num four_way_cracked_milli ";
  fixture::write_parms_replacing(dir, "crack.parms", {{setting + c.shipped, setting + c.value}},
                                 "model" + std::to_string(c.threads) + ".parms");
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program),
                         {fixture::program_mix(c.threads, {"sort-search.zt", "strings.zt"}), "crack.parms",
                          {"3000", "test"}},
                         dir);
  fixture::expect_clean_end(r, {"s_index not available", "FATAL INTERNAL ERROR", "RUNTIME_CODE_ERROR", "is HUNG"},
                            " trace ended on max inst 3000 at time ");
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LongCrack,
    testing::Values(Case{"corvane.scroll.java", 1, "0", "0"}, Case{"corvane.scroll.java", 1, "0", "1"},
                    Case{"corvane.scroll.java", 1, "0", "2"}, Case{"corvane.smt", 2, "1", "0"},
                    Case{"corvane.smt", 2, "1", "1"}, Case{"corvane.smt", 2, "1", "2"},
                    Case{"corvane.smt4", 4, "0", "0"}, Case{"corvane.smt4", 4, "0", "1"},
                    Case{"corvane.smt4", 4, "0", "2"}, Case{"corvane.smt8", 8, "1", "0"},
                    Case{"corvane.smt8", 8, "1", "1"}, Case{"corvane.smt8", 8, "1", "2"}),
    [](const testing::TestParamInfo<Case>& info) {
      return "threads_" + std::to_string(info.param.threads) + "_value_" + info.param.value;
    });

}  // namespace
