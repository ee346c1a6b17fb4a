// The one-thread program with the data prefetch engine's touches on: the
// integer mix, which has no data stream, runs as it does without them; the
// hand-made stream up through 320 lines runs with streams that send L1 and
// L2 touches ahead of its loads, which then miss less and run faster than
// with the engine off; the 10,000-instruction cut of sort-search runs to its
// limit. Each run passes the end-of-run check (no prefetch machine held) and
// runs the same twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

// Each pair holds a parameter line and its replacement. The newline belongs to both, so a value of
// 1 can't match the start of a longer number.
constexpr std::pair<const char*, const char*> kTouchesOn{"assign_num tessel_disable_touches 1\n",
                                                         "assign_num tessel_disable_touches 0\n"};
// The switch works in reverse: 0 turns the infinite L1 data cache off, and loads can then miss.
constexpr std::pair<const char*, const char*> kFiniteL1D{"set_num inf_DL1 1\n", "set_num inf_DL1 0\n"};
constexpr std::pair<const char*, const char*> kEngineOn{"set_num d_prefetch 0\n", "set_num d_prefetch 1\n"};
constexpr std::pair<const char*, const char*> kStreamSelect{"set_num d_prefetch_select 1\n",
                                                            "set_num d_prefetch_select 2\n"};

fixture::ModelRun run(const fixture::ModelDirectory& dir, const std::string& trace, const std::string& parms,
                      const char* limit) {
  return fixture::run_model(fixture::program("corvane.scroll.java"), {{trace}, parms, {limit, "test"}}, dir);
}

// A failed ASSERT leaves this helper but not the calling test, which goes on to its own
// expectations.
void expect_clean_end(const fixture::ModelRun& r) {
  // Shows the last 2000 characters of the error text. The size test keeps the unsigned subtraction
  // from wrapping when the text is shorter.
  ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
  EXPECT_THAT(r.out + r.err, Not(HasSubstr("ERROR")));
  EXPECT_THAT(r.err, HasSubstr("wg complete id ")) << "the end-of-run check ran";
}

// A missing label gives -1, which fails the checks for zero as well as those for more than zero,
// so a renamed report line can't pass as a count.
double figure(const std::string& out, const std::string& label) {
  return fixture::report_figure(out, label).value_or(-1);
}

// The demand loads whose line came from the L2, in the data-source table.
double loads_from_L2(const std::string& out) {
  // The search starts at the table's title, so a line beginning with "L2 " earlier in the report
  // isn't taken for the table's row.
  const std::size_t at = out.find("Upon L1 dcache miss / L1 dcache prefetch, location data was sourced");
  if (at == std::string::npos) return -1;
  std::istringstream lines(out.substr(at));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("L2 ", 0) == 0) return std::stod(line.substr(3));
  return -1;
}

// Cycles and CPI are compared exactly: with no data stream to follow, switching the touches on
// must not change the timing at all. The two zero figures show that none was sent.
TEST(TouchRun, TheIntegerMixRunsToItsEndWithTouchesOnAsItDoesWithout) {
  const fixture::ModelDirectory shipped, on;
  fixture::write_parms_replacing(on, "touches.parms", {kTouchesOn});
  const std::string trace = fixture::testdata("model/int_branch.zt");
  const fixture::ModelRun a = run(shipped, trace, "model1.ideal.parms", "4999");
  const fixture::ModelRun b = run(on, trace, "touches.parms", "4999");
  expect_clean_end(b);
  const programs::Header ha = programs::header_of(a.out), hb = programs::header_of(b.out);
  EXPECT_EQ(hb.instructions, 4999);
  EXPECT_EQ(hb.instructions, ha.instructions);
  EXPECT_EQ(hb.operations, ha.operations);
  EXPECT_EQ(hb.cycles, ha.cycles);
  EXPECT_EQ(hb.cpi, ha.cpi);
  EXPECT_EQ(figure(b.out, "number of L1 touches sent"), 0);
  EXPECT_EQ(figure(b.out, "number of L2 touches sent"), 0);
}

TEST(TouchRun, TheStreamsTouchesRunAheadOfItsLoadsWhichMissLessAndRunFaster) {
  const fixture::ModelDirectory off, first, second;
  // The base run also gets the finite L1 cache, so the runs differ in the prefetch settings and
  // not in the cache.
  fixture::write_parms_replacing(off, "off.parms", {kFiniteL1D});
  // The two runs with the engine on get a directory each, so neither works in the files of the
  // other.
  for (const fixture::ModelDirectory* d : {&first, &second})
    fixture::write_parms_replacing(*d, "on.parms", {kFiniteL1D, kEngineOn, kStreamSelect, kTouchesOn});
  const std::string trace = fixture::testdata("model/stream_up.zt");
  const fixture::ModelRun base = run(off, trace, "off.parms", "100000");
  const fixture::ModelRun a = run(first, trace, "on.parms", "100000");
  const fixture::ModelRun b = run(second, trace, "on.parms", "100000");
  expect_clean_end(base);
  expect_clean_end(a);
  // Comparing the whole report and the whole error text carries the text checks made on the first
  // run over to the second.
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  // 3200 instructions over 320 lines make ten for each line. The limit of 100000 lies far above
  // that, so the trace's end stops the run.
  EXPECT_EQ(programs::header_of(a.out).instructions, 3200);
  EXPECT_GT(figure(a.out, "a load miss, missed prefetch request queue (PRQ) and allocated a new load stream"), 0);
  EXPECT_GT(figure(a.out, "number of L1 touches sent"), 0);
  EXPECT_GT(figure(a.out, "number of L2 touches sent"), 0);
  EXPECT_EQ(loads_from_L2(base.out), 320) << "every load misses without the engine";
  // Fewer than 160 loads may still find their line in the L2; the bound leaves room for the loads
  // that come before the stream is running.
  EXPECT_LT(loads_from_L2(a.out), 320 / 2);
  EXPECT_LT(programs::header_of(a.out).cpi, programs::header_of(base.out).cpi);
}

TEST(TouchRun, SortSearchRunsToItsLimitWithTouchesOnTheSameTwice) {
  const fixture::ModelDirectory first, second;
  for (const fixture::ModelDirectory* d : {&first, &second})
    fixture::write_parms_replacing(*d, "on.parms", {kFiniteL1D, kEngineOn, kStreamSelect, kTouchesOn});
  const std::string trace = fixture::program_trace("sort-search-10k.zt");
  const fixture::ModelRun a = run(first, trace, "on.parms", "10000");
  const fixture::ModelRun b = run(second, trace, "on.parms", "10000");
  expect_clean_end(a);
  // Here the limit ends the run, and the completion line has to show exactly 10000 instructions.
  EXPECT_THAT(a.out, HasSubstr(" trace 0 lpar 0 completed arch 10000 "));
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_GT(figure(a.out, "number of L1 touches sent"), 0);
  EXPECT_GT(figure(a.out, "number of L2 touches sent"), 0);
}

}  // namespace
