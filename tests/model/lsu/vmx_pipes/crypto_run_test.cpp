// Each program with the scroll prints runs the chain of cryptographic vector
// instructions on every thread, and the summary report counts them issued,
// finished and completed in the crypto pipe.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Program {
  const char* name;
  int threads;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// The crypto rows of the summary report's execution units, summed: issued,
// finished and completed operations.
struct CryptoCounts {
  long long issued = 0, finished = 0, completed = 0;
};

CryptoCounts crypto_counts(const std::string& out) {
  CryptoCounts c;
  std::istringstream lines(out.substr(out.rfind("Execution_unit_issue_cycles_busy")));
  for (std::string line; std::getline(lines, line);) {
    long long issued = 0, finished = 0, completed = 0;
    if (std::sscanf(line.c_str(), "        crypto %lld %*f %lld %*f %lld", &issued, &finished, &completed) != 3)
      continue;
    c.issued += issued;
    c.finished += finished;
    c.completed += completed;
  }
  return c;
}

class CryptoRun : public testing::TestWithParam<Program> {};

// 20 rounds of twelve cryptographic instructions among fifteen.
constexpr long long kCryptoOps = 20 * 12;
constexpr int kInstructions = 20 * 15;

TEST_P(CryptoRun, TheChainRunsThroughTheCryptoPipeOnEveryThread) {
  const Program& p = GetParam();
  const fixture::ModelDirectory dir;
  const std::vector<std::string> traces(p.threads, fixture::testdata("model/crypto_chain.zt"));
  const std::string parms = "model" + std::to_string(p.threads) + ".ideal.parms";
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(p.name), {traces, parms, {std::to_string(kInstructions * p.threads), "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 4000);
  EXPECT_EQ(r.err.find("not valid for this architecture"), std::string::npos) << r.err.substr(0, 4000);
  ASSERT_NE(r.out.find("Execution_unit_issue_cycles_busy"), std::string::npos) << r.out.substr(0, 4000);
  // The run ends with the first thread at the end of its trace: most of the
  // chain has completed through the pipe by then, and a rejected operation
  // issues again.
  const CryptoCounts c = crypto_counts(r.out);
  EXPECT_GT(c.completed, kCryptoOps / 2);
  EXPECT_GE(c.finished, c.completed);
  EXPECT_GE(c.issued, c.finished);
}

INSTANTIATE_TEST_SUITE_P(Builds, CryptoRun,
                         testing::Values(Program{"corvane.scroll.java", 1}, Program{"corvane.scroll.java.smt", 2},
                                         Program{"corvane.scroll.java.smt4", 4},
                                         Program{"corvane.scroll.java.smt8", 8}),
                         [](const testing::TestParamInfo<Program>& info) {
                           return "threads_" + std::to_string(info.param.threads);
                         });

}  // namespace
