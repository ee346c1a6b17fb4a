// The one-thread program on a trace of word loads that hit the infinite L1
// data cache: every load runs through the load pipe to its completion, the
// completion trace lists each of the trace's instructions once, the loads
// with the L1 as their data source, and two runs are byte for byte the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

constexpr const char* kLoadImage = "80a10008";  // lwz R5,8(R1) of the listing
constexpr int kImageColumn = 18, kDataSourceColumn = 23;

fixture::ModelRun run_loads(const fixture::ModelDirectory& dir, const std::string& parms) {
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/hit_loads.zt")}, parms, {"1000", "test"}}, dir);
}

std::string decompressed(const std::string& path) {
  std::FILE* in = popen(("bzip2 -dc " + path).c_str(), "r");
  std::string text;
  if (in == nullptr) return text;
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) text.push_back(static_cast<char>(c));
  pclose(in);
  return text;
}

TEST(LoadRun, LoadsThatHitRunToTheEndEachCompletingOnce) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "traced.parms",
                            "begin_type Stat Stat\n  set_num write_cmpl_trace 1\n  set_num cmpl_all 1\nend_type\n");
  const fixture::ModelRun r = run_loads(dir, "traced.parms");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" trace 0 lpar 0 completed arch 1000 int 1000 "), std::string::npos) << r.out;

  std::istringstream records(decompressed(dir.path("cmpl_trace.bz2")));
  int count = 0, loads = 0;
  for (std::string line; std::getline(records, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string field[kDataSourceColumn];
    for (std::string& f : field) fields >> f;
    EXPECT_EQ(field[0], std::to_string(++count)) << line;
    if (field[kImageColumn - 1] != kLoadImage) continue;
    ++loads;
    EXPECT_EQ(field[kDataSourceColumn - 1], "1") << line;
  }
  EXPECT_EQ(count, 1000) << "one record per instruction of the trace, none for the branch the feed adds";
  EXPECT_EQ(loads, 500);
}

TEST(LoadRun, TwoRunsAreByteForByteTheSame) {
  const fixture::ModelDirectory first, second;
  const fixture::ModelRun a = run_loads(first, "model1.parms");
  const fixture::ModelRun b = run_loads(second, "model1.parms");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(fixture::slurp(first.path("zel.pipe")), fixture::slurp(second.path("zel.pipe")));
}

}  // namespace
