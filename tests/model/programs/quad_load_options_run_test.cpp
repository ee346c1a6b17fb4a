// The quadword-load options (one record for both doublewords, three iops, two
// loads) reshape a quadword load of four iops; the shipped decode map cracks
// the load into its two doublewords, which each option leaves as they are. A
// loop of a quadword load and a call whose callee reads the second
// doubleword's register (the trace the build makes from
// testdata/model/quad_load_call.lst) gives with each option the report it
// gives without: read as four iops, the options dropped the call and its
// target (a hang), opened a three-iop group that never completed (a hang, or
// on two threads a rename entry left at the end), or ran a shorter stream.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* option;  // an L1DCache setting
  const char* program;
  const char* parms;
  int threads;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.option; }

class QuadLoadOptions : public testing::TestWithParam<Case> {};

TEST_P(QuadLoadOptions, LeaveATwoDoublewordLoadAsItIs) {
  const Case& c = GetParam();
  const std::vector<std::string> traces(c.threads, CORVANE_MODEL_TRACES "/quad_load_call.zt");
  const fixture::ModelRun plain = fixture::run_model(fixture::program(c.program), {traces, c.parms, {"20000", "test"}});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "option.parms",
                            std::string("begin_type L1DCache L1Dcache\n  set_num ") + c.option + "\nend_type\n", c.parms);
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "option.parms", {"20000", "test"}}, dir);
  fixture::expect_clean_end(r, {"HUNG", "FATAL INTERNAL ERROR", "still holds"});
  EXPECT_EQ(r.out, plain.out);
}

INSTANTIATE_TEST_SUITE_P(Options, QuadLoadOptions,
                         testing::Values(Case{"super_loads 1", "corvane.scroll.java", "model1.parms", 1},
                                         Case{"lq_to_micro3 1", "corvane.scroll.java", "model1.parms", 1},
                                         Case{"lq_to_lds 1", "corvane.scroll.java", "model1.parms", 1},
                                         Case{"lq_to_split 3", "corvane.scroll.java", "model1.parms", 1},
                                         Case{"super_loads 1", "corvane.smt", "model2.parms", 2},
                                         Case{"lq_to_micro3 1", "corvane.smt", "model2.parms", 2}),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = std::string(info.param.option) + "_" + std::to_string(info.param.threads);
                           name = fixture::param_name(name);
                           return name;
                         });

}  // namespace
