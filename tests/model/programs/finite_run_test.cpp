// The one-thread program with the finite set-up (model1.parms: finite
// caches, translation, data prefetch) on the real programs and the integer
// mix, each cut so that the run ends with its trace: the run ends with status
// 0 and a report whose header holds the trace's instructions and their CPI,
// whose hierarchy sections are printed and agree with each other (what a
// level misses the next levels serve, the translation misses the TLB
// answers, the touches sent at most those created); two runs are byte for
// byte the same, and so are runs with the pipe viewer's window over the
// whole run and never open, apart from the viewer's own lines and file. With
// the instruction side ideal the run ends through the end-of-run check,
// which finds every load-miss-queue, ERAT-miss-queue and TLB request and
// every queue of the nest given back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/finite_runs.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

using programs::figure;
using testing::HasSubstr;
using testing::Not;

struct Trace {
  const char* name;
  std::string path;
  long long instructions;
  bool memory_operations;  // loads and stores, so data misses, translations and prefetches
};
void PrintTo(const Trace& t, std::ostream* os) { *os << t.name; }

// The viewer's window over the whole run, or never open in it.
const std::string kWindowWhole =
    "begin_type Stat stat\n  set_num scroll_begin 1\n  set_num scroll_end 999999999\nend_type\n";
const std::string kWindowNever = "begin_type Stat stat\n  set_num scroll_begin 999999999\nend_type\n";

fixture::ModelRun run(const Trace& t, const fixture::ModelDirectory& dir, const std::string& window = "") {
  programs::write_finite_parms(dir, "finite.parms", {}, window);
  return programs::run_one_thread(t.path, "finite.parms", "1000000", dir);
}

// The text without the viewer's window lines ("Java Scrolling ...").
std::string without_window_lines(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.find("Java Scrolling") == std::string::npos) kept += line + "\n";
  return kept;
}

class FiniteRun : public testing::TestWithParam<Trace> {};

TEST_P(FiniteRun, EndsWithItsTraceAndAConsistentHierarchyReport) {
  const Trace& t = GetParam();
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r = run(t, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("ERROR")));  // the detailed report has a soft-error section
  const programs::Header h = programs::header_of(r.out);
  EXPECT_EQ(h.instructions, t.instructions);
  EXPECT_EQ(programs::printed_cpi(h.cycles, h.instructions), programs::printed_cpi(h.cpi, 1)) << "CPI = E / N";
  for (const char* section : {"| -- L1 Data Cache --", "| -- Memory --", "header_translation", "header_prefetch",
                              "header_nest", " L2/L3 statistics, Trace 0", "GPS_sources_loads_load_prefetches:",
                              " Per Thread Nest Stats "})
    EXPECT_NE(r.out.find(section), std::string::npos) << section;

  // Demand loads: the L1 misses that wrote a line are the lines the L1.5
  // served and its misses; its misses are the lines the L2 served and its
  // misses; those the lines of the L3 and memory. The source table agrees.
  const std::string& o = r.out;
  const double l1_misses = figure(o, "PMU.DEMAND_LOAD_WRITE_L1D_T0");
  const double from_l15 = figure(o, "PMU.DEMAND_LOAD_WRITE_SRC_L2_T0");
  const double from_l2 = figure(o, "PMU.DEMAND_LOAD_WRITE_SRC_L3_T0");
  const double from_l3 = figure(o, "PMU.DEMAND_LOAD_WRITE_SRC_L3.1_T0");
  const double from_memory = figure(o, "PMU.DEMAND_LOAD_WRITE_SRC_MEM_T0");
  const double l15_misses = figure(o, "PMU.DEMAND_LOAD_MISS_L2_T0");
  const double l2_misses = figure(o, "PMU.DEMAND_LOAD_MISS_L3_T0");
  EXPECT_EQ(l1_misses, from_l15 + l15_misses);
  EXPECT_EQ(l15_misses, from_l2 + l2_misses);
  EXPECT_EQ(l2_misses, from_l3 + from_memory);
  const programs::Sources s = programs::data_sources(o);
  EXPECT_EQ(s.rows[programs::kFromL15][programs::kLoads], from_l15);
  EXPECT_EQ(s.rows[programs::kFromL2][programs::kLoads], from_l2);
  EXPECT_EQ(s.rows[programs::kFromL3][programs::kLoads], from_l3);
  EXPECT_EQ(s.rows[programs::kFromMemory][programs::kLoads], from_memory);
  // Stores: hits and misses of the L1 are the stores that accessed it.
  EXPECT_EQ(figure(o, "(hit L1") + figure(o, "(mis L1"), figure(o, "(std:"));
  EXPECT_EQ(figure(o, "(mis L1"), figure(o, "PMU.STORE_MISS_L1_T0"));
  // Data translation: every ERAT miss that took a miss-queue entry asked
  // the TLB once, and every TLB miss walked the page table.
  const std::string translation = " translation statistics, Trace 0";
  const double tlb_lookups =
      programs::row_sum(o, translation, "tlb_hit ") + programs::row_sum(o, translation, "tlb_miss ");
  EXPECT_EQ(programs::row_sum(o, translation, "emq_got_normal "), tlb_lookups);
  EXPECT_EQ(programs::row_sum(o, translation, "tlb_miss "), programs::row_sum(o, translation, "tlb_walk "));
  EXPECT_EQ(figure(o, "PMU.DERAT.RELOAD_T0"), tlb_lookups);
  // Prefetch: the L1 touches sent are at most those created, and each came
  // back from one level at most once.
  const double created = figure(o, "total_L1_touches_created"), sent = figure(o, "total_L1_touches_sent_to_gps");
  EXPECT_LE(sent, created);
  EXPECT_LE(s.column(programs::kL1Touches), sent);
  // Memory: the lines it sent cover those the loads, touches and stores took.
  EXPECT_GE(figure(o, "cumulative total lines from mem"), s.rows[programs::kFromMemory][programs::kLoads] +
                                                              s.rows[programs::kFromMemory][programs::kL1Touches] +
                                                              s.rows[programs::kFromMemory][programs::kL2Touches] +
                                                              s.rows[programs::kFromMemory][programs::kStores]);
  // The instruction side misses into the hierarchy from the start.
  EXPECT_GT(figure(o, "PMU.IERAT.RELOAD_T0"), 0);
  EXPECT_GT(figure(o, "cumulative total lines from mem"), 0);
  if (t.memory_operations) {
    EXPECT_GT(l1_misses, 0);
    EXPECT_GT(tlb_lookups, 0);
    EXPECT_GT(sent, 0);
  } else {
    EXPECT_EQ(l1_misses + tlb_lookups + created, 0) << "the mix has no loads or stores";
  }
}

TEST_P(FiniteRun, IsTheSameRunToRun) {
  const fixture::ModelDirectory first, second;
  const fixture::ModelRun a = run(GetParam(), first, kWindowWhole), b = run(GetParam(), second, kWindowWhole);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(fixture::slurp(first.path("zel.pipe")), fixture::slurp(second.path("zel.pipe")));
}

TEST_P(FiniteRun, IsTheSameWithThePipeViewerOnOrOff) {
  const fixture::ModelDirectory on, off;
  const fixture::ModelRun a = run(GetParam(), on, kWindowWhole), c = run(GetParam(), off, kWindowNever);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(without_window_lines(c.out), without_window_lines(a.out));
  EXPECT_EQ(without_window_lines(c.err), without_window_lines(a.err));
  EXPECT_GT(fixture::slurp(on.path("zel.pipe")).size(), fixture::slurp(off.path("zel.pipe")).size())
      << "the window wrote the run's records";
}

INSTANTIATE_TEST_SUITE_P(
    Traces, FiniteRun,
    testing::Values(Trace{"sort_search", fixture::program_trace("sort-search-10k.zt"), 10000, true},
                    Trace{"strings", programs::finite_cut("strings-10k.zt"), 10000, true},
                    Trace{"matrix_fp", programs::finite_cut("matrix-fp-10k.zt"), 10000, true},
                    Trace{"int_branch", programs::finite_cut("int_branch-2.zt"), 9998, false}),
    [](const testing::TestParamInfo<Trace>& info) { return std::string(info.param.name); });

// With the instruction side ideal (an infinite L1 instruction cache, no
// instruction translation) the groups behind the trace's end complete and
// the end-of-run check runs; the data side stays finite. With the finite
// instruction side those groups wait on their fetch past the drain, so the
// run ends without the check.
TEST(FiniteDataSide, EveryLoadMissAndTranslationMissEntryIsReturnedAtTheEnd) {
  for (const std::string& trace :
       {fixture::program_trace("sort-search-10k.zt"), programs::finite_cut("strings-10k.zt")}) {
    SCOPED_TRACE(trace);
    const fixture::ModelDirectory dir;
    programs::write_finite_parms(dir, "data_side.parms",
                                 {{"  set_num inf_IL1 0", "  set_num inf_IL1 1"},
                                  {"  set_num i_translate 1", "  set_num i_translate 0"}});
    const fixture::ModelRun r = programs::run_one_thread(trace, "data_side.parms", "1000000", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("wg complete id ")) << "the end-of-run check ran";
    EXPECT_THAT(r.err, Not(HasSubstr("ERROR")));  // the detailed report has a soft-error section
    EXPECT_GT(figure(r.out, "PMU.DEMAND_LOAD_WRITE_L1D_T0"), 0);
    EXPECT_GT(figure(r.out, "PMU.DERAT.RELOAD_T0"), 0);
  }
}

}  // namespace
