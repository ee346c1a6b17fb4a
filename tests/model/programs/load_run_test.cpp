// The one-thread program on a trace of word loads that hit the infinite L1
// data cache: every load runs through the load pipe to its completion, the
// completion trace lists each of the trace's instructions once, the loads
// with the L1 as their data source, and two runs are byte for byte the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

constexpr std::uint32_t kLoadImage = 0x80a10008;  // lwz R5,8(R1) of the listing

fixture::ModelRun run_loads(const fixture::ModelDirectory& dir, const std::string& parms) {
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/hit_loads.zt")}, parms, {"1000", "test"}}, dir);
}

TEST(LoadRun, LoadsThatHitRunToTheEndEachCompletingOnce) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "traced.parms", programs::kTraceEveryInstruction);
  const fixture::ModelRun r = run_loads(dir, "traced.parms");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" trace 0 lpar 0 completed arch 1000 int 1000 "), std::string::npos) << r.out;

  int count = 0, loads = 0;
  for (const programs::CmplRecord& rec : programs::completion_records(dir.path("cmpl_trace.bz2"))) {
    EXPECT_EQ(rec.arch_id, static_cast<std::size_t>(++count));
    if (rec.image != kLoadImage) continue;
    ++loads;
    EXPECT_EQ(rec.data_source, 1) << rec.arch_id;
  }
  EXPECT_EQ(count, 1000) << "one record per instruction of the trace, none for the branch the feed adds";
  EXPECT_EQ(loads, 500);
}

TEST(LoadRun, TwoRunsAreByteForByteTheSame) {
  const fixture::ModelDirectory first, second;
  const fixture::ModelRun a = run_loads(first, "model1.ideal.parms");
  const fixture::ModelRun b = run_loads(second, "model1.ideal.parms");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(fixture::slurp(first.path("zel.pipe")), fixture::slurp(second.path("zel.pipe")));
}

}  // namespace
