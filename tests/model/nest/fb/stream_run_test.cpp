// The one-thread program on the hand-made streams through the finite L1 data
// cache, L1.5, L2 and L3: four passes over sixteen lines of one L1.5 set run
// to the end, the same twice, their L1.5 victims are cast into the L2, the
// first pass takes its lines from memory and the later ones find them in the
// L2 and, once the L2 has cast them out, the L3; the misses cost cycles. The
// runs end with their traces, so the end check finds every machine and
// credit given back. A real program, matrix-fp, more lines than the L1 data
// cache holds, runs to its limit the same way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kLimit = "1000";  // past the four passes of sixteen loads: the run ends with its trace

// The shipped file with the finite caches and the castout policy set in
// place (the nest reads them before a block appended at the end would set
// them).
void write_finite_hierarchy(const fixture::ModelDirectory& dir, const std::string& policy,
                            bool completion_trace = false) {
  std::vector<std::pair<std::string, std::string>> changes;
  for (const char* cache : {"inf_DL1", "inf_L1_5", "inf_L2", "inf_L3"})
    changes.emplace_back(std::string("set_num ") + cache + " 1\n", std::string("set_num ") + cache + " 0\n");
  changes.emplace_back("set_num L2_castout_policy 1\n", "set_num L2_castout_policy " + policy + "\n");
  if (completion_trace)
    changes.emplace_back("set_num write_cmpl_trace 0\n", "set_num write_cmpl_trace 1\n  set_num cmpl_all 1\n");
  fixture::write_parms_replacing(dir, "finite.parms", changes);
}

fixture::ModelRun run(const fixture::ModelDirectory& dir, const std::string& trace, const std::string& parms,
                      const std::string& limit = kLimit) {
  return fixture::run_model(fixture::program("corvane.scroll.java"), {{trace}, parms, {limit, "test"}}, dir);
}

std::optional<double> cpi_of(const std::string& report) {
  const std::vector<double> cpi =
      fixture::report_row(report, " CMPL: CPI-", " CMPL: CPI---------------------------------------");
  if (cpi.empty()) return std::nullopt;
  return cpi[0];
}

struct Stream {
  const char* trace;
  const char* castout_policy;
};

TEST(StreamRun, FourPassesOfAStreamRunThroughTheFiniteHierarchyToTheEndTheSameTwice) {
  for (const Stream& s : {Stream{"stream_l15.zt", "0"}, Stream{"stream_l2.zt", "1"}}) {
    SCOPED_TRACE(s.trace);
    const fixture::ModelDirectory first, second, infinite;
    write_finite_hierarchy(first, s.castout_policy);
    write_finite_hierarchy(second, s.castout_policy);
    const std::string trace = fixture::testdata(std::string("model/") + s.trace);
    const fixture::ModelRun a = run(first, trace, "finite.parms");
    const fixture::ModelRun b = run(second, trace, "finite.parms");
    const fixture::ModelRun all_hits = run(infinite, trace, "model1.ideal.parms");
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_THAT(a.out + a.err, Not(HasSubstr("ERROR")));
    EXPECT_THAT(a.out, HasSubstr(" trace 0 lpar 0 completed arch 6"));  // the limit, rounded up to a group
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    // Loads by source after an L1 miss: L2, L3, the L3 of another chip, memory.
    const std::string sources = "Upon L1 dcache miss / L1 dcache prefetch";
    const std::vector<double> from_l2 = fixture::report_row(a.out, sources, "L2 "),
                              from_l3 = fixture::report_row(a.out, sources, "L3 "),
                              from_memory = fixture::report_row(a.out, sources, "Memory ");
    ASSERT_FALSE(from_l2.empty());
    ASSERT_FALSE(from_l3.empty());
    ASSERT_FALSE(from_memory.empty());
    EXPECT_GE(from_memory[0], 16);  // every line of the first pass
    EXPECT_GT(from_l2[0], 0);       // later-pass lines that the L1.5 cast into the L2
    EXPECT_GT(from_l3[0], 0);       // and lines the L2 cast into the L3
    // The castouts table: clean and dirty L1.5 victims cast into the L2.
    const std::vector<double> cast_into_l2 = fixture::report_row(a.out, "    Cast Outs", "L2 ");
    ASSERT_EQ(cast_into_l2.size(), 2u);
    EXPECT_GT(cast_into_l2[0], 0);
    ASSERT_EQ(all_hits.status, 0) << all_hits.err;
    const std::optional<double> cpi = cpi_of(a.out), hit_cpi = cpi_of(all_hits.out);
    ASSERT_TRUE(cpi && hit_cpi);
    EXPECT_GT(*cpi, *hit_cpi);
  }
}

// The floating-point stores' two iops take one decode slot and so one side of
// the unified queue: with them on two sides the side of the data was short of
// a queue position early in the run ("found empty uniq_buffer").
TEST(StreamRun, MatrixFpRunsThroughTheFiniteHierarchyToItsLimitTheSameTwice) {
  const fixture::ModelDirectory first, second, infinite;
  write_finite_hierarchy(first, "1", true);
  write_finite_hierarchy(second, "1");
  const std::string trace = fixture::program_trace("matrix-fp.zt");
  const fixture::ModelRun a = run(first, trace, "finite.parms", "10000");
  const fixture::ModelRun b = run(second, trace, "finite.parms", "10000");
  const fixture::ModelRun all_hits = run(infinite, trace, "model1.ideal.parms", "10000");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_THAT(a.out + a.err, Not(HasSubstr("ERROR")));
  EXPECT_THAT(a.out, HasSubstr(" trace 0 lpar 0 completed arch 10001 "));  // the group at the limit completes whole
  EXPECT_EQ(a.out, b.out);
  const std::string sources = "Upon L1 dcache miss / L1 dcache prefetch";
  const std::vector<double> from_l2 = fixture::report_row(a.out, sources, "L2 "),
                            from_l3 = fixture::report_row(a.out, sources, "L3 "),
                            from_memory = fixture::report_row(a.out, sources, "Memory ");
  // The completion trace's data sources of the loads and stores.
  std::set<int> data_sources;
  for (const programs::CmplRecord& r : programs::completion_records(first.path("cmpl_trace.bz2")))
    data_sources.insert(r.data_source);
  EXPECT_TRUE(data_sources.contains(2)) << "L1.5";
  EXPECT_TRUE(data_sources.contains(5)) << "memory";
  ASSERT_EQ(from_l2.size(), 4u);
  ASSERT_EQ(from_l3.size(), 4u);
  ASSERT_EQ(from_memory.size(), 4u);
  EXPECT_GT(from_memory[0], 0);  // loads
  EXPECT_GT(from_l2[0], 0);
  EXPECT_GT(from_l3[3], 0);  // stores that found their line in the L3
  ASSERT_EQ(all_hits.status, 0) << all_hits.err;
  const std::optional<double> cpi = cpi_of(a.out), hit_cpi = cpi_of(all_hits.out);
  ASSERT_TRUE(cpi && hit_cpi);
  EXPECT_GT(*cpi, *hit_cpi);
}

}  // namespace
