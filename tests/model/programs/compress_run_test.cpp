// Producers folded into their consumers (`compress_inst` 1 and up). A compare
// folded into its branch (1) leaves the branch writing the compare's CR field
// from a branch slot, past the CR rails, and reading the compare's general
// registers, which with eight threads may wait for a swap back into the
// register cache; a producer folded into an arithmetic op, a compare (2) or a
// memory op (3, 5) leaves one op two targets of the unified mapper's classes,
// which takes one entry for the op. Real programs run to the limit with each
// value on every thread count, and the fold shows in the report: fewer
// operations complete per architected instruction than without.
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
  int value;                        // compress_inst
  const char* parms = "";           // the shipped file of the thread count ("modelN.parms")
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " compress_inst " << c.value; }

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
  const std::string shipped =
      *c.parms != 0 ? std::string(c.parms) : "model" + std::to_string(c.threads) + ".parms";
  const fixture::ModelDirectory dir;
  fixture::write_parms_replacing(
      dir, "compress.parms",
      {{"set_num compress_inst 0\n", "set_num compress_inst " + std::to_string(c.value) + "\n"}}, shipped);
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

// Every value on every build; the eight-thread rows mix the programs whose
// folded branches waited for their swaps. Two rows take the ideal files.
std::vector<Case> cases() {
  const std::vector<std::string> eight = {"sort-search.zt", "strings.zt", "matrix-fp.zt", "lz.zt"};
  std::vector<Case> all;
  for (const int value : {1, 2, 3, 5}) {
    all.push_back({"corvane.scroll.java", 1, {"sort-search-10k.zt"}, value});
    all.push_back({"corvane.smt", 2, {"sort-search-10k.zt", "interp-10k.zt"}, value});
    all.push_back({"corvane.smt4", 4, {"sort-search-10k.zt", "interp-10k.zt", "lz-10k.zt"}, value});
    all.push_back({"corvane.smt8", 8, eight, value});
  }
  all.push_back({"corvane.scroll.java", 1, {"sort-search-10k.zt"}, 2, "model1.ideal.parms"});
  all.push_back({"corvane.smt8", 8, eight, 1, "model8.ideal.parms"});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Programs, CompressRun, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           const Case& c = info.param;
                           return "threads_" + std::to_string(c.threads) + "_value_" + std::to_string(c.value) +
                                  (*c.parms != 0 ? "_ideal" : "");
                         });

}  // namespace
