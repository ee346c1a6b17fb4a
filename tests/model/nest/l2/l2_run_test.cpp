// Whole runs of the one-thread program that reach the L2 directory's
// whole-directory methods: the statistics reset of a run with a warm-up count
// clears the L2 prefetch marks, and a flush of the hierarchy in every quiet
// cycle lets the run reach its end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

fixture::ModelRun run(const fixture::ModelDirectory& dir, const std::string& parms) {
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/int_branch.zt")}, parms, {"4999", "test", "100000", "1000"}},
                            dir);
}

TEST(L2Run, TheWarmUpResetClearsThePrefetchMarksAndGoesOn) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r = run(dir, "model1.ideal.parms");
  EXPECT_THAT(r.err, Not(HasSubstr("gps::clear_L2_prefetches_ctrl")));
  EXPECT_THAT(r.err, Not(HasSubstr("is not built yet")));
  EXPECT_EQ(r.status, 0);
}

// The flush-all empties the L2, moves the L1.5's lines into it and empties
// the L1.5 and the L1 caches in every quiet cycle from cycle 121 on: the run
// reaches its end as it does without the flush (the caches are infinite).
TEST(L2Run, AFlushOfTheHierarchyInEveryQuietCycleRunsToTheEnd) {
  const fixture::ModelDirectory dir, plain;
  fixture::write_parms_replacing(dir, "flush.parms", {{"assign_num flush_all_t 0", "assign_num flush_all_t 100"}});
  auto to_end = [](const fixture::ModelDirectory& d, const std::string& parms) {
    return fixture::run_model(fixture::program("corvane.scroll.java"),
                              {{fixture::testdata("model/int_branch.zt")}, parms, {"4999", "test"}}, d);
  };
  const fixture::ModelRun r = to_end(dir, "flush.parms");
  const fixture::ModelRun without = to_end(plain, "model1.ideal.parms");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out + r.err, Not(HasSubstr("ERROR")));
  EXPECT_THAT(r.out, HasSubstr(" trace 0 lpar 0 completed arch 4999 "));
  EXPECT_EQ(r.out, without.out);
}

}  // namespace
