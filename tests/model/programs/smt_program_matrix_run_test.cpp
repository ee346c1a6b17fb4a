// The multi-thread programs on the real programs at length: each program of
// two, four and eight threads with both shipped set-ups of its thread count
// (model<N>.parms, finite, and model<N>.ideal.parms), every real-program trace
// on every thread and four mixes (thread t on trace mix + t of the five), for
// 400,000 instructions over all threads. Each run ends with status 0 and its
// final report: on the limit, or once the thread of the first trace to end
// has completed all of it; every thread completes instructions of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::AnyOf;
using testing::HasSubstr;

constexpr const char* kTraces[] = {"sort-search.zt", "strings.zt", "matrix-fp.zt", "interp.zt", "lz.zt"};
constexpr int kTraceCount = static_cast<int>(std::size(kTraces));
constexpr int kMixes = 4;

struct Cell {
  int threads;
  bool ideal;
  int row;  // below kTraceCount: that trace on every thread; else mix row - kTraceCount
};

std::string row_name(int row) {
  if (row >= kTraceCount) return "mix" + std::to_string(row - kTraceCount);
  const std::string file = kTraces[row];
  return file.substr(0, file.find_first_of("-."));
}

void PrintTo(const Cell& c, std::ostream* os) {
  *os << c.threads << " threads, " << (c.ideal ? "ideal" : "finite") << ", " << row_name(c.row);
}

std::vector<Cell> cells() {
  std::vector<Cell> all;
  for (int threads : {2, 4, 8})
    for (bool ideal : {false, true})
      for (int row = 0; row < kTraceCount + kMixes; ++row) all.push_back({threads, ideal, row});
  return all;
}

std::string program_of(int threads) { return threads == 2 ? "corvane.smt" : "corvane.smt" + std::to_string(threads); }

class SmtProgramMatrix : public testing::TestWithParam<Cell> {};

TEST_P(SmtProgramMatrix, RunsToItsEndWithAReportAndEveryThreadCompleting) {
  const Cell& c = GetParam();
  std::vector<std::string> traces;
  for (int t = 0; t < c.threads; ++t) {
    const int k = c.row < kTraceCount ? c.row : (c.row - kTraceCount + t) % kTraceCount;
    traces.push_back(fixture::program_trace(kTraces[k]));
  }
  const std::string parms = "model" + std::to_string(c.threads) + (c.ideal ? ".ideal.parms" : ".parms");
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(program_of(c.threads)), {traces, parms, {"400000", "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, AnyOf(HasSubstr(" trace ended on max inst 400000 at time "),
                           HasSubstr(" last arch inst 200000 completed, all threads ")));
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(Cells, SmtProgramMatrix, testing::ValuesIn(cells()),
                         [](const testing::TestParamInfo<Cell>& info) {
                           return "threads_" + std::to_string(info.param.threads) +
                                  (info.param.ideal ? "_ideal_" : "_finite_") + row_name(info.param.row);
                         });

}  // namespace
