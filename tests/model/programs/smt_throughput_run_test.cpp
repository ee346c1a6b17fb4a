// Two threads share one core: sort-search and strings run together on the
// two-thread program complete more instructions per cycle over both threads
// than the better of the two alone on the one-thread program, and each thread
// runs slower than it does alone (both shipped set-ups of each program, the
// two-thread run the same twice); the detailed report of the finite run shows
// the sharing: fetch choosing between the threads, balance flushes and both
// threads in the completion table; and each thread's completion trace is the
// beginning of its own trace, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

constexpr int kLimit = 10000;  // instructions of each trace alone; both threads together run twice as many
constexpr const char* kTraces[] = {"sort-search-10k.zt", "strings.zt"};

struct ParmsFile {
  const char* name;
  const char* suffix;  // of the parameter file's name, before ".parms"
};

void PrintTo(const ParmsFile& s, std::ostream* os) { *os << s.name; }

// The CPI of the completion stack that follows the line holding `stack`.
double stack_cpi(const std::string& report, const std::string& stack) {
  const std::size_t table = report.find(stack);
  EXPECT_NE(table, std::string::npos) << stack;
  const std::size_t line = report.find(" CMPL: CPI---", table);
  EXPECT_NE(line, std::string::npos) << stack;
  if (table == std::string::npos || line == std::string::npos) return 0;
  const std::size_t number = report.find_first_not_of('-', report.find("CPI---", line) + 3);
  return std::strtod(report.c_str() + number, nullptr);
}

class TwoThreads : public testing::TestWithParam<ParmsFile> {};

TEST_P(TwoThreads, DoMoreWorkPerCycleThanEitherAloneAndEachRunsSlowerTheSameEveryRun) {
  const ParmsFile& s = GetParam();
  const fixture::ModelDirectory dir;
  double alone[2];
  for (int t = 0; t < 2; ++t) {
    const fixture::ModelRun r = fixture::run_model(
        fixture::program("corvane.scroll.java"),
        {{fixture::program_trace(kTraces[t])},
         std::string("model1") + s.suffix + ".parms",
         {std::to_string(kLimit), "test"}},
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
    alone[t] = programs::header_of(r.out).cpi;
    ASSERT_GT(alone[t], 0) << kTraces[t];
  }
  const fixture::ModelCommand two{{fixture::program_trace(kTraces[0]), fixture::program_trace(kTraces[1])},
                                  std::string("model2") + s.suffix + ".parms",
                                  {std::to_string(2 * kLimit), "test"}};
  const fixture::ModelRun r = fixture::run_model(fixture::program("corvane.smt"), two, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const fixture::ModelRun again = fixture::run_model(fixture::program("corvane.smt"), two, dir);
  EXPECT_TRUE(again.out == r.out && again.err == r.err) << "the same run twice writes the same output";
  const double both = stack_cpi(r.out, "Completion_Unit_CPI_STACK__trace  combined");
  ASSERT_GT(both, 0);
  EXPECT_GT(1 / both, 1 / std::min(alone[0], alone[1])) << "instructions per cycle of both threads";
  for (int t = 0; t < 2; ++t)
    EXPECT_GT(stack_cpi(r.out, "Completion_Unit_CPI_STACK__trace " + std::to_string(t) + " "), alone[t])
        << kTraces[t];
}

TEST(TwoThreadsCompletion, EachThreadCompletesTheBeginningOfItsOwnTraceInOrder) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "traced.parms", programs::kTraceEveryInstruction, "model2.parms");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program("corvane.smt"),
      {{fixture::program_trace(kTraces[0]), fixture::program_trace(kTraces[1])},
       "traced.parms",
       {std::to_string(2 * kLimit), "test"}},
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::uint32_t> completed[2];
  for (const programs::CmplRecord& c : programs::completion_records(dir.path("cmpl_trace.bz2"))) {
    ASSERT_GE(c.thread, 0);
    ASSERT_LT(c.thread, 2);
    EXPECT_EQ(c.arch_id, completed[c.thread].size() + 1) << "thread " << c.thread << " completes in order";
    completed[c.thread].push_back(c.image);
  }
  for (int t = 0; t < 2; ++t) {
    EXPECT_GT(completed[t].size(), 1000u) << "thread " << t;
    EXPECT_EQ(completed[t], programs::trace_words(fixture::program_trace(kTraces[t]), completed[t].size()))
        << "thread " << t << " completes its own trace";
  }
}

INSTANTIATE_TEST_SUITE_P(Setups, TwoThreads, testing::Values(ParmsFile{"finite", ""}, ParmsFile{"ideal", ".ideal"}),
                         [](const testing::TestParamInfo<ParmsFile>& info) { return std::string(info.param.name); });

// The whole numbers among the words of the text ("1835)" counts, "(CG:" not).
std::vector<long long> numbers_in(const std::string& text) {
  std::vector<long long> numbers;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    char* end = nullptr;
    const long long n = std::strtoll(word.c_str(), &end, 10);
    if (end != word.c_str()) numbers.push_back(n);
  }
  return numbers;
}

// The numbers of the report's lines that begin with `label`, after it.
std::vector<long long> numbers_after(const std::string& report, const std::string& label) {
  std::vector<long long> numbers;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(label, 0) == 0)
      for (long long n : numbers_in(line.substr(label.size()))) numbers.push_back(n);
  return numbers;
}

bool any_positive(const std::vector<long long>& numbers) {
  return std::any_of(numbers.begin(), numbers.end(), [](long long n) { return n > 0; });
}

TEST(TwoThreadsReport, ShowsFetchChoosingBalanceFlushesAndBothThreadsInTheCompletionTable) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "detailed.parms", programs::detailed_report_lines(), "model2.parms");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program("corvane.smt"),
      {{fixture::program_trace(kTraces[0]), fixture::program_trace(kTraces[1])}, "detailed.parms",
       {std::to_string(2 * kLimit), "test"}},
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(any_positive(numbers_after(r.out, "IFETCH STATE: SMT_CYCLE"))) << "cycles fetch chose a thread";
  EXPECT_TRUE(any_positive(numbers_after(r.out, "IFETCH STATE: smt_reject_cycle"))) << "a thread not chosen";
  const std::size_t types = r.out.find(" Balanced Flush types ");
  ASSERT_NE(types, std::string::npos);
  long long flushes = 0;
  std::istringstream rows(r.out.substr(types, 2000));
  for (std::string row; std::getline(rows, row) && row.find("Decode Loop Cache") == std::string::npos;)
    if (row.find(" flushes") != std::string::npos)
      for (long long n : numbers_in(row.substr(0, row.find("side")))) flushes += n;
  EXPECT_GT(flushes, 0) << "balance flushes";
  for (int t = 0; t < 2; ++t) {
    const std::string histogram = "GCT Usage Histogram Trace " + std::to_string(t) + "(";
    const std::size_t at = r.out.find(histogram);
    ASSERT_NE(at, std::string::npos) << histogram;
    const std::size_t one = r.out.find("\n 1 entries valid ", at);
    ASSERT_NE(one, std::string::npos) << histogram;
    EXPECT_GT(std::strtoll(r.out.c_str() + one + 19, nullptr, 10), 0) << "thread " << t << " holds completion entries";
  }
}

}  // namespace
