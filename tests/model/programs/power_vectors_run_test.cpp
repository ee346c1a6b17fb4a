// The power toggle vectors of a real run: with `power_scroll` set, every cycle
// of the print window from its first to its last adds one vector of 11 words
// to "<workload>.power.gz", after a first call that only opens the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

constexpr std::size_t kVectorBytes = 11 * 4;

// The decompressed bytes of a gzip file.
std::string gunzip(const std::string& path) {
  std::string bytes;
  FILE* p = popen(("gzip -dc '" + path + "'").c_str(), "r");
  if (p == nullptr) return bytes;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) bytes.append(buffer, n);
  pclose(p);
  return bytes;
}

fixture::ModelRun run_with_window(const fixture::ModelDirectory& dir, const char* begin, const char* end) {
  fixture::write_parms_with(dir, "power.parms",
                            std::string("begin_type Stat stat\n  set_num power_scroll 1\n  set_num scroll_begin ") +
                                begin + "\n  set_num scroll_end " + end + "\nend_type\n");
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::program_trace("sort-search.zt")}, "power.parms", {"2000", "vectors"}}, dir);
}

TEST(PowerVectorsRun, EachCycleOfTheWindowAfterTheFirstWritesOneVector) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun run = run_with_window(dir, "200", "210");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("[ppc_read_qx] Opened gzip -c > vectors.power.gz, collecting power vectors"),
            std::string::npos)
      << run.err;
  // Cycles 200 to 210, both ends: the first call opens, the ten after it write.
  EXPECT_EQ(gunzip(dir.path("vectors.power.gz")).size(), 10 * kVectorBytes);
}

// The window's bounds are cycle words: a negative end is the last cycle, a
// negative begin is past every cycle.
TEST(PowerVectorsRun, ANegativeEndRunsTheWindowToTheEndAndANegativeBeginOpensNone) {
  {
    const fixture::ModelDirectory dir;
    const fixture::ModelRun run = run_with_window(dir, "500", "-1");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::size_t bytes = gunzip(dir.path("vectors.power.gz")).size();
    EXPECT_GT(bytes, 100 * kVectorBytes);
    EXPECT_EQ(bytes % kVectorBytes, 0u);
  }
  const fixture::ModelDirectory dir;
  const fixture::ModelRun run = run_with_window(dir, "-1", "210");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("collecting power vectors"), std::string::npos) << run.err;
}

}  // namespace
