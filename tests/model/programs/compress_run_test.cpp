// Compares folded into the branches that read them (`compress_inst` 1): the
// branch writes the compare's CR field from a branch slot, which has no CR
// rail, and takes a free entry of the pool instead of stopping the run. Real
// programs run to the limit on every thread count, and the fold shows in the
// report: fewer operations complete per architected instruction than without.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

struct Case {
  const char* program;
  int threads;
  std::vector<std::string> mix;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program; }

// Operations completed per architected instruction, over every thread, on the
// last progress line of the report.
double ops_per_instruction(const std::string& report) {
  const std::size_t at = report.rfind(" trace 0 lpar ");
  if (at == std::string::npos) return 0;
  const std::string line = report.substr(at, report.find('\n', at) - at);
  long long arch = 0, ops = 0;
  for (std::size_t p = line.find("completed arch "); p != std::string::npos; p = line.find("completed arch ", p + 1)) {
    long long a = 0, i = 0;
    if (std::sscanf(line.c_str() + p, "completed arch %lld int %lld", &a, &i) != 2) return 0;
    arch += a;
    ops += i;
  }
  return arch == 0 ? 0 : static_cast<double>(ops) / static_cast<double>(arch);
}

class CompressRun : public testing::TestWithParam<Case> {};

TEST_P(CompressRun, FoldedComparesRunToTheLimit) {
  const Case& c = GetParam();
  const std::vector<std::string> traces = fixture::program_mix(c.threads, c.mix);
  const std::string shipped = "model" + std::to_string(c.threads) + ".parms";
  const fixture::ModelDirectory dir;
  fixture::write_parms_replacing(dir, "compress.parms", {{"set_num compress_inst 0\n", "set_num compress_inst 1\n"}},
                                 shipped);
  fixture::RunControl control;
  control.timeout_seconds = 200;
  const fixture::ModelRun folded =
      fixture::run_model(fixture::program(c.program), {traces, "compress.parms", {"8000", "test"}}, dir, control);
  fixture::expect_clean_end(folded, {"lies outside its table", "s_index not available", "HUNG", "FATAL"},
                            " trace ended on max inst 8000 at time ");
  fixture::expect_threads_complete(folded.out, c.threads);

  const fixture::ModelRun plain =
      fixture::run_model(fixture::program(c.program), {traces, shipped, {"8000", "test"}}, dir, control);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const double with_fold = ops_per_instruction(folded.out);
  EXPECT_GT(with_fold, 0.5);
  EXPECT_LT(with_fold, ops_per_instruction(plain.out)) << "no compare was folded";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CompressRun,
    testing::Values(Case{"corvane.scroll.java", 1, {"sort-search-10k.zt"}},
                    Case{"corvane.smt", 2, {"sort-search-10k.zt", "interp-10k.zt"}},
                    Case{"corvane.smt4", 4, {"sort-search-10k.zt", "interp-10k.zt", "lz-10k.zt"}},
                    Case{"corvane.smt8", 8, {"interp-10k.zt"}}),
    [](const testing::TestParamInfo<Case>& info) { return "threads_" + std::to_string(info.param.threads); });

}  // namespace
