// The one-thread program on the main integer-and-branch mix with its bc+8
// branch converted: the side file testdata/model/int_branch.bcp8 names the
// addi that the branch at 0x140 skips, found through TRACENAME and TRACEDIR.
// The run ends normally, its converted branches add internal operations, and
// two runs are the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

fixture::ModelRun run_converted(const fixture::ModelDirectory& dir) {
  fixture::write_parms_with(dir, "bcp8.parms", "begin_type Stat stat\n  set_num bc_plus8 2\nend_type\n");
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/int_branch.zt")}, "bcp8.parms", {"4999", "test"}}, dir);
}

class Bcp8Run : public testing::Test {
 protected:
  void SetUp() override {
    const std::string data = fixture::testdata("model/int_branch.bcp8");
    ASSERT_EQ(setenv("TRACENAME", "int_branch", 1), 0);
    ASSERT_EQ(setenv("TRACEDIR", data.substr(0, data.rfind('/') + 1).c_str(), 1), 0);
    unsetenv("TMPDIR");
  }
  void TearDown() override {
    unsetenv("TRACENAME");
    unsetenv("TRACEDIR");
  }
};

TEST_F(Bcp8Run, TheConvertedMixRunsToItsEndWithTheConversionsExtraOperations) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r = run_converted(dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Using bcp8 file "), std::string::npos) << r.err;
  const auto trace = fixture::find_line(r.out, " trace 0 lpar ");
  ASSERT_TRUE(trace) << r.out;
  long long arch = 0, internal = 0;
  ASSERT_EQ(std::sscanf(trace->c_str(), " trace 0 lpar %*d completed arch %lld int %lld", &arch, &internal), 2)
      << *trace;
  EXPECT_EQ(arch, 4999);
  EXPECT_GT(internal, 4999);
}

TEST_F(Bcp8Run, TwoRunsAreByteForByteTheSame) {
  const fixture::ModelDirectory first_dir, second_dir;
  const fixture::ModelRun first = run_converted(first_dir);
  const fixture::ModelRun second = run_converted(second_dir);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(second.status, first.status);
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, first.err);
}

}  // namespace
