// The one-thread program on the 10,000-instruction cuts of the three
// real-program traces the build makes (testdata/programs) with the shipped
// ideal and finite parameter files: each writes exactly its golden output
// (the hand review of its cycle count, or of the finite report's sections,
// lies beside it), its header counts the cut's instructions, and the report's
// CPI is its cycles over its instructions.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

constexpr long long kCut = 10000;
constexpr long long kGroupSize = 8;  // the group that reaches the limit completes whole

struct Program {
  const char* trace;   // in the build's testdata/programs
  const char* golden;  // testdata/programs/<golden>.golden, .err.golden and .review.md
  const char* parms = "model1.ideal.parms";
};

class ProgramGolden : public testing::TestWithParam<Program> {};

TEST_P(ProgramGolden, TheTenThousandInstructionCutWritesItsGoldenOutput) {
  const Program& p = GetParam();
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r =
      fixture::run_model(fixture::program("corvane.scroll.java"),
                         {{fixture::program_trace(std::string(p.trace) + ".zt")}, p.parms,
                          {std::to_string(kCut), "test"}},
                         dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string golden = fixture::testdata(std::string("programs/") + p.golden);
  EXPECT_EQ(r.out, fixture::slurp(golden + ".golden"));
  EXPECT_EQ(r.err, fixture::slurp(golden + ".err.golden"));
  const programs::Header h = programs::header_of(r.out);
  EXPECT_GE(h.instructions, kCut);
  EXPECT_LT(h.instructions, kCut + kGroupSize);
  EXPECT_GT(h.operations, h.instructions) << "the update forms are cracked";
  EXPECT_EQ(programs::printed_cpi(h.cycles, h.instructions), programs::printed_cpi(h.cpi, 1)) << "CPI = E / N";
}

INSTANTIATE_TEST_SUITE_P(Cuts, ProgramGolden,
                         testing::Values(Program{"sort-search-10k", "sort-search-10k"},
                                         Program{"strings", "strings-10k"}, Program{"matrix-fp", "matrix-fp-10k"},
                                         Program{"sort-search-10k", "sort-search-10k.finite", "model1.parms"},
                                         Program{"strings", "strings-10k.finite", "model1.parms"},
                                         Program{"matrix-fp", "matrix-fp-10k.finite", "model1.parms"}),
                         [](const testing::TestParamInfo<Program>& info) {
                           const std::string name = info.param.golden;
                           const bool finite = name.find(".finite") != std::string::npos;
                           return name.substr(0, name.find('-')) + (finite ? "_finite" : "");
                         });

}  // namespace
