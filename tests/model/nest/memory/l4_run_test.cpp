// The one-thread program on the 10,000-instruction cut of sort-search through
// the finite hierarchy with the L4 and its prefetch streams on: the run
// reaches its limit, the same twice; lines that memory reads find in the L4
// come back as lines from the L3, and the run takes no more cycles than
// without the L4.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kLimit = "10000";

// The shipped file with the finite caches set in place (the nest reads them
// before a block appended at the end would set them), and the L4 switches.
void write_finite_hierarchy(const fixture::ModelDirectory& dir, bool l4) {
  std::string text = fixture::slurp(dir.path("model1.ideal.parms"));
  auto set = [&text](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  set("set_num inf_DL1 1\n", "set_num inf_DL1 0\n");
  for (const char* cache : {"inf_L1_5", "inf_L2", "inf_L3"})
    set(std::string("set_num ") + cache + " 1\n", std::string("set_num ") + cache + " 0\n");
  if (l4)
    for (const char* on : {"use_L4_cache", "use_L4_prefetch"})
      set(std::string("assign_num ") + on + " 0\n", std::string("assign_num ") + on + " 1\n");
  std::ofstream(dir.path("finite.parms"), std::ios::binary) << text;
}

fixture::ModelRun run(const fixture::ModelDirectory& dir) {
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::program_trace("sort-search-10k.zt")}, "finite.parms", {kLimit, "test"}}, dir);
}

double sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

TEST(L4Run, TheFiniteHierarchyWithTheL4RunsToTheLimitTheSameTwiceAndTakesL4HitsAsL3Data) {
  const fixture::ModelDirectory first, second, without;
  write_finite_hierarchy(first, true);
  write_finite_hierarchy(second, true);
  write_finite_hierarchy(without, false);
  const fixture::ModelRun a = run(first);
  const fixture::ModelRun b = run(second);
  const fixture::ModelRun off = run(without);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_THAT(a.out + a.err, Not(HasSubstr("ERROR")));
  EXPECT_THAT(a.out, HasSubstr(" trace 0 lpar 0 completed arch 10000 "));
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  ASSERT_EQ(off.status, 0) << off.err;
  // The loads and stores that missed the L1 by where their data came from.
  auto sourced = [](const fixture::ModelRun& r, const std::string& where) {
    const std::vector<double> n = fixture::report_row(r.out, "location data was sourced for thread 0", where);
    EXPECT_EQ(n.size(), 4u) << where;
    return sum(n);
  };
  // No line is cast into the L3, so its data are the L4's hits.
  EXPECT_EQ(fixture::report_row(a.out, "Cast Outs", "L2 "), (std::vector<double>{0, 0}));
  EXPECT_GT(sourced(a, "L3.1 "), sourced(off, "L3.1 "));
  EXPECT_LT(sourced(a, "Memory "), sourced(off, "Memory "));
  const char* cpi_label = " CMPL: CPI---------------------------------------";
  const std::optional<double> cpi = fixture::report_figure(a.out, cpi_label),
                              cpi_off = fixture::report_figure(off.out, cpi_label);
  ASSERT_TRUE(cpi && cpi_off);
  EXPECT_LE(*cpi, *cpi_off);
}

}  // namespace
