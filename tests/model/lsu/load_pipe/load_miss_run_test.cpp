// The one-thread program on the 10,000-instruction cut of sort-search with a
// finite L1 data cache: the loads that miss send their requests to the nest
// and take their data from it, the run reaches its limit, two runs are the
// same byte for byte and the misses cost cycles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kLimit = "10000";
constexpr int kDataSourceColumn = 23;
const std::set<std::string> kNestSources = {"2", "3", "4", "5"};

constexpr const char* kFiniteL1 = "begin_type L1DCache L1Dcache\n  set_num inf_DL1 0\nend_type\n";
// The shipped file's cache switches, set in place: the nest reads the
// L1.5, L2 and L3 switches before a block appended at the end would set them.
constexpr const char* kInfiniteCaches[] = {"inf_DL1", "inf_L1_5", "inf_L2", "inf_L3"};
constexpr const char* kCmplTrace = "begin_type Stat Stat\n  set_num write_cmpl_trace 1\n  set_num cmpl_all 1\nend_type\n";

void write_finite_hierarchy(const fixture::ModelDirectory& dir, const std::string& name) {
  std::vector<std::pair<std::string, std::string>> changes;
  for (const char* cache : kInfiniteCaches)
    changes.emplace_back(std::string("set_num ") + cache + " 1\n", std::string("set_num ") + cache + " 0\n");
  fixture::write_parms_replacing(dir, name, changes);
}

fixture::ModelRun run(const fixture::ModelDirectory& dir, const std::string& parms) {
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::program_trace("sort-search-10k.zt")}, parms, {kLimit, "test"}}, dir);
}

std::string decompressed(const std::string& path) {
  std::FILE* in = popen(("bzip2 -dc " + path).c_str(), "r");
  std::string text;
  if (in == nullptr) return text;
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) text.push_back(static_cast<char>(c));
  pclose(in);
  return text;
}

// The completion CPI of the final report (its line "CMPL: CPI----- <cpi>").
std::optional<double> cpi_of(const std::string& report) {
  const std::optional<std::string> line = fixture::find_line(report, "CMPL: CPI-");
  if (!line) return std::nullopt;
  std::istringstream words(*line);
  std::string label, dashes;
  double cpi = 0;
  if (!(words >> label >> dashes >> cpi)) return std::nullopt;
  return cpi;
}

TEST(LoadMissRun, AFiniteL1DataCacheRunsToTheLimitTheSameTwiceAndCostsCycles) {
  const fixture::ModelDirectory first, second, infinite;
  fixture::write_parms_with(first, "finite.parms", kFiniteL1);
  fixture::write_parms_with(second, "finite.parms", kFiniteL1);
  const fixture::ModelRun a = run(first, "finite.parms");
  const fixture::ModelRun b = run(second, "finite.parms");
  const fixture::ModelRun all_hits = run(infinite, "model1.ideal.parms");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_THAT(a.out + a.err, Not(HasSubstr("ERROR")));
  EXPECT_THAT(a.out, HasSubstr(" trace 0 lpar 0 completed arch 10000 "));
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  ASSERT_EQ(all_hits.status, 0) << all_hits.err;
  const std::optional<double> cpi = cpi_of(a.out), hit_cpi = cpi_of(all_hits.out);
  ASSERT_TRUE(cpi && hit_cpi);
  EXPECT_GT(*cpi, *hit_cpi);
}

// With the L1.5, L2 and L3 finite too, the misses go through the whole
// hierarchy to memory and back: the run still reaches its limit, the same
// twice, and costs more than with only the L1 finite.
TEST(LoadMissRun, TheFiniteHierarchyRunsToTheLimitTheSameTwiceAndCostsMoreThanAFiniteL1) {
  const fixture::ModelDirectory first, second, l1_only;
  write_finite_hierarchy(first, "finite.parms");
  write_finite_hierarchy(second, "finite.parms");
  fixture::write_parms_with(l1_only, "finite.parms", kFiniteL1);
  const fixture::ModelRun a = run(first, "finite.parms");
  const fixture::ModelRun b = run(second, "finite.parms");
  const fixture::ModelRun l1 = run(l1_only, "finite.parms");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_THAT(a.out + a.err, Not(HasSubstr("ERROR")));
  EXPECT_THAT(a.out, HasSubstr(" trace 0 lpar 0 completed arch 10000 "));
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  ASSERT_EQ(l1.status, 0) << l1.err;
  const std::optional<double> cpi = cpi_of(a.out), l1_cpi = cpi_of(l1.out);
  ASSERT_TRUE(cpi && l1_cpi);
  EXPECT_GT(*cpi, *l1_cpi);
}

TEST(LoadMissRun, TheLoadsThatMissedTakeTheirDataFromTheNest) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "finite.parms", std::string(kFiniteL1) + kCmplTrace);
  const fixture::ModelRun r = run(dir, "finite.parms");
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream records(decompressed(dir.path("cmpl_trace.bz2")));
  int from_nest = 0;
  for (std::string line; std::getline(records, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < kDataSourceColumn; ++i) fields >> field;
    if (kNestSources.count(field) != 0) ++from_nest;
  }
  EXPECT_GT(from_nest, 0);
}

}  // namespace
