// Dependent chains of floating-point adds, divides (double and single
// precision) and square roots (testdata/model/fp_*_chain.lst) on every thread
// of each program with its ideal parameter file. Each operation reads the
// result of the one before, so a thread's chain runs at one operation per
// operand-ready delay of the producer class its latency class gives it: the
// add's class, or the divide's and the square root's long classes. With one
// and two threads the pipes keep up and a thread's CPI is within a cycle of
// that delay (the start-up's share of 200 operations); four and eight threads
// share the pipes that a divide or square root holds, so a thread's CPI is at
// least the delay there. A divide without its long class ran at the add's
// delay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "model/mapper/rename/reg_ready_starts.hpp"
#include "tests/fixture/model_run.hpp"

namespace {

struct Chain {
  const char* listing;
  int producer_class;  // the row of the operand-ready delays
};

// The floating-point consumer class: the column that every chain reads.
constexpr int kFloatingPointConsumer = 2;

const Chain kChains[] = {{"fp_add_chain", 2},
                         {"fp_divide_chain", 10},
                         {"fp_divide_single_chain", 17},
                         {"fp_sqrt_chain", 11}};

struct Case {
  const char* program;
  int threads;
  const char* parms;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program; }

// Every thread's CPI, from the lines of its completion stack.
std::vector<double> thread_cpis(const std::string& out, int threads) {
  std::vector<double> cpis;
  const std::string label = " CMPL: CPI---------------------------------------";
  for (std::size_t at = out.find(label); at != std::string::npos && static_cast<int>(cpis.size()) < threads;
       at = out.find(label, at + 1))
    if (out.find(" inst ", at) < out.find('\n', at)) cpis.push_back(std::strtod(out.c_str() + at + label.size(), nullptr));
  return cpis;
}

class FpChainDelay : public testing::TestWithParam<Case> {};

TEST_P(FpChainDelay, EachThreadRunsItsChainAtTheDelayOfItsClass) {
  const Case& c = GetParam();
  const auto& ready = c.threads == 4 ? model::rename::kRegReadyFourThreads : model::rename::kRegReady;
  for (const Chain& chain : kChains) {
    SCOPED_TRACE(chain.listing);
    const int delay = ready[chain.producer_class][kFloatingPointConsumer];
    const fixture::ModelRun r = fixture::run_listing_on_every_thread(c.program, c.threads, c.parms, chain.listing);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<double> cpis = thread_cpis(r.out, c.threads);
    ASSERT_EQ(static_cast<int>(cpis.size()), c.threads);
    for (int t = 0; t < c.threads; ++t) {
      EXPECT_GE(cpis[t], delay) << "thread " << t;
      if (c.threads <= 2) EXPECT_LT(cpis[t], delay + 1) << "thread " << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, FpChainDelay,
                         testing::Values(Case{"corvane.scroll.java", 1, "model1.ideal.parms"},
                                         Case{"corvane.smt", 2, "model2.ideal.parms"},
                                         Case{"corvane.smt4", 4, "model4.ideal.parms"},
                                         Case{"corvane.smt8", 8, "model8.ideal.parms"}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return fixture::param_name(info.param.program);
                         });

}  // namespace
