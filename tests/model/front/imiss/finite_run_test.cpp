// The one-thread program on the integer-and-branch trace with a finite L1I
// (`inf_IL1` 0, the shipped file otherwise): it runs to its end, and two runs
// are byte for byte the same. A cold L1I delays the start by the first line's
// reload; the whole run need not take longer than the infinite cache's,
// because the later start changes how the back end schedules the mix. With
// the program's lines already in the L1I the finite cache costs the infinite
// cache's cycles, which the golden run of the shipped file gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

using fixture::ModelRun;
using programs::header_of;

constexpr const char* kFinite = "begin_type Ifetch_unit ifetch_unit\n  set_num inf_IL1 0\nend_type\n";

ModelRun run(const fixture::ModelDirectory& dir, const std::string& parms) {
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/int_branch.zt")}, parms, {"4999", "test"}}, dir);
}

// The cycles the completion CPI stack charges to a line (its last figure).
long long charged(const std::string& out, const std::string& line) {
  const auto found = fixture::find_line(out, " CMPL:" + line);
  if (!found) return -1;
  return std::atoll(found->substr(found->find_last_of(' ') + 1).c_str());
}

// The infinite-cache run of the shipped file.
const std::string& infinite_report() {
  static const std::string report = fixture::slurp(fixture::testdata("model/int_branch.golden"));
  return report;
}

TEST(FiniteRun, TheMixRunsToItsEndTheSameWayTwice) {
  ModelRun runs[2];
  for (ModelRun& r : runs) {
    const fixture::ModelDirectory dir;
    fixture::write_parms_with(dir, "finite.parms", kFinite);
    r = run(dir, "finite.parms");
  }
  ASSERT_EQ(runs[0].status, 0) << runs[0].err;
  EXPECT_EQ(header_of(runs[0].out).instructions, 4999);
  EXPECT_EQ(runs[1].status, 0);
  EXPECT_EQ(runs[1].out, runs[0].out);
  EXPECT_EQ(runs[1].err, runs[0].err);

  // The first group waits for its line: the cycles before the first
  // completion grow, and the misses' wait is a figure of the report.
  const std::string start = "    trace_start";
  ASSERT_GT(charged(infinite_report(), start), 0);
  EXPECT_GT(charged(runs[0].out, start), charged(infinite_report(), start));
  const auto wait = fixture::report_figure(runs[0].out, "Average time an ifetch miss waits until data back");
  ASSERT_TRUE(wait.has_value());
  EXPECT_GT(*wait, 0);
}

// The program's four lines (sets 2 to 5: the code and the line after it that
// wrong-path fetch reaches), written into the L1I as a warm-start dump is.
std::string warm_lines() {
  std::string lines;
  for (int set = 2; set <= 5; ++set) {
    const std::string way = "   assign_num dir[" + std::to_string(set) + "][7].";
    lines += way + "ea_tag " + std::to_string(set) + "\n" + way + "tag1 " + std::to_string(set) + "\n";
    lines += way + "trace_field[0].valid 1\n" + way + "tstamp 1\n";
    for (int sector = 0; sector < 4; ++sector) lines += way + "sector[" + std::to_string(sector) + "].valid 1\n";
  }
  return lines;
}

TEST(FiniteRun, AWarmL1iCostsTheInfiniteCachesCycles) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "finite.parms", kFinite);
  std::string parms = fixture::slurp(dir.path("finite.parms"));
  const std::string instance = "structure L1I L1ICache\n";
  const auto at = parms.find(instance);
  ASSERT_NE(at, std::string::npos);
  parms.insert(at + instance.size(), warm_lines());
  std::ofstream(dir.path("warm.parms")) << parms;

  const ModelRun r = run(dir, "warm.parms");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(header_of(r.out).instructions, 4999);
  EXPECT_EQ(header_of(r.out).cycles, header_of(infinite_report()).cycles);
}

}  // namespace
