// Whole runs of every thread count on lz, one copy per thread, through the
// finite hierarchy with the L2 directory seeded at set-up, a share of its
// lines modified. The seeded lines all stand at the same two line addresses,
// so their castouts crowd two L3 classes and soon cast out modified L3
// victims to memory. The write intake once gave back an L2 castout machine
// for every such victim, which its L2 castout had already given back at the
// L3: the count ran out under the castouts still in flight, and the run
// stopped at the next release. Now the runs reach their limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kLimit = "20000";

struct Case {
  const char* program;
  int threads;
  int seed, sector;  // percent of the lines modified, percent of those modified by half
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program << " seed_L2 " << c.seed << " seed_L2_sector " << c.sector;
}

// The shipped finite parameter file of the thread count with the seeding set
// in the nest's lines that set it to 0.
std::string write_seeded(const fixture::ModelDirectory& dir, const Case& c) {
  std::string text = fixture::slurp(dir.path("model" + std::to_string(c.threads) + ".parms"));
  auto set = [&text](const std::string& name, int value) {
    const std::string from = "assign_num " + name + " 0\n";
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), "assign_num " + name + " " + std::to_string(value) + "\n");
  };
  set("seed_L2", c.seed);
  set("seed_L2_sector", c.sector);
  std::ofstream(dir.path("seeded.parms"), std::ios::binary) << text;
  return "seeded.parms";
}

// The modified victims the L3 cast out, from the report's castout table.
double l3_victims_written_back(const std::string& out) {
  const std::vector<double> row = fixture::report_row(out, "Cast Outs", "L3.1");
  return row.size() == 2 ? row[1] : -1;
}

class SeededL2Run : public testing::TestWithParam<Case> {};

TEST_P(SeededL2Run, CastsOutTheSeededLinesAndTheL3sVictimsAndReachesTheLimit) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  const std::string parms = write_seeded(dir, c);
  const std::vector<std::string> traces(c.threads, fixture::program_trace("lz.zt"));
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, parms, {kLimit, "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("no co machine to release")));
  EXPECT_THAT(r.err, Not(HasSubstr("about to go neg")));
  EXPECT_THAT(r.out, HasSubstr(std::string(" trace ended on max inst ") + kLimit + " at time "));
  EXPECT_GT(l3_victims_written_back(r.out), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, SeededL2Run,
                         testing::Values(Case{"corvane.scroll.java", 1, 5, 0}, Case{"corvane.scroll.java", 1, 10, 0},
                                         Case{"corvane.scroll.java", 1, 50, 50}, Case{"corvane.smt", 2, 10, 0},
                                         Case{"corvane.smt4", 4, 10, 50}, Case{"corvane.smt8", 8, 10, 50},
                                         Case{"corvane.smt8", 8, 50, 0}),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.program;
                           name = fixture::param_name(name);
                           return name + "_seed" + std::to_string(info.param.seed) + "_sector" +
                                  std::to_string(info.param.sector);
                         });

}  // namespace
